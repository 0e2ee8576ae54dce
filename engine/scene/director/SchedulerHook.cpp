/*
 * Holds one program-wide hook, empty until set.
 */
#include "scene/director/SchedulerHook.h"

namespace stage2d {

namespace {
// Built on first call, so static initialisation order cannot matter.
SchedulerHook& installedHook() {
    static SchedulerHook hook;
    return hook;
}
}  // namespace

void setSchedulerHook(SchedulerHook hook) { installedHook() = std::move(hook); }

const SchedulerHook& getSchedulerHook() { return installedHook(); }

}  // namespace stage2d
