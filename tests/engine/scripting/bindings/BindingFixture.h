#pragma once
// A script state with module "cc" registered, in a private folder tree (XDG
// folders and a scratch directory), for driving the generated bindings.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "lua_stage2d_auto.h"
#include "scripting/bindings/BindingSupport.h"
#include "scripting/bindings/ScriptInterface.h"

class BindingTest : public testing::Test {
 protected:
  void SetUp() override {
    root = std::filesystem::temp_directory_path() /
           ("stage2d-bindings-" + std::to_string(::getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "scratch");
    for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
      setenv(name, (root / name).c_str(), 1);
    L = luaL_newstate();
    luaL_openlibs(L);
    stage2d::registerScriptInterface(L);
    lua_pushstring(L, (root / "scratch").c_str());
    lua_setglobal(L, "scratch");
  }

  void TearDown() override {
    lua_close(L);
    std::filesystem::remove_all(root);
  }

  // Runs a chunk; returns "" or the error message with Lua's position prefix
  // ("[string ...]:N: ") taken off.
  std::string run(const std::string& code) {
    if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != LUA_OK ||
        lua_pcall(L, 0, 0, 0) != LUA_OK) {
      std::string error = lua_tostring(L, -1);
      lua_pop(L, 1);
      // Failed assertions keep their line; errors raised by bound functions are
      // compared without the position Lua puts in front.
      if (error.rfind("test:", 0) == 0 && error.find("assertion failed!") == std::string::npos)
        error = error.substr(error.find(": ") + 2);
      return error;
    }
    return "";
  }

  std::filesystem::path root;
  lua_State* L = nullptr;
};
