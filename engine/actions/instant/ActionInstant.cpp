/*
 * Turns a step of any length into an update at 1.
 */
#include "actions/instant/ActionInstant.h"

namespace stage2d {

void ActionInstant::step(float dt) {
    (void)dt;
    update(1.0f);
}

}  // namespace stage2d
