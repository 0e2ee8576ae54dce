#include "scripting/lua/tolua/CallHolds.h"

#include <cstdlib>

namespace stage2d {

namespace holds_detail {

bool grow() {
    Held& held = t_held;
    const std::uint32_t capacity = held.capacity == 0 ? 64 : held.capacity * 2;
    auto* entries = static_cast<Entry*>(std::realloc(held.entries, capacity * sizeof(Entry)));
    if (entries == nullptr) return false;
    held.entries = entries;
    held.capacity = capacity;
    return true;
}

void releaseDeadScopes(const void* frame) {
    Held& held = t_held;
    // Entries are in the order their scopes opened: a dead scope's entries are
    // on top of every live one's. A release may run code that holds and gives
    // back in turn: the top is read again after each one.
    while (held.size != 0 && held.entries[held.size - 1].scope <= frame) held.entries[--held.size].object->release();
}

}  // namespace holds_detail

void releaseHoldsOfEndedCalls() {
    // Every running bound call's frame lies above this one.
    holds_detail::releaseDeadScopes(__builtin_frame_address(0));
}

std::uint32_t holdsOn(const Ref* object) {
    const holds_detail::Held& held = holds_detail::t_held;
    std::uint32_t count = 0;
    for (std::uint32_t i = 0; i < held.size; ++i) count += held.entries[i].object == object ? 1 : 0;
    return count;
}

}  // namespace stage2d
