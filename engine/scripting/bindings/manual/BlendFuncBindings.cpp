/*
 * Replaces setBlendFunc on two particle classes with a version that picks its form by argument
 * count. Two numbers are handled here; other calls are passed on to the generated function, which
 * stays reachable through its C++ name although the class entry now leads here. The classes must
 * be registered before the functions are stored.
 */
#include "scripting/bindings/manual/BlendFuncBindings.h"

#include "effects/particles/ParticleBatchNode.h"
#include "effects/particles/ParticleSystem.h"
#include "lua_stage2d_Particles_auto.h"
#include "scripting/bindings/BindingSupport.h"
#include "scripting/bindings/manual/ClassFunctions.h"

namespace stage2d::bindings {

namespace {

// Receiver, source, destination: the two numbers as 32-bit integers (a failed
// conversion changes nothing); any other count goes to the generated function.
// Returns nothing either way.
template <class Native>
int setBlendFunc(lua_State* L, const char* luaType, const char* scriptName, lua_CFunction generated) {
    // The count includes the receiver: obj:setBlendFunc(1, 0) has three values, the table form
    // two.
    if (lua_gettop(L) != 3) return generated(L);
    Native* self = receiver<Native>(L, luaType, "tolua_stage2d_setBlendFunc");
    int src = 0;
    int dst = 0;
    // Both numbers are converted before the object is touched, so a bad second one cannot leave
    // half a change.
    if (!luaval_to_int32(L, 2, &src, scriptName) || !luaval_to_int32(L, 3, &dst, scriptName)) return 0;
    self->setBlendFunc({static_cast<uint32_t>(src), static_cast<uint32_t>(dst)});
    return 0;
}

int particleSystemSetBlendFunc(lua_State* L) {
    return setBlendFunc<ParticleSystem>(L, "cc.ParticleSystem", "cc.ParticleSystem:setBlendFunc",
                                        lua_stage2d_ParticleSystem_setBlendFunc);
}

int particleBatchNodeSetBlendFunc(lua_State* L) {
    return setBlendFunc<ParticleBatchNode>(L, "cc.ParticleBatchNode", "cc.ParticleBatchNode:setBlendFunc",
                                           lua_stage2d_ParticleBatchNode_setBlendFunc);
}

}  // namespace

void storeBlendFuncFunctions(lua_State* L) {
    storeClassFunctions(L, "cc.ParticleSystem", {{"setBlendFunc", particleSystemSetBlendFunc}});
    storeClassFunctions(L, "cc.ParticleBatchNode", {{"setBlendFunc", particleBatchNodeSetBlendFunc}});
}

}  // namespace stage2d::bindings
