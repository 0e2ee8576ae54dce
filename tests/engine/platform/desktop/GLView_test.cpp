/*
 * Drives a desktop view and checks what it computes and reports: scales, viewport and visible area
 * for a resolution policy, the conversion of touch points, scissor and viewport between design
 * units and frame pixels, and the life of a touch from begin to end or cancel. Calls go into the
 * view, while a RecordingDirector collects what the view sends out, and the checks compare the
 * two. Frame size and design resolution are set before anything is converted, because scale and
 * border follow from both. Touch identifiers occupy slots shared by the whole process, so a touch
 * begun in one test has to be ended or cancelled before the next.
 */
#include "platform/desktop/GLView.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>

#include "core/base/Touch.h"
#include "engine/platform/desktop/DesktopTestSupport.h"

namespace stage2d {
namespace {

using test::RecordingDirector;
using test::WindowHolder;

// Expected outcome of one policy. The viewport is in frame pixels, while the visible size and
// origin are in design units; designAfter differs from the requested design only where the policy
// recomputes a side.
struct PolicyCase {
    ResolutionPolicy policy;
    float scaleX, scaleY;
    Rect viewport;
    Size designAfter;
    Size visibleSize;
    Vec2 visibleOrigin;
};

// Frame 1280 x 720 under each policy with a 960 x 640 design.
TEST(GLViewPolicy, ScalesViewportAndVisibleAreaForEveryPolicy) {
    const float third = 1280.0f / 960.0f;
    // The side ratios are 1280/960 = 1.3333 and 720/640 = 1.125. SHOW_ALL takes the smaller: 960 *
    // 1.125 = 1080 wide, leaving a border of (1280 - 1080) / 2 = 100 on each side. NO_BORDER takes
    // the larger: 853.33 high, so y is (720 - 853.33) / 2 = -66.67, and 720 / 1.3333 = 540 units
    // stay visible, starting at (640 - 540) / 2 = 50. FIXED_HEIGHT widens the design to 1280 /
    // 1.125 = 1137.8, rounded up to 1138, which makes the viewport 1280.25 wide and shifts it by
    // -0.125.
    const PolicyCase cases[] = {
        {ResolutionPolicy::SHOW_ALL, 1.125f, 1.125f, Rect(100, 0, 1080, 720), Size(960, 640), Size(960, 640),
         Vec2(0, 0)},
        {ResolutionPolicy::NO_BORDER, third, third, Rect(0, -66.6667f, 1280, 853.333f), Size(960, 640), Size(960, 540),
         Vec2(0, 50)},
        {ResolutionPolicy::EXACT_FIT, third, 1.125f, Rect(0, 0, 1280, 720), Size(960, 640), Size(960, 640), Vec2(0, 0)},
        {ResolutionPolicy::FIXED_HEIGHT, 1.125f, 1.125f, Rect(-0.125f, 0, 1280.25f, 720), Size(1138, 640),
         Size(1138, 640), Vec2(0, 0)},
        {ResolutionPolicy::FIXED_WIDTH, third, third, Rect(0, 0, 1280, 720), Size(960, 540), Size(960, 540),
         Vec2(0, 0)},
        {ResolutionPolicy::UNKNOWN, third, 1.125f, Rect(0, 0, 1280, 720), Size(960, 640), Size(960, 640), Vec2(0, 0)},
    };
    WindowHolder view;
    ASSERT_NE(view.get(), nullptr);
    RecordingDirector director;
    for (const PolicyCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.policy));
        // Earlier rounds must be forgotten, or the check for exactly one reported design size
        // would count them too.
        director.clear();
        view->setFrameSize(1280, 720);
        // The full 960 x 640 is passed in every round because the fixed policies replace the
        // stored design size, for example with 1138 x 640.
        view->setDesignResolutionSize(960, 640, c.policy);
        EXPECT_NEAR(view->getScaleX(), c.scaleX, 1e-4);
        EXPECT_NEAR(view->getScaleY(), c.scaleY, 1e-4);
        const Rect& vp = view->getViewPortRect();
        EXPECT_NEAR(vp.origin.x, c.viewport.origin.x, 1e-2);
        EXPECT_NEAR(vp.origin.y, c.viewport.origin.y, 1e-2);
        EXPECT_NEAR(vp.size.width, c.viewport.size.width, 1e-2);
        EXPECT_NEAR(vp.size.height, c.viewport.size.height, 1e-2);
        EXPECT_EQ(view->getDesignResolutionSize(), c.designAfter);
        EXPECT_NEAR(view->getVisibleSize().width, c.visibleSize.width, 1e-2);
        EXPECT_NEAR(view->getVisibleSize().height, c.visibleSize.height, 1e-2);
        EXPECT_NEAR(view->getVisibleOrigin().x, c.visibleOrigin.x, 1e-2);
        EXPECT_NEAR(view->getVisibleOrigin().y, c.visibleOrigin.y, 1e-2);
        EXPECT_EQ(view->getVisibleRect().size, view->getVisibleSize());
        // The director learns the (recomputed) design size; GL gets the whole frame.
        ASSERT_EQ(director.designResolutions.size(), 1u);
        EXPECT_EQ(director.designResolutions[0], c.designAfter);
        GLint glViewport[4];
        glGetIntegerv(GL_VIEWPORT, glViewport);
        EXPECT_EQ(glViewport[2], 1280);
        EXPECT_EQ(glViewport[3], 720);
    }
}

TEST(GLViewPolicy, FrameAndDesignSizesRefuseWhatTheyShould) {
    WindowHolder view(Rect(0, 0, 400, 300));
    ASSERT_NE(view.get(), nullptr);
    // The first frame size became the design resolution; a later one does not.
    EXPECT_EQ(view->getDesignResolutionSize(), Size(400, 300));
    view->setFrameSize(640, 480);
    EXPECT_EQ(view->getDesignResolutionSize(), Size(400, 300));

    // 640 / 320 and 480 / 240 both give 2, so the scale checked here and again at the end does not
    // depend on the policy.
    view->setDesignResolutionSize(320, 240, ResolutionPolicy::SHOW_ALL);
    EXPECT_FLOAT_EQ(view->getScaleX(), 2.0f);
    // Created only after the valid call above, so its list starts empty and would show a report
    // from any of the refused calls that follow.
    RecordingDirector director;
    // A zero side changes nothing, not even the policy.
    view->setDesignResolutionSize(0, 100, ResolutionPolicy::NO_BORDER);
    view->setDesignResolutionSize(100, 0, ResolutionPolicy::NO_BORDER);
    EXPECT_EQ(view->getResolutionPolicy(), ResolutionPolicy::SHOW_ALL);
    EXPECT_EQ(view->getDesignResolutionSize(), Size(320, 240));
    // A negative side is stored, but scales and viewport stay as they were.
    view->setDesignResolutionSize(-320, 240, ResolutionPolicy::EXACT_FIT);
    EXPECT_EQ(view->getDesignResolutionSize(), Size(-320, 240));
    // EXACT_FIT with -320 would have given 640 / -320 = -2 if the scales had been recomputed.
    EXPECT_FLOAT_EQ(view->getScaleX(), 2.0f);
    EXPECT_TRUE(director.designResolutions.empty());
}

TEST(GLViewConversion, TouchPointsScissorAndViewportGoThroughScaleAndBorder) {
    WindowHolder view;
    ASSERT_NE(view.get(), nullptr);
    RecordingDirector director;
    view->setFrameSize(1280, 720);
    view->setDesignResolutionSize(960, 640, ResolutionPolicy::SHOW_ALL);

    intptr_t id = 7;
    // The left border is 100 pixels wide, so frame x 100 maps to (100 - 100) / 1.125 = 0, the left
    // edge of the design.
    float x = 100;
    float y = 0;
    view->handleTouchesBegin(1, &id, &x, &y);
    ASSERT_EQ(director.touchEvents.size(), 1u);
    EXPECT_EQ(director.touchEvents[0].touches[0].location, Vec2(0, 0));
    view->handleTouchesEnd(1, &id, &x, &y);

    view->setScissorInPoints(0, 0, 10, 10);
    GLint box[4];
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[0], 100);
    EXPECT_EQ(box[1], 0);
    EXPECT_EQ(box[2], 11);  // 11.25 truncated
    EXPECT_EQ(box[3], 11);
    // Reading back converts the stored whole pixels, so the truncation shows: 11 / 1.125 is about
    // 9.78 units, not the 10 that were set. The origin returns exactly, as (100 - 100) / 1.125 =
    // 0.
    const Rect back = view->getScissorRect();
    EXPECT_FLOAT_EQ(back.origin.x, 0.0f);
    EXPECT_FLOAT_EQ(back.size.width, 11 / 1.125f);

    glDisable(GL_SCISSOR_TEST);
    EXPECT_FALSE(view->isScissorEnabled());
    glEnable(GL_SCISSOR_TEST);
    EXPECT_TRUE(view->isScissorEnabled());
    glDisable(GL_SCISSOR_TEST);

    view->setViewPortInPoints(10, 20, 100, 50);
    ASSERT_TRUE(director.defaultViewport.has_value());
    // Positions get scale and border, sizes only the scale: x becomes 10 * 1.125 + 100 = 111.25,
    // and the width 100 * 1.125 = 112.5. There is no border in y under SHOW_ALL here.
    EXPECT_FLOAT_EQ(director.defaultViewport->origin.x, 10 * 1.125f + 100);
    EXPECT_FLOAT_EQ(director.defaultViewport->origin.y, 20 * 1.125f);
    EXPECT_FLOAT_EQ(director.defaultViewport->size.width, 112.5f);
    EXPECT_FLOAT_EQ(director.defaultViewport->size.height, 56.25f);
}

// Fixture with frame and design both 320 x 240, so scale is 1 and border 0 and touch points come
// out as they went in. The down list mirrors the identifiers that still hold a slot; a test that
// calls the view directly must keep it in step itself, since TearDown cancels exactly what it
// lists.
class GLViewTouches : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(view.get(), nullptr);
        view->setFrameSize(320, 240);
        view->setDesignResolutionSize(320, 240, ResolutionPolicy::EXACT_FIT);
    }
    void TearDown() override {
        // Touches still down would outlive the test (the slots are process-wide).
        std::vector<intptr_t> ids(down.begin(), down.end());
        std::vector<float> zeros(ids.size(), 0.0f);
        if (!ids.empty()) {
            view->handleTouchesCancel(static_cast<int>(ids.size()), ids.data(), zeros.data(), zeros.data());
        }
        EXPECT_TRUE(view->getAllTouches().empty());
    }
    void begin(intptr_t id, float x, float y) {
        view->handleTouchesBegin(1, &id, &x, &y);
        down.push_back(id);
    }
    // The point given here becomes the touch's last location, so the default of 0, 0 suits only
    // tests that do not check it.
    void end(intptr_t id, float x = 0, float y = 0) {
        view->handleTouchesEnd(1, &id, &x, &y);
        std::erase(down, id);
    }

    WindowHolder view;
    RecordingDirector director;
    std::vector<intptr_t> down;
};

TEST_F(GLViewTouches, FifteenSlotsDropTheSixteenthAndReuseTheLowestFreeSlot) {
    std::vector<intptr_t> ids;
    std::vector<float> xs;
    std::vector<float> ys;
    for (int i = 0; i < 15; ++i) {
        ids.push_back(1000 + i);
        xs.push_back(static_cast<float>(i));
        ys.push_back(static_cast<float>(2 * i));
    }
    view->handleTouchesBegin(15, ids.data(), xs.data(), ys.data());
    // The batch bypassed begin(), so the identifiers are listed here for TearDown to cancel.
    down = ids;
    ASSERT_EQ(director.touchEvents.size(), 1u);
    ASSERT_EQ(director.touchEvents[0].touches.size(), 15u);
    for (int i = 0; i < 15; ++i) {
        // Listeners see the slot, not the window's identifier.
        EXPECT_EQ(director.touchEvents[0].touches[i].id, i);
        EXPECT_EQ(director.touchEvents[0].touches[i].location, Vec2(xs[i], ys[i]));
    }
    EXPECT_EQ(view->getAllTouches().size(), 15u);

    director.clear();
    intptr_t sixteenth = 2000;
    float x = 5;
    float y = 5;
    // With all slots taken the begin is dropped, and the identifier stays unknown, so its move and
    // end find nothing to dispatch. It is not added to the down list for the same reason.
    view->handleTouchesBegin(1, &sixteenth, &x, &y);
    view->handleTouchesMove(1, &sixteenth, &x, &y);
    view->handleTouchesEnd(1, &sixteenth, &x, &y);
    EXPECT_TRUE(director.touchEvents.empty());

    // Identifier 1007 was the eighth to begin and holds slot 7. Ending it leaves that as the only
    // free slot, which identifier 2000 then receives.
    end(1007, 3, 4);
    ASSERT_EQ(director.touchEvents.size(), 1u);
    EXPECT_EQ(director.touchEvents[0].code, EventTouch::EventCode::ENDED);
    EXPECT_EQ(director.touchEvents[0].touches[0].id, 7);
    EXPECT_EQ(director.touchEvents[0].touches[0].location, Vec2(3, 4));

    director.clear();
    begin(2000, 1, 1);
    ASSERT_EQ(director.touchEvents.size(), 1u);
    EXPECT_EQ(director.touchEvents[0].touches[0].id, 7);
    EXPECT_EQ(view->getAllTouches()[7]->getID(), 7);
}

TEST_F(GLViewTouches, RepeatedBeginsAndUnknownIdentifiersDispatchNothing) {
    begin(1, 10, 10);
    director.clear();
    float x = 50;
    float y = 60;
    intptr_t id = 1;
    // Called directly rather than through begin(), which would list identifier 1 a second time.
    view->handleTouchesBegin(1, &id, &x, &y);
    intptr_t stranger = 99;
    view->handleTouchesEnd(1, &stranger, &x, &y);
    view->handleTouchesCancel(1, &stranger, &x, &y);
    view->handleTouchesMove(1, &stranger, &x, &y);
    EXPECT_TRUE(director.touchEvents.empty());
    // The repeated begin did not move the touch either.
    EXPECT_EQ(view->getAllTouches()[0]->getLocationInView(), Vec2(10, 10));

    // A mixed batch carries only the known touch.
    intptr_t mixed[] = {99, 1};
    float xs[] = {0, 20};
    float ys[] = {0, 30};
    // The unknown 99 comes first, so this also shows that coordinates stay paired with their
    // identifier: touch 1 gets 20, 30 and not 0, 0.
    view->handleTouchesMove(2, mixed, xs, ys);
    ASSERT_EQ(director.touchEvents.size(), 1u);
    ASSERT_EQ(director.touchEvents[0].touches.size(), 1u);
    EXPECT_EQ(director.touchEvents[0].touches[0].location, Vec2(20, 30));
}

TEST_F(GLViewTouches, PhasesCarryPreviousPointsForcesAndReleaseTheTouch) {
    begin(5, 10, 20);
    Touch* touch = view->getAllTouches()[0];
    touch->retain();  // as a listener that keeps the touch would
    float x = 15;
    float y = 25;
    float force = 0.5f;
    float maxForce = 2.0f;
    intptr_t id = 5;
    view->handleTouchesMove(1, &id, &x, &y, &force, &maxForce);
    // The begin was not cleared, so index 0 holds BEGAN and index 1 the move.
    ASSERT_EQ(director.touchEvents.size(), 2u);
    const auto& moved = director.touchEvents[1];
    EXPECT_EQ(moved.code, EventTouch::EventCode::MOVED);
    EXPECT_EQ(moved.touches[0].previous, Vec2(10, 20));
    EXPECT_EQ(moved.touches[0].location, Vec2(15, 25));
    EXPECT_FLOAT_EQ(moved.touches[0].force, 0.5f);
    EXPECT_FLOAT_EQ(moved.touches[0].maxForce, 2.0f);

    // One reference belongs to the slot and one to this test; dispatching the move left none
    // behind.
    EXPECT_EQ(touch->getReferenceCount(), 2u);
    view->handleTouchesCancel(1, &id, &x, &y);
    std::erase(down, 5);
    EXPECT_EQ(director.touchEvents.back().code, EventTouch::EventCode::CANCELLED);
    // The slot's reference is gone; ours keeps the touch.
    EXPECT_EQ(touch->getReferenceCount(), 1u);
    // Neither the move nor the cancel changes the start point, which stays where the touch began.
    EXPECT_EQ(touch->getStartLocationInView(), Vec2(10, 20));
    touch->release();
}

// A listener may end a touch while its begin is dispatched (a script driving
// the view does): the slot lets go of the touch then, and the listeners after
// it in the same dispatch still read it.
TEST_F(GLViewTouches, ATouchEndedDuringItsOwnBeginStaysReadableToTheLaterListeners) {
    bool ended = false;
    director.beforeTouchRecord = [&](EventTouch* event) {
        // The nested end calls this hook again with an ENDED event, which returns here and goes on
        // to be recorded. The flag is set before the nested call, so the touch is ended only once.
        if (ended || event->getEventCode() != EventTouch::EventCode::BEGAN) return;
        ended = true;
        intptr_t id = 7;
        float x = 30;
        float y = 40;
        view->handleTouchesEnd(1, &id, &x, &y);
    };
    // Not entered in the down list, because the hook has already released the slot by the time the
    // call returns. With the list empty, TearDown dispatches nothing and the hook is not run after
    // the locals it captures are gone.
    intptr_t id = 7;
    float x = 10;
    float y = 20;
    view->handleTouchesBegin(1, &id, &x, &y);
    ASSERT_EQ(director.touchEvents.size(), 2u);
    // The hook runs before its event is recorded, so the nested ENDED lands ahead of the BEGAN
    // that caused it.
    EXPECT_EQ(director.touchEvents[0].code, EventTouch::EventCode::ENDED);
    const auto& began = director.touchEvents[1];
    EXPECT_EQ(began.code, EventTouch::EventCode::BEGAN);
    ASSERT_EQ(began.touches.size(), 1u);
    // Both events share one touch object, so the late BEGAN reads the point set by the nested end,
    // not 10, 20.
    EXPECT_EQ(began.touches[0].location, Vec2(30, 40));
    EXPECT_TRUE(view->getAllTouches().empty());
}

}  // namespace
}  // namespace stage2d
