#include "network/EngineScheduler.h"

namespace stage2d::network {

namespace {
Scheduler* s_scheduler = nullptr;
}

void setEngineScheduler(Scheduler* scheduler) { s_scheduler = scheduler; }

Scheduler* getEngineScheduler() { return s_scheduler; }

}  // namespace stage2d::network
