/*
 * Keeps the dispatch function in one function-local static, built empty on first use, whatever the
 * start-up order elsewhere.
 */
#include "network/EventDispatchHook.h"

namespace stage2d::network {

namespace {
EventDispatchFunction& slot() {
    static EventDispatchFunction dispatch;
    return dispatch;
}
}  // namespace

void setEventDispatchFunction(const EventDispatchFunction& dispatch) { slot() = dispatch; }

const EventDispatchFunction& getEventDispatchFunction() { return slot(); }

}  // namespace stage2d::network
