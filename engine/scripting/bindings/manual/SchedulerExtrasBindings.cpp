#include "scripting/bindings/manual/SchedulerExtrasBindings.h"

#include "core/base/Scheduler.h"
#include "scripting/bindings/BindingSupport.h"
#include "scripting/bindings/manual/ClassFunctions.h"

namespace stage2d::bindings {

namespace {

int wrongCount(lua_State* L, const char* scriptName, int argc, int expected) {
    return luaL_error(L, "%s has wrong number of arguments: %d, was expecting %d\n", scriptName, argc, expected);
}

Scheduler* self(lua_State* L, const char* functionName) { return receiver<Scheduler>(L, "cc.Scheduler", functionName); }

// @script cc.Scheduler:scheduleScriptFunc
//   obj:scheduleScriptFunc(handler: function, interval: number, paused: boolean) -> entry id
//   calls handler(dt: number)
//   Calls the handler every `interval` seconds (0: every frame) with the seconds since its last call,
//   until unscheduleScriptEntry(id); it does not stop with a scene. The scheduler is
//   cc.Director:getInstance():getScheduler(). Nothing is scheduled, and nil returned, when the handler
//   is no function.
// (handler, interval, paused) -> entry id. The function is referenced only
// once the other two values converted, so a refused call keeps no reference;
// nothing is scheduled (and nothing returned) when one does not convert.
int scheduleScriptFunc(lua_State* L) {
    Scheduler* scheduler = self(L, "lua_stage2d_Scheduler_scheduleScriptFunc");
    const int argc = lua_gettop(L) - 1;
    if (argc != 3) return wrongCount(L, "cc.Scheduler:scheduleScriptFunc", argc, 3);
    double interval = 0;
    bool paused = false;
    if (!lua_isfunction(L, 2) || !luaval_to_number(L, 3, &interval, "cc.Scheduler:scheduleScriptFunc") ||
        !luaval_to_boolean(L, 4, &paused, "cc.Scheduler:scheduleScriptFunc")) {
        return 0;
    }
    const int handler = toluafix_ref_function(L, 2, 0);
    const unsigned int entryId = scheduler->scheduleScriptFunc(handler, static_cast<float>(interval), paused);
    lua_pushnumber(L, entryId);
    return 1;
}

// @script cc.Scheduler:unscheduleScriptEntry
//   obj:unscheduleScriptEntry(id: integer)
//   Stops the schedule that scheduleScriptFunc returned the id of.
int unscheduleScriptEntry(lua_State* L) {
    Scheduler* scheduler = self(L, "lua_stage2d_Scheduler_unscheduleScriptEntry");
    const int argc = lua_gettop(L) - 1;
    if (argc != 1) return wrongCount(L, "cc.Scheduler:unscheduleScriptEntry", argc, 1);
    unsigned int entryId = 0;
    if (luaval_to_uint32(L, 2, &entryId, "cc.Scheduler:unscheduleScriptEntry")) {
        scheduler->unscheduleScriptEntry(entryId);
    }
    return 0;
}

}  // namespace

void storeSchedulerExtraFunctions(lua_State* L) {
    storeClassFunctions(L, "cc.Scheduler",
                        {{"scheduleScriptFunc", scheduleScriptFunc}, {"unscheduleScriptEntry", unscheduleScriptEntry}});
}

}  // namespace stage2d::bindings
