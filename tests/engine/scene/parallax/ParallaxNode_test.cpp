/*
 * Checks that a ParallaxNode places its children from its own absolute position, using the ratio
 * and offset recorded for each, and that these records come and go with the children. The tests
 * hang the node under a root and visit that root after a move, because the visit is what brings
 * the children up to date. Log lines are captured through a relay, so a refused call can be
 * recognised by its message.
 */
#include "scene/parallax/ParallaxNode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/base/AutoreleasePool.h"
#include "foundation/base/Log.h"
#include "scene/director/Director.h"

namespace stage2d {
namespace {

// The relay callback captures nothing, so the lines live in a function static that it can reach
// without the fixture.
std::vector<std::string>& parallaxLog() {
    static std::vector<std::string> lines;
    return lines;
}

class ParallaxNodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        parallaxLog().clear();
        setLogRelay([](const char* line) { parallaxLog().emplace_back(line); });
        root = Node::create();
        // Create returns an autoreleased node; this reference keeps the root alive when a test
        // empties the pool midway.
        root->retain();
    }
    void TearDown() override {
        root->release();
        setLogRelay(nullptr);
        PoolManager::getInstance()->getCurrentPool()->clear();
        // The check avoids creating a Director just to release it, as a test that never visits may
        // not have made one.
        if (Director::hasInstance()) Director::getInstance()->release();
    }
    void visit() { root->visit(Director::getInstance()->getRenderer(), Mat4::IDENTITY, 0); }

    Node* root = nullptr;
};

TEST_F(ParallaxNodeTest, ChildrenFollowTheAbsolutePositionAtTheirRatios) {
    ParallaxNode* parallax = ParallaxNode::create();
    parallax->setPosition(Vec2(100, 0));
    root->addChild(parallax);
    Node* far = Node::create();
    Node* near = Node::create();
    parallax->addChild(far, 0, Vec2(0.5f, 1), Vec2(10, 20));
    parallax->addChild(near, 1, Vec2(1, 1), Vec2(0, 0));
    // x is 100 * 0.5 - 100 + 10 = -40 and y is 0 * 1 - 0 + 20 = 20. No visit has run yet, so
    // addChild itself places the child.
    EXPECT_EQ(far->getPosition(), Vec2(-40, 20));
    EXPECT_EQ(far->getParent(), parallax);
    EXPECT_EQ(far->getLocalZOrder(), 0);

    struct Step {
        const char* name;
        Node* moved;
        Vec2 position;
        Vec2 far;
        Vec2 near;
    };
    // The steps build on each other. When the root moves to 40 the node is still at 50, so its
    // absolute x is 90 and far gets 90 * 0.5 - 90 + 10 = -35. A ratio of 1 cancels the movement,
    // so near stays at its offset.
    const Step steps[] = {
        {"the node moves by (-50, 0)", parallax, Vec2(50, 0), Vec2(-15, 20), Vec2(0, 0)},
        {"an ancestor moves", root, Vec2(40, 0), Vec2(-35, 20), Vec2(0, 0)},
        {"back to the start", root, Vec2(0, 0), Vec2(-15, 20), Vec2(0, 0)},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.moved->setPosition(step.position);
        visit();
        EXPECT_EQ(far->getPosition(), step.far);
        EXPECT_EQ(near->getPosition(), step.near);
    }
}

TEST_F(ParallaxNodeTest, OnlyTheParallaxFormAddsChildrenAndNullIsRefused) {
    ParallaxNode* parallax = ParallaxNode::create();
    root->addChild(parallax);
    Node* plain = Node::create();
    // Each of these forms lacks a ratio and an offset, and must leave the node without a parent.
    parallax->addChild(plain);
    parallax->addChild(plain, 2);
    parallax->addChild(plain, 2, 5);
    parallax->addChild(plain, 2, std::string("name"));
    EXPECT_EQ(parallax->getChildrenCount(), 0);
    EXPECT_EQ(plain->getParent(), nullptr);

    parallax->addChild(nullptr, 0, Vec2(1, 1), Vec2(0, 0));
    EXPECT_EQ(parallax->getParallaxChildCount(), 0u);
    ASSERT_FALSE(parallaxLog().empty());
    EXPECT_NE(parallaxLog().back().find("no child given"), std::string::npos);
    parallax->setPosition(Vec2(3, 3));
    visit();  // no record of a null child to place
}

TEST_F(ParallaxNodeTest, RemovedChildrenLeaveNoRecordBehind) {
    ParallaxNode* parallax = ParallaxNode::create();
    root->addChild(parallax);
    Node* a = Node::create();
    Node* b = Node::create();
    parallax->addChild(a, 0, Vec2(0.5f, 0.5f), Vec2(0, 0));
    parallax->addChild(b, 0, Vec2(0.5f, 0.5f), Vec2(0, 0));
    a->removeFromParent();  // a is freed: its record must be gone
    EXPECT_EQ(parallax->getParallaxChildCount(), 1u);
    parallax->removeAllChildren();
    EXPECT_EQ(parallax->getParallaxChildCount(), 0u);
    parallax->addChild(parallax, 0, Vec2(1, 1), Vec2(0, 0));  // a cycle is refused by the node
    EXPECT_EQ(parallax->getParallaxChildCount(), 0u);
    parallax->setPosition(Vec2(8, 8));
    visit();
}

// A child that a handler adds while every child goes stays, and so does its
// record: the records go with exactly the children taken out, whichever
// handler ran in between (the next visit placed the records' children).
TEST_F(ParallaxNodeTest, AChildAddedWhileEveryChildGoesKeepsItsRecord) {
    ParallaxNode* parallax = ParallaxNode::create();
    root->addChild(parallax);
    Node* a = Node::create();
    Node* b = Node::create();
    parallax->addChild(a, 0, Vec2(0.5f, 0.5f), Vec2(0, 0));
    parallax->addChild(b, 0, Vec2(0.5f, 0.5f), Vec2(0, 0));
    // The tree has to be running, so that removing a takes it through its exit and fires the
    // callback set below.
    root->onEnter();
    PoolManager::getInstance()->getCurrentPool()->clear();  // the tree alone holds a and b now
    // Created after the pool was emptied, so the pool keeps it alive until the callback adds it.
    Node* late = Node::create();
    a->setOnExitCallback([parallax, late] { parallax->addChild(late, 0, Vec2(2, 1), Vec2(5, 0)); });
    parallax->removeAllChildren();
    ASSERT_EQ(parallax->getChildrenCount(), 1);
    EXPECT_EQ(parallax->getChildren().at(0), late);
    EXPECT_EQ(parallax->getParallaxChildCount(), 1u);
    parallax->setPosition(Vec2(10, 0));
    visit();
    EXPECT_EQ(late->getPosition(), Vec2(15, 0));  // 10 * 2 - 10 + 5
    root->onExit();
}

}  // namespace
}  // namespace stage2d
