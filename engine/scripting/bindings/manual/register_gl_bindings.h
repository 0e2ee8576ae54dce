#pragma once
// GL for scripts: class "cc.GLNode" (create, setShaderProgram), module
// "cc.DrawPrimitives" and the global table "gl" (register_gl_bindings, right
// after module "cc"), and the GL node's draw-handler methods
// (register_glnode_handler_bindings, later in the start-up).

struct lua_State;

// Returns 1.
int register_gl_bindings(lua_State* L);
// 0 for a null state, else 1; a state without "cc.GLNode" gets nothing.
int register_glnode_handler_bindings(lua_State* L);
