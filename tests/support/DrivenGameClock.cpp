/*
 * Replaces the game clock's now and wait with lambdas over this object's own fields.
 */
#include "support/DrivenGameClock.h"

namespace stage2d::test {

DrivenGameClock::DrivenGameClock()
    : _source({[this] { return _now; },
               [this](GameClock::Duration wait) {
                   _now += wait;
                   _waited += wait;
               }}) {}

}  // namespace stage2d::test
