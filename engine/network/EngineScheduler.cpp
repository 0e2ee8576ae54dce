/*
 * Passes both calls straight to the engine-thread queue and keeps no scheduler pointer here.
 */
#include "network/EngineScheduler.h"

#include "core/base/EngineThreadQueue.h"

namespace stage2d::network {

void setEngineScheduler(Scheduler* scheduler) { setEngineThreadScheduler(scheduler); }

Scheduler* getEngineScheduler() { return getEngineThreadScheduler(); }

}  // namespace stage2d::network
