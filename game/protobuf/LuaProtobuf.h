/* Script module "protobuf.c": the Lua face of the protocol-buffer module. */
#ifndef STAGE2D_GAME_PROTOBUF_LUAPROTOBUF_H
#define STAGE2D_GAME_PROTOBUF_LUAPROTOBUF_H

#ifdef __cplusplus
extern "C" {
#endif

struct lua_State;

/* Opener for require "protobuf.c": returns the library table. */
int luaopen_protobuf_c(struct lua_State *L);

/* Opens the module at once for the main script state: the table is stored as
 * loaded module "protobuf.c" and as the global named "protobuf.c", so that a
 * later require returns it. Leaves the stack as it was; returns 0. */
int register_protobuf_module(struct lua_State *L);

#ifdef __cplusplus
}
#endif

#endif
