#include "scripting/bindings/manual/NodeExtrasBindings.h"

#include <string>

#include "foundation/base/Log.h"
#include "scene/node/Node.h"
#include "scripting/bindings/BindingSupport.h"
#include "scripting/bindings/manual/ClassFunctions.h"
#include "scripting/lua/ScriptHandlerMgr.h"

namespace stage2d::bindings {

namespace {

// Count message 1 (no trailing space) and 2 (a space before the line break).
int wrongCount1(lua_State* L, const char* scriptName, int argc, int expected) {
    return luaL_error(L, "%s has wrong number of arguments: %d, was expecting %d\n", scriptName, argc, expected);
}

int wrongCount2(lua_State* L, const char* scriptName, int argc, int expected) {
    return luaL_error(L, "%s has wrong number of arguments: %d, was expecting %d \n", scriptName, argc, expected);
}

Node* self(lua_State* L, const char* functionName) { return receiver<Node>(L, "cc.Node", functionName); }

// @script cc.Node:registerScriptHandler
//   obj:registerScriptHandler(handler: function)
//   calls handler(event: string)
//   The node's life: "enter" (it joined the running scene), "exit" (it left it), "enterTransitionFinish"
//   (a transition to its scene ended), "exitTransitionStart" (a transition away began), "cleanup" (it is
//   being removed with cleanup). Replaces the handler set before.
int registerScriptHandler(lua_State* L) {
    Node* node = self(L, "lua_stage2d_Node_registerScriptHandler");
    const int argc = lua_gettop(L) - 1;
    if (argc != 1) return wrongCount1(L, "cc.Node:registerScriptHandler", argc, 1);
    const int handler = toluafix_ref_function(L, 2, 0);
    ScriptHandlerMgr::getInstance()->addObjectHandler(node, handler, ScriptHandlerMgr::HandlerType::NODE);
    return 0;
}

// @script cc.Node:unregisterScriptHandler
//   obj:unregisterScriptHandler()
//   Forgets the handler of registerScriptHandler.
int unregisterScriptHandler(lua_State* L) {
    Node* node = self(L, "lua_stage2d_Node_unregisterScriptHandler");
    const int argc = lua_gettop(L) - 1;
    if (argc != 0) return wrongCount1(L, "cc.Node:unregisterScriptHandler", argc, 0);
    ScriptHandlerMgr::getInstance()->removeObjectHandler(node, ScriptHandlerMgr::HandlerType::NODE);
    return 0;
}

// @script cc.Node:scheduleUpdateWithPriorityLua
//   obj:scheduleUpdateWithPriorityLua(handler: function, priority: integer)
//   calls handler(dt: number)
//   Calls the handler every frame while the node runs, with the seconds since the last frame; a lower
//   priority runs first. Replaces the node's update schedule.
int scheduleUpdateWithPriorityLua(lua_State* L) {
    Node* node = self(L, "lua_stage2d_Node_scheduleUpdateWithPriorityLua");
    const int argc = lua_gettop(L) - 1;
    if (argc != 2) return wrongCount1(L, "cc.Node:scheduleUpdateWithPriorityLua", argc, 2);
    const int handler = toluafix_ref_function(L, 2, 0);
    int priority = 0;
    if (luaval_to_int32(L, 3, &priority, "cc.Node:scheduleUpdateWithPriorityLua")) {
        node->scheduleUpdateWithPriorityLua(handler, priority);
    }
    return 0;
}

// @script cc.Node:unscheduleUpdate
//   obj:unscheduleUpdate()
//   Stops the per-frame update (scheduleUpdateWithPriorityLua).
int unscheduleUpdate(lua_State* L) {
    Node* node = self(L, "lua_stage2d_Node_unscheduleUpdate");
    const int argc = lua_gettop(L) - 1;
    if (argc != 0) return wrongCount1(L, "cc.Node:unscheduleUpdate", argc, 0);
    node->unscheduleUpdate();
    return 0;
}

// @script cc.Node:getPosition
//   obj:getPosition() -> x, y
//   Two numbers, in the parent's points (not a table).
int getPosition(lua_State* L) {
    Node* node = self(L, "lua_stage2d_Node_getPosition");
    const int argc = lua_gettop(L) - 1;
    if (argc > 2) {
        return luaL_error(L, "%s function in Node has wrong number of arguments: %d, was expecting %d\n",
                          "cc.Node:getPosition", argc, 0);
    }
    float x = 0.0f;
    float y = 0.0f;
    node->getPosition(&x, &y);
    lua_pushnumber(L, x);
    lua_pushnumber(L, y);
    return 2;
}

// @script cc.Node:setContentSize
//   obj:setContentSize(size: {width, height}) -> self
//   obj:setContentSize(width: number, height: number) -> self
int setContentSize(lua_State* L) {
    Node* node = self(L, "lua_stage2d_Node_setContentSize");
    const int argc = lua_gettop(L) - 1;
    Size size;
    if (argc == 1) {
        if (!luaval_to_size(L, 2, &size, "cc.Node:setContentSize")) return 0;
    } else if (argc == 2) {
        double width = 0;
        double height = 0;
        if (!luaval_to_number(L, 2, &width, "cc.Node:setContentSize") ||
            !luaval_to_number(L, 3, &height, "cc.Node:setContentSize")) {
            return 0;
        }
        size.setSize(static_cast<float>(width), static_cast<float>(height));
    } else {
        return wrongCount2(L, "cc.Node:setContentSize", argc, 1);
    }
    checkAlive(L, 1, node, "lua_stage2d_Node_setContentSize");
    node->setContentSize(size);
    lua_settop(L, 1);
    return 1;
}

// @script cc.Node:setAnchorPoint
//   obj:setAnchorPoint(point: {x, y}) -> self
//   obj:setAnchorPoint(x: number, y: number) -> self
//   The point of the node (0 to 1 of its size) that its position places; {x = 0.5, y = 0.5} is the centre.
int setAnchorPoint(lua_State* L) {
    Node* node = self(L, "lua_stage2d_Node_setAnchorPoint");
    const int argc = lua_gettop(L) - 1;
    Vec2 point;
    if (argc == 1) {
        if (!luaval_to_vec2(L, 2, &point, "cc.Node:setAnchorPoint")) return 0;
    } else if (argc == 2) {
        double x = 0;
        double y = 0;
        if (!luaval_to_number(L, 2, &x, "cc.Node:setAnchorPoint") ||
            !luaval_to_number(L, 3, &y, "cc.Node:setAnchorPoint")) {
            return 0;
        }
        point.set(static_cast<float>(x), static_cast<float>(y));
    } else {
        return wrongCount2(L, "cc.Node:setAnchorPoint", argc, 1);
    }
    checkAlive(L, 1, node, "lua_stage2d_Node_setAnchorPoint");
    node->setAnchorPoint(point);
    lua_settop(L, 1);
    return 1;
}

// Calls the function at `functionIndex` with the node; a true result (true or
// a non-zero number) stops the enumeration. An error in the handler is logged
// and counts as "go on", as the engine's handler calls do.
bool callEnumerationHandler(lua_State* L, int functionIndex, Node* node) {
    lua_pushvalue(L, functionIndex);       /* ... f */
    object_to_luaval(L, "cc.Node", node);  /* ... f node */
    if (lua_pcall(L, 1, 1, 0) != LUA_OK) { /* ... result|message */
        log("[LUA ERROR] %s", lua_tostring(L, -1));
        lua_pop(L, 1);
        return false;
    }
    bool stop = false;
    if (lua_isboolean(L, -1)) {
        stop = lua_toboolean(L, -1) != 0;
    } else if (lua_isnumber(L, -1)) {
        stop = lua_tonumber(L, -1) != 0;
    }
    lua_pop(L, 1); /* ... */
    return stop;
}

// @script cc.Node:enumerateChildren
//   obj:enumerateChildren(name: string, handler: function) -> self
//   calls handler(child: cc.Node) -> boolean
//   Calls the handler with each descendant whose name matches (a name, "//name" at any depth, "*"
//   any); returning true stops. An error in the handler is logged and the enumeration goes on.
int enumerateChildren(lua_State* L) {
    Node* node = self(L, "lua_stage2d_Node_enumerateChildren");
    const int argc = lua_gettop(L) - 1;
    if (argc != 2) return wrongCount2(L, "enumerateChildren", argc, 2);
    {
        // Scoped: the name and the callback are gone before anything long-jumps.
        const char* text = lua_isnil(L, 2) ? "" : lua_tostring(L, 2);
        const std::string name = text ? text : "";
        node->enumerateChildren(name, [L](Node* child) { return callEnumerationHandler(L, 3, child); });
    }
    lua_settop(L, 1);
    return 1;
}

// @script cc.Node:setAdditionalTransform
//   obj:setAdditionalTransform(transform: {a, b, c, d, tx, ty}) -> self
//   obj:setAdditionalTransform(matrix: {16 numbers}) -> self
//   A transform applied after the node's own position, rotation and scale.
int setAdditionalTransform(lua_State* L) {
    Node* node = self(L, "lua_stage2d_Node_setAdditionalTransform");
    const int argc = lua_gettop(L) - 1;
    if (argc == 1) {
        AffineTransform affine;
        if (luaval_to_affinetransform(L, 2, &affine, "cc.Node:setAdditionalTransform")) {
            checkAlive(L, 1, node, "lua_stage2d_Node_setAdditionalTransform");
            node->setAdditionalTransform(affine);
            lua_settop(L, 1);
            return 1;
        }
        Mat4 matrix;
        if (luaval_to_mat4(L, 2, &matrix, "cc.Node:setAdditionalTransform")) {
            checkAlive(L, 1, node, "lua_stage2d_Node_setAdditionalTransform");
            node->setAdditionalTransform(&matrix);
            lua_settop(L, 1);
            return 1;
        }
    }
    return wrongCount2(L, "cc.Node:setAdditionalTransform", argc, 1);
}

// @script cc.Node:setRotationQuat
//   obj:setRotationQuat(rotation: {x, y, z, w}) -> self
int setRotationQuat(lua_State* L) {
    Node* node = self(L, "lua_stage2d_Node_setRotationQuat");
    const int argc = lua_gettop(L) - 1;
    Quaternion quaternion;
    if (argc != 1 || !lua_istable(L, 2) || !luaval_to_quaternion(L, 2, &quaternion, "cc.Node:setRotationQuat")) {
        return wrongCount2(L, "cc.Node:setRotationQuat", argc, 1);
    }
    checkAlive(L, 1, node, "lua_stage2d_Node_setRotationQuat");
    node->setRotationQuat(quaternion);
    lua_settop(L, 1);
    return 1;
}

}  // namespace

void storeNodeExtraFunctions(lua_State* L) {
    storeClassFunctions(L, "cc.Node",
                        {{"registerScriptHandler", registerScriptHandler},
                         {"unregisterScriptHandler", unregisterScriptHandler},
                         {"scheduleUpdateWithPriorityLua", scheduleUpdateWithPriorityLua},
                         {"unscheduleUpdate", unscheduleUpdate},
                         {"getPosition", getPosition},
                         {"setContentSize", setContentSize},
                         {"setAnchorPoint", setAnchorPoint},
                         {"enumerateChildren", enumerateChildren},
                         {"setAdditionalTransform", setAdditionalTransform},
                         {"setRotationQuat", setRotationQuat}});
}

}  // namespace stage2d::bindings
