#pragma once
// A test that shows a fault of a stale pointer whose address comes back (an
// owner that removes "its" freed object, and so a newer one made at the same
// address) needs freed blocks handed out again. The plain allocator does that
// at once; AddressSanitizer keeps freed blocks in quarantine to catch reads,
// and gives them back only once the quarantine is emptied.

#if defined(__SANITIZE_ADDRESS__)
extern "C" void __sanitizer_purge_allocator();
#endif

namespace stage2d::test {

// Freed blocks may be handed out again from here on.
inline void letFreedMemoryBeReused() {
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_purge_allocator();
#endif
}

}  // namespace stage2d::test
