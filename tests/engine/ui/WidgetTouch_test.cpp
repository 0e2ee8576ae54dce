// Touches reach widgets through the view and the director's real dispatcher.
#include "UiTestSupport.h"

#include "core/base/EventListenerTouch.h"
#include "foundation/base/AutoreleasePool.h"
#include "ui/layout/Layout.h"

namespace stage2d {
namespace {

using ui::Widget;
using Log = std::vector<std::string>;

// The returned words are what the expected logs are spelled with, so changing one here means
// changing each expectation that uses it.
std::string phaseName(Widget::TouchEventType type) {
    switch (type) {
        case Widget::TouchEventType::BEGAN:
            return "began";
        case Widget::TouchEventType::MOVED:
            return "moved";
        case Widget::TouchEventType::ENDED:
            return "ended";
        case Widget::TouchEventType::CANCELED:
            return "canceled";
    }
    // Reached only by a value outside the four enumerators. The switch has no default, which lets
    // a compiler warn when a new phase is added without a case.
    return "?";
}

// Every callback in these tests appends to the one log, so a single comparison checks who heard
// the touch, in which order, and that nobody else did.
class WidgetTouchTest : public test::UiSceneTest {
protected:
    void SetUp() override {
        // Must come first: it creates the director whose dispatcher is used below.
        UiSceneTest::SetUp();
        // Behind every widget: claims whatever reaches it.
        auto* behind = EventListenerTouchOneByOne::create();
        // Only the beginning of a touch has a callback here, so a whole tap that gets through adds
        // one "behind" and nothing for its end.
        behind->touchBegan = [this](Touch*, Event*) {
            log.push_back("behind");
            return true;
        };
        // Priority 1 places this listener after the widgets. The sequence "began", "behind" in
        // TouchSwitchedBackOnSwallowsAgain depends on that order.
        director->getEventDispatcher()->addEventListenerWithFixedPriority(behind, 1);
    }

    // A 100 x 100 widget centred on (200, 200) that logs its phases and clicks.
    Widget* makeWidget(Node* parent) {
        Widget* widget = Widget::create();
        widget->ignoreContentAdaptWithSize(false);
        widget->setContentSize(Size(100, 100));
        // With the parent at the origin the widget covers 150 to 250 on both axes, so (210, 190)
        // and (220, 220) hit it and (400, 400) misses.
        widget->setPosition(Vec2(200, 200));
        widget->setTouchEnabled(true);
        // Both callbacks write to the same log, which is how the tests see that "ended" is
        // reported before "click".
        widget->addTouchEventListener([this](Ref*, Widget::TouchEventType type) { log.push_back(phaseName(type)); });
        widget->addClickEventListener([this](Ref*) { log.push_back("click"); });
        parent->addChild(widget);
        return widget;
    }

    Log log;
};

// What counts is where the finger lifts, not the path it took: leaving the widget and coming back
// still clicks, while a release at (400, 400) turns the end into "canceled" with no click.
TEST_F(WidgetTouchTest, AClickNeedsTheReleaseInsideTheWidget) {
    struct Case {
        const char* name;
        std::vector<Vec2> moves;
        Vec2 release;
        Log expected;
    };
    const std::vector<Case> cases = {
        {"stays inside", {}, Vec2(210, 190), {"began", "ended", "click"}},
        {"out and released outside", {Vec2(400, 400)}, Vec2(400, 400), {"began", "moved", "canceled"}},
        {"out and back in",
         {Vec2(400, 400), Vec2(220, 220)},
         Vec2(220, 220),
         {"began", "moved", "moved", "ended", "click"}},
    };
    // One widget serves all cases, so state left over from a canceled touch would show up in the
    // case after it.
    Widget* widget = makeWidget(scene);
    for (const Case& c : cases) {
        log.clear();
        touchBegin(200, 200);
        for (const Vec2& move : c.moves) touchMove(move.x, move.y);
        touchEnd(c.release.x, c.release.y);
        EXPECT_EQ(log, c.expected) << c.name;
        // The highlight has to be gone after a canceled touch as well as after a click.
        EXPECT_FALSE(widget->isHighlighted()) << c.name;
    }
}

// Each case puts the widget under the tap at (200, 200) but gives it one reason to refuse. A log
// of just "behind" proves two things: the widget reported no phase, and it did not swallow the
// touch.
TEST_F(WidgetTouchTest, WidgetsThatCannotBeTouchedLeaveTheTouchToTheListenerBehind) {
    struct Case {
        const char* name;
        std::function<Widget*(Node*)> build;
    };
    const std::vector<Case> cases = {
        {"disabled",
         [this](Node* root) {
             Widget* w = makeWidget(root);
             // makeWidget has already turned touch on, so being disabled must be enough by itself
             // to refuse.
             w->setEnabled(false);
             return w;
         }},
        {"under a disabled widget",
         [this](Node* root) {
             Widget* parent = Widget::create();
             // The child stays enabled and touchable; only its ancestor's state can stop the
             // touch.
             parent->setEnabled(false);
             root->addChild(parent);
             return makeWidget(parent);
         }},
        {"under an invisible node",
         [this](Node* root) {
             // A plain Node, not a Widget, so the visibility check has to look at every kind of
             // ancestor.
             Node* parent = Node::create();
             parent->setVisible(false);
             root->addChild(parent);
             return makeWidget(parent);
         }},
        {"outside the clipping layout",
         [this](Node* root) {
             ui::Layout* clip = ui::Layout::create();
             // The widget starts at 150, so its part from 150 to 180 is still shown; the tap hits
             // the part that is cut off.
             clip->setContentSize(Size(180, 180));  // ends left of and below the touch at (200, 200)
             clip->setClippingEnabled(true);
             root->addChild(clip);
             return makeWidget(clip);
         }},
        {"inside the inner clipping layout only",
         [this](Node* root) {
             ui::Layout* outer = ui::Layout::create();
             outer->setContentSize(Size(180, 180));
             outer->setClippingEnabled(true);
             root->addChild(outer);
             ui::Layout* inner = ui::Layout::create();
             // The inner layout contains the touch and the outer one does not. Checking just the
             // nearest clipping ancestor would wrongly accept it.
             inner->setContentSize(Size(400, 400));
             inner->setClippingEnabled(true);
             inner->setClippingType(ui::Layout::ClippingType::SCISSOR);
             outer->addChild(inner);
             return makeWidget(inner);
         }},
    };
    for (const Case& c : cases) {
        Node* root = Node::create();
        scene->addChild(root);
        c.build(root);
        log.clear();
        tap(200, 200);
        EXPECT_EQ(log, (Log{"behind"})) << c.name;
        // Takes this case's nodes away so that they cannot answer the next case's tap.
        scene->removeChild(root);
    }
}

// A layout whose transform cannot be inverted (scale X 0, a card flip's
// midpoint) shows as a line or nothing: it takes no touch, where its drawn
// line is or anywhere else. Its hit test ran the touch through the forward
// transform, which put every point of a band across the window inside it. A
// tiny scale still has an inverse: the layout takes the touch on its dot only.
TEST_F(WidgetTouchTest, ALayoutWhoseTransformHasNoInverseTakesNoTouch) {
    struct Tap {
        Vec2 point;
        Log expected;
    };
    struct Case {
        const char* name;
        Vec2 position;
        Vec2 scale;
        bool throughParent;  // the parent layout has the scale, the touched one sits in it
        std::vector<Tap> taps;
    };
    // A claimed tap has no "behind" in it because the layout also swallows the touch.
    const Log claimed{"began", "ended", "click"};
    const Log passed{"behind"};
    // In the tiny case 100 units times 1e-4 leave a dot 0.01 wide. The tap at 480.005 falls inside
    // it and the one at 480.5 misses by almost half a unit. Floats near 480 are about 0.00003
    // apart, fine enough to tell these points apart.
    const std::vector<Case> cases = {
        {"scale X 0", Vec2(50, 50), Vec2(0, 1), false, {{Vec2(700, 30), passed}, {Vec2(50, 30), passed}}},
        {"scale Y 0", Vec2(50, 50), Vec2(1, 0), false, {{Vec2(30, 500), passed}, {Vec2(30, 50), passed}}},
        {"a parent of scale X 0", Vec2(50, 50), Vec2(0, 1), true, {{Vec2(700, 30), passed}}},
        {"tiny but invertible",
         Vec2(480, 320),
         Vec2(1e-4f, 1e-4f),
         false,
         {{Vec2(480.005f, 320.005f), claimed}, {Vec2(700, 30), passed}, {Vec2(480.5f, 320.005f), passed}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::Layout* layout = ui::Layout::create();
        layout->setContentSize(Size(100, 100));
        layout->setPosition(c.position);
        layout->setScale(c.scale.x, c.scale.y);
        scene->addChild(layout);
        // The layout that listens: the scaled one itself, or its child when the case goes through
        // the parent.
        ui::Layout* touched = layout;
        if (c.throughParent) {
            // The child keeps a scale of 1, so its own transform looks fine; the missing inverse
            // comes from the parent alone and shows only in the combined transform.
            touched = ui::Layout::create();
            touched->setContentSize(Size(100, 100));
            layout->addChild(touched);
        }
        touched->setTouchEnabled(true);
        touched->addTouchEventListener([this](Ref*, Widget::TouchEventType type) { log.push_back(phaseName(type)); });
        touched->addClickEventListener([this](Ref*) { log.push_back("click"); });
        for (const Tap& t : c.taps) {
            log.clear();
            tap(t.point.x, t.point.y);
            EXPECT_EQ(log, t.expected) << t.point.x << ", " << t.point.y;
        }
        scene->removeChild(layout);
    }
}

// The counterpart to the nested case above: (200, 200) lies within both 300 x 300 and 260 x 260,
// so clipping must not refuse a touch that each layout lets through.
TEST_F(WidgetTouchTest, InsideTwoNestedClippingLayoutsTheWidgetClaims) {
    ui::Layout* outer = ui::Layout::create();
    outer->setContentSize(Size(300, 300));
    outer->setClippingEnabled(true);
    scene->addChild(outer);
    ui::Layout* inner = ui::Layout::create();
    inner->setContentSize(Size(260, 260));
    inner->setClippingEnabled(true);
    outer->addChild(inner);
    makeWidget(inner);
    tap(200, 200);
    EXPECT_EQ(log, (Log{"began", "ended", "click"}));
}

TEST_F(WidgetTouchTest, TouchSwitchedBackOnSwallowsAgain) {
    Widget* widget = makeWidget(scene);
    // Without swallowing, both sides hear the touch: the widget first, then the listener behind,
    // and the widget still gets its end and click.
    widget->setSwallowTouches(false);
    EXPECT_FALSE(widget->isSwallowTouches());
    tap(200, 200);
    EXPECT_EQ(log, (Log{"began", "behind", "ended", "click"}));

    widget->setTouchEnabled(false);
    EXPECT_FALSE(widget->isSwallowTouches());
    log.clear();
    tap(200, 200);
    EXPECT_EQ(log, (Log{"behind"}));

    // Turning touch on also turns swallowing on and discards the earlier setSwallowTouches(false).
    // A caller who wants touches to pass through must therefore set that after enabling touch.
    widget->setTouchEnabled(true);
    EXPECT_TRUE(widget->isSwallowTouches());
    log.clear();
    tap(200, 200);
    EXPECT_EQ(log, (Log{"began", "ended", "click"}));
}

TEST_F(WidgetTouchTest, EveryPhaseClimbsToTheParentWidgetsFirst) {
    // Logs before handing on to the base class, and names the sender to show that the parent is
    // told about the child, not about itself.
    struct Recorder : Widget {
        Log* log = nullptr;
        void interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch) override {
            log->push_back("parent " + phaseName(type) + (sender->getName() == "child" ? " from child" : ""));
            Widget::interceptTouchEvent(type, sender, touch);
        }
    };
    auto* parent = new Recorder();
    parent->init();
    parent->autorelease();
    // Has to be set before the first touch, since the override dereferences it without a check.
    parent->log = &log;
    scene->addChild(parent);
    Widget* child = makeWidget(parent);
    child->setName("child");
    tap(200, 200);
    // For each phase the parent's entry precedes the child's own. The click has no parent entry:
    // it is not a phase that climbs.
    EXPECT_EQ(log, (Log{"parent began from child", "began", "parent ended from child", "ended", "click"}));

    // With propagation off the parent hears none of the phases, while the child's own callbacks
    // are unaffected.
    child->setPropagateTouchEvents(false);
    log.clear();
    tap(200, 200);
    EXPECT_EQ(log, (Log{"began", "ended", "click"}));
}

TEST_F(WidgetTouchTest, AParentThatDropsItselfAndTheChildWhileATouchClimbsFreesNeitherMidCall) {
    // The parent takes the child out and leaves the scene while it intercepts:
    // both are gone once the touch has been handled, and nothing of either is
    // touched after that.
    struct Dropper : Widget {
        TouchEventType when = TouchEventType::BEGAN;
        void interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch) override {
            // The base class runs first, while the parent is still in the tree.
            Widget::interceptTouchEvent(type, sender, touch);
            if (type != when) return;
            removeAllChildren();
            // Last on purpose: this may let go of the tree's hold on the object, so no member is
            // used after it.
            removeFromParent();
        }
    };
    // The touch moves from 200 to 210, still inside the widget, so its last phase is ENDED and
    // each chosen phase does occur.
    for (auto phase : {Widget::TouchEventType::BEGAN, Widget::TouchEventType::MOVED, Widget::TouchEventType::ENDED}) {
        SCOPED_TRACE(phaseName(phase));
        auto* parent = new Dropper();
        parent->init();
        parent->autorelease();
        parent->when = phase;
        // Counted before the parent is added, so an equal count afterwards means the parent really
        // left in the chosen phase.
        const auto before = scene->getChildrenCount();
        scene->addChild(parent);
        makeWidget(parent);
        // Only the tree holds them now, as after any frame.
        PoolManager::getInstance()->getCurrentPool()->clear();
        log.clear();
        touchBegin(200, 200);
        touchMove(210, 210);
        touchEnd(210, 210);
        // Only the first entry is fixed, since the rest depends on when the child was dropped.
        // Even when that happens during BEGAN, the child still reports "began" after its parent
        // has intercepted.
        EXPECT_EQ(log.front(), "began");
        EXPECT_EQ(scene->getChildrenCount(), before);
    }
}

}  // namespace
}  // namespace stage2d
