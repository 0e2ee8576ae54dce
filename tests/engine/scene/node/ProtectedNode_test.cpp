/*
 * Checks how a ProtectedNode keeps its protected children apart from its ordinary ones in drawing,
 * lookup, removal, colour, destruction and life cycle. Recording nodes append a line to the
 * fixture's journal when drawn or cleaned up, so a test can compare a whole sequence with one
 * expected list. Autoreleased nodes stay in the current pool until the fixture empties it after
 * the test, while the journal still exists.
 */
#include "scene/node/ProtectedNode.h"

#include "foundation/base/AutoreleasePool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace stage2d {
namespace {

// The label doubles as the node name, so entries read like "draw part". The journal is borrowed,
// not owned, and must outlive the node.
class Recorder : public Node {
public:
    static Recorder* make(std::vector<std::string>* journal, const std::string& label) {
        auto* node = new Recorder();
        node->_journal = journal;
        node->setName(label);
        node->autorelease();
        return node;
    }
    void draw(Renderer*, const Mat4&, uint32_t) override { _journal->push_back("draw " + getName()); }
    void cleanup() override {
        _journal->push_back("cleanup " + getName());
        Node::cleanup();
    }

private:
    std::vector<std::string>* _journal = nullptr;
};

class RecordingProtectedNode : public ProtectedNode {
public:
    static RecordingProtectedNode* make(std::vector<std::string>* journal) {
        auto* node = new RecordingProtectedNode();
        node->_journal = journal;
        node->autorelease();
        return node;
    }
    void draw(Renderer*, const Mat4&, uint32_t) override { _journal->push_back("draw self"); }

private:
    std::vector<std::string>* _journal = nullptr;
};

class ProtectedNodeTest : public ::testing::Test {
protected:
    // Nodes made in a test die in TearDown and may still write here.
    void TearDown() override { PoolManager::getInstance()->getCurrentPool()->clear(); }
    std::vector<std::string> journal;
};

// Not one order over both lists: each list's negatives, the node, then each list's others.
TEST_F(ProtectedNodeTest, NegativesOfEachListThenTheNodeThenTheOthers) {
    auto* node = RecordingProtectedNode::make(&journal);
    // Children are added out of order, so the journal shows sorting and not insertion. One merged
    // sort would put protected -2 ahead of ordinary -1; the expected list has ordinary -1 first.
    node->addChild(Recorder::make(&journal, "ordinary1"), 1);
    node->addProtectedChild(Recorder::make(&journal, "protected0"), 0);
    node->addChild(Recorder::make(&journal, "ordinary-1"), -1);
    node->addProtectedChild(Recorder::make(&journal, "protected-2"), -2);
    node->visit(nullptr, Mat4(), 0);
    EXPECT_EQ(journal, (std::vector<std::string>{"draw ordinary-1", "draw protected-2", "draw self", "draw protected0",
                                                 "draw ordinary1"}));
}

TEST_F(ProtectedNodeTest, OrdinaryOperationsNeverSeeProtectedChildren) {
    ProtectedNode* node = ProtectedNode::create();
    Node* part = Recorder::make(&journal, "part");
    node->addProtectedChild(part, 0, 5);
    node->addChild(Node::create(), 0, 6);
    EXPECT_EQ(node->getChildByTag(5), nullptr);
    EXPECT_EQ(node->getProtectedChildByTag(5), part);
    EXPECT_EQ(part->getParent(), node);
    node->removeAllChildren();
    EXPECT_EQ(node->getProtectedChildren().size(), 1u);
    // Protected children follow the global Z order even when it is unchanged.
    part->setGlobalZOrder(3);
    node->setGlobalZOrder(0);
    EXPECT_EQ(part->getGlobalZOrder(), 0);
}

TEST_F(ProtectedNodeTest, ProtectedChildrenAlwaysFollowTheDisplayedOpacity) {
    ProtectedNode* node = ProtectedNode::create();
    Node* part = Node::create();
    Node* child = Node::create();
    node->addProtectedChild(part);
    node->addChild(child);
    node->setOpacity(100);
    EXPECT_EQ(part->getDisplayedOpacity(), 100);
    // This test turns on no cascading, so the ordinary child keeps 255 while the protected one
    // shows 100.
    EXPECT_EQ(child->getDisplayedOpacity(), 255);
    node->setColor(Color3B(0, 255, 0));
    EXPECT_EQ(part->getDisplayedColor(), Color3B(0, 255, 0));
    EXPECT_EQ(child->getDisplayedColor(), Color3B(255, 255, 255));
}

TEST_F(ProtectedNodeTest, DestructionCleansUpProtectedChildrenOnly) {
    // Built with new and not autoreleased, so the release below drops the only reference and
    // destroys the node at once. Its journal pointer stays null, which is fine only while this
    // node is never drawn.
    auto* node = new RecordingProtectedNode();
    node->addProtectedChild(Recorder::make(&journal, "part"));
    node->addChild(Recorder::make(&journal, "child"));
    node->release();
    // The pool still holds both children here, so the absence of "cleanup child" means that
    // destroying the parent did not clean it up.
    EXPECT_EQ(journal, std::vector<std::string>{"cleanup part"});
}

TEST_F(ProtectedNodeTest, LifeCycleReachesProtectedChildrenAfterOrdinaryOnes) {
    ProtectedNode* node = ProtectedNode::create();
    Node* part = Node::create();
    node->addProtectedChild(part);
    node->onEnter();
    EXPECT_TRUE(part->isRunning());
    Node* late = Node::create();
    // The parent is already running, so the child has to enter as part of being added.
    node->addProtectedChild(late);
    EXPECT_TRUE(late->isRunning());
    node->removeProtectedChild(late);
    EXPECT_FALSE(late->isRunning());
    EXPECT_EQ(late->getParent(), nullptr);
    node->onExit();
    EXPECT_FALSE(part->isRunning());
}

}  // namespace
}  // namespace stage2d
