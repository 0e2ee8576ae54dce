#pragma once

struct lua_State;

// The hand-written part of the extension classes of module "cc": the package
// updater's script delegate (cc.AssetsManager:setDelegate), the scroll and
// table views' delegates, data source and script handlers, and the update
// listener that calls a script function (cc.EventListenerAssetsManagerEx:create).
// Runs right after register_extension_module; a class that is not registered
// is skipped.
int register_extension_manual_bindings(lua_State* L);
