#include "scene/node/NodeMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "foundation/base/AutoreleasePool.h"
#include "scene/node/Node.h"

namespace stage2d {
namespace {

bool onBoundary(const void* address) { return reinterpret_cast<std::uintptr_t>(address) % kNodeAlignment == 0; }

// A node with fields of its own, and the offsets of the fields a still node's
// visit reads.
class WiderNode : public Node {
public:
    std::string label = "wider";
    double extra[8] = {};

    std::ptrdiff_t offsetOf(const void* field) const {
        return static_cast<const char*>(field) - reinterpret_cast<const char*>(this);
    }
    std::ptrdiff_t childListEnd() const {
        return offsetOf(&_children) + 2 * static_cast<std::ptrdiff_t>(sizeof(void*));
    }
    std::ptrdiff_t zOrder() const { return offsetOf(&_localZOrder); }
    std::ptrdiff_t director() const { return offsetOf(&_director); }
    std::ptrdiff_t modelView() const { return offsetOf(&_modelViewTransform); }
};

class NodeMemoryTest : public ::testing::Test {
protected:
    void TearDown() override { PoolManager::getInstance()->getCurrentPool()->clear(); }
};

TEST_F(NodeMemoryTest, NodesMadeEveryWayStartOnTheBoundary) {
    Node* created = Node::create();
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(onBoundary(created));

    // Many in a row: the pool's blocks of one size must all keep the boundary.
    for (int i = 0; i < 300; ++i) {
        auto* plain = new Node();
        auto* wider = new WiderNode();
        EXPECT_TRUE(onBoundary(plain)) << i;
        EXPECT_TRUE(onBoundary(wider)) << i;
        EXPECT_EQ(wider->label, "wider");
        plain->release();
        wider->release();
    }

    // A freed block handed out again keeps it too.
    auto* again = new WiderNode();
    EXPECT_TRUE(onBoundary(again));
    again->release();
}

TEST_F(NodeMemoryTest, AStillVisitReadsTheFirstLineAndTheModelViewLine) {
    auto* node = new WiderNode();
    EXPECT_LE(node->zOrder() + 4, 64);
    EXPECT_LE(node->director() + 8, 64);
    EXPECT_LE(node->childListEnd(), 64);
    EXPECT_EQ(node->modelView() % 64, 0);
    node->release();
}

}  // namespace
}  // namespace stage2d
