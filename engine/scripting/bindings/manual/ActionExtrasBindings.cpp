#include "scripting/bindings/manual/ActionExtrasBindings.h"

#include <memory>
#include <typeinfo>
#include <utility>

#include <lua.hpp>

#include "actions/camera/ActionCamera.h"
#include "actions/grid/GridAction.h"
#include "actions/interval/Sequence.h"
#include "actions/interval/Spawn.h"
#include "actions/spline/CardinalSplineActions.h"
#include "actions/spline/PointArray.h"
#include "actions/transform/PositionActions.h"
#include "scene/node/Node.h"
#include "scripting/bindings/BindingSupport.h"
#include "scripting/bindings/manual/ClassFunctions.h"
#include "scripting/lua/LuaCallFunc.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaStack.h"
#include "scripting/lua/ScriptHandlerMgr.h"
#include "scripting/lua/tolua/CallHolds.h"
#include "scripting/lua/tolua/CollectorPause.h"

namespace stage2d::bindings {

namespace {

constexpr const char* kCountMessage1 = "%s has wrong number of arguments: %d, was expecting %d\n";
constexpr const char* kCountMessage2 = "%s has wrong number of arguments: %d, was expecting %d \n";

int wrongCount(lua_State* L, const char* format, const char* scriptName, int argc, int expected) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    return luaL_error(L, format, scriptName, argc, expected);
#pragma GCC diagnostic pop
}

// The action of a value when it is a live proxy of a finite-time action; any
// other value (a node, a number, a dead proxy in a list) gives null and is skipped, so a
// list never hands the engine an object of another class as an action.
FiniteTimeAction* finiteAction(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TUSERDATA) return nullptr;
    if (!luaval_is_usertype(L, index, "cc.FiniteTimeAction", 0)) return nullptr;
    auto* action = proxyPointerAs<FiniteTimeAction>(tolua_tousertype(L, index, nullptr));
    holdForBoundCall(action);  // until the call ends: later arguments may run script code
    return action;
}

// Sequence and Spawn: the actions of one table (argc 1) or of every argument.
// @script cc.Sequence:create cc.Spawn:create
//   cc.Sequence:create(action1: cc.FiniteTimeAction, action2: cc.FiniteTimeAction, ...) -> action
//   cc.Sequence:create({action1, action2, ...}) -> action
//   A sequence runs its actions one after the other, a spawn all at once; it ends with the last (the
//   longest). Values that are no action (nil ends the argument list) are skipped; an object that no
//   longer exists, as an argument or as an entry of the table, is an error.
template <class Composite>
int createComposite(lua_State* L, const char* scriptName, const char* luaType) {
    const int argc = lua_gettop(L) - 1;
    if (argc < 1) return wrongCount(L, kCountMessage1, scriptName, argc, 1);
    if (const int gone = goneArgument(L)) return raiseGone(L, gone, scriptName);
    const bool oneTable = argc == 1 && lua_istable(L, 2);
    // Skipped silently, it made the composite shorter than the script wrote.
    if (oneTable) {
        if (const lua_Integer entry = goneTableEntry(L, 2)) return raiseGoneEntry(L, 2, entry, scriptName);
    }
    Failure failure;
    const int status = attempt(failure, [&]() -> int {
        Vector<FiniteTimeAction*> actions;
        if (oneTable) {
            const lua_Integer count = static_cast<lua_Integer>(lua_rawlen(L, 2));
            for (lua_Integer i = 1; i <= count; ++i) {
                lua_rawgeti(L, 2, i); /* ... entry */
                if (FiniteTimeAction* action = finiteAction(L, lua_gettop(L))) actions.pushBack(action);
                lua_pop(L, 1);
            }
        } else {
            for (int i = 2; i <= argc + 1; ++i) {
                if (FiniteTimeAction* action = finiteAction(L, i)) actions.pushBack(action);
            }
        }
        object_to_luaval(L, luaType, Composite::create(actions));
        return kPushed;
    });
    return finish(L, status, failure, scriptName, kCountMessage1, scriptName, argc, 1);
}

int sequenceCreate(lua_State* L) { return createComposite<Sequence>(L, "cc.Sequence:create", "cc.Sequence"); }
int spawnCreate(lua_State* L) { return createComposite<Spawn>(L, "cc.Spawn:create", "cc.Spawn"); }

// The data given to cc.CallFunc:create, shared by the action and its copies:
// a registry reference in the state it was made in, let go once, after the
// first run that passed it (or with the last holder when it never ran).
struct CallFuncData {
    lua_State* state = nullptr;
    int ref = LUA_NOREF;

    CallFuncData(lua_State* L, int dataRef) : state(L), ref(dataRef) {}
    CallFuncData(const CallFuncData&) = delete;
    CallFuncData& operator=(const CallFuncData&) = delete;

    // Pushes the data when it is a table; the reference is let go either way.
    bool pushOnce(lua_State* L) {
        if (ref == LUA_NOREF || L != state) return false;
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref); /* ... data */
        luaL_unref(L, LUA_REGISTRYINDEX, ref);
        ref = LUA_NOREF;
        if (lua_istable(L, -1)) return true;
        lua_pop(L, 1);
        return false;
    }
    ~CallFuncData() {
        if (ref == LUA_NOREF) return;
        LuaEngine* engine = LuaEngine::existingInstance();
        if (engine == nullptr || engine->getLuaStack() == nullptr) return;
        lua_State* L = engine->getLuaStack()->getState();
        if (L == state) luaL_unref(L, LUA_REGISTRYINDEX, ref);
    }
};

// Runs the kind-2 handler of the executing action (a copy has its own) with
// the target and, on the first run only, the data table.
LuaCallFunc::Callback callFuncCallback(std::shared_ptr<CallFuncData> data) {
    return [data = std::move(data)](LuaCallFunc* action, Node* target) {
        const int handler = ScriptHandlerMgr::getInstance()->getObjectHandler(action, ScriptHandlerType::CALLFUNC);
        if (handler == 0) return;
        LuaEngine* engine = LuaEngine::existingInstance();
        if (engine == nullptr || engine->getLuaStack() == nullptr) return;
        LuaStack* stack = engine->getLuaStack();
        lua_State* L = stack->getState();
        const CollectorPause pause(L);  // values pushed from the action's step
        // The stack is put back as it was: the manager's pass may run inside a
        // script call whose values sit below.
        const int top = lua_gettop(L);
        object_to_luaval(L, "cc.Node", target); /* ... target */
        int argc = 1;
        if (data && data->pushOnce(L)) ++argc; /* ... target data */
        stack->executeFunction(handler, argc, 0, nullptr);
        lua_settop(L, top);
    };
}

// @script cc.CallFunc:create
//   cc.CallFunc:create(handler: function) -> cc.CallFunc
//   cc.CallFunc:create(handler: function, data: table) -> cc.CallFunc
//   calls handler(target: cc.Node, data: table)
//   An instant action: when it runs (in a sequence, at its place) the handler is called with the node
//   running it; data is passed on the first run only. A non-function handler gives nil.
// cc.CallFunc:create(handler [, data]): the function is kept as the action's
// handler of kind 2; the data (any value) as a registry reference.
int callFuncCreate(lua_State* L) {
    const int argc = lua_gettop(L) - 1;
    if (argc != 1 && argc != 2) return wrongCount(L, kCountMessage1, "cc.CallFunc:create", argc, 1);
    if (!lua_isfunction(L, 2)) return 0;
    std::shared_ptr<CallFuncData> data;
    if (argc == 2) {
        lua_pushvalue(L, 3); /* ... data */
        data = std::make_shared<CallFuncData>(L, luaL_ref(L, LUA_REGISTRYINDEX));
    }
    LuaCallFunc* action = LuaCallFunc::create(callFuncCallback(std::move(data)));
    const int handler = toluafix_ref_function(L, 2, 0);
    ScriptHandlerMgr::getInstance()->addObjectHandler(action, handler, ScriptHandlerType::CALLFUNC);
    object_to_luaval(L, "cc.CallFunc", static_cast<CallFunc*>(action));
    return 1;
}

// Reads a table of {x, y} points into a new array (the caller deletes it);
// false when the value is no such table. Raises only while no C++ local with
// a destructor is alive.
bool readPoints(lua_State* L, int index, Vec2** points, int* count, const char* scriptName) {
    *points = nullptr;
    *count = 0;
    return luaval_to_array_of_vec2(L, index, points, count, scriptName);
}

PointArray* pointArrayOf(const Vec2* points, int count) {
    PointArray* array = PointArray::create(count);
    if (array == nullptr) return nullptr;
    for (int i = 0; i < count; ++i) array->addControlPoint(points[i]);
    return array;
}

// The spline creates: (duration, points[, tension]). A conversion failure
// returns nothing; an empty table or a refused creation raises the count
// message with the count given.
template <class Spline, bool kTension>
int createSpline(lua_State* L, const char* scriptName, const char* luaType) {
    constexpr int kExpected = kTension ? 3 : 2;
    const int argc = lua_gettop(L) - 1;
    if (argc != kExpected) return wrongCount(L, kCountMessage1, scriptName, argc, kExpected);
    double duration = 0.0;
    double tension = 0.0;
    Vec2* points = nullptr;
    int count = 0;
    if (!luaval_to_number(L, 2, &duration, scriptName)) return 0;
    if (!readPoints(L, 3, &points, &count, scriptName)) return 0;
    if (kTension && !luaval_to_number(L, 4, &tension, scriptName)) {
        delete[] points;
        return 0;
    }
    if (count == 0) return wrongCount(L, kCountMessage1, scriptName, argc, kExpected);
    PointArray* array = pointArrayOf(points, count);
    delete[] points;
    if (array == nullptr) return 0;
    Spline* action = nullptr;
    if constexpr (kTension)
        action = Spline::create(static_cast<float>(duration), array, static_cast<float>(tension));
    else
        action = Spline::create(static_cast<float>(duration), array);
    if (action == nullptr) return wrongCount(L, kCountMessage1, scriptName, argc, kExpected);
    object_to_luaval(L, luaType, action);
    return 1;
}

// @script cc.CardinalSplineBy:create
//   cc.CardinalSplineBy:create(duration: number, points: {{x, y}, ...}, tension: number) -> cc.CardinalSplineBy
//   Moves the node along the spline through the points, relative to where it starts; tension 0 is the
//   rounded Catmull-Rom curve, 1 straight lines. An empty table raises an error.
// @script cc.CatmullRomBy:create cc.CatmullRomTo:create
//   cc.CatmullRomBy:create(duration: number, points: {{x, y}, ...}) -> action
//   The Catmull-Rom spline through the points: By relative to where the node starts, To in its
//   parent's coordinates. An empty table raises an error.
int cardinalSplineByCreate(lua_State* L) {
    return createSpline<CardinalSplineBy, true>(L, "cc.CardinalSplineBy:create", "cc.CardinalSplineBy");
}
int catmullRomByCreate(lua_State* L) {
    return createSpline<CatmullRomBy, false>(L, "cc.CatmullRomBy:create", "cc.CatmullRomBy");
}
int catmullRomToCreate(lua_State* L) {
    return createSpline<CatmullRomTo, false>(L, "cc.CatmullRomTo:create", "cc.CatmullRomTo");
}

// The Bezier creates: (duration, points); points 1 and 2 are the control
// points, point 3 the end, later points are ignored. Fewer than three points,
// or a value that does not convert, return nothing.
// @script cc.BezierBy:create cc.BezierTo:create
//   cc.BezierBy:create(duration: number, points: {control1, control2, end}) -> action or nil
//   A cubic Bezier move; the points are {x, y} tables (By relative to the start, To in the parent's
//   coordinates). Fewer than three points give nil; later points are ignored.
template <class Bezier>
int createBezier(lua_State* L, const char* scriptName, const char* luaType) {
    const int argc = lua_gettop(L) - 1;
    if (argc != 2) return wrongCount(L, kCountMessage1, scriptName, argc, 2);
    double duration = 0.0;
    Vec2* points = nullptr;
    int count = 0;
    if (!luaval_to_number(L, 2, &duration, scriptName)) return 0;
    if (!readPoints(L, 3, &points, &count, scriptName)) return 0;
    if (count < 3) {
        delete[] points;
        return 0;
    }
    BezierConfig config;
    config.controlPoint_1 = points[0];
    config.controlPoint_2 = points[1];
    config.endPosition = points[2];
    delete[] points;
    Bezier* action = Bezier::create(static_cast<float>(duration), config);
    if (action == nullptr) return wrongCount(L, kCountMessage1, scriptName, argc, 2);
    object_to_luaval(L, luaType, action);
    return 1;
}

int bezierByCreate(lua_State* L) { return createBezier<BezierBy>(L, "cc.BezierBy:create", "cc.BezierBy"); }
int bezierToCreate(lua_State* L) { return createBezier<BezierTo>(L, "cc.BezierTo:create", "cc.BezierTo"); }

// The reverse is a time-reversing wrapper, no camera action: it is pushed as
// what reverse() returns, so no later call downcasts it to the receiver's class.
// @script cc.ActionCamera:reverse cc.GridAction:reverse
//   obj:reverse() -> cc.ActionInterval
//   The action played backwards in time.
int actionCameraReverse(lua_State* L) {
    auto* self = receiver<ActionCamera>(L, "cc.ActionCamera", "lua_stage2d_ActionCamera_reverse");
    const int argc = lua_gettop(L) - 1;
    if (argc != 0) return wrongCount(L, kCountMessage2, "cc.ActionCamera:reverse", argc, 0);
    object_to_luaval(L, "cc.ActionInterval", self->reverse());
    return 1;
}

// A copy of the grid effect played backwards in time, wrapped as any action
// interval (see actionCameraReverse).
int gridActionReverse(lua_State* L) {
    auto* self = receiver<GridAction>(L, "cc.GridAction", "lua_stage2d_GridAction_reverse");
    const int argc = lua_gettop(L) - 1;
    if (argc != 0) return wrongCount(L, kCountMessage2, "cc.GridAction:reverse", argc, 0);
    object_to_luaval(L, "cc.ActionInterval", self->reverse());
    return 1;
}

}  // namespace

stage2d::Vector<Node*> retainedNodes(const std::vector<Node*>& nodes) {
    stage2d::Vector<Node*> kept(nodes.size());
    for (Node* node : nodes) kept.pushBack(node);
    return kept;
}

void storeActionExtraFunctions(lua_State* L) {
    storeClassFunctions(L, "cc.Sequence", {{"create", sequenceCreate}});
    storeClassFunctions(L, "cc.Spawn", {{"create", spawnCreate}});
    // The script's call-function actions answer as cc.CallFunc wherever they are pushed.
    if (storeClassFunctions(L, "cc.CallFunc", {{"create", callFuncCreate}}))
        luaTypeByTypeInfoName[typeid(LuaCallFunc).name()] = "cc.CallFunc";
    storeClassFunctions(L, "cc.CardinalSplineBy", {{"create", cardinalSplineByCreate}});
    storeClassFunctions(L, "cc.CatmullRomBy", {{"create", catmullRomByCreate}});
    storeClassFunctions(L, "cc.CatmullRomTo", {{"create", catmullRomToCreate}});
    storeClassFunctions(L, "cc.BezierBy", {{"create", bezierByCreate}});
    storeClassFunctions(L, "cc.BezierTo", {{"create", bezierToCreate}});
    storeClassFunctions(L, "cc.ActionCamera", {{"reverse", actionCameraReverse}});
    storeClassFunctions(L, "cc.GridAction", {{"reverse", gridActionReverse}});
}

}  // namespace stage2d::bindings
