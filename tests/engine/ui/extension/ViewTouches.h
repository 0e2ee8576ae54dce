#pragma once
// Shared by the extension view suites: fingers fed through the GL view (and
// so through the director's dispatcher) by id, in GL coordinates, and frames
// stepped through the scheduler. Touch points come back through the
// director's camera with a small rounding, so positions are compared within a
// tenth of a point or so.

#include "../UiTestSupport.h"
#include "actions/manager/ActionManager.h"
#include "core/base/Scheduler.h"
#include "platform/desktop/Device.h"

#include <cstdint>

namespace stage2d::test {

class ViewTouchTest : public UiPixelTest {
protected:
    void SetUp() override {
        installActionManagerFactory();
        UiPixelTest::SetUp();
    }
    void down(intptr_t id, float x, float y) { feed(&GLView::handleTouchesBegin, id, x, y); }
    void move(intptr_t id, float x, float y) {
        float xs = x, ys = UiDesignView::kHeight - y;
        view->handleTouchesMove(1, &id, &xs, &ys);
    }
    void up(intptr_t id, float x, float y) { feed(&GLView::handleTouchesEnd, id, x, y); }
    void cancel(intptr_t id, float x, float y) { feed(&GLView::handleTouchesCancel, id, x, y); }
    void frames(int count, float dt = 1.0f / 60) {
        for (int i = 0; i < count; ++i) director->getScheduler()->update(dt);
    }
    // The drag length (points) below which a finger does not scroll yet, on
    // this display: 7/160 inch at the view's scale of 1.
    static float thresholdPoints() { return 7.0f / 160.0f * static_cast<float>(Device::getDPI()); }

private:
    void feed(void (GLView::*phase)(int, intptr_t[], float[], float[]), intptr_t id, float x, float y) {
        float xs = x, ys = UiDesignView::kHeight - y;
        (view->*phase)(1, &id, &xs, &ys);
    }
};

}  // namespace stage2d::test
