/* Script module "protobuf.c": the Lua face of the protocol-buffer module. */
#ifndef STAGE2D_GAME_PROTOBUF_LUAPROTOBUF_H
#define STAGE2D_GAME_PROTOBUF_LUAPROTOBUF_H

#ifdef __cplusplus
extern "C" {
#endif

struct lua_State;

/* Opener for require "protobuf.c": returns the library table. */
int luaopen_protobuf_c(struct lua_State *L);

#ifdef __cplusplus
}
#endif

#endif
