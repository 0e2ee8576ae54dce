/*
 * Checks the node search helpers on small trees: finding one node by name or tag, collecting the
 * matches of a pattern, and joining the boxes of a subtree. Each tree is built top down with a
 * helper that attaches a node as it makes it. Lookups that cannot match must give null or an empty
 * list.
 */
#include "scene/node/NodeSearch.h"

#include <gtest/gtest.h>

#include "foundation/base/AutoreleasePool.h"
#include "scene/node/Node.h"

namespace stage2d {
namespace {

// The returned pointer is borrowed: the pool holds the node until TearDown, and so does the parent
// if there is one. The default tag -1 is one that findChild never matches.
Node* named(Node* parent, const std::string& name, int tag = -1) {
    Node* node = Node::create();
    node->setName(name);
    node->setTag(tag);
    if (parent != nullptr) parent->addChild(node);
    return node;
}

class NodeSearchTest : public ::testing::Test {
protected:
    void TearDown() override { PoolManager::getInstance()->getCurrentPool()->clear(); }
};

TEST_F(NodeSearchTest, FindChildTriesDirectChildrenBeforeGoingDeeper) {
    // root
    //   a (tag 1)
    //     target (tag 7)   <- deep
    //   b
    //     c
    //   target (tag 7)     <- direct, later in order: found first
    Node* root = named(nullptr, "root");
    Node* a = named(root, "a", 1);
    Node* deep = named(a, "target", 7);
    Node* b = named(root, "b");
    Node* c = named(b, "c", 3);
    Node* direct = named(root, "target", 7);
    Node* unnamed = named(c, "", 9);

    EXPECT_EQ(utils::findChild(root, "target"), direct);
    EXPECT_EQ(utils::findChild(root, 7), direct);
    EXPECT_EQ(utils::findChild(a, "target"), deep);
    EXPECT_EQ(utils::findChild(root, "c"), c);
    EXPECT_EQ(utils::findChild(root, 9), unnamed);
    EXPECT_EQ(utils::findChild(root, "missing"), nullptr);
    EXPECT_EQ(utils::findChild(root, ""), nullptr);  // even though a child has the empty name
    // Root's child b carries tag -1, so a plain comparison would have found it.
    EXPECT_EQ(utils::findChild(root, -1), nullptr);
    EXPECT_EQ(utils::findChild(nullptr, "a"), nullptr);
    EXPECT_EQ(utils::findChild(nullptr, 1), nullptr);
}

// The expected list comes from enumerateChildren itself, whose callback returns false to carry on.
// The order between levels is therefore not fixed here, only that both agree.
TEST_F(NodeSearchTest, FindChildrenKeepsTheEnumerationOrderAndNeverStopsEarly) {
    Node* root = named(nullptr, "root");
    Node* first = named(root, "piece");
    named(root, "board");
    Node* second = named(root, "piece");
    Node* nested = named(first, "piece");
    std::vector<Node*> enumerated;
    root->enumerateChildren("//piece", [&](Node* node) {
        enumerated.push_back(node);
        return false;
    });
    EXPECT_EQ(utils::findChildren(*root, "//piece"), enumerated);
    EXPECT_EQ(enumerated.size(), 3u);
    EXPECT_NE(std::find(enumerated.begin(), enumerated.end(), nested), enumerated.end());
    // Without the leading slashes only direct children match, so the nested piece is left out.
    EXPECT_EQ(utils::findChildren(*root, "piece"), (std::vector<Node*>{first, second}));
    EXPECT_TRUE(utils::findChildren(*root, "nothing").empty());
}

// The result is the union of the visible, non-empty boxes, here in root's coordinates because root
// has no offset.
TEST_F(NodeSearchTest, CascadeBoundingBox) {
    Node* root = named(nullptr, "root");
    EXPECT_TRUE(utils::getCascadeBoundingBox(root).equals(Rect()));  // no content, no children

    root->setContentSize(Size(10, 10));
    Node* child = named(root, "child");
    child->setContentSize(Size(4, 4));
    child->setPosition(Vec2(20, 30));  // anchor (0, 0): box from (20, 30)
    Node* grandchild = named(child, "grandchild");
    grandchild->setContentSize(Size(2, 2));
    grandchild->setPosition(Vec2(-25, -40));
    grandchild->setScale(2);

    // Root covers 0 to 10 both ways and the child (20, 30) to (24, 34). The grandchild starts at
    // (20 - 25, 30 - 40) = (-5, -10) and is 2 x 2 scaled to 4 x 4, so the union runs from (-5,
    // -10) to (24, 34).
    const Rect box = utils::getCascadeBoundingBox(root);
    EXPECT_FLOAT_EQ(box.getMinX(), -5);
    EXPECT_FLOAT_EQ(box.getMinY(), -10);
    EXPECT_FLOAT_EQ(box.getMaxX(), 24);
    EXPECT_FLOAT_EQ(box.getMaxY(), 34);

    // An invisible child's subtree contributes nothing, even its visible nodes.
    child->setVisible(false);
    EXPECT_TRUE(utils::getCascadeBoundingBox(root).equals(Rect(0, 0, 10, 10)));
    // A flat box (zero height) is skipped.
    child->setVisible(true);
    child->setContentSize(Size(4, 0));
    // Hidden so that the flat child is the only other candidate; root's own box must come back
    // unchanged.
    grandchild->setVisible(false);
    EXPECT_TRUE(utils::getCascadeBoundingBox(root).equals(Rect(0, 0, 10, 10)));
}

}  // namespace
}  // namespace stage2d
