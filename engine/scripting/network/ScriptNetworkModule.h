#pragma once

struct lua_State;

// What scripts get of the network: when the global "_G" is a table, opens the
// socket library's modules (open_socket_modules) and registers the class
// "cc.XMLHttpRequest" (register_xmlhttprequest_class). Leaves the stack as it
// found it. Returns 1.
int register_script_network_module(lua_State* L);
int register_xmlhttprequest_class(lua_State* L);

namespace stage2d {
// XMLHttpRequest exchanges sent from scripts and not yet completed; a program
// without a frame loop (the script runner) ticks the scheduler until none is left.
int pendingScriptHttpRequests();
}  // namespace stage2d
