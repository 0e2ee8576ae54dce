#pragma once
// The older label classes "cc.LabelBMFont" and "cc.LabelTTF" and the old-style
// matrix-stack globals (kmGLPushMatrix, kmGLTranslatef, kmGLPopMatrix,
// kmGLLoadMatrix), which act on the director's model-view stack.

struct lua_State;

namespace stage2d::bindings {

// Inside the root module (the global table), after the deprecated value classes.
void registerDeprecatedLabels(lua_State* L);

}  // namespace stage2d::bindings
