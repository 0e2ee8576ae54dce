#include "scene/node/Node.h"

#include "core/base/Scheduler.h"
#include "foundation/base/AutoreleasePool.h"
#include "scene/director/ActionRunner.h"
#include "scene/director/Director.h"
#include "scene/node/Camera.h"
#include "scene/node/Component.h"
#include "scene/node/Scene.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace stage2d {
namespace {

// A node that records its draws and life-cycle events in a shared journal.
class JournalNode : public Node {
public:
    static JournalNode* make(std::vector<std::string>* journal, const std::string& label) {
        auto* node = new JournalNode();
        node->_journal = journal;
        node->setName(label);
        node->autorelease();
        return node;
    }
    void draw(Renderer*, const Mat4& transform, uint32_t flags) override {
        _journal->push_back("draw " + getName());
        lastTransform = transform;
        lastFlags = flags;
    }
    void onEnter() override {
        _journal->push_back("enter " + getName());
        Node::onEnter();
    }
    void onEnterTransitionDidFinish() override {
        _journal->push_back("finish " + getName());
        Node::onEnterTransitionDidFinish();
    }
    void onExit() override {
        _journal->push_back("exit " + getName() + (getParent() ? " (has parent)" : " (orphan)"));
        Node::onExit();
    }
    Mat4 lastTransform;
    uint32_t lastFlags = 0;

private:
    std::vector<std::string>* _journal = nullptr;
};

Vec2 mapPoint(const Mat4& m, Vec2 p) {
    Vec3 v(p.x, p.y, 0);
    m.transformPoint(&v);
    return Vec2(v.x, v.y);
}

class NodeTest : public ::testing::Test {
protected:
    void TearDown() override { PoolManager::getInstance()->getCurrentPool()->clear(); }
};

TEST_F(NodeTest, NodeToParentMatrixPlacesTheAnchorAtThePosition) {
    struct Case {
        const char* what;
        Size content;
        Vec2 anchor;
        Vec2 position;
        bool ignoreAnchor;
        float rotation;
        float scale;
        Vec2 local;
        Vec2 expected;
    };
    const Case cases[] = {
        {"anchor centred", {100, 50}, {0.5f, 0.5f}, {10, 20}, false, 0, 1, {0, 0}, {-40, -5}},
        {"anchor ignored", {100, 50}, {0.5f, 0.5f}, {10, 20}, true, 0, 1, {0, 0}, {10, 20}},
        {"anchor point lands on position", {100, 50}, {0.5f, 0.5f}, {10, 20}, false, 0, 1, {50, 25}, {10, 20}},
        {"scaled about the anchor", {100, 50}, {0.5f, 0.5f}, {0, 0}, false, 0, 2, {100, 50}, {100, 50}},
        // Positive angles turn clockwise on screen: +x goes to -y.
        {"rotated 90", {0, 0}, {0, 0}, {5, 5}, false, 90, 1, {1, 0}, {5, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Node* node = Node::create();
        node->setContentSize(c.content);
        node->setAnchorPoint(c.anchor);
        node->setPosition(c.position);
        node->setIgnoreAnchorPointForPosition(c.ignoreAnchor);
        node->setRotation(c.rotation);
        node->setScale(c.scale);
        Vec2 got = mapPoint(node->getNodeToParentTransform(), c.local);
        EXPECT_NEAR(got.x, c.expected.x, 1e-4);
        EXPECT_NEAR(got.y, c.expected.y, 1e-4);
        // The inverse undoes it.
        Vec2 back = mapPoint(node->getParentToNodeTransform(), got);
        EXPECT_NEAR(back.x, c.local.x, 1e-3);
        EXPECT_NEAR(back.y, c.local.y, 1e-3);
    }
}

TEST_F(NodeTest, PropertySettersKeepTheirValuesAndTheCacheFollows) {
    Node* node = Node::create();
    node->setPosition3D(Vec3(1, 2, 3));
    EXPECT_EQ(node->getPosition3D(), Vec3(1, 2, 3));

    // A rotation equal to the X angle changes nothing, even with a different Y angle.
    node->setRotationSkewY(30);
    node->setRotation(0);
    EXPECT_EQ(node->getRotationSkewY(), 30);

    // The cached matrix is rebuilt after a change, not served stale.
    node->setRotation(0);
    node->setRotationSkewY(0);
    Vec2 before = mapPoint(node->getNodeToParentTransform(), Vec2(0, 0));
    node->setPosition(7, 8);
    Vec2 after = mapPoint(node->getNodeToParentTransform(), Vec2(0, 0));
    EXPECT_EQ(before, Vec2(1, 2));
    EXPECT_EQ(after, Vec2(7, 8));

    // Euler angles survive a round trip through the quaternion.
    Node* turned = Node::create();
    turned->setRotation3D(Vec3(20, 30, 40));
    Node* copy = Node::create();
    copy->setRotationQuat(turned->getRotationQuat());
    EXPECT_NEAR(copy->getRotation3D().x, 20, 1e-3);
    EXPECT_NEAR(copy->getRotation3D().y, 30, 1e-3);
    EXPECT_NEAR(copy->getRotation3D().z, 40, 1e-3);
}

// A node without rotation, skew, scale or anchor has exactly the bits of its
// translation times its rotation matrix, zero signs and non-finite positions
// included, whichever way the matrix is built.
TEST_F(NodeTest, PlainNodeMatrixHasTheBitsOfTranslationTimesRotation) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float x, y, z;
        float turnedBack;  // turned this far and back to 0 first (0: never turned)
    };
    const Case cases[] = {{3.5f, -2.25f, 0.0f, 0},   {-0.0f, -0.0f, -0.0f, 0}, {-0.0f, 7.0f, 0.0f, 30},
                          {inf, 1.0f, 0.0f, 0},      {nan, 1.0f, 0.0f, 0},     {1.0f, -inf, 0.0f, -45},
                          {1e30f, -1e-30f, 2.0f, 90}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << ", " << c.z << " turned " << c.turnedBack);
        Node* node = Node::create();
        if (c.turnedBack != 0) {
            node->setRotation(c.turnedBack);
            node->setRotation(0);
        }
        // From elsewhere: a setter keeps a position equal to the one it holds (0 == -0).
        node->setPosition3D(Vec3(5, 5, 5));
        node->setPosition3D(Vec3(c.x, c.y, c.z));
        Mat4 translation;
        Mat4::createTranslation(c.x, c.y, c.z, &translation);
        Mat4 rotation;
        Mat4::createRotation(node->getRotationQuat(), &rotation);
        const Mat4 expected = translation * rotation;
        EXPECT_EQ(std::memcmp(node->getNodeToParentTransform().m, expected.m, sizeof(expected.m)), 0);
    }
}

TEST_F(NodeTest, AdditionalTransformAppliesAndCanBeRemoved) {
    Node* node = Node::create();
    node->setPosition(10, 0);
    Mat4 own = node->getNodeToParentTransform();
    Mat4 extra;
    Mat4::createTranslation(0, 5, 0, &extra);
    node->setAdditionalTransform(&extra);
    EXPECT_EQ(mapPoint(node->getNodeToParentTransform(), Vec2(0, 0)), Vec2(10, 5));
    node->setAdditionalTransform(nullptr);
    EXPECT_EQ(std::memcmp(node->getNodeToParentTransform().m, own.m, sizeof(own.m)), 0);
    // A property change after removal still rebuilds from the properties.
    node->setPosition(3, 4);
    EXPECT_EQ(mapPoint(node->getNodeToParentTransform(), Vec2(0, 0)), Vec2(3, 4));
}

TEST_F(NodeTest, WorldTransformsChainThroughAncestors) {
    Node* root = Node::create();
    Node* middle = Node::create();
    Node* leaf = Node::create();
    root->setPosition(100, 0);
    middle->setPosition(0, 10);
    middle->setScale(2);
    leaf->setPosition(1, 1);
    root->addChild(middle);
    middle->addChild(leaf);
    EXPECT_EQ(leaf->convertToWorldSpace(Vec2(0, 0)), Vec2(102, 12));
    Vec2 local = leaf->convertToNodeSpace(Vec2(102, 12));
    EXPECT_NEAR(local.x, 0, 1e-4);
    EXPECT_NEAR(local.y, 0, 1e-4);
    // Up to, not including, the ancestor.
    EXPECT_EQ(mapPoint(leaf->getNodeToParentTransform(root), Vec2(0, 0)), Vec2(2, 12));
    AffineTransform affine = leaf->getNodeToWorldAffineTransform();
    EXPECT_EQ(PointApplyAffineTransform(Vec2(0, 0), affine), Vec2(102, 12));
    Rect box = middle->getBoundingBox();
    EXPECT_EQ(box.origin, Vec2(0, 10));
}

TEST_F(NodeTest, VisitOrderFollowsZOrderThenArrival) {
    std::vector<std::string> journal;
    JournalNode* parent = JournalNode::make(&journal, "parent");
    parent->addChild(JournalNode::make(&journal, "first0"), 0);
    parent->addChild(JournalNode::make(&journal, "minus1"), -1);
    parent->addChild(JournalNode::make(&journal, "second0"), 0);
    parent->addChild(JournalNode::make(&journal, "two"), 2);
    parent->visit(nullptr, Mat4(), 0);
    EXPECT_EQ(journal,
              (std::vector<std::string>{"draw minus1", "draw parent", "draw first0", "draw second0", "draw two"}));

    // Reordering to the same Z order moves the child behind its equals.
    journal.clear();
    parent->reorderChild(parent->getChildByName("first0"), 0);
    parent->visit(nullptr, Mat4(), 0);
    EXPECT_EQ(journal,
              (std::vector<std::string>{"draw minus1", "draw parent", "draw second0", "draw first0", "draw two"}));

    // setLocalZOrder re-sorts through the parent.
    journal.clear();
    parent->getChildByName("two")->setLocalZOrder(-5);
    parent->visit(nullptr, Mat4(), 0);
    EXPECT_EQ(journal.front(), "draw two");
}

TEST_F(NodeTest, VisitSkipsHiddenSubtreesAndRecomputesWhenShownAgain) {
    std::vector<std::string> journal;
    JournalNode* parent = JournalNode::make(&journal, "parent");
    JournalNode* child = JournalNode::make(&journal, "child");
    parent->addChild(child);
    parent->setVisible(false);
    parent->visit(nullptr, Mat4(), 0);
    EXPECT_TRUE(journal.empty());

    parent->setVisible(true);
    parent->setPosition(5, 6);
    parent->visit(nullptr, Mat4(), 0);
    EXPECT_EQ(journal.size(), 2u);
    EXPECT_EQ(mapPoint(child->lastTransform, Vec2(0, 0)), Vec2(5, 6));
    EXPECT_TRUE(child->lastFlags & Node::FLAGS_TRANSFORM_DIRTY);

    // A clean second frame hands no dirty flag down.
    parent->visit(nullptr, Mat4(), 0);
    EXPECT_EQ(child->lastFlags & Node::FLAGS_DIRTY_MASK, 0u);
}

TEST_F(NodeTest, NormalizedPositionFollowsTheParentSizeUntilAPlainPositionIsSet) {
    Node* parent = Node::create();
    parent->setContentSize(Size(200, 100));
    Node* child = Node::create();
    parent->addChild(child);
    child->setPositionNormalized(Vec2(0.5f, 0.5f));
    parent->visit(nullptr, Mat4(), 0);
    EXPECT_EQ(child->getPosition(), Vec2(100, 50));

    child->setPosition(1, 1);
    parent->setContentSize(Size(400, 400));
    parent->visit(nullptr, Mat4(), 0);
    EXPECT_EQ(child->getPosition(), Vec2(1, 1));
}

TEST_F(NodeTest, CameraMaskDecidesWhatTheVisitingCameraDraws) {
    std::vector<std::string> journal;
    Camera* camera = Camera::createOrthographic(10, 10, -1, 1);
    camera->setCameraFlag(CameraFlag::USER1);
    JournalNode* parent = JournalNode::make(&journal, "parent");
    JournalNode* child = JournalNode::make(&journal, "child");
    parent->addChild(child);
    parent->setCameraMask(1, false);
    child->setCameraMask(2, false);
    Camera::setVisitingCamera(camera);
    parent->visit(nullptr, Mat4(), 0);
    Camera::setVisitingCamera(nullptr);
    EXPECT_EQ(journal, std::vector<std::string>{"draw child"});

    // Applied to children by default.
    parent->setCameraMask(4);
    EXPECT_EQ(child->getCameraMask(), 4);
}

TEST_F(NodeTest, LookUpByTagAndName) {
    Node* parent = Node::create();
    Node* untagged = Node::create();
    Node* tagged = Node::create();
    parent->addChild(tagged, 0, 7);
    parent->addChild(untagged, 0, std::string("plain"));
    EXPECT_EQ(parent->getChildByTag(-1), untagged);
    EXPECT_EQ(parent->getChildByTag(7), tagged);
    EXPECT_EQ(parent->getChildByName("plain"), untagged);
    EXPECT_EQ(parent->getChildByName("missing"), nullptr);
    EXPECT_EQ(tagged->getDescription(), "<Node | Tag = 7");

    parent->removeChildByTag(7);
    parent->removeChildByName("missing");
    EXPECT_EQ(parent->getChildrenCount(), 1);
    EXPECT_EQ(tagged->getReferenceCount(), 1u);  // only the autorelease pool's
}

TEST_F(NodeTest, EnumerateChildrenPatterns) {
    // root
    //   A
    //     B
    //     Item1
    //   Item2
    //     Item3
    //   B
    Node* root = Node::create();
    auto add = [](Node* parent, const char* name) {
        Node* n = Node::create();
        parent->addChild(n, 0, std::string(name));
        return n;
    };
    Node* a = add(root, "A");
    add(a, "B");
    add(a, "Item1");
    Node* item2 = add(root, "Item2");
    add(item2, "Item3");
    add(root, "B");

    auto names = [&](const std::string& pattern, int stopAfter = -1) {
        std::vector<std::string> found;
        root->enumerateChildren(pattern, [&](Node* n) {
            found.push_back(n->getName() + "<" + n->getParent()->getName());
            return static_cast<int>(found.size()) == stopAfter;
        });
        return found;
    };
    root->setName("root");
    struct Case {
        const char* pattern;
        int stopAfter;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"//Item[0-9]", -1, {"Item2<root", "Item1<A", "Item3<Item2"}},
        {"A/B", -1, {"B<A"}},
        {"B", -1, {"B<root"}},
        // "/.." puts one alphanumerically named level in front.
        {"Item[0-9]/..", -1, {"Item1<A", "Item3<Item2"}},
        {"//Item[0-9]", 1, {"Item2<root"}},
        {"//B", -1, {"B<root", "B<A"}},
        // Not valid expressions: nothing matches and nothing escapes.
        {"Item[", -1, {}},
        {"//(", -1, {}},
        {"A/*", -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(names(c.pattern, c.stopAfter), c.expected);
    }
}

// Names beyond the limit would be compiled as expressions of that length;
// one at the limit still works.
TEST_F(NodeTest, EnumerateChildrenTakesNamesUpToTheLimitAndMatchesNothingBeyond) {
    Node* root = Node::create();
    const std::string longest(Node::kMaxEnumerateNameLength, 'a');
    const std::string tooLong(Node::kMaxEnumerateNameLength + 1, 'b');
    root->addChild(Node::create(), 0, longest);
    root->addChild(Node::create(), 0, tooLong);
    for (const auto& [name, expected] : {std::pair{longest, 1}, std::pair{tooLong, 0}}) {
        int found = 0;
        root->enumerateChildren(name, [&](Node*) {
            ++found;
            return false;
        });
        EXPECT_EQ(found, expected) << name.size();
    }
}

// Null where a scheduler, component or touch belongs: refused or read as
// nothing, and the node goes on working with what it had.
TEST_F(NodeTest, NullSchedulerComponentAndTouchAreRefused) {
    Node* node = Node::create();
    node->setPosition(10, 20);
    Scheduler* own = node->getScheduler();
    ASSERT_NE(own, nullptr);
    node->setScheduler(nullptr);
    EXPECT_EQ(node->getScheduler(), own);
    node->schedule([](float) {}, "kept");
    EXPECT_TRUE(own->isScheduled("kept", node));
    node->unscheduleUpdate();
    node->unscheduleAllCallbacks();
    EXPECT_FALSE(node->isScheduled("kept"));

    EXPECT_FALSE(node->addComponent(nullptr));
    EXPECT_EQ(node->convertTouchToNodeSpace(nullptr), Vec2::ZERO);
    EXPECT_EQ(node->convertTouchToNodeSpaceAR(nullptr), Vec2::ZERO);
}

TEST_F(NodeTest, LifeCycleReachesChildrenAndCountsRunningNodes) {
    std::vector<std::string> journal;
    const int before = Node::getAttachedNodeCount();
    JournalNode* parent = JournalNode::make(&journal, "parent");
    parent->onEnter();
    parent->onEnter();  // twice without exit counts once
    EXPECT_EQ(Node::getAttachedNodeCount(), before + 1);

    // Added to a running parent still in its transition: only onEnter.
    parent->addChild(JournalNode::make(&journal, "early"));
    parent->onEnterTransitionDidFinish();
    // Added after the transition finished: both events.
    parent->addChild(JournalNode::make(&journal, "late"));
    EXPECT_EQ(journal, (std::vector<std::string>{"enter parent", "enter parent", "enter early", "finish parent",
                                                 "finish early", "enter late", "finish late"}));
    EXPECT_TRUE(parent->getChildByName("late")->isRunning());
    EXPECT_EQ(Node::getAttachedNodeCount(), before + 3);

    // Removal from a running parent: the child still sees its parent in onExit.
    journal.clear();
    parent->removeChildByName("late");
    EXPECT_EQ(journal, std::vector<std::string>{"exit late (has parent)"});

    journal.clear();
    parent->onExit();
    EXPECT_EQ(journal, (std::vector<std::string>{"exit parent (orphan)", "exit early (has parent)"}));
    parent->onExit();  // not running: no second count down
    EXPECT_EQ(Node::getAttachedNodeCount(), before);
}

TEST_F(NodeTest, CallbacksAndUserObject) {
    Node* node = Node::create();
    int entered = 0, exited = 0;
    node->setOnEnterCallback([&] { ++entered; });
    node->setOnExitCallback([&] { ++exited; });
    node->onEnter();
    node->onExit();
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(exited, 1);

    Node* object = Node::create();
    node->setUserObject(object);
    EXPECT_EQ(object->getReferenceCount(), 2u);
    node->setUserObject(object);  // the same object again keeps one reference
    EXPECT_EQ(object->getReferenceCount(), 2u);
    node->setUserObject(nullptr);
    EXPECT_EQ(object->getReferenceCount(), 1u);
}

TEST_F(NodeTest, OpacityAndColourCascade) {
    Node* parent = Node::create();
    Node* child = Node::create();
    Node* grandchild = Node::create();
    parent->addChild(child);
    child->addChild(grandchild);
    parent->setCascadeOpacityEnabled(true);
    child->setCascadeOpacityEnabled(true);
    parent->setOpacity(128);
    grandchild->setOpacity(128);
    EXPECT_EQ(child->getDisplayedOpacity(), 128);
    EXPECT_EQ(grandchild->getDisplayedOpacity(), 64);  // 128 * 128 / 255 = 64.25

    parent->setCascadeColorEnabled(true);
    parent->setColor(Color3B(255, 128, 0));
    child->setColor(Color3B(128, 255, 255));
    EXPECT_EQ(child->getDisplayedColor(), Color3B(128, 128, 0));

    // A child added later is brought up to date by the parent.
    Node* late = Node::create();
    parent->addChild(late);
    EXPECT_EQ(late->getDisplayedOpacity(), 128);
    EXPECT_EQ(late->getDisplayedColor(), Color3B(255, 128, 0));

    // Disabling: opacity resets the node and its children, colour only the children.
    child->setCascadeOpacityEnabled(false);
    EXPECT_EQ(child->getDisplayedOpacity(), 255);
    EXPECT_EQ(grandchild->getDisplayedOpacity(), 128);
    parent->setCascadeColorEnabled(false);
    EXPECT_EQ(parent->getDisplayedColor(), Color3B(255, 128, 0));
    EXPECT_EQ(child->getDisplayedColor(), Color3B(128, 255, 255));
}

TEST_F(NodeTest, TimersWaitUntilTheNodeRuns) {
    Node* node = Node::create();
    Scheduler scheduler;
    Scheduler* own = node->getScheduler();
    node->setScheduler(&scheduler);
    int ticks = 0;
    node->schedule([&](float) { ++ticks; }, "tick");
    // A timer's first tick only starts its clock.
    scheduler.update(0.1f);
    scheduler.update(0.1f);
    EXPECT_EQ(ticks, 0);
    node->onEnter();
    scheduler.update(0.1f);
    scheduler.update(0.1f);
    EXPECT_EQ(ticks, 1);
    EXPECT_TRUE(node->isScheduled("tick"));
    node->onExit();
    scheduler.update(0.1f);
    EXPECT_EQ(ticks, 1);
    node->cleanup();
    EXPECT_FALSE(node->isScheduled("tick"));
    node->setScheduler(own);  // the local scheduler goes first
}

TEST_F(NodeTest, ActionCallsWithoutARunnerDoNothing) {
    Node* node = Node::create();
    if (node->getActionManager() != nullptr) GTEST_SKIP() << "an action runner is installed";
    EXPECT_EQ(node->runAction(nullptr), nullptr);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0);
    EXPECT_EQ(node->getActionByTag(1), nullptr);
    node->stopAllActions();
}

TEST_F(NodeTest, GetSceneFindsTheRootScene) {
    Scene* scene = Scene::createWithSize(Size(10, 10));
    Node* child = Node::create();
    Node* grandchild = Node::create();
    scene->addChild(child);
    child->addChild(grandchild);
    EXPECT_EQ(scene->getScene(), nullptr);
    EXPECT_EQ(grandchild->getScene(), scene);
    child->removeFromParentAndCleanup(false);
    EXPECT_EQ(grandchild->getScene(), nullptr);
}

}  // namespace
}  // namespace stage2d

namespace stage2d {
namespace {

// An action runner that records what nodes ask of it; actions stay opaque.
class RecordingRunner : public ActionRunner {
public:
    void addAction(Action* action, Node* target, bool paused) override {
        calls.push_back(std::string("add ") + (paused ? "paused" : "running"));
        lastAction = action;
        lastTarget = target;
    }
    void removeAllActions() override {}
    void removeAllActionsFromTarget(Node*) override { calls.push_back("remove all"); }
    void removeAction(Action*) override { calls.push_back("remove"); }
    void removeActionFromTarget(Action*, Node*) override { calls.push_back("remove from target"); }
    void removeActionByTag(int tag, Node*) override { calls.push_back("remove tag " + std::to_string(tag)); }
    void removeAllActionsByTag(int, Node*) override {}
    void removeActionsByFlags(unsigned int flags, Node*) override {
        calls.push_back("remove flags " + std::to_string(flags));
    }
    Action* getActionByTag(int, const Node*) const override { return lastAction; }
    ssize_t getNumberOfRunningActionsInTarget(const Node*) const override { return 3; }
    ssize_t getNumberOfRunningActionsInTargetByTag(const Node*, int) override { return 1; }
    void pauseTarget(Node*) override { calls.push_back("pause"); }
    void resumeTarget(Node*) override { calls.push_back("resume"); }
    std::vector<Node*> pauseAllRunningActions() override { return {}; }
    void resumeTargets(const std::vector<Node*>&) override {}
    void update(float) override {}

    std::vector<std::string> calls;
    Action* lastAction = nullptr;
    Node* lastTarget = nullptr;
};

TEST_F(NodeTest, ActionsGoThroughTheRunnerPausedUntilTheNodeRuns) {
    auto* runner = new RecordingRunner();
    Node* node = Node::create();
    node->setActionManager(runner);
    runner->release();  // the node holds it now
    int opaque = 0;
    auto* action = reinterpret_cast<Action*>(&opaque);

    EXPECT_EQ(node->runAction(action), action);
    node->onEnter();
    node->runAction(action);
    node->stopActionsByFlags(0);  // nothing for no flags
    node->stopActionsByFlags(6);
    node->stopActionByTag(9);
    node->onExit();
    node->cleanup();
    EXPECT_EQ(runner->lastTarget, node);
    EXPECT_EQ(node->getActionByTag(1), action);
    EXPECT_EQ(node->getNumberOfRunningActions(), 3);
    EXPECT_EQ(runner->calls, (std::vector<std::string>{"add paused", "resume", "add running", "remove flags 6",
                                                       "remove tag 9", "pause", "remove all"}));
    // Replacing the runner drops this node's actions from the old one.
    runner->retain();
    node->setActionManager(nullptr);
    EXPECT_EQ(runner->calls.back(), "remove all");
    EXPECT_EQ(node->runAction(action), action);  // without a runner: nothing, no crash
    runner->release();
}

// The end of the game purges the director; the nodes a script still holds go
// later (when its state closes) and may be called meanwhile: they reached the
// freed director (visit, draw, window space, a scene made then). Held past the
// end, a node draws nothing and its window space is the origin.
TEST_F(NodeTest, NodesHeldPastTheEndReachNoDirector) {
    std::vector<std::string> journal;
    JournalNode* parent = JournalNode::make(&journal, "parent");
    parent->addChild(JournalNode::make(&journal, "child"));
    parent->retain();
    Scene* scene = Scene::create();
    scene->retain();
    PoolManager::getInstance()->getCurrentPool()->clear();
    Director* director = Director::getInstance();
    director->end();
    director->mainLoop();
    ASSERT_FALSE(Director::hasInstance());

    parent->visit();
    static_cast<Node*>(parent)->draw();
    parent->visit(nullptr, Mat4(), 0);
    scene->render(nullptr, Mat4(), nullptr);
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(parent->convertToWindowSpace(Vec2(3, 4)), Vec2::ZERO);

    // Under the next director, the old nodes still reach none; new ones do.
    JournalNode* fresh = JournalNode::make(&journal, "fresh");
    fresh->visit(nullptr, Mat4(), 0);
    parent->visit(nullptr, Mat4(), 0);
    EXPECT_EQ(journal, std::vector<std::string>{"draw fresh"});
    parent->release();
    scene->release();
    Director::getInstance()->release();
}

// A component removed while its owner is destroyed runs code (a script's,
// in a game) that tries to give the going owner a child and to hand it on as
// a child, or to link back a child it still lists: all are refused, so no
// parent link outlives the owner.
class AddingOnRemoval : public Component {
public:
    Node* late = nullptr;
    Node* keeper = nullptr;
    Node* listed = nullptr;
    void onRemove() override {
        Node* owner = getOwner();
        owner->addChild(late);
        keeper->addChild(owner);
        listed->setParent(owner);
    }
};

TEST_F(NodeTest, AGoingNodeNeitherTakesNorBecomesAChild) {
    Node* late = Node::create();
    late->retain();
    Node* keeper = Node::create();
    keeper->retain();
    auto* owner = new Node();
    auto* component = new AddingOnRemoval();
    component->setName("adding");
    component->late = late;
    component->keeper = keeper;
    Node* listed = Node::create();
    listed->retain();
    owner->addChild(listed);
    component->listed = listed;
    owner->addComponent(component);
    component->release();
    owner->release();
    EXPECT_EQ(listed->getParent(), nullptr);
    listed->release();
    EXPECT_EQ(late->getParent(), nullptr);
    EXPECT_EQ(keeper->getChildrenCount(), 0);
    // The late node is any node's to take.
    keeper->addChild(late);
    EXPECT_EQ(late->getParent(), keeper);
    keeper->release();
    late->release();
}

}  // namespace
}  // namespace stage2d
