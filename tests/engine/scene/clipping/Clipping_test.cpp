#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "../DirectorRendererTest.h"
#include "renderer/commands/CustomCommand.h"
#include "scene/clipping/ClippingNode.h"
#include "scene/clipping/ClippingRectangleNode.h"
#include "scene/draw/DrawNode.h"
#include "scene/grid/NodeGrid.h"
#include "scene/node/internal/NodeHolders.h"

namespace stage2d {
namespace {

using test::Pixel;

constexpr Pixel G{0, 255, 0, 255};
constexpr Pixel K{0, 0, 0, 255};

DrawNode* filled(const Vec2& origin, const Vec2& destination, const Color4F& colour) {
    DrawNode* node = DrawNode::create();
    node->drawSolidRect(origin, destination, colour);
    return node;
}

// Green over the whole 16 x 16 view.
DrawNode* content() { return filled(Vec2(0, 0), Vec2(16, 16), Color4F(0, 1, 0, 1)); }

// The left half opaque; the top-right quarter at alpha 0.4 (premultiplied);
// the bottom-right quarter left empty.
DrawNode* stencilShape() {
    DrawNode* shape = filled(Vec2(0, 0), Vec2(8, 16), Color4F(1, 1, 1, 1));
    shape->drawSolidRect(Vec2(8, 8), Vec2(16, 16), Color4F(0.4f, 0.4f, 0.4f, 0.4f));
    return shape;
}

class ClippingTest : public test::DirectorRendererTest {
protected:
    // Top-left, top-right, bottom-left, bottom-right quarter centres.
    static std::array<Pixel, 4> quarters() {
        return {test::OffscreenTarget::pixel(4, 12), test::OffscreenTarget::pixel(12, 12),
                test::OffscreenTarget::pixel(4, 4), test::OffscreenTarget::pixel(12, 4)};
    }
};

TEST_F(ClippingTest, TheStencilDecidesWhereTheChildrenAppear) {
    struct Case {
        const char* what;
        std::function<Node*()> make;
        std::array<Pixel, 4> expected;
    };
    const Case cases[] = {
        {"threshold 1: every drawn pixel of the stencil clips",
         [] {
             ClippingNode* clip = ClippingNode::create(stencilShape());
             clip->addChild(content());
             return clip;
         },
         {G, G, G, K}},
        {"threshold 0.5: only pixels with more alpha",
         [] {
             ClippingNode* clip = ClippingNode::create(stencilShape());
             clip->setAlphaThreshold(0.5f);
             clip->addChild(content());
             return clip;
         },
         {G, K, G, K}},
        {"inverted: outside the shape",
         [] {
             ClippingNode* clip = ClippingNode::create(stencilShape());
             clip->setInverted(true);
             clip->addChild(content());
             return clip;
         },
         {K, K, K, G}},
        {"nested: the intersection",
         [] {
             ClippingNode* outer = ClippingNode::create(filled(Vec2(0, 0), Vec2(8, 16), Color4F(1, 1, 1, 1)));
             ClippingNode* inner = ClippingNode::create(filled(Vec2(0, 8), Vec2(16, 16), Color4F(1, 1, 1, 1)));
             inner->addChild(content());
             outer->addChild(inner);
             return outer;
         },
         {G, K, K, K}},
        {"no children: nothing, not even the stencil",
         [] { return ClippingNode::create(filled(Vec2(0, 0), Vec2(16, 16), Color4F(1, 0, 0, 1))); },
         {K, K, K, K}},
        {"no stencil: nothing of the children",
         [] {
             ClippingNode* clip = ClippingNode::create();
             clip->addChild(content());
             return clip;
         },
         {K, K, K, K}},
    };
    for (const Case& c : cases) {
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        renderScene(c.make());
        EXPECT_EQ(quarters(), c.expected) << c.what;
        EXPECT_TRUE(test::noGLError()) << c.what;
    }
    EXPECT_EQ(StencilStateManager::currentLayer(), -1) << "every level closed";
}

// Records the order of life-cycle calls it receives.
class Recorder : public Node {
public:
    Recorder(std::vector<std::string>& log, std::string name) : _log(log), _name(std::move(name)) { autorelease(); }
    void onEnter() override {
        Node::onEnter();
        _log.push_back(_name + " enter");
    }
    void onEnterTransitionDidFinish() override {
        Node::onEnterTransitionDidFinish();
        _log.push_back(_name + " finished");
    }
    void onExitTransitionDidStart() override {
        _log.push_back(_name + " exit starts");
        Node::onExitTransitionDidStart();
    }
    void onExit() override {
        _log.push_back(_name + " exit");
        Node::onExit();
    }

private:
    std::vector<std::string>& _log;
    std::string _name;
};

TEST_F(ClippingTest, TheStencilFollowsTheNodesLifeCycleAndIsSwappedWhileRunning) {
    std::vector<std::string> log;
    auto* first = new Recorder(log, "first");
    ClippingNode* clip = ClippingNode::create(first);
    clip->onEnter();
    clip->onEnterTransitionDidFinish();
    EXPECT_EQ(log, (std::vector<std::string>{"first enter", "first finished"}));

    log.clear();
    clip->setStencil(first);
    EXPECT_TRUE(log.empty()) << "the same stencil again changes nothing";

    const unsigned int firstReferences = first->getReferenceCount();
    first->retain();
    auto* second = new Recorder(log, "second");
    clip->setStencil(second);
    EXPECT_EQ(log, (std::vector<std::string>{"first exit starts", "first exit", "second enter", "second finished"}));
    EXPECT_EQ(first->getReferenceCount(), firstReferences) << "the clipping node let the old stencil go";
    first->release();

    log.clear();
    clip->onExitTransitionDidStart();
    clip->onExit();
    EXPECT_EQ(log, (std::vector<std::string>{"second exit starts", "second exit"}));
}

// Stencils that would lead back to their clipping node (itself, an ancestor,
// another clipping node whose stencil it is, a stencil made the node's parent
// afterwards) are refused; what is left is walked as usual (visit, life
// cycle, camera mask).
TEST_F(ClippingTest, StencilsThatWouldLeadBackToTheirNodeAreRefused) {
    struct Case {
        const char* name;
        // Makes the loop under `root`; returns the clipping nodes that hold a
        // stencil, so that the test can untie them.
        std::vector<ClippingNode*> (*make)(Node* root);
        // Whether the link that closes the loop was refused.
        bool (*refused)(const std::vector<ClippingNode*>& clips);
    };
    const auto lastStencilRefused = [](const std::vector<ClippingNode*>& clips) {
        return clips.back()->getStencil() == nullptr;
    };
    const Case cases[] = {
        {"itself",
         [](Node* root) {
             ClippingNode* clip = ClippingNode::create();
             clip->addChild(Node::create());
             root->addChild(clip);
             clip->setStencil(clip);
             return std::vector<ClippingNode*>{clip};
         },
         lastStencilRefused},
        {"its parent",
         [](Node* root) {
             ClippingNode* clip = ClippingNode::create();
             clip->addChild(Node::create());
             root->addChild(clip);
             clip->setStencil(root);
             return std::vector<ClippingNode*>{clip};
         },
         lastStencilRefused},
        {"two clipping nodes as each other's stencil",
         [](Node* root) {
             ClippingNode* first = ClippingNode::create();
             ClippingNode* second = ClippingNode::create();
             first->addChild(Node::create());
             second->addChild(Node::create());
             root->addChild(first);
             first->setStencil(second);
             second->setStencil(first);
             return std::vector<ClippingNode*>{first, second};
         },
         lastStencilRefused},
        {"a stencil that becomes the node's parent",
         [](Node* root) {
             ClippingNode* clip = ClippingNode::create();
             clip->addChild(Node::create());
             Node* stencil = Node::create();
             clip->setStencil(stencil);
             stencil->addChild(clip);
             root->addChild(stencil);
             return std::vector<ClippingNode*>{clip};
         },
         [](const std::vector<ClippingNode*>& clips) { return clips.front()->getParent() == nullptr; }},
    };
    for (const Case& c : cases) {
        Node* root = Node::create();
        root->retain();
        const std::vector<ClippingNode*> clips = c.make(root);
        EXPECT_TRUE(c.refused(clips)) << c.name;
        root->onEnter();
        root->onEnterTransitionDidFinish();
        root->setCameraMask(2, true);
        renderScene(root);
        root->onExitTransitionDidStart();
        root->onExit();
        for (ClippingNode* clip : clips) clip->setStencil(nullptr);
        root->release();
    }
}

// A node that counts its destruction.
template <class Base>
class Counted : public Base {
public:
    explicit Counted(int* destroyed) : _destroyed(destroyed) {
        Base::init();
        Base::autorelease();
    }
    ~Counted() override { ++*_destroyed; }

private:
    int* _destroyed;
};

// Clipping nodes and stencils that would hold each other are all freed once
// their owners let go: the link that closes the loop is refused with a log
// line, so no cycle of references is left behind.
TEST_F(ClippingTest, RefusedStencilLoopsLeaveNothingBehind) {
    struct Case {
        const char* name;
        void (*make)(int* destroyed, Node* root);
        int nodes;
        const char* logged;
    };
    const Case cases[] = {
        {"each other's stencil",
         [](int* destroyed, Node* root) {
             auto* first = new Counted<ClippingNode>(destroyed);
             auto* second = new Counted<ClippingNode>(destroyed);
             root->addChild(first);
             first->setStencil(second);
             second->setStencil(first);
         },
         2, "ClippingNode::setStencil: a node cannot be added to a node it holds"},
        {"the stencil made the clipping node's parent",
         [](int* destroyed, Node* root) {
             auto* clip = new Counted<ClippingNode>(destroyed);
             auto* stencil = new Counted<Node>(destroyed);
             clip->setStencil(stencil);
             stencil->addChild(clip);
             root->addChild(stencil);
         },
         2, "Node::addChild: a node cannot be added to a node it holds"},
        {"a chain of stencils and children back to the first",
         [](int* destroyed, Node* root) {
             auto* outer = new Counted<ClippingNode>(destroyed);
             auto* inner = new Counted<ClippingNode>(destroyed);
             auto* shape = new Counted<Node>(destroyed);
             outer->setStencil(inner);
             inner->setStencil(shape);
             shape->addChild(outer);
             root->addChild(outer);
         },
         3, "Node::addChild: a node cannot be added to a node it holds"},
    };
    for (const Case& c : cases) {
        test::spriteLogLines().clear();
        int destroyed = 0;
        Node* root = Node::create();
        root->retain();
        c.make(&destroyed, root);
        PoolManager::getInstance()->getCurrentPool()->clear();
        EXPECT_TRUE(loggedSomething(c.logged)) << c.name;
        root->release();
        EXPECT_EQ(destroyed, c.nodes) << c.name;
    }
}

// The loop test walks up through parents and stencils with no depth limit,
// and looks at each node once however many paths reach it.
TEST_F(ClippingTest, TheLoopTestReachesAnyDepthAndWalksEachNodeOnce) {
    // Seventy clipping nodes, each the stencil of the one before: the last
    // taking the first as its stencil would close a loop seventy holds long.
    constexpr int kChain = 70;
    int destroyed = 0;
    std::vector<ClippingNode*> chain;
    for (int i = 0; i < kChain; ++i) chain.push_back(new Counted<ClippingNode>(&destroyed));
    for (int i = 0; i + 1 < kChain; ++i) chain[i]->setStencil(chain[i + 1]);
    test::spriteLogLines().clear();
    chain.back()->setStencil(chain.front());
    EXPECT_EQ(chain.back()->getStencil(), nullptr);
    EXPECT_TRUE(loggedSomething("ClippingNode::setStencil: a node cannot be added to a node it holds"));
    EXPECT_EQ(node_holders::lastWalkLength(), static_cast<size_t>(kChain));
    chain.front()->retain();
    PoolManager::getInstance()->getCurrentPool()->clear();
    chain.front()->release();
    EXPECT_EQ(destroyed, kChain);

    // A lattice: each level's shape is the stencil of a clipping node and the
    // target of a node grid (a stencil has one clipping node), both children
    // of the next level's shape. Every node is reached by two paths per level
    // below it: 2^40 paths, 121 nodes.
    constexpr int kLevels = 40;
    std::vector<Node*> shapes{Node::create()};
    for (int level = 0; level < kLevels; ++level) {
        Node* next = Node::create();
        next->addChild(ClippingNode::create(shapes.back()));
        NodeGrid* grid = NodeGrid::create();
        grid->setTarget(shapes.back());
        next->addChild(grid);
        shapes.push_back(next);
    }
    Node* top = shapes.back();
    top->retain();
    Node* leaf = Node::create();
    shapes.front()->addChild(leaf);
    EXPECT_EQ(leaf->getParent(), shapes.front());
    EXPECT_EQ(node_holders::lastWalkLength(), static_cast<size_t>(3 * kLevels + 1));
    // And the loop through the whole lattice is still found.
    shapes.front()->addChild(top);
    EXPECT_EQ(top->getParent(), nullptr);
    top->release();
}

// A child that records, when the renderer reaches it, the scissor state.
class ScissorProbe : public Node {
public:
    struct Seen {
        bool enabled;
        std::array<GLint, 4> box;
    };
    explicit ScissorProbe(std::vector<Seen>& seen) : _seen(seen) { autorelease(); }
    void draw(Renderer* renderer, const Mat4&, uint32_t) override {
        _command.init(_globalZOrder);
        _command.func = [this] {
            Seen s{glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE, {}};
            glGetIntegerv(GL_SCISSOR_BOX, s.box.data());
            _seen.push_back(s);
        };
        renderer->addCommand(&_command);
    }

private:
    std::vector<Seen>& _seen;
    CustomCommand _command;
};

TEST_F(ClippingTest, ARectangleClipsInWindowPointsAndGivesTheEnclosingScissorBack) {
    std::vector<ScissorProbe::Seen> seen;
    glScissor(0, 0, kView, kView);

    // (10, 20, 100, 50) on a node at scale 2 in a parent at scale 0.5: 100 x 50
    // points at the region origin's world position.
    Node* parent = Node::create();
    parent->setScale(0.5f);
    ClippingRectangleNode* scaled = ClippingRectangleNode::create(Rect(10, 20, 100, 50));
    scaled->setScale(2);
    scaled->setAnchorPoint(Vec2::ZERO);
    scaled->addChild(new ScissorProbe(seen));
    parent->addChild(scaled);
    renderScene(parent);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].enabled);
    EXPECT_EQ(seen[0].box, (std::array<GLint, 4>{10, 20, 100, 50}));
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST)) << "off again after the node";

    // Nested: the inner clip lies inside the outer one, and the outer one's
    // later children are clipped by it again.
    seen.clear();
    ClippingRectangleNode* outer = ClippingRectangleNode::create(Rect(0, 0, 8, 8));
    ClippingRectangleNode* inner = ClippingRectangleNode::create(Rect(4, 4, 8, 8));
    inner->addChild(new ScissorProbe(seen));
    outer->addChild(inner);
    auto* later = new ScissorProbe(seen);
    outer->addChild(later, 1);
    renderScene(outer);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].box, (std::array<GLint, 4>{4, 4, 4, 4})) << "the intersection";
    EXPECT_TRUE(seen[1].enabled);
    EXPECT_EQ(seen[1].box, (std::array<GLint, 4>{0, 0, 8, 8})) << "the outer clip again";

    // Mirrored: the rectangle extends the other way; GL gets a positive size.
    seen.clear();
    ClippingRectangleNode* mirrored = ClippingRectangleNode::create(Rect(0, 0, 4, 4));
    mirrored->setPosition(Vec2(12, 12));
    mirrored->setScale(-1);
    mirrored->addChild(new ScissorProbe(seen));
    renderScene(mirrored);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].box, (std::array<GLint, 4>{8, 8, 4, 4}));

    // Disabled: no scissor at all.
    seen.clear();
    ClippingRectangleNode* off = ClippingRectangleNode::create(Rect(0, 0, 4, 4));
    off->setClippingEnabled(false);
    off->addChild(new ScissorProbe(seen));
    renderScene(off);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0].enabled);
    EXPECT_TRUE(test::noGLError());
}

TEST_F(ClippingTest, ARectangleClipsPixels) {
    ClippingRectangleNode* clip = ClippingRectangleNode::create(Rect(0, 0, 8, 16));
    clip->addChild(content());
    renderScene(clip);
    EXPECT_EQ(quarters(), (std::array<Pixel, 4>{G, K, G, K}));
}

}  // namespace
}  // namespace stage2d
