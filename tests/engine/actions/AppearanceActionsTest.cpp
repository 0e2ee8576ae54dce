/*
 * Checks blink, fade and tint actions by the node state they leave at chosen moments. Some cases
 * run the action through the manager and tick it in seconds, which also covers timing and
 * stopping. Others call startWithTarget() and update() directly, where the argument is progress
 * from 0 to 1.
 */
#include "ActionTestSupport.h"
#include "actions/appearance/AppearanceActions.h"
#include "actions/interval/Sequence.h"

#include <gtest/gtest.h>

namespace stage2d::test {
namespace {

using AppearanceActionsTest = ActionTest;

TEST_F(AppearanceActionsTest, BlinkHidesTheFirstHalfOfEachSliceAndRestoresAtStop) {
    Node* node = makeNode();
    auto* blink = Blink::create(3, 3);
    node->runAction(blink);
    struct Frame {
        float dt;
        bool visible;
    };
    // Three blinks in 3 seconds make slices of 1 second, each hidden for its first half. Elapsed
    // time runs 0, 0.25, 0.75, 1.25, 1.75, so the third frame falls in the visible half of slice
    // one and the fourth in the hidden half of slice two.
    const Frame frames[] = {{0, false}, {0.25f, false}, {0.5f, true}, {0.5f, false}, {0.5f, true}};
    for (const Frame& f : frames) {
        manager->update(f.dt);
        EXPECT_EQ(node->isVisible(), f.visible) << blink->getElapsed();
    }
    for (int i = 0; i < 10; ++i) manager->update(0.5f);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0);
    EXPECT_TRUE(node->isVisible());  // restored by stop

    EXPECT_EQ(Blink::create(1, -1), nullptr);
    EXPECT_TRUE(logged("Blink::initWithDuration error:blinks should be >= 0"));
}

TEST_F(AppearanceActionsTest, FadesTruncateAndAFadeInAndItsReverseEndWhereTheyStarted) {
    Node* node = makeNode();
    auto* out = FadeOut::create(1);
    out->startWithTarget(node);
    out->update(0.5f);
    // Half of 255 is 127.5, cut to 127.
    EXPECT_EQ(node->getOpacity(), 127);

    node->setOpacity(100);
    auto* in = FadeIn::create(1);
    // The reverse is built before the fade in has started, so the 100 it returns to must be picked
    // up later, while the sequence runs.
    node->runAction(Sequence::create(in, in->reverse(), nullptr));
    manager->update(0);
    manager->update(1);
    EXPECT_EQ(node->getOpacity(), 255);
    manager->update(1);
    EXPECT_EQ(node->getOpacity(), 100);

    // FadeTo(1, 256) from a script narrows to 0 before it gets here.
    auto* to = FadeTo::create(1, static_cast<uint8_t>(256));
    to->startWithTarget(node);
    to->update(1);
    EXPECT_EQ(node->getOpacity(), 0);
}

// The reverse holds its link: dropping every other reference to the fade it
// reverses must leave it usable (the link is read at its start).
TEST_F(AppearanceActionsTest, AReverseFadeOutlivesTheFadeItReverses) {
    Node* node = makeNode();
    node->setOpacity(40);
    FadeTo* back = nullptr;
    {
        auto* in = FadeIn::create(1);
        in->startWithTarget(node);
        back = in->reverse();
        back->retain();
    }
    // Drops the pool's references; back survives through its own retain, and the node through its
    // holder.
    PoolManager::getInstance()->getCurrentPool()->clear();
    back->startWithTarget(node);
    back->update(1);
    EXPECT_EQ(node->getOpacity(), 40);
    back->release();

    // A ring of links is refused, so nothing leaks.
    auto* a = FadeIn::create(1);
    auto* b = static_cast<FadeLinked*>(a->reverse());
    a->setReverseAction(b);
    EXPECT_EQ(a->getReverseAction(), nullptr);
}

TEST_F(AppearanceActionsTest, TintsWrapTheirChannels) {
    Node* node = makeNode();
    node->setColor(Color3B(200, 10, 0));
    auto* by = TintBy::create(1, 100, -20, 0);
    by->startWithTarget(node);
    by->update(1);
    // Channels wrap modulo 256: 200 + 100 = 300 becomes 44, and 10 - 20 = -10 becomes 246. Going
    // back, 44 - 100 = -56 becomes 200 again.
    EXPECT_EQ(node->getColor(), Color3B(44, 246, 0));
    auto* back = by->reverse();
    back->startWithTarget(node);
    back->update(1);
    EXPECT_EQ(node->getColor(), Color3B(200, 10, 0));

    auto* to = TintTo::create(1, Color3B(0, 0, 0));
    to->startWithTarget(node);
    to->update(0.5f);
    EXPECT_EQ(node->getColor(), Color3B(100, 5, 0));
    to->update(1);
    EXPECT_EQ(node->getColor(), Color3B(0, 0, 0));
}

}  // namespace
}  // namespace stage2d::test
