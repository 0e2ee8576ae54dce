#pragma once
// The parts of register_gl_bindings, each filling the module that is open when
// it is called.

#include <lua.hpp>

namespace stage2d::bindings {

// Class "GLNode" (script type "cc.GLNode") with "create" and
// "setShaderProgram"; module "cc" open.
void registerGLNodeClass(lua_State* L);
// Module "DrawPrimitives" inside "cc"; module "cc" open.
void registerDrawPrimitivesModule(lua_State* L);
// Module "gl" in the global table; the global table open.
void registerGLTable(lua_State* L);

}  // namespace stage2d::bindings
