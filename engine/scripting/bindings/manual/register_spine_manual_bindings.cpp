#include "scripting/bindings/manual/register_spine_manual_bindings.h"

#include <string>
#include <typeinfo>

#include <lua.hpp>

#include "effects/skeleton/SkeletonAnimation.h"
#include "foundation/base/NumberConversions.h"
#include "lua_stage2d_Skeleton_auto.h"
#include "scripting/bindings/BindingSupport.h"
#include "scripting/bindings/manual/ClassFunctions.h"
#include "scripting/bindings/manual/ReceiverGone.h"
#include "scripting/bindings/manual/internal/ArgumentChecks.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaStack.h"
#include "scripting/lua/LuaValue.h"
#include "scripting/lua/ScriptHandlerMgr.h"
#include "scripting/lua/tolua/CallHolds.h"
#include "scripting/lua/tolua/CollectorPause.h"
#include "scripting/lua/tolua/tolua_fix.h"

namespace stage2d {

// The animation node scripts create: its handlers leave the registry with it.
class LuaSkeletonAnimation : public SkeletonAnimation {
public:
    static LuaSkeletonAnimation* createWithFile(const std::string& skeletonFile, const std::string& atlasFile,
                                                float scale) {
        auto* node = new LuaSkeletonAnimation();
        node->initWithJsonFile(skeletonFile, atlasFile, scale);
        node->autorelease();
        return node;
    }
    ~LuaSkeletonAnimation() override { ScriptHandlerMgr::getInstance()->removeObjectAllHandlers(this); }
};

}  // namespace stage2d

namespace {

using stage2d::SkeletonAnimation;
using stage2d::skeleton::TrackEntry;
using HandlerType = stage2d::ScriptHandlerMgr::HandlerType;

constexpr const char* kMethodCountMessage = "%s has wrong number of arguments: %d, was expecting %d \n";
constexpr const char* kTypeNames[6] = {"start", "interrupt", "end", "complete", "dispose", "event"};
// Event types 0-5 to handler kinds: complete (3) and dispose (4) cross over.
constexpr int kHandlerKinds[6] = {64, 65, 66, 68, 67, 69};

// The receiver, held for the running bound call (CallHolds.h): a finalizer
// that a conversion runs, or a listener the call fires, may remove the node
// from its last owner. Null when argument 1 is no skeleton animation.
SkeletonAnimation* heldNode(lua_State* L) {
    if (!luaval_is_usertype(L, 1, "sp.SkeletonAnimation", 0)) return nullptr;
    auto* node = static_cast<SkeletonAnimation*>(tolua_tousertype(L, 1, nullptr));
    stage2d::holdForBoundCall(node);
    return node;
}

HandlerType handlerKindOf(int type) {
    return static_cast<HandlerType>(type >= 0 && type < 6 ? kHandlerKinds[type] : kHandlerKinds[0]);
}

// Runs the script function registered for the type with the event as a
// table; its result is ignored. The function is looked up at each event: once
// unregistered (or dropped with the node's other handlers) its id is released,
// and the listener, which stays installed, finds none and calls nothing.
void callEventHandler(SkeletonAnimation* node, int type, TrackEntry* entry, const stage2d::skeleton::Event* event) {
    stage2d::LuaEngine* engine = stage2d::LuaEngine::existingInstance();
    if (!node || !engine || !engine->getLuaStack()) return;
    const int handler = stage2d::ScriptHandlerMgr::getInstance()->getObjectHandler(node, handlerKindOf(type));
    if (handler == 0) return;
    stage2d::LuaStack* stack = engine->getLuaStack();
    const stage2d::CollectorPause pause(stack->getState());
    stage2d::LuaValueDict table;
    table["type"] = stage2d::LuaValue::stringValue(type >= 0 && type < 6 ? kTypeNames[type] : "");
    table["trackIndex"] = stage2d::LuaValue::intValue(entry->trackIndex);
    table["animation"] = stage2d::LuaValue::stringValue(entry->animation ? entry->animation->name() : std::string());
    // An animation that ends at 0 has played no whole loop (never a division by zero).
    table["loopCount"] = stage2d::LuaValue::intValue(entry->loopCount());
    if (type == 5 && event) {
        stage2d::LuaValueDict data;
        data["name"] = stage2d::LuaValue::stringValue(event->data->name);
        data["intValue"] = stage2d::LuaValue::intValue(event->intValue);
        data["floatValue"] = stage2d::LuaValue::floatValue(event->floatValue);
        data["stringValue"] = stage2d::LuaValue::stringValue(event->stringValue);
        table["eventData"] = stage2d::LuaValue::dictValue(data);
    }
    stack->pushLuaValueDict(table);
    // Leaves the stack as it found it: a listener may run inside a script's
    // own bound call (setAnimation, clearTracks), whose receiver is its result.
    stack->executeFunctionByHandler(handler, 1);
}

void installListener(SkeletonAnimation* node, int type) {
    auto onEntry = [node, type](TrackEntry* entry) { callEventHandler(node, type, entry, nullptr); };
    switch (type) {
        case 0:
            node->setStartListener(onEntry);
            break;
        case 1:
            node->setInterruptListener(onEntry);
            break;
        case 2:
            node->setEndListener(onEntry);
            break;
        case 3:
            node->setCompleteListener(onEntry);
            break;
        case 4:
            node->setDisposeListener(onEntry);
            break;
        case 5:
            node->setEventListener([node](TrackEntry* entry, const stage2d::skeleton::Event* event) {
                callEventHandler(node, 5, entry, event);
            });
            break;
        default:
            break;
    }
}

// @script sp.SkeletonAnimation:registerSpineEventHandler
//   obj:registerSpineEventHandler(handler: function, type: integer)
//   calls handler(event: {type, trackIndex, animation, loopCount, eventData})
//   Types: 0 "start", 1 "interrupt", 2 "end", 3 "complete" (a loop ended), 4 "dispose", 5 "event" (a
//   keyed event of the animation; eventData has its name, intValue, floatValue and stringValue). The
//   handler kinds these are kept under are EVENT_SPINE_ANIMATION_START to _EVENT (constants.md).
int registerSpineEventHandler(lua_State* L) {
    tolua_Error err{};
    if (!tolua_isusertype(L, 1, "sp.SkeletonAnimation", 0, &err) ||
        !toluafix_isfunction(L, 2, "LUA_FUNCTION", 0, &err) || !tolua_isnumber(L, 3, 0, &err) ||
        !tolua_isnoobj(L, 4, &err)) {
        tolua_error(L, "#ferror in function 'registerSpineEventHandler'.", &err);
        return 0;
    }
    auto* node = heldNode(L);
    if (!node) return 0;
    const int type = stage2d::truncateToInt32(tolua_tonumber(L, 3, 0));
    // Any other type installs and records nothing, so keeps no function either.
    if (type < 0 || type > 5) return 0;
    const int handler = toluafix_ref_function(L, 2, 0);
    stage2d::ScriptHandlerMgr::getInstance()->addObjectHandler(node, handler, handlerKindOf(type));
    installListener(node, type);
    return 0;
}

// @script sp.SkeletonAnimation:unregisterSpineEventHandler
//   obj:unregisterSpineEventHandler(type: integer)
//   Types as registerSpineEventHandler's.
int unregisterSpineEventHandler(lua_State* L) {
    tolua_Error err{};
    if (!tolua_isusertype(L, 1, "sp.SkeletonAnimation", 0, &err) || !tolua_isnumber(L, 2, 0, &err) ||
        !tolua_isnoobj(L, 3, &err)) {
        tolua_error(L, "#ferror in function 'unregisterScriptHandler'.", &err);
        return 0;
    }
    auto* node = heldNode(L);
    if (!node) return 0;
    const int type = stage2d::truncateToInt32(tolua_tonumber(L, 2, 0));
    stage2d::ScriptHandlerMgr::getInstance()->removeObjectHandler(node, handlerKindOf(type));
    return 0;
}

// @script sp.SkeletonAnimation:create
//   sp.SkeletonAnimation:create(skeletonFile: string, atlasFile: string) -> sp.SkeletonAnimation
//   sp.SkeletonAnimation:create(skeletonFile: string, atlasFile: string, scale: number) -> sp.SkeletonAnimation
//   A skeleton from its JSON skeleton file and its atlas, which is JSON too ({"pages": [...]}): an atlas in
//   the line-based text format does not load. engine/effects/skeleton/runtime/README.md gives both formats.
int create(lua_State* L) {
    const int argc = lua_gettop(L) - 1;
    if (argc != 2 && argc != 3) {
        return luaL_error(L,
                          "'createWithFile' function of SkeletonAnimation has wrong number of arguments: %d, was "
                          "expecting %d\n",
                          argc, 2);
    }
    // A file name is a string (or a number, read as its text); anything else
    // has no text to read, and is a script error.
    for (int index = 2; index <= 3; ++index) {
        if (lua_type(L, index) != LUA_TSTRING && lua_type(L, index) != LUA_TNUMBER) {
            return stage2d::bindings::argumentError(L, index, "string", "createWithFile");
        }
    }
    SkeletonAnimation* node = nullptr;
    {
        const std::string skeletonFile = lua_tostring(L, 2);
        const std::string atlasFile = lua_tostring(L, 3);
        const float scale = argc == 3 ? static_cast<float>(tolua_tonumber(L, 4, 0)) : 1.0f;
        node = stage2d::LuaSkeletonAnimation::createWithFile(skeletonFile, atlasFile, scale);
    }
    object_to_luaval<SkeletonAnimation>(L, "sp.SkeletonAnimation", node);
    return 1;
}

// @script sp.SkeletonAnimation:setBlendFunc
//   obj:setBlendFunc(src: integer, dst: integer)
//   obj:setBlendFunc(blend: {src, dst})
// Two numbers: src and dst; any other count is the renderer's table form.
int setBlendFunc(lua_State* L) {
    const int argc = lua_gettop(L) - 1;
    if (argc != 2) return lua_stage2d_spine_SkeletonRenderer_setBlendFunc(L);
    const char* scriptName = "sp.SkeletonAnimation:setBlendFunc";
    auto* node = heldNode(L);
    int src = 0, dst = 0;
    if (!luaval_to_int32(L, 2, &src, scriptName) || !luaval_to_int32(L, 3, &dst, scriptName)) return 0;
    if (stage2d::bindings::receiverGone(L, node)) {
        return stage2d::bindings::raiseReceiverGone(L, "lua_stage2d_spine_SkeletonAnimation_setBlendFunc");
    }
    if (node) node->setBlendFunc({static_cast<uint32_t>(src), static_cast<uint32_t>(dst)});
    return 0;
}

// @script sp.SkeletonAnimation:setAnimation
//   obj:setAnimation(trackIndex: integer, name: string, loop: boolean) -> self
//   Plays the animation on the track at once, in place of what it played.
// @script sp.SkeletonAnimation:addAnimation
//   obj:addAnimation(trackIndex: integer, name: string, loop: boolean) -> self
//   obj:addAnimation(trackIndex: integer, name: string, loop: boolean, delay: number) -> self
//   Queues the animation on the track after what it plays (delay in seconds).
// Shared by addAnimation (3 or 4 arguments) and setAnimation (3): converts,
// then calls the node read again after the conversions. Returns the results.
int trackCall(lua_State* L, bool add) {
    const char* name = add ? "addAnimation" : "setAnimation";
    const char* scriptName = add ? "sp.SkeletonAnimation:addAnimation" : "sp.SkeletonAnimation:setAnimation";
    const int argc = lua_gettop(L) - 1;
    if (argc != 3 && !(add && argc == 4)) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        return luaL_error(L, kMethodCountMessage, name, argc, 3);
#pragma GCC diagnostic pop
    }
    auto* node = heldNode(L);
    bool gone = false;
    bool called = false;
    {
        int trackIndex = 0;
        std::string animation;
        bool loop = false;
        double delay = 0;
        const bool converted =
            luaval_to_int32(L, 2, &trackIndex, scriptName) && luaval_to_std_string(L, 3, &animation, scriptName) &&
            luaval_to_boolean(L, 4, &loop, scriptName) && (argc < 4 || luaval_to_number(L, 5, &delay, scriptName));
        if (converted) {
            gone = stage2d::bindings::receiverGone(L, node);
            if (!gone && node) {
                if (add) {
                    node->addAnimation(trackIndex, animation, loop, static_cast<float>(delay));
                } else {
                    node->setAnimation(trackIndex, animation, loop);
                }
            }
            called = !gone;
        }
    }
    if (gone) {
        return stage2d::bindings::raiseReceiverGone(L, add ? "lua_stage2d_spine_SkeletonAnimation_addAnimation"
                                                           : "lua_stage2d_spine_SkeletonAnimation_setAnimation");
    }
    if (!called) return 0;
    lua_settop(L, 1);
    return 1;
}

int addAnimation(lua_State* L) { return trackCall(L, true); }
int setAnimation(lua_State* L) { return trackCall(L, false); }

}  // namespace

int register_spine_manual_bindings(lua_State* L) {
    if (!L) return 0;
    const bool found =
        stage2d::bindings::storeClassFunctions(L, "sp.SkeletonAnimation",
                                               {{"create", create},
                                                {"registerSpineEventHandler", registerSpineEventHandler},
                                                {"unregisterSpineEventHandler", unregisterSpineEventHandler},
                                                {"setBlendFunc", setBlendFunc},
                                                {"addAnimation", addAnimation},
                                                {"setAnimation", setAnimation}});
    if (found) {
        luaTypeByTypeInfoName[typeid(stage2d::LuaSkeletonAnimation).name()] = "sp.SkeletonAnimation";
        luaTypeByClassName["SkeletonAnimation"] = "sp.SkeletonAnimation";
    }
    return 0;
}
