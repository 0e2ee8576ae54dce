/*
 * Narrows an action's target to a progress timer by dynamic cast; null comes back for a wrong kind
 * or a null target.
 */
#include "actions/progress/ProgressTarget.h"

#include "foundation/base/Log.h"
#include "scene/progress/ProgressTimer.h"

namespace stage2d {

ProgressTimer* progressTimerTarget(Node* target, const char* action) {
    auto* timer = dynamic_cast<ProgressTimer*>(target);
    if (target != nullptr && timer == nullptr) {
        log("%s::startWithTarget error: target is not a ProgressTimer", action);
    }
    return timer;
}

}  // namespace stage2d
