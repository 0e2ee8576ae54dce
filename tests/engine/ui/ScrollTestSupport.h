#pragma once
// Shared by the scroll, list and page view suites: the widget scene with the
// game clock under the test's control (the touch-speed history reads
// it) and frames stepped through the scheduler.

#include "UiTestSupport.h"

#include "core/base/Scheduler.h"
#include "support/DrivenGameClock.h"
#include "ui/scroll/ScrollView.h"

#include <chrono>
#include <string>
#include <vector>

namespace stage2d::test {

class ScrollSceneTest : public UiSceneTest {
protected:
    // Moves the game clock on without running a frame.
    void advanceClock(int milliseconds) { gameClock.advance(std::chrono::milliseconds(milliseconds)); }
    // One frame of dt seconds through the scheduler.
    void step(float dt) { director->getScheduler()->update(dt); }
    void steps(int count, float dt) {
        for (int i = 0; i < count; ++i) step(dt);
    }

    // Records the scroll events of a view by name.
    void recordEvents(ui::ScrollView* view) {
        view->addEventListener([this](Ref*, ui::ScrollView::EventType type) { events.push_back(eventName(type)); });
    }
    static std::string eventName(ui::ScrollView::EventType type) {
        static const char* const names[] = {"SCROLL_TO_TOP", "SCROLL_TO_BOTTOM", "SCROLL_TO_LEFT",  "SCROLL_TO_RIGHT",
                                            "SCROLLING",     "BOUNCE_TOP",       "BOUNCE_BOTTOM",   "BOUNCE_LEFT",
                                            "BOUNCE_RIGHT",  "CONTAINER_MOVED",  "AUTOSCROLL_ENDED"};
        return names[static_cast<int>(type)];
    }

    DrivenGameClock gameClock;
    std::vector<std::string> events;
};

}  // namespace stage2d::test
