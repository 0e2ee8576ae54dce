/*
 * Hands the new delegate out autoreleased, so a caller that keeps it must retain it.
 */
#include "scripting/lua/ScheduleHandlerDelegate.h"

namespace stage2d {

ScheduleHandlerDelegate* ScheduleHandlerDelegate::create() {
    auto* delegate = new ScheduleHandlerDelegate();
    delegate->autorelease();
    return delegate;
}

}  // namespace stage2d
