#pragma once

#include <string>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "game/modules/NativeModules.h"
#include "game/modules/ScriptPosition.h"
#include "game/xiangqi/Fen.h"
#include "support/ScriptHarness.h"

namespace stage2d::test {

// The shared script harness with the game's native modules open, as the
// engine's main script state has them.
class GameScript : public ScriptHarness {
public:
    GameScript() {
        if (!openNativeModules(L)) {
            ADD_FAILURE() << "opening the native modules failed: " << lua_tostring(L, -1);
            lua_pop(L, 1);
        }
    }

    // Puts the position of `fen` into the position object in global `name`.
    void setPosition(const char* name, const char* fen) {
        lua_getglobal(L, name);
        // The script position is the first member of the object's memory.
        auto* position = static_cast<ScriptPosition*>(luaL_testudata(L, -1, "XiangqiMetatable"));
        lua_pop(L, 1);
        ASSERT_NE(position, nullptr) << name << " is not a position";
        xiangqi::XiangqiPosition read;
        std::string error;
        ASSERT_TRUE(xiangqi::readFen(fen, read, error)) << error;
        position->storeFrom(read);
    }
};

}  // namespace stage2d::test
