// Scroll views: the container, events, dragging, inertia, auto-scrolls and the
// scroll bars, driven by touches through the dispatcher and frames through the
// scheduler with the director's clock held by the test.
#include "ScrollTestSupport.h"

#include "platform/desktop/Device.h"
#include "renderer/core/Renderer.h"
#include "scene/layer/LayerColor.h"
#include "ui/list/ListView.h"
#include "ui/scroll/ScrollViewBar.h"

#include <cmath>

namespace stage2d {
namespace {

using test::ScrollSceneTest;
using ui::ScrollView;
using ui::ScrollViewBar;
using Direction = ScrollView::Direction;
using Events = std::vector<std::string>;

class ScrollWidgetTest : public ScrollSceneTest {
protected:
    // A 200 x 200 view at (100, 100) over a 200 x 1000 container, in the scene.
    ScrollView* makeView(Size inner = Size(200, 1000)) {
        ScrollView* view = ScrollView::create();
        view->setContentSize(Size(200, 200));
        view->setPosition(Vec2(100, 100));
        view->setInnerContainerSize(inner);
        scene->addChild(view);
        return view;
    }
    float containerY(ScrollView* view) { return view->getInnerContainerPosition().y; }
};

TEST_F(ScrollWidgetTest, ANewViewScrollsVerticallyWithInertiaAndOneBarPerScrollingAxis) {
    ScrollView* view = ScrollView::create();
    EXPECT_EQ(view->getDirection(), Direction::VERTICAL);
    EXPECT_FALSE(view->isBounceEnabled());
    EXPECT_TRUE(view->isInertiaScrollEnabled());
    EXPECT_TRUE(view->isClippingEnabled());
    struct Case {
        Direction direction;
        bool vertical;
        bool horizontal;
    };
    for (const Case& c : {Case{Direction::VERTICAL, true, false}, Case{Direction::HORIZONTAL, false, true},
                          Case{Direction::BOTH, true, true}, Case{Direction::NONE, true, true}}) {
        view->setDirection(c.direction);
        EXPECT_EQ(view->getVerticalScrollBar() != nullptr, c.vertical) << static_cast<int>(c.direction);
        EXPECT_EQ(view->getHorizontalScrollBar() != nullptr, c.horizontal) << static_cast<int>(c.direction);
    }
    // Switching the bars on again when on rebuilds nothing.
    ScrollViewBar* bar = view->getVerticalScrollBar();
    view->setScrollBarEnabled(true);
    EXPECT_EQ(view->getVerticalScrollBar(), bar);
    view->setScrollBarEnabled(false);
    EXPECT_EQ(view->getVerticalScrollBar(), nullptr);
    EXPECT_EQ(view->getScrollBarColor(), Color3B::WHITE);
    EXPECT_EQ(view->getScrollBarOpacity(), 255);
}

TEST_F(ScrollWidgetTest, TheContainerIsNeverSmallerThanTheViewAndItsTopMeetsTheViewsTop) {
    ScrollView* view = makeView();
    struct Case {
        Size asked;
        Size expected;
    };
    for (const Case& c : {Case{Size(50, 1000), Size(200, 1000)}, Case{Size(300, 50), Size(300, 200)},
                          Case{Size(10, 10), Size(200, 200)}}) {
        view->setInnerContainerSize(c.asked);
        EXPECT_EQ(view->getInnerContainerSize(), c.expected);
        EXPECT_FLOAT_EQ(view->getInnerContainer()->getTopBoundary(), 200.0f);
    }
    view->setInnerContainerSize(Size(200, 1000));
    view->setContentSize(Size(200, 300));
    EXPECT_FLOAT_EQ(view->getInnerContainer()->getTopBoundary(), 300.0f);
}

TEST_F(ScrollWidgetTest, ChildrenLiveInTheInnerContainer) {
    ScrollView* view = makeView();
    auto* child = ui::Widget::create();
    view->addChild(child, 0, 7);
    EXPECT_EQ(view->getChildByTag(7), child);
    EXPECT_EQ(child->getParent(), view->getInnerContainer());
    EXPECT_EQ(view->getChildrenCount(), 1);
    EXPECT_TRUE(view->Node::getChildren().empty());
    EXPECT_TRUE(view->getInnerContainer()->getChildren().contains(child));
    view->removeAllChildren();
    EXPECT_EQ(view->getInnerContainer()->getChildrenCount(), 0);
}

TEST_F(ScrollWidgetTest, MovingTheContainerReportsBouncesPerSideOutThenOneMove) {
    ScrollView* view = makeView(Size(400, 1000));
    view->setDirection(Direction::BOTH);
    view->setBounceEnabled(true);
    recordEvents(view);
    struct Case {
        const char* name;
        Vec2 position;
        Events expected;
    };
    const std::vector<Case> cases = {
        {"same position", Vec2(0, -800), {}},
        {"inside", Vec2(-100, -500), {"CONTAINER_MOVED"}},
        {"below the top", Vec2(-100, -850), {"BOUNCE_TOP", "CONTAINER_MOVED"}},
        {"above the bottom", Vec2(-100, 30), {"BOUNCE_BOTTOM", "CONTAINER_MOVED"}},
        {"right of the left edge and low", Vec2(20, -900), {"BOUNCE_TOP", "BOUNCE_LEFT", "CONTAINER_MOVED"}},
        {"left of the right edge", Vec2(-250, -500), {"BOUNCE_RIGHT", "CONTAINER_MOVED"}},
    };
    for (const Case& c : cases) {
        events.clear();
        view->setInnerContainerPosition(c.position);
        EXPECT_EQ(events, c.expected) << c.name;
    }
    view->setBounceEnabled(false);
    events.clear();
    view->setInnerContainerPosition(Vec2(0, -900));
    EXPECT_EQ(events, Events{"CONTAINER_MOVED"});
}

TEST_F(ScrollWidgetTest, WithoutBounceADragStopsAtTheEdgeAndSaysSo) {
    ScrollView* view = makeView();
    recordEvents(view);
    touchBegin(200, 200);
    touchMove(200, 250);  // the finger goes up: the container rises by 50
    EXPECT_NEAR(containerY(view), -750, 0.5f);
    events.clear();
    touchMove(200, 150);  // down by 100: only 50 are left before the top edge
    EXPECT_FLOAT_EQ(containerY(view), -800);
    EXPECT_EQ(events, (Events{"CONTAINER_MOVED", "SCROLLING", "SCROLL_TO_TOP"}));
    events.clear();
    touchMove(200, 100);
    EXPECT_FLOAT_EQ(containerY(view), -800);
    EXPECT_EQ(events, Events{});
    touchEnd(200, 100);
}

TEST_F(ScrollWidgetTest, WithBounceTheFingerMovesTheContainerHalfAsFarPastAnEdge) {
    ScrollView* view = makeView();
    view->setBounceEnabled(true);
    touchBegin(200, 200);
    touchMove(200, 160);  // inside at the start of the step: the full 40
    EXPECT_NEAR(containerY(view), -840, 0.5f);
    touchMove(200, 120);  // already past the top: half
    EXPECT_NEAR(containerY(view), -860, 0.5f);
    touchMove(240, 120);  // horizontal motion does nothing in a vertical view
    EXPECT_FLOAT_EQ(view->getInnerContainerPosition().x, 0);
    // The release starts a 1 s bounce back instead of inertia.
    const float released = containerY(view);
    touchEnd(240, 120);
    ASSERT_TRUE(view->isAutoScrolling());
    step(0.5f);
    EXPECT_GT(containerY(view), released);
    step(0.6f);
    EXPECT_FLOAT_EQ(containerY(view), -800);
    EXPECT_FALSE(view->isAutoScrolling());
}

TEST_F(ScrollWidgetTest, AReleaseAt2000PointsPerSecondCoasts1400PointsOverAbout4Point47Seconds) {
    ScrollView* view = makeView(Size(200, 5000));
    recordEvents(view);
    const float start = containerY(view);
    touchBegin(200, 190);
    advanceClock(50);
    touchMove(200, 290);  // 100 points in 0.05 s
    touchEnd(200, 290);
    ASSERT_TRUE(view->isAutoScrolling());
    const float released = containerY(view);
    // The touch reaches the view through the camera's ray: within a fraction of a point.
    const float moved = released - start;
    ASSERT_NEAR(moved, 100, 0.5f);
    const float speed = moved / 0.05f;
    const float duration = std::sqrt(std::sqrt(speed / 5.0f));
    EXPECT_NEAR(duration, 4.47f, 0.01f);
    events.clear();
    // Half the time: the quintic ease-out has covered 1 - 0.5^5 of the way.
    step(duration / 2);
    EXPECT_TRUE(view->isAutoScrolling());
    EXPECT_NEAR(containerY(view), released + 0.7f * speed * (1.0f - 1.0f / 32.0f), 0.05f);
    EXPECT_EQ(std::count(events.begin(), events.end(), "AUTOSCROLL_ENDED"), 0);
    step(duration / 2);
    EXPECT_FALSE(view->isAutoScrolling());
    EXPECT_NEAR(containerY(view), released + 0.7f * speed, 0.01f);
    EXPECT_NEAR(0.7f * speed, 1400, 7);
    EXPECT_EQ(std::count(events.begin(), events.end(), "AUTOSCROLL_ENDED"), 1);
}

TEST_F(ScrollWidgetTest, SlowMovesAndMovesOutsideTheViewGiveNoScroll) {
    ScrollView* view = makeView(Size(200, 5000));
    // Five samples spanning 0.5 s: no inertia.
    touchBegin(200, 200);
    for (int i = 1; i <= 5; ++i) {
        advanceClock(100);
        touchMove(200, 200 + 10 * i);
    }
    advanceClock(100);  // the release's own sample keeps the five at 0.5 s
    touchEnd(200, 250);
    EXPECT_FALSE(view->isAutoScrolling());
    // A move whose previous point lies outside the view does not scroll.
    const float before = containerY(view);
    touchBegin(200, 200);
    touchMove(200, 400);  // leaves the view (its top is at 300)
    touchMove(200, 290);  // back in, but from a point outside
    EXPECT_FLOAT_EQ(containerY(view), before);
    touchEnd(200, 290);
}

TEST_F(ScrollWidgetTest, AChildKeepsItsHighlightUntilTheFingerTravels7Over160InchVertically) {
    ScrollView* view = makeView();
    auto* child = ui::Widget::create();
    child->ignoreContentAdaptWithSize(false);
    child->setContentSize(Size(200, 1000));
    child->setAnchorPoint(Vec2::ZERO);
    child->setTouchEnabled(true);
    child->setSwallowTouches(true);
    view->addChild(child);
    // The distance in points that makes 7/160 inch on this screen.
    const float threshold = 7.0f / 160.0f * static_cast<float>(Device::getDPI()) / view->getScaleY() /
                            director->getOpenGLView()->getScaleY();
    struct Case {
        const char* name;
        Vec2 move;
        bool highlighted;
    };
    const std::vector<Case> cases = {
        {"just short vertically", Vec2(0, threshold * 0.9f), true},
        {"far horizontally", Vec2(threshold * 5, 0), true},
        {"just past vertically", Vec2(0, threshold * 1.1f), false},
    };
    for (const Case& c : cases) {
        touchBegin(200, 200);
        ASSERT_TRUE(child->isHighlighted()) << c.name;
        const float before = containerY(view);
        touchMove(200 + c.move.x, 200 + c.move.y);
        EXPECT_EQ(child->isHighlighted(), c.highlighted) << c.name;
        // The view scrolls only once the child has let go.
        EXPECT_EQ(containerY(view) != before, !c.highlighted) << c.name;
        touchEnd(200 + c.move.x, 200 + c.move.y);
        view->jumpToTop();
    }
}

TEST_F(ScrollWidgetTest, ScrollToAndJumpToDestinations) {
    ScrollView* view = makeView(Size(600, 1000));
    struct Case {
        const char* name;
        Direction direction;
        std::function<void()> run;
        Vec2 expected;
    };
    const std::vector<Case> cases = {
        {"percent 0 puts the top at the top", Direction::VERTICAL, [view] { view->jumpToPercentVertical(0); },
         Vec2(0, -800)},
        {"percent 100 puts the bottom at the bottom", Direction::VERTICAL, [view] { view->jumpToPercentVertical(100); },
         Vec2(0, 0)},
        {"corner jumps need both directions", Direction::VERTICAL, [view] { view->jumpToTopRight(); }, Vec2(0, 0)},
        {"right", Direction::BOTH, [view] { view->jumpToRight(); }, Vec2(-400, 0)},
        {"top left", Direction::BOTH, [view] { view->jumpToTopLeft(); }, Vec2(0, -800)},
        {"both percents", Direction::BOTH, [view] { view->jumpToPercentBothDirection(Vec2(50, 50)); },
         Vec2(-200, -400)},
        {"horizontal views keep y", Direction::HORIZONTAL, [view] { view->jumpToPercentHorizontal(100); },
         Vec2(-400, -400)},
    };
    for (const Case& c : cases) {
        view->setDirection(c.direction);
        c.run();
        EXPECT_EQ(view->getInnerContainerPosition(), c.expected) << c.name;
    }
    // The scrolled forms reach the same places over their time.
    view->setDirection(Direction::VERTICAL);
    view->scrollToTopLeft(1, true);
    EXPECT_FALSE(view->isAutoScrolling());
    view->scrollToTop(1, false);
    step(0.5f);
    EXPECT_FLOAT_EQ(containerY(view), -600);  // linear: half way from -400
    step(0.5f);
    EXPECT_FLOAT_EQ(containerY(view), -800);
}

TEST_F(ScrollWidgetTest, AutoScrollsOfNoTimeEndAtTheNextFrameAndNoBounceStopsAtTheEdge) {
    ScrollView* view = makeView();
    recordEvents(view);
    view->scrollToBottom(0, true);
    events.clear();
    step(0);
    EXPECT_FALSE(view->isAutoScrolling());
    EXPECT_FLOAT_EQ(containerY(view), 0);
    EXPECT_EQ(events, (Events{"AUTOSCROLL_ENDED", "CONTAINER_MOVED"}));
    // Bounce off: a destination past the edge ends at the edge.
    view->scrollToPercentVertical(-50, 1, false);
    events.clear();
    steps(12, 0.1f);
    EXPECT_FALSE(view->isAutoScrolling());
    EXPECT_FLOAT_EQ(containerY(view), -800);
    EXPECT_EQ(std::count(events.begin(), events.end(), "AUTOSCROLL_ENDED"), 1);
}

TEST_F(ScrollWidgetTest, PerBarSettingsOfAMissingBarAreIgnoredAndAnswerZero) {
    ScrollView* view = makeView();
    view->setScrollBarPositionFromCornerForHorizontal(Vec2(5, 6));
    EXPECT_EQ(view->getScrollBarPositionFromCornerForHorizontal(), Vec2::ZERO);
    view->setScrollBarPositionFromCornerForVertical(Vec2(7, 8));
    EXPECT_EQ(view->getScrollBarPositionFromCornerForVertical(), Vec2(7, 8));
    view->setScrollBarEnabled(false);
    EXPECT_EQ(view->getScrollBarPositionFromCornerForVertical(), Vec2::ZERO);
    view->setScrollBarPositionFromCornerForVertical(Vec2(1, 1));
    EXPECT_EQ(view->getScrollBarWidth(), 0.0f);
}

TEST_F(ScrollWidgetTest, ACloneCopiesDirectionContainerChildrenAndBars) {
    ScrollView* view = makeView(Size(400, 1000));
    view->setDirection(Direction::BOTH);
    view->setBounceEnabled(true);
    view->setScrollBarPositionFromCornerForHorizontal(Vec2(30, 4));
    view->setScrollBarWidth(9);
    auto* child = ui::Widget::create();
    child->setTag(42);
    view->addChild(child);
    view->jumpToPercentBothDirection(Vec2(50, 50));
    auto* copy = dynamic_cast<ScrollView*>(view->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getDirection(), Direction::BOTH);
    EXPECT_TRUE(copy->isBounceEnabled());
    EXPECT_EQ(copy->getInnerContainerSize(), Size(400, 1000));
    EXPECT_EQ(copy->getScrollBarPositionFromCornerForHorizontal(), Vec2(30, 4));
    EXPECT_NEAR(copy->getScrollBarWidth(), 9.0f, 1e-4f);
    ASSERT_NE(copy->getChildByTag(42), nullptr);
    EXPECT_NE(copy->getChildByTag(42), child);
}

TEST_F(ScrollWidgetTest, AChildWithoutASizeIsVisitedWhereverItStands) {
    // A holder without a size, below the window, whose coloured child lies in
    // it: visited by a scroll view and by a list (which skips rows out of sight).
    for (bool list : {false, true}) {
        ScrollView* view = list ? ui::ListView::create() : ScrollView::create();
        view->setContentSize(Size(200, 200));
        view->setInnerContainerSize(Size(200, 1000));
        scene->addChild(view);
        Node* holder = Node::create();
        holder->setPosition(Vec2(0, -100));
        LayerColor* colour = LayerColor::create(Color4B(255, 0, 0, 255), 50, 50);
        colour->setPosition(Vec2(10, 950));
        holder->addChild(colour);
        view->addChild(holder);
        Renderer* renderer = director->getRenderer();
        auto queued = [&] {
            renderer->clean();
            view->visit(renderer, Mat4::IDENTITY, 0);
            ssize_t count = 0;
            for (std::size_t q = 0; q < renderer->getRenderQueueCount(); ++q) {
                count += renderer->getRenderQueue(static_cast<int>(q)).size();
            }
            renderer->clean();
            return count;
        };
        const ssize_t shown = queued();
        colour->setVisible(false);
        EXPECT_EQ(shown - queued(), 1) << (list ? "list" : "scroll view");
        view->removeFromParent();
    }
}

// --- scroll bars ---------------------------------------------------------------------------------------

TEST_F(ScrollWidgetTest, TheBarShowsOnScrollStaysWhileTouchedAndFadesIn0Point2SecondsAfterRelease) {
    EXPECT_EQ(ScrollView::create()->getVerticalScrollBar()->getDisplayedOpacity(), 0);  // hidden until a scroll
    ScrollView* view = makeView();
    ScrollViewBar* bar = view->getVerticalScrollBar();
    ASSERT_NE(bar, nullptr);
    step(0.3f);  // sizing the container showed it: let it fade
    EXPECT_EQ(bar->getDisplayedOpacity(), 0);
    touchBegin(200, 200);
    touchMove(200, 230);
    EXPECT_EQ(bar->getDisplayedOpacity(), 102);
    steps(10, 0.1f);  // a finger held still keeps it
    EXPECT_EQ(bar->getDisplayedOpacity(), 102);
    touchEnd(200, 230);
    step(0.1f);
    EXPECT_NEAR(bar->getDisplayedOpacity(), 51, 1);
    step(0.1f);
    EXPECT_EQ(bar->getDisplayedOpacity(), 0);
    // A new opacity shows at the next scroll only.
    view->setScrollBarOpacity(200);
    EXPECT_EQ(bar->getDisplayedOpacity(), 0);
    view->jumpToTop();
    EXPECT_EQ(bar->getDisplayedOpacity(), 200);
}

TEST_F(ScrollWidgetTest, TheBarsLengthAndPlaceFollowTheContainer) {
    ScrollView* view = ScrollView::create();
    ScrollViewBar* bar = view->getVerticalScrollBar();
    // A view still 0 x 0: a bar of no length, never 0 / 0.
    for (Node* part : bar->getProtectedChildren()) {
        EXPECT_TRUE(std::isfinite(part->getScaleY()));
        EXPECT_TRUE(std::isfinite(part->getPositionY()));
    }
    EXPECT_TRUE(std::isfinite(bar->getPositionY()));

    view->setContentSize(Size(300, 200));
    // The container no larger than the view: full length (200 - 40) at the start margin.
    auto bodyLength = [bar] {
        float longest = 0;
        for (Node* part : bar->getProtectedChildren()) longest = std::max(longest, std::fabs(part->getScaleY()));
        return longest;
    };
    EXPECT_FLOAT_EQ(bar->getPositionX(), 280);
    EXPECT_FLOAT_EQ(bar->getPositionY(), 20);
    EXPECT_FLOAT_EQ(bodyLength(), 160);
    // Half the container shown: half the length; at the bottom end of the travel.
    view->setInnerContainerSize(Size(300, 400));
    view->jumpToBottom();
    EXPECT_FLOAT_EQ(bodyLength(), 80);
    EXPECT_FLOAT_EQ(bar->getPositionY(), 20);
    view->jumpToTop();
    EXPECT_FLOAT_EQ(bar->getPositionY(), 200 - 80 - 20);
    // 10 points past an edge: the length's denominator grows by 200.
    bar->onScrolled(Vec2(0, 10));
    EXPECT_FLOAT_EQ(bodyLength(), 160.0f * 200.0f / 600.0f);
}

// The view holds its bars and each bar its parts, however they are taken out
// of the protected children: the view still sizes, places and recolours them
// (and no longer draws them).
TEST_F(ScrollWidgetTest, BarsAndTheirPartsTakenOutStillFollowTheContainer) {
    ScrollView* view = makeView(Size(200, 400));
    ScrollViewBar* bar = view->getVerticalScrollBar();
    bar->removeAllProtectedChildren();
    PoolManager::getInstance()->getCurrentPool()->clear();
    view->setScrollBarWidth(4);
    view->jumpToBottom();
    EXPECT_TRUE(bar->getProtectedChildren().empty());
    view->removeAllProtectedChildren();
    PoolManager::getInstance()->getCurrentPool()->clear();
    view->jumpToTop();
    view->jumpToBottom();
    view->setScrollBarColor(Color3B::RED);
    EXPECT_EQ(view->getVerticalScrollBar(), bar);
    EXPECT_EQ(bar->getParent(), nullptr);
    EXPECT_FLOAT_EQ(bar->getPositionY(), 20);
    EXPECT_FLOAT_EQ(view->getScrollBarWidth(), 4);
    view->setScrollBarEnabled(false);
    EXPECT_EQ(view->getVerticalScrollBar(), nullptr);
}

}  // namespace
}  // namespace stage2d
