#pragma once
// The references a script holds on engine objects.
//
// A script takes references with "retain", and some come to it with the
// object (an image a render texture makes for it, a request whose collector
// gave its reference up). It may give back exactly those. A release beyond
// them takes a reference that some owner in the engine still counts on (the
// autorelease pool, a parent, the action manager, queued render commands):
// the object is freed under that owner, and the fault shows far from the
// script line that made it. So the binding runtime counts, per script state,
// the references the script holds on each object and refuses a release beyond
// them; the engine's own retains and releases stay plain integer steps.
//
// The counts live in the state's registry, keyed by the object's id (never
// reused). An object the script holds a reference on cannot go, so an entry
// never outlives its object; an entry goes when its count returns to 0.
//
// Main thread of the state only.

#include <cstdint>
#include <stdexcept>

#include <lua.hpp>

#include "foundation/base/Ref.h"

namespace stage2d {

// The script now holds one more reference on the object (it took one, or one
// was handed to it).
void addScriptReference(lua_State* L, const Ref* object);
// Takes one of the script's references off its count: false, and nothing
// changes, when the script holds none.
bool takeScriptReference(lua_State* L, const Ref* object);
std::uint32_t scriptReferencesOn(lua_State* L, const Ref* object);

// A script's release beyond its own references, refused.
class ReleaseWithoutRetain : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// The script functions "retain" and "release" of every reference-counted
// class. The object's proxy is argument 1 of the running bound call: the
// refusal names its script type. The release throws ReleaseWithoutRetain
// (the bound call turns it into a script error) and changes nothing when the
// script holds no reference on the object.
void retainForScript(lua_State* L, Ref* object);
void releaseForScript(lua_State* L, Ref* object);

// A new object whose one reference the engine hands to the script with it
// (the script ends it with "release"); null passes through.
template <class T>
T* handedToScript(lua_State* L, T* object) {
    if (object != nullptr) addScriptReference(L, object);
    return object;
}

}  // namespace stage2d
