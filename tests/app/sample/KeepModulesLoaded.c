/* Preloaded into the player by the end-to-end test: shared libraries are never
 * unloaded, so the leak checker at exit still knows which library made each
 * allocation (the GL driver's own are suppressed by its name). */
int dlclose(void* handle) {
    (void)handle;
    return 0;
}
