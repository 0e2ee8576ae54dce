#pragma once
// Objects a bound call keeps alive until it returns.
//
// While a bound function runs, script code can run under it: a metamethod
// its conversions call, and Lua finalizers, which a collector step runs at any
// allocation (turning a number into a string, making a proxy). Such code may
// drop the last owner of the receiver or of an object argument (a finalizer
// that removes a node held only by its parent). So the binding runtime holds
// one reference on every reference-counted object it hands a bound function
// (the receiver, object arguments) and gives them back when the call returns:
// the engine never runs on freed memory, and an object whose owners left
// during the call dies right after it.
//
// A bound call is a scope: enterBoundCall() at its start, leaveBoundCall() at
// its end. The generated functions open their own scope; hand-written ones run
// inside the scope of the closure tolua_function registers them with. A call
// that ends by a Lua error never reaches leaveBoundCall(): what it held is
// given back by the next scope that opens at the same stack depth or above it
// (a dead scope's frame lies at or below that depth), by the scope around it
// when that one ends, or when the engine's protected call returns.
//
// Main thread of a Lua state only (the lists are per thread). Holding and
// giving back are a few instructions: every bound call pays them.

#include <cstddef>
#include <cstdint>

#include "foundation/base/Ref.h"

namespace stage2d {

namespace holds_detail {

struct Entry {
    Ref* object;
    const void* scope;  // frame of the bound call that holds it
};

struct Held {
    Entry* entries;
    std::uint32_t size;
    std::uint32_t capacity;
    const void* scope;  // frame of the innermost running bound call (may be stale after an error)
};

// Constant-initialised: read with no guard.
inline thread_local Held t_held{};

bool grow();  // false when out of memory
void releaseDeadScopes(const void* frame);

}  // namespace holds_detail

// The state a bound call gives back when it ends.
struct BoundCallScope {
    std::uint32_t mark;
    const void* previous;
};

// Opens the scope of the bound call whose code this is inlined into (its
// frame address identifies it). First gives back what calls that ended by an
// error left held at this depth or below.
[[gnu::always_inline]] inline BoundCallScope enterBoundCall() {
    const void* frame = __builtin_frame_address(0);
    holds_detail::Held& held = holds_detail::t_held;
    if (held.size != 0 && held.entries[held.size - 1].scope <= frame) holds_detail::releaseDeadScopes(frame);
    const BoundCallScope scope{held.size, held.scope};
    held.scope = frame;
    return scope;
}

// Gives back, last first, what the call held, and closes its scope. Giving
// back may destroy an object (its owners left during the call).
inline void leaveBoundCall(const BoundCallScope& scope) {
    holds_detail::Held& held = holds_detail::t_held;
    // A release may run code that holds and gives back in turn: the size is
    // read again after each one.
    while (held.size > scope.mark) held.entries[--held.size].object->release();
    held.scope = scope.previous;
}

// Keeps `object` alive until the running bound call ends. Nothing happens
// outside a bound call (or when the innermost scope recorded is certainly
// over: its frame lies below the frame this is inlined into; a running bound
// call's frame lies at or above every frame of the code it runs), or for an
// object that is already being destroyed.
[[gnu::always_inline]] inline void holdForBoundCall(Ref* object) {
    holds_detail::Held& held = holds_detail::t_held;
    if (object == nullptr || held.scope == nullptr || held.scope < __builtin_frame_address(0)) return;
    if (object->getReferenceCount() == 0) return;  // being destroyed: nothing to keep
    // Out of memory: the call goes on without the hold, as it did before holds existed.
    if (held.size == held.capacity && !holds_detail::grow()) return;
    object->retain();
    held.entries[held.size++] = {object, held.scope};
}

// Whether a bound call runs on this thread (the code this is inlined into is
// inside it).
[[gnu::always_inline]] inline bool insideBoundCall() {
    const holds_detail::Held& held = holds_detail::t_held;
    return held.scope != nullptr && held.scope >= __builtin_frame_address(0);
}

// How many of the object's references the running bound calls hold (what a
// script asking for the count should not see).
std::uint32_t holdsOn(const Ref* object);

// Gives back what bound calls that ended by an error left held, when no
// scope opens again after them (a state about to close).
void releaseHoldsOfEndedCalls();

// For code that runs script code from outside (the engine's protected call):
// the height of the list and the scope to come back to afterwards.
inline BoundCallScope currentHolds() { return {holds_detail::t_held.size, holds_detail::t_held.scope}; }

}  // namespace stage2d
