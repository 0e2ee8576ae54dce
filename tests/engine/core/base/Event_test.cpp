/*
 * Checks touch samples, mouse positions and the data each kind of event carries, without a window
 * or a dispatcher. Touch and EventMouse report points in view coordinates and, through one
 * globally set converter, as GL points. The fixture sets a converter that flips y and removes it
 * afterwards, so an expected GL y is 640 minus the view's y.
 */
#include "core/base/EventAcceleration.h"
#include "core/base/EventCustom.h"
#include "core/base/EventFocus.h"
#include "core/base/EventKeyboard.h"
#include "core/base/EventMouse.h"
#include "core/base/EventTouch.h"
#include "core/base/GLPointConverter.h"
#include "core/base/Touch.h"

#include <gtest/gtest.h>

namespace stage2d {
namespace {

// A 2D view of 960 x 640: y grows downwards in the view and upwards in GL.
class FlipY : public GLPointConverter {
public:
    // x passes unchanged; a view y of 30 becomes 640 - 30 = 610, and the top edge at 0 becomes
    // 640.
    Vec2 convertToGL(const Vec2& p) const override { return Vec2(p.x, 640.0f - p.y); }
};

class EventTest : public testing::Test {
protected:
    // The converter is set by address, so flip must live as long as it is set. TearDown takes it
    // back before the fixture and its member are destroyed.
    void SetUp() override { setGLPointConverter(&flip); }
    void TearDown() override { setGLPointConverter(nullptr); }
    FlipY flip;
};

TEST_F(EventTest, TheFirstTouchSampleHasZeroDeltaAndLaterSamplesShiftThePoints) {
    Touch touch;
    EXPECT_EQ(touch.getID(), 0);
    EXPECT_EQ(touch.getLocationInView(), Vec2());

    touch.setTouchInfo(3, 10.0f, 20.0f);
    EXPECT_EQ(touch.getID(), 3);
    // The first sample fills start, previous and current with the same point, so the delta is zero
    // instead of a jump from the origin.
    EXPECT_EQ(touch.getStartLocationInView(), Vec2(10, 20));
    EXPECT_EQ(touch.getLocationInView(), Vec2(10, 20));
    EXPECT_EQ(touch.getPreviousLocationInView(), Vec2(10, 20));
    EXPECT_EQ(touch.getDelta(), Vec2(0, 0));
    EXPECT_EQ(touch.getCurrentForce(), 0.0f);
    EXPECT_EQ(touch.getMaxForce(), 0.0f);

    touch.setTouchInfo(3, 15.0f, 30.0f, 0.5f, 2.0f);
    // The former current point (10, 20) has moved to previous and (15, 30) took its place; the
    // start point does not move again.
    EXPECT_EQ(touch.getPreviousLocationInView(), Vec2(10, 20));
    EXPECT_EQ(touch.getLocationInView(), Vec2(15, 30));
    EXPECT_EQ(touch.getStartLocationInView(), Vec2(10, 20));
    EXPECT_EQ(touch.getCurrentForce(), 0.5f);
    EXPECT_EQ(touch.getMaxForce(), 2.0f);

    // GL points, and a delta taken after conversion (y points up in GL).
    EXPECT_EQ(touch.getLocation(), Vec2(15, 610));
    EXPECT_EQ(touch.getPreviousLocation(), Vec2(10, 620));
    EXPECT_EQ(touch.getStartLocation(), Vec2(10, 620));
    // Both points are converted before subtracting: (15 - 10, 610 - 620) = (5, -10). Subtracting
    // the view points would give +10 for y.
    EXPECT_EQ(touch.getDelta(), Vec2(5, -10));

    // A sample without force clears the forces.
    touch.setTouchInfo(3, 15.0f, 30.0f);
    EXPECT_EQ(touch.getCurrentForce(), 0.0f);
    EXPECT_EQ(touch.getDelta(), Vec2(0, 0));
}

TEST_F(EventTest, WithoutAConverterPointsStayInViewCoordinates) {
    setGLPointConverter(nullptr);
    Touch touch;
    touch.setTouchInfo(0, 1.0f, 2.0f);
    touch.setTouchInfo(0, 4.0f, 8.0f);
    EXPECT_EQ(touch.getLocation(), Vec2(4, 8));
    // (4 - 1, 8 - 2) = (3, 6): with no flip, y keeps the view's downward sign.
    EXPECT_EQ(touch.getDelta(), Vec2(3, 6));
}

TEST_F(EventTest, TheMousePreviousPointStaysZeroUntilTheSecondPosition) {
    EventMouse mouse(EventMouse::MouseEventType::MOUSE_MOVE);
    EXPECT_EQ(mouse.getType(), Event::Type::MOUSE);
    EXPECT_EQ(mouse.getMouseButton(), -1);
    EXPECT_EQ(mouse.getMouseEventType(), EventMouse::MouseEventType::MOUSE_MOVE);

    mouse.setCursorPosition(5.0f, 6.0f);
    EXPECT_EQ(mouse.getLocationInView(), Vec2(5, 6));
    EXPECT_EQ(mouse.getStartLocationInView(), Vec2(5, 6));
    EXPECT_EQ(mouse.getPreviousLocationInView(), Vec2(0, 0));

    mouse.setCursorPosition(7.0f, 8.0f);
    EXPECT_EQ(mouse.getPreviousLocationInView(), Vec2(5, 6));
    EXPECT_EQ(mouse.getStartLocationInView(), Vec2(5, 6));
    EXPECT_EQ(mouse.getCursorX(), 7.0f);
    EXPECT_EQ(mouse.getCursorY(), 8.0f);
    EXPECT_EQ(mouse.getLocation(), Vec2(7, 632));
    // Taken from the GL points (5, 634) and (7, 632): (7 - 5, 632 - 634) = (2, -2).
    EXPECT_EQ(mouse.getDelta(), Vec2(2, -2));

    mouse.setScrollData(1.5f, -3.0f);
    mouse.setMouseButton(2);
    EXPECT_EQ(mouse.getScrollX(), 1.5f);
    EXPECT_EQ(mouse.getScrollY(), -3.0f);
    EXPECT_EQ(mouse.getMouseButton(), 2);
}

TEST_F(EventTest, EventsCarryTheirKindAndData) {
    EventTouch touchEvent;
    EventKeyboard key(EventKeyboard::KeyCode::KEY_ESCAPE, true);
    EventAcceleration acceleration(Acceleration{1, 2, 3, 4});
    EventMouse mouse(EventMouse::MouseEventType::MOUSE_NONE);
    auto* lose = reinterpret_cast<ui::Widget*>(0x10);
    auto* gain = reinterpret_cast<ui::Widget*>(0x20);
    EventFocus focus(lose, nullptr, gain, nullptr);  // stand-ins: nothing to hold
    EventCustom custom("");

    // These numbers are not those of the listener types, where keyboard is 3 and not 1. They also
    // skip 5, so a row's position does not give its number.
    const struct {
        Event* event;
        int type;
    } kinds[] = {{&touchEvent, 0}, {&key, 1}, {&acceleration, 2}, {&mouse, 3}, {&focus, 4}, {&custom, 6}};
    for (const auto& k : kinds) {
        EXPECT_EQ(static_cast<int>(k.event->getType()), k.type);
        EXPECT_FALSE(k.event->isStopped());
        EXPECT_EQ(k.event->getCurrentTarget(), nullptr);
    }

    EXPECT_EQ(touchEvent.getEventCode(), EventTouch::EventCode::BEGAN);
    EXPECT_TRUE(touchEvent.getTouches().empty());
    // The list starts empty but with room for 15 touches, so adding that many does not move its
    // storage.
    EXPECT_GE(touchEvent.getTouches().capacity(), 15u);

    EXPECT_EQ(static_cast<int>(key.getKeyCode()), 6);
    EXPECT_TRUE(key.isPressed());
    EXPECT_EQ(acceleration.getAcceleration().z, 3.0);
    EXPECT_EQ(focus.getWidgetLoseFocus(), lose);
    EXPECT_EQ(focus.getWidgetGetFocus(), gain);
    EXPECT_EQ(custom.getEventName(), "");
    EXPECT_EQ(custom.getUserData(), nullptr);
    int data = 0;
    custom.setUserData(&data);
    // The same pointer comes back. It points to a local here, so the event must not try to free
    // it.
    EXPECT_EQ(custom.getUserData(), &data);

    key.stopPropagation();
    EXPECT_TRUE(key.isStopped());
}

}  // namespace
}  // namespace stage2d
