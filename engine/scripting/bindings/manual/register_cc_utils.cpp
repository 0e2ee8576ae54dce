#include "scripting/bindings/manual/register_cc_utils.h"

#include <memory>
#include <string>
#include <vector>

#include "scene/director/ScreenCapture.h"
#include "scene/node/Node.h"
#include "scene/node/NodeSearch.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/conversions/LuaObjectConversions.h"
#include "scripting/lua/tolua/CollectorPause.h"
#include "scripting/lua/tolua/tolua_fix.h"

namespace {

using stage2d::LuaEngine;
using stage2d::LuaStack;
using stage2d::Node;

// A script function kept for one capture. The handler runs at most once; a
// capture the engine drops (one was already armed) never calls it, and the
// function is released when the last copy of the callback goes.
class CaptureHandler {
public:
    explicit CaptureHandler(int handler) : _handler(handler) {}
    ~CaptureHandler() { release(); }
    CaptureHandler(const CaptureHandler&) = delete;
    CaptureHandler& operator=(const CaptureHandler&) = delete;

    void call(bool succeeded, const std::string& outputFile) {
        if (_handler == 0) return;
        if (LuaEngine* engine = LuaEngine::existingInstance()) {
            LuaStack* stack = engine->getLuaStack();
            const stage2d::CollectorPause pause(stack->getState());
            stack->pushBoolean(succeeded);
            stack->pushString(outputFile.c_str(), static_cast<int>(outputFile.size()));
            stack->executeFunctionByHandler(_handler, 2);
        }
        release();
    }

private:
    void release() {
        if (_handler == 0) return;
        if (LuaEngine* engine = LuaEngine::existingInstance()) engine->removeScriptHandler(_handler);
        _handler = 0;
    }

    int _handler;
};

std::string nameAt(lua_State* L, int index) {
    size_t length = 0;
    const char* text = lua_isnil(L, index) ? nullptr : lua_tolstring(L, index, &length);
    return text != nullptr ? std::string(text, length) : std::string();
}

int captureScreen(lua_State* L) {
    const int handler = toluafix_ref_function(L, 2, 0);
    {
        auto held = std::make_shared<CaptureHandler>(handler);
        stage2d::utils::captureScreen(
            [held](bool succeeded, const std::string& outputFile) { held->call(succeeded, outputFile); }, nameAt(L, 3));
    }
    return 0;
}

// A value that is not a node finds nothing: the table comes back empty.
int findChildren(lua_State* L) {
    Node* node = nullptr;
    if (!luaval_to_object<Node>(L, 2, "cc.Node", &node) || node == nullptr) {
        lua_newtable(L);
        return 1;
    }
    std::vector<Node*> found;
    {
        const std::string pattern = nameAt(L, 3);
        found = stage2d::utils::findChildren(*node, pattern);
    }
    // Plain pointers to nodes their parents hold: no collector step (and so no
    // finalizer removing one) until each has its proxy.
    const stage2d::CollectorPause pause(L);
    lua_createtable(L, static_cast<int>(found.size()), 0);  // ... t
    lua_Integer index = 1;
    for (Node* child : found) {
        if (child == nullptr) continue;
        object_to_luaval(L, "cc.Node", child);  // ... t node
        lua_rawseti(L, -2, index++);            // ... t
    }
    return 1;
}

}  // namespace

int register_cc_utils(lua_State* L) {
    if (L == nullptr) return 0;
    tolua_open(L);
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    tolua_module(L, "cc", 0);
    tolua_beginmodule(L, "cc");
    tolua_module(L, "utils", 0);
    tolua_beginmodule(L, "utils");
    tolua_function(L, "captureScreen", captureScreen);
    tolua_function(L, "findChildren", findChildren);
    tolua_endmodule(L);
    tolua_endmodule(L);
    tolua_endmodule(L);
    return 1;
}
