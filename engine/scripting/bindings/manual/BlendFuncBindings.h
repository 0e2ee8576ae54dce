#pragma once
// setBlendFunc with two numbers (source and destination factors) besides the
// generated form that takes one table {src, dst}.

struct lua_State;

namespace stage2d::bindings {

// On "cc.ParticleSystem" and "cc.ParticleBatchNode"; a class that is not
// registered is skipped.
void storeBlendFuncFunctions(lua_State* L);

}  // namespace stage2d::bindings
