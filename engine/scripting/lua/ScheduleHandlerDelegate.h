#pragma once
// The object scripts see as "ScheduleHandlerDelegate": a reference-counted
// placeholder whose per-frame and timer callbacks do nothing. It exists so
// the script type the handler registry declares names a real engine class.

#include "foundation/base/Ref.h"

namespace stage2d {

class ScheduleHandlerDelegate : public Ref {
public:
    // A new autoreleased delegate.
    static ScheduleHandlerDelegate* create();

    void scheduleFunc(float /*elapse*/) {}
    void update(float /*elapse*/) {}

    bool isUpdateSchedule() const { return _isUpdateSchedule; }

private:
    ScheduleHandlerDelegate() = default;

    bool _isUpdateSchedule = false;
};

}  // namespace stage2d
