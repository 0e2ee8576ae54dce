#pragma once
// Layer input for older scripts: one touch, keypad or accelerometer handler
// per cc.Layer and the input switches as layer methods. The settings live in
// a dictionary that is the layer's user object (a user object of another kind
// is left alone: the switches then change nothing and the getters give
// nothing); the listeners they call for forward every event to the script
// engine, which calls the layer's handler.

struct lua_State;

namespace stage2d {
class Layer;
}

namespace stage2d::bindings {

// On "cc.Layer"; skipped when the class is not registered.
void storeLayerInputFunctions(lua_State* L);

// Turns the layer's touch input on (a listener made from its settings) or off.
// Nothing for a null layer.
void setTouchEnabledForLayer(Layer* layer, bool enabled);

}  // namespace stage2d::bindings
