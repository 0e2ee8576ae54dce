// The extension scroll view: touch claiming, the drag threshold, fling,
// bounce, zoom, clipping, and its container after removals.

#include "ui/extension/scroll/ScrollView.h"

#include "ViewTouches.h"
#include "core/base/EventListenerTouch.h"
#include "core/base/Touch.h"
#include "scene/layer/LayerColor.h"
#include "support/CapturedLog.h"

#include <cmath>
#include <limits>
#include <vector>

namespace stage2d::test {
namespace {

using extension::ScrollView;

struct Recorder : extension::ScrollViewDelegate {
    void scrollViewDidScroll(ScrollView*) override { ++scrolls; }
    void scrollViewDidZoom(ScrollView*) override { ++zooms; }
    int scrolls = 0;
    int zooms = 0;
};

// A 200 x 200 view at (100, 100) over a 400 x 1000 container: offsets run
// from (-200, -800) to (0, 0).
class ScrollViewTest : public ViewTouchTest {
protected:
    void SetUp() override {
        ViewTouchTest::SetUp();
        scroll = ScrollView::create(Size(200, 200));
        ASSERT_NE(scroll, nullptr);
        scroll->setPosition(100, 100);
        scroll->setContentSize(Size(400, 1000));
        scroll->setDelegate(&recorder);
        scene->addChild(scroll);
    }
    float offsetY() const { return scroll->getContentOffset().y; }

    ScrollView* scroll = nullptr;
    Recorder recorder;
};

TEST_F(ScrollViewTest, ClaimsOnlyTouchesItMayTake) {
    std::vector<Touch*> touches;
    auto touchAt = [&](int id, float x, float y) {
        auto* touch = new Touch();
        touch->setTouchInfo(id, x, UiDesignView::kHeight - y);
        touches.push_back(touch);
        return touch;
    };
    EXPECT_FALSE(scroll->onTouchBegan(touchAt(1, 50, 150), nullptr)) << "outside the view";
    EXPECT_FALSE(scroll->onTouchBegan(touchAt(1, 150, 301), nullptr)) << "just above the view";
    EXPECT_TRUE(scroll->onTouchBegan(touchAt(1, 150, 150), nullptr));
    EXPECT_TRUE(scroll->onTouchBegan(touchAt(2, 160, 150), nullptr));
    EXPECT_TRUE(scroll->onTouchBegan(touchAt(3, 170, 150), nullptr));
    EXPECT_FALSE(scroll->onTouchBegan(touchAt(4, 180, 150), nullptr)) << "a fourth finger";
    for (size_t i = 2; i < touches.size(); ++i) scroll->onTouchCancelled(touches[i], nullptr);

    // A drag that moved the container: no new touch until it ends.
    down(1, 150, 150);
    move(1, 150, 150 - thresholdPoints() - 2);
    move(1, 150, 120);
    ASSERT_TRUE(scroll->isTouchMoved());
    EXPECT_FALSE(scroll->onTouchBegan(touchAt(5, 200, 200), nullptr)) << "a new touch after a moved drag";
    up(1, 150, 120);
    EXPECT_TRUE(scroll->onTouchBegan(touchAt(6, 200, 200), nullptr));
    scroll->onTouchCancelled(touches.back(), nullptr);

    scroll->setVisible(false);
    EXPECT_FALSE(scroll->onTouchBegan(touchAt(7, 150, 150), nullptr)) << "an invisible view";
    for (Touch* touch : touches) touch->release();
}

TEST_F(ScrollViewTest, ADragMovesOnlyPastTheThreshold) {
    scroll->setContentOffset(Vec2(0, -400));
    const float threshold = thresholdPoints();
    down(1, 200, 200);
    move(1, 200, 200 + threshold * 0.8f);
    EXPECT_FALSE(scroll->isTouchMoved());
    EXPECT_FLOAT_EQ(offsetY(), -400) << "under the threshold nothing moves";

    move(1, 200, 200 + threshold + 1);
    EXPECT_TRUE(scroll->isTouchMoved());
    EXPECT_FLOAT_EQ(offsetY(), -400) << "the first move past it only takes the point";

    move(1, 205, 200 + threshold + 11);
    EXPECT_NEAR(offsetY(), -390, 0.1);
    EXPECT_NEAR(scroll->getContentOffset().x, 5, 0.1) << "both directions move";
    const float x = scroll->getContentOffset().x;
    scroll->setDirection(ScrollView::Direction::VERTICAL);
    move(1, 215, 200 + threshold + 21);
    EXPECT_NEAR(offsetY(), -380, 0.1);
    EXPECT_EQ(scroll->getContentOffset().x, x) << "vertical keeps x";
    up(1, 215, 200 + threshold + 21);
    EXPECT_FALSE(scroll->isDragging());
}

// A finger lifted while the view is hidden is forgotten: shown again, the
// view takes the next finger as a drag, not as the second of a pinch whose
// first finger is gone.
TEST_F(ScrollViewTest, AFingerLiftedWhileTheViewIsHiddenIsForgotten) {
    down(1, 200, 200);
    ASSERT_TRUE(scroll->isDragging());
    scroll->setVisible(false);
    up(1, 200, 200);
    scroll->setVisible(true);
    down(2, 210, 210);
    EXPECT_TRUE(scroll->isDragging());
    up(2, 210, 210);
}

// A finger a listener ahead of the view ends while its begin is dispatched
// reaches the view ended: the view never hears its end, so it holds the
// touch (a second finger reads it) until it leaves the scene.
TEST_F(ScrollViewTest, AFingerEndedBeforeTheViewHeardItsBeginIsHeldUntilTheViewLeaves) {
    auto* ahead = EventListenerTouchOneByOne::create();
    ahead->touchBegan = [this](Touch*, Event*) {
        intptr_t id = 1;
        float x = 200;
        float y = UiDesignView::kHeight - 200;
        view->handleTouchesEnd(1, &id, &x, &y);
        return false;
    };
    director->getEventDispatcher()->addEventListenerWithFixedPriority(ahead, -1);
    down(1, 200, 200);
    director->getEventDispatcher()->removeEventListener(ahead);
    PoolManager::getInstance()->getCurrentPool()->clear();  // nothing else holds the ended touch
    down(2, 220, 220);
    EXPECT_FALSE(scroll->isDragging()) << "the ended finger still counts: with a second one, a pinch";
    up(2, 220, 220);
    scroll->retain();
    scroll->removeFromParent();
    scene->addChild(scroll);
    scroll->release();
    down(3, 200, 200);
    EXPECT_TRUE(scroll->isDragging()) << "back in the scene, one finger drags";
    up(3, 200, 200);
}

TEST_F(ScrollViewTest, AFlingLosesFivePercentAFrameAndStopsUnderOneUnit) {
    scroll->setDirection(ScrollView::Direction::VERTICAL);
    scroll->setContentOffset(Vec2(0, -100));
    down(1, 200, 250);
    move(1, 200, 250 - thresholdPoints() - 1);
    float y = 250 - thresholdPoints() - 1;
    for (int i = 0; i < 3; ++i) move(1, 200, y -= 20);
    EXPECT_NEAR(offsetY(), -160, 0.3);
    up(1, 200, y);
    frames(1);  // a step scheduled now first runs at the next frame
    const float released = offsetY();

    std::vector<float> steps;
    float last = offsetY();
    for (int frame = 0; frame < 200; ++frame) {
        frames(1);
        steps.push_back(offsetY() - last);
        last = offsetY();
    }
    EXPECT_NEAR(steps[0], -20, 0.1);
    EXPECT_NEAR(offsetY() - released, steps[0] * (1 - std::pow(0.95f, 59.0f)) / 0.05f, 0.5);
    for (size_t i = 1; i < 10; ++i) EXPECT_NEAR(steps[i] / steps[i - 1], 0.95f, 1e-4) << i;
    // 20 x 0.95^k falls to 1 or less after 59 frames; then nothing moves.
    for (size_t i = 0; i < 59; ++i) EXPECT_LT(steps[i], -0.99f) << i;
    for (size_t i = 60; i < steps.size(); ++i) EXPECT_EQ(steps[i], 0) << i;
}

TEST_F(ScrollViewTest, BouncesTwentyPercentPastTheEdgeAndComesBackInABounce) {
    scroll->setDirection(ScrollView::Direction::VERTICAL);
    scroll->setContentOffset(Vec2(0, -10));
    down(1, 200, 150);
    float y = 150 + thresholdPoints() + 1;
    move(1, 200, y);
    move(1, 200, y += 30);
    EXPECT_NEAR(offsetY(), 20, 0.1);
    move(1, 200, y += 30);
    EXPECT_NEAR(offsetY(), 30.5f, 0.1) << "past the edge a drag moves at 0.35";
    up(1, 200, y);

    frames(1);  // the fling's first step runs at the next frame
    frames(1);
    EXPECT_NEAR(offsetY(), 41, 0.2) << "the fling stops past the inset of 20 % (40)";
    frames(1);  // an action's clock starts at its first frame
    frames(6, 0.1f / 6);
    EXPECT_GT(offsetY(), 0.5f) << "still on its way back after 0.1 s";
    frames(4, 0.06f / 4);
    EXPECT_FLOAT_EQ(offsetY(), 0) << "back at the edge after 0.15 s";

    scroll->setBounceable(false);
    scroll->setContentOffset(Vec2(50, 100));
    EXPECT_EQ(scroll->getContentOffset(), Vec2(0, 0));
    scroll->setContentOffset(Vec2(-5000, -5000));
    EXPECT_EQ(scroll->getContentOffset(), Vec2(-200, -800));
}

TEST_F(ScrollViewTest, ZoomClampsAndKeepsThePointBetweenTheFingers) {
    scroll->setMinScale(0.5f);
    scroll->setMaxScale(2.0f);
    scroll->setContentOffset(Vec2(-30, -300));
    Node* container = scroll->getContainer();
    const Vec2 between(200, 200);
    const Vec2 held = container->convertToNodeSpace(between);

    down(1, 150, 200);
    down(2, 250, 200);
    EXPECT_FALSE(scroll->isDragging());
    move(2, 290, 200);  // the fingers 140 apart instead of 100
    EXPECT_NEAR(scroll->getZoomScale(), 1.4f, 1e-3);
    EXPECT_EQ(recorder.zooms, 1);
    const Vec2 back = container->convertToWorldSpace(held);
    EXPECT_NEAR(back.x, between.x, 0.3);
    EXPECT_NEAR(back.y, between.y, 0.3);

    move(2, 650, 200);
    EXPECT_FLOAT_EQ(scroll->getZoomScale(), 2.0f) << "clamped to the maximum";
    move(2, 155, 200);
    EXPECT_FLOAT_EQ(scroll->getZoomScale(), 0.5f) << "clamped to the minimum";
    up(2, 155, 200);
    up(1, 150, 200);

    // Two fingers set down at one point give no length to zoom by: the move
    // is ignored, nothing becomes infinite.
    scroll->setZoomScale(1.0f);
    down(1, 200, 200);
    down(2, 200, 200);
    move(2, 260, 200);
    EXPECT_FLOAT_EQ(scroll->getZoomScale(), 1.0f);
    EXPECT_TRUE(std::isfinite(scroll->getContentOffset().x));
    EXPECT_TRUE(std::isfinite(scroll->getContentOffset().y));
    up(2, 260, 200);
    up(1, 200, 200);
}

TEST_F(ScrollViewTest, AnimatedZoomTweensOverItsDuration) {
    scroll->setMaxScale(3.0f);
    scroll->setZoomScale(2.0f, true);
    frames(1);  // an action's clock starts at its first frame
    EXPECT_FLOAT_EQ(scroll->getZoomScale(), 1.0f);
    frames(1, 0.075f);
    EXPECT_NEAR(scroll->getZoomScale(), 1.5f, 1e-4);
    frames(2, 0.05f);
    EXPECT_FLOAT_EQ(scroll->getZoomScale(), 2.0f);
}

TEST_F(ScrollViewTest, AViewSizeThatIsNoFiniteNumberIsRefused) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    for (const Size& size : {Size(inf, 100), Size(100, -inf), Size(nan, 100), Size(100, nan)}) {
        scroll->setViewSize(size);
        EXPECT_EQ(scroll->getViewSize(), Size(200, 200));
    }
    scroll->setViewSize(Size(300, 120));
    EXPECT_EQ(scroll->getViewSize(), Size(300, 120));
}

TEST_F(ScrollViewTest, KeepsItsContainerUntilAnotherIsInstalled) {
    Node* first = scroll->getContainer();
    auto* child = Node::create();
    scroll->addChild(child);
    EXPECT_EQ(child->getParent(), first) << "children go into the container";

    scroll->removeAllChildren();
    EXPECT_EQ(first->getParent(), nullptr);
    EXPECT_TRUE(scroll->getChildren().empty()) << "removing all children removes the container";
    ASSERT_EQ(scroll->getContainer(), first);
    scroll->setContentSize(Size(300, 300));
    scroll->setContentOffset(Vec2(-10, -20));
    scroll->setZoomScale(1.0f);
    EXPECT_EQ(first->getPosition(), Vec2(-10, -20));
    EXPECT_EQ(scroll->getContentSize(), Size(300, 300));

    auto* second = Layer::create();
    const unsigned before = second->getReferenceCount();
    scroll->setContainer(second);
    EXPECT_EQ(second->getParent(), scroll);
    EXPECT_EQ(second->getReferenceCount(), before + 2) << "its parent and the view";
    scroll->removeChild(second);
    EXPECT_EQ(second->getParent(), nullptr);
    scroll->setContentOffset(Vec2(-1, -1));
    EXPECT_EQ(second->getPosition(), Vec2(-1, -1));
    scroll->setContainer(nullptr);
    EXPECT_EQ(scroll->getContainer(), second) << "a null container is ignored";
}

// A child's exit handler installs a container while setContainer empties the
// view: refused, so the outer call lets go of the old container only and
// shows its own.
TEST_F(ScrollViewTest, AContainerInstalledFromAChildsExitHandlerIsRefused) {
    auto* child = Node::create();
    scroll->addChild(child);
    auto* second = Layer::create();
    auto* third = Layer::create();  // the pool's reference only
    child->setOnExitCallback([this, third] { scroll->setContainer(third); });
    const unsigned before = second->getReferenceCount();
    {
        CapturedLog log;
        scroll->setContainer(second);
        EXPECT_EQ(log.count("ScrollView::setContainer: called again from a handler"), 1);
    }
    EXPECT_EQ(scroll->getContainer(), second);
    EXPECT_EQ(second->getParent(), scroll);
    EXPECT_EQ(second->getReferenceCount(), before + 2);
    EXPECT_EQ(third->getParent(), nullptr);
    EXPECT_EQ(third->getReferenceCount(), 1);
}

// A handler that adds a child to the view while setContainer lets go of the
// old container (a child's exit, the old container's own exit): the child
// lands in the new container, inside the running view, and not in the one
// let go.
TEST_F(ScrollViewTest, AChildAddedWhileTheContainerIsReplacedLandsInTheNewOne) {
    enum class Hook { ChildExit, ContainerExit };
    for (const Hook hook : {Hook::ChildExit, Hook::ContainerExit}) {
        SCOPED_TRACE(hook == Hook::ChildExit ? "a child's exit" : "the old container's exit");
        Node* old = scroll->getContainer();
        auto* leaving = Node::create();
        scroll->addChild(leaving);
        auto* added = Node::create();
        const auto addToView = [this, added] {
            if (added->getParent() == nullptr) scroll->addChild(added);
        };
        (hook == Hook::ChildExit ? static_cast<Node*>(leaving) : old)->setOnExitCallback(addToView);
        auto* next = Layer::create();
        scroll->setContainer(next);
        EXPECT_EQ(added->getParent(), next);
        EXPECT_TRUE(added->isRunning());
        EXPECT_EQ(old->getChildrenCount(), 0);
        EXPECT_EQ(old->getParent(), nullptr);
    }
}

// A container that outlives its view during an offset animation: the
// animation no longer calls back into the view.
TEST_F(ScrollViewTest, AContainerOutlivingItsViewStopsItsAnimation) {
    Node* container = scroll->getContainer();
    container->retain();
    scroll->setContentOffset(Vec2(0, -100), true);
    frames(1);
    scroll->removeFromParentAndCleanup(false);  // the container's actions go on
    PoolManager::getInstance()->getCurrentPool()->clear();
    scene->addChild(container);
    frames(20);
    EXPECT_GT(container->getPositionY(), -100) << "stopped on its way";
    container->release();
}

// A view whose parent mirrors it on x: drawing is clipped to where the view
// is on screen, and touches are taken there.
TEST_F(ScrollViewTest, AMirroredViewClipsAndTakesTouchesInPlace) {
    scroll->removeFromParent();
    auto* mirror = Node::create();
    mirror->setScaleX(-1);
    mirror->setPosition(600, 100);
    scene->addChild(mirror);
    auto* mirrored = ScrollView::create(Size(200, 200));
    mirror->addChild(mirrored);
    mirrored->addChild(LayerColor::create(Color4B(255, 0, 0, 255), 1000, 1000));
    EXPECT_TRUE(mirrored->getViewRect().equals(Rect(400, 100, 200, 200)));

    render();
    EXPECT_EQ(at(500, 200), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(at(405, 105), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(at(395, 200), (Pixel{0, 0, 0, 255})) << "left of the view";
    EXPECT_EQ(at(500, 305), (Pixel{0, 0, 0, 255})) << "above the view";
    EXPECT_EQ(at(200, 500), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(at(605, 200), (Pixel{0, 0, 0, 255})) << "right of the view";

    mirrored->setClippingToBounds(false);
    render();
    EXPECT_EQ(at(395, 200), (Pixel{255, 0, 0, 255})) << "unclipped, the layer shows";
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));

    auto* at500 = new Touch();
    at500->setTouchInfo(1, 500, UiDesignView::kHeight - 200);
    auto* at700 = new Touch();
    at700->setTouchInfo(2, 700, UiDesignView::kHeight - 200);
    EXPECT_TRUE(mirrored->onTouchBegan(at500, nullptr));
    EXPECT_FALSE(mirrored->onTouchBegan(at700, nullptr)) << "where the view would be unmirrored";
    mirrored->onTouchCancelled(at500, nullptr);
    at500->release();
    at700->release();
}

// Inside an enclosing scissor the view draws only where both overlap, and
// the enclosing box applies again after it.
TEST_F(ScrollViewTest, NestedViewsIntersectTheirScissors) {
    scroll->setViewSize(Size(100, 100));
    auto* inner = ScrollView::create(Size(200, 50));
    inner->setPosition(50, 25);  // world (150, 125) to (350, 175)
    inner->addChild(LayerColor::create(Color4B(0, 255, 0, 255), 1000, 1000));
    scroll->addChild(inner);
    render();
    EXPECT_EQ(at(180, 150), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(at(220, 150), (Pixel{0, 0, 0, 255})) << "outside the outer view";
    EXPECT_EQ(at(180, 120), (Pixel{0, 0, 0, 255})) << "outside the inner view";
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

}  // namespace
}  // namespace stage2d::test
