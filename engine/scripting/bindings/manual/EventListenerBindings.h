#pragma once
// Script handlers for the engine's event listeners: scripts create keyboard,
// touch, mouse, custom-event and acceleration listeners, attach one script
// function per callback kind, and clone listeners with their handlers. Each
// callback forwards its event to LuaEngine::handleEvent, which finds the
// handler in the handler registry under (listener, kind).

struct lua_State;

namespace stage2d::bindings {

// Stores "create", "registerScriptHandler" and "clone" on the four listener
// classes and "create" on the custom and acceleration listeners (classes that
// are not registered are skipped).
void storeEventListenerFunctions(lua_State* L);

}  // namespace stage2d::bindings
