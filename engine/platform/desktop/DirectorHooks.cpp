/*
 * Keeps the installed hooks in one file-local pointer, null until the first set.
 */
#include "platform/desktop/DirectorHooks.h"

namespace stage2d {

namespace {
DirectorHooks* g_hooks = nullptr;
}  // namespace

void setDirectorHooks(DirectorHooks* hooks) { g_hooks = hooks; }

DirectorHooks* getDirectorHooks() { return g_hooks; }

}  // namespace stage2d
