#pragma once
// Script timers on "cc.Scheduler": a script function the scheduler calls at an
// interval, and its removal by the entry id the scheduling returned.

struct lua_State;

namespace stage2d::bindings {

// On "cc.Scheduler"; skipped when the class is not registered.
void storeSchedulerExtraFunctions(lua_State* L);

}  // namespace stage2d::bindings
