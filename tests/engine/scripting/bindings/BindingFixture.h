#pragma once
// A script state made as the engine makes it, with the script interface
// registered (module "cc" and the hand-written functions), in a private folder
// tree (XDG folders and a scratch directory in the global `scratch`).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "lua_stage2d_auto.h"
#include "scripting/bindings/BindingSupport.h"
#include "scripting/bindings/ScriptInterface.h"
#include "support/ScratchFolder.h"
#include "support/ScriptHarness.h"

class BindingTest : public testing::Test {
protected:
    void SetUp() override {
        root = folder.path();
        for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
            setenv(name, folder.makeFolder(name).c_str(), 1);
        stage2d::registerScriptInterface(L);
        script.setGlobal("scratch", folder.makeFolder("scratch"));
    }

    // Runs a chunk; returns "" or the error message. Errors raised by bound
    // functions are compared without the position Lua puts in front; failed
    // assertions keep it, to find the line.
    std::string run(const std::string& code) {
        std::string error = script.fullErrorOf(code);
        // One text returned on every path (no move of it, which GCC 12 at -O3
        // reads as a copy past its end).
        if (error.find("assertion failed!") == std::string::npos) {
            error.assign(stage2d::test::ScriptHarness::withoutPosition(error));
        }
        return error;
    }

    stage2d::test::ScratchFolder folder;
    stage2d::test::ScriptHarness script;
    std::filesystem::path root;
    lua_State* L = script.L;
};
