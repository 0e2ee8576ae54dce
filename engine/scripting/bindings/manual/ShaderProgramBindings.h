#pragma once
// The shader-program functions the generated forms cannot give: a program
// made from two shader files that scripts link themselves, its GL name, float
// uniforms from one to four numbers, uniform and attribute records as tables,
// array uniforms from tables of numbers, and a program state's vertex
// attribute pointed at an offset into the bound array buffer.

struct lua_State;

namespace stage2d::bindings {

// On "cc.GLProgram"; skipped when the class is not registered.
void storeGLProgramFunctions(lua_State* L);
// On "cc.GLProgramState"; skipped when the class is not registered.
void storeGLProgramStateFunctions(lua_State* L);

}  // namespace stage2d::bindings
