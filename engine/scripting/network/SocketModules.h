#pragma once

struct lua_State;

// Opens the socket library's native modules "socket.core" and "mime.core"
// (each in package.loaded and as a global of that name) and puts its script
// modules into package.preload ("ltn12", "mime", "socket.ftp",
// "socket.headers", "socket.http", "socket.mbox", "socket.smtp", "socket.tp",
// "socket.url", "socket"), so require finds them without a file. Leaves the
// stack as it found it.
int open_socket_modules(lua_State* L);
