// The scene graph's walks while handlers change the tree under them: a node
// removing itself, a sibling or every child from its own enter, exit or
// clean-up handler, and children that would close a cycle.
#include "scene/node/Node.h"

#include "foundation/base/AutoreleasePool.h"
#include "foundation/base/Log.h"
#include "scene/node/ProtectedNode.h"
#include "support/JoinedText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace stage2d {
namespace {

// A node whose events are counted and may run a hook (after the base
// class's own event, where the script hears it).
template <typename Base>
class Hooked : public Base {
public:
    static Hooked* make(const std::string& name, std::map<std::string, int>* counts) {
        auto* node = new Hooked();
        node->setName(name);
        node->_counts = counts;
        node->autorelease();
        return node;
    }
    void onEnter() override {
        Base::onEnter();
        count("enter");
        if (onEnterHook) onEnterHook();
    }
    void onExit() override {
        Base::onExit();
        count("exit");
        if (onExitHook) onExitHook();
    }
    void cleanup() override {
        Base::cleanup();
        count("cleanup");
        if (onCleanupHook) onCleanupHook();
    }
    void onEnterTransitionDidFinish() override {
        Base::onEnterTransitionDidFinish();
        count("entered");
        if (onEnteredHook) onEnteredHook();
    }
    void onExitTransitionDidStart() override {
        Base::onExitTransitionDidStart();
        count("exiting");
        if (onExitingHook) onExitingHook();
    }
    std::function<void()> onEnterHook;
    std::function<void()> onExitHook;
    std::function<void()> onCleanupHook;
    std::function<void()> onEnteredHook;
    std::function<void()> onExitingHook;

private:
    void count(const std::string& event) { ++(*_counts)[event + " " + this->getName()]; }
    std::map<std::string, int>* _counts = nullptr;
};
using HookNode = Hooked<Node>;
using HookProtectedNode = Hooked<ProtectedNode>;

std::string namesOf(const Vector<Node*>& children) {
    std::string names;
    for (Node* child : children) names += (names.empty() ? "" : ",") + child->getName();
    return names.empty() ? "-" : names;
}

// The log relay is a plain function: the lines go to one list.
std::vector<std::string> g_logged;

class NodeTreeChangesTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_logged.clear();
        setLogRelay([](const char* line) { g_logged.emplace_back(line); });
    }
    void TearDown() override {
        setLogRelay(nullptr);
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
    // A running parent with children a, b, c (and d with `four`).
    Node* runningParent(bool four = false) {
        Node* parent = Node::create();
        for (const char* name : {"a", "b", "c", "d"}) {
            if (!four && std::string(name) == "d") break;
            parent->addChild(HookNode::make(name, &counts));
        }
        parent->onEnter();
        return parent;
    }
    HookNode* child(Node* parent, const std::string& name) {
        return static_cast<HookNode*>(parent->getChildByName(name));
    }
    std::map<std::string, int> counts;
    const std::vector<std::string>& logged = g_logged;
};

// removeChild finds the child again after its events: a handler that removes
// the child itself, or a sibling before it, must not make it erase another.
TEST_F(NodeTreeChangesTest, RemoveChildErasesTheChildItWasGivenAfterItsEvents) {
    struct Case {
        const char* name;
        const char* removedByHandler;  // what b's exit handler removes
        const char* left;
    };
    const Case cases[] = {
        {"itself", "b", "a,c"},
        {"an earlier sibling", "a", "c"},
        {"a later sibling", "c", "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        counts.clear();
        Node* parent = runningParent();
        HookNode* b = child(parent, "b");
        b->retain();  // kept by the test, as a script may keep it
        const std::string victim = c.removedByHandler;
        b->onExitHook = [parent, victim] { parent->removeChild(parent->getChildByName(victim)); };
        parent->removeChild(b);
        EXPECT_EQ(namesOf(parent->getChildren()), c.left);
        EXPECT_EQ(counts["exit b"], 1);
        EXPECT_EQ(counts["cleanup b"], 1);
        EXPECT_EQ(b->getParent(), nullptr);
        b->release();
        parent->onExit();
    }
}

// The child's last owner is its parent: its handler removing it again must
// not free it under the removal that is running.
TEST_F(NodeTreeChangesTest, AChildRemovingItselfInItsOwnHandlersIsRemovedOnce) {
    Node* parent = runningParent();
    HookNode* b = child(parent, "b");
    b->onExitHook = [b] { b->removeFromParent(); };
    b->onCleanupHook = [b] { b->removeFromParent(); };
    parent->retain();
    PoolManager::getInstance()->getCurrentPool()->clear();  // the parent holds the children alone now
    parent->removeChild(b);
    EXPECT_EQ(namesOf(parent->getChildren()), "a,c");
    EXPECT_EQ(counts["exit b"], 1);
    EXPECT_EQ(counts["cleanup b"], 1);
    parent->onExit();
    parent->release();
}

// Exactly the children listed when the walk starts go: one a handler adds
// meanwhile stays, linked and running, without an exit or a clean-up.
TEST_F(NodeTreeChangesTest, RemoveAllChildrenCleansEachListedChildOnceWhateverTheHandlersRemoveOrAdd) {
    Node* parent = runningParent(true);
    // a's clean-up removes c; b's adds a newcomer, which stays.
    child(parent, "a")->onCleanupHook = [parent] { parent->removeChild(parent->getChildByName("c")); };
    child(parent, "b")->onCleanupHook = [this, parent] { parent->addChild(HookNode::make("e", &counts)); };
    parent->retain();
    PoolManager::getInstance()->getCurrentPool()->clear();
    parent->removeAllChildren();
    EXPECT_EQ(namesOf(parent->getChildren()), "e");
    for (const char* name : {"a", "b", "c", "d"}) {
        EXPECT_EQ(counts[std::string("cleanup ") + name], 1) << name;
        EXPECT_EQ(counts[std::string("exit ") + name], 1) << name;
    }
    Node* e = parent->getChildByName("e");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->getParent(), parent);
    EXPECT_TRUE(e->isRunning());
    EXPECT_EQ(counts["enter e"], 1);
    EXPECT_EQ(counts["exit e"], 0);
    EXPECT_EQ(counts["cleanup e"], 0);
    parent->onExit();
    parent->release();
}

// A child whose exit adds a fresh child to the same parent, the fresh ones
// doing the same: removeAllChildren takes out the children it started with
// and returns, leaving one fresh child for each. (The respawns are capped so
// that a walk that takes the fresh ones too ends, emptied, instead of
// running for ever.)
TEST_F(NodeTreeChangesTest, RemoveAllEndsWhenEveryExitAddsAFreshChild) {
    for (const bool protectedList : {false, true}) {
        SCOPED_TRACE(protectedList ? "protected children" : "children");
        counts.clear();
        ProtectedNode* parent = ProtectedNode::create();
        parent->retain();
        int spawned = 0;
        std::function<HookNode*()> spawn = [&]() {
            HookNode* node = HookNode::make(stage2d::test::joined({"n", std::to_string(spawned++)}), &counts);
            node->onExitHook = [&, parent] {
                if (spawned >= 100) return;
                HookNode* fresh = spawn();
                if (protectedList) {
                    parent->addProtectedChild(fresh);
                } else {
                    parent->addChild(fresh);
                }
            };
            return node;
        };
        for (int i = 0; i < 3; ++i) {
            if (protectedList) {
                parent->addProtectedChild(spawn());
            } else {
                parent->addChild(spawn());
            }
        }
        parent->onEnter();
        if (protectedList) {
            parent->removeAllProtectedChildren();
        } else {
            parent->removeAllChildren();
        }
        const Vector<Node*>& list = protectedList ? parent->getProtectedChildren() : parent->getChildren();
        EXPECT_EQ(spawned, 6);
        EXPECT_EQ(namesOf(list), "n3,n4,n5");
        for (Node* fresh : list) {
            EXPECT_TRUE(fresh->isRunning()) << fresh->getName();
            EXPECT_EQ(fresh->getParent(), parent) << fresh->getName();
        }
        for (const char* name : {"n0", "n1", "n2"}) EXPECT_EQ(counts[std::string("exit ") + name], 1) << name;
        for (const char* name : {"n3", "n4", "n5"}) EXPECT_EQ(counts[std::string("exit ") + name], 0) << name;
        // Their own exits now add the last fresh ones, which never enter.
        parent->onExit();
        parent->release();
    }
}

// Each walk over the children calls exactly those listed when it starts,
// once each: a handler that sorts a later child in front of the walk does not
// make the walk miss it (it was left running after its parent left, or never
// entered), and a child a handler adds meanwhile is not called by the walk
// (during the enter walk addChild enters it at once).
TEST_F(NodeTreeChangesTest, EveryWalkCallsTheChildrenListedWhenItStartsOnce) {
    struct Walk {
        const char* event;
        bool startRunning;
        void (*run)(Node* parent);
        std::function<void()> HookNode::*hook;
    };
    const Walk walks[] = {
        {"enter", false, [](Node* parent) { parent->onEnter(); }, &HookNode::onEnterHook},
        {"entered", true, [](Node* parent) { parent->onEnterTransitionDidFinish(); }, &HookNode::onEnteredHook},
        {"exiting", true, [](Node* parent) { parent->onExitTransitionDidStart(); }, &HookNode::onExitingHook},
        {"exit", true, [](Node* parent) { parent->onExit(); }, &HookNode::onExitHook},
        {"cleanup", true, [](Node* parent) { parent->cleanup(); }, &HookNode::onCleanupHook},
    };
    for (const Walk& walk : walks) {
        for (const bool protectedList : {false, true}) {
            SCOPED_TRACE(std::string(walk.event) + (protectedList ? ", protected children" : ", children"));
            counts.clear();
            ProtectedNode* parent = ProtectedNode::create();
            parent->retain();
            const auto add = [&](Node* node) {
                if (protectedList) {
                    parent->addProtectedChild(node);
                } else {
                    parent->addChild(node);
                }
            };
            for (const char* name : {"a", "b", "c"}) add(HookNode::make(name, &counts));
            const Vector<Node*>& list = protectedList ? parent->getProtectedChildren() : parent->getChildren();
            auto* a = static_cast<HookNode*>(list.at(0));
            Node* c = list.at(2);
            if (walk.startRunning) parent->onEnter();
            a->*walk.hook = [&] {
                if (protectedList) {
                    parent->reorderProtectedChild(c, -10);
                    parent->sortAllProtectedChildren();
                } else {
                    c->setLocalZOrder(-10);
                    parent->sortAllChildren();
                }
                add(HookNode::make("n", &counts));
            };
            counts.clear();
            walk.run(parent);
            EXPECT_EQ(namesOf(list), "c,a,b,n");
            for (const char* name : {"a", "b", "c"}) {
                EXPECT_EQ(counts[std::string(walk.event) + " " + name], 1) << name;
            }
            // The walk never calls the newcomer; addChild does, for the two
            // events a child added then hears at once (entering, and the
            // finished transition once the parent's has finished).
            const bool heardFromAddChild = std::string(walk.event) == "enter" || std::string(walk.event) == "entered";
            EXPECT_EQ(counts[std::string(walk.event) + " n"], heardFromAddChild ? 1 : 0);
            Node* n = list.at(3);
            EXPECT_EQ(n->isRunning(), parent->isRunning());
            for (Node* node : list) EXPECT_EQ(node->isRunning(), parent->isRunning()) << node->getName();
            a->*walk.hook = nullptr;
            if (parent->isRunning()) parent->onExit();
            parent->release();
        }
    }
}

// A parent that writes down each child the removals report gone, with what
// the child had been through by then.
class RecordingParent : public ProtectedNode {
public:
    static RecordingParent* make(std::map<std::string, int>* counts) {
        auto* node = new RecordingParent();
        node->_counts = counts;
        node->autorelease();
        return node;
    }
    std::vector<std::string> left;

protected:
    void childLeft(Node* child, const Vector<Node*>& list) override {
        const std::string name = child->getName();
        const bool listed = getChildren().contains(child) || getProtectedChildren().contains(child);
        left.push_back(name + (&list == &_protectedChildren ? " protected" : " child") +
                       (child->getParent() != nullptr ? " linked" : "") + (listed ? " listed" : "") + " exit " +
                       std::to_string((*_counts)["exit " + name]) + " cleanup " +
                       std::to_string((*_counts)["cleanup " + name]));
        ProtectedNode::childLeft(child, list);
    }

private:
    std::map<std::string, int>* _counts = nullptr;
};

// Every removal reports each child that left, once, after its events, out
// of the list and unlinked; a child added during a removal of every child is
// not reported.
TEST_F(NodeTreeChangesTest, EveryRemovalReportsEachChildThatLeftOnceAfterItsEvents) {
    struct Case {
        const char* name;
        void (*remove)(RecordingParent* parent);
        const char* reported;  // sorted, ';' between children
        const char* staying;   // children, then protected children
    };
    const Case cases[] = {
        {"removeChild", [](RecordingParent* p) { p->removeChild(p->getChildByName("b")); }, "b child exit 1 cleanup 1",
         "a,e|p,q"},
        {"removeChild without clean-up", [](RecordingParent* p) { p->removeChild(p->getChildByName("b"), false); },
         "b child exit 1 cleanup 0", "a,e|p,q"},
        {"removeFromParent", [](RecordingParent* p) { p->getChildByName("b")->removeFromParent(); },
         "b child exit 1 cleanup 1", "a,e|p,q"},
        {"removeAllChildren", [](RecordingParent* p) { p->removeAllChildren(); },
         "a child exit 1 cleanup 1;b child exit 1 cleanup 1;e child exit 1 cleanup 1", "n|p,q"},
        {"removeProtectedChild", [](RecordingParent* p) { p->removeProtectedChild(p->getProtectedChildren().at(1)); },
         "q protected exit 1 cleanup 1", "a,b,e|p"},
        {"removeAllProtectedChildren", [](RecordingParent* p) { p->removeAllProtectedChildren(); },
         "p protected exit 1 cleanup 1;q protected exit 1 cleanup 1", "a,b,e|n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        counts.clear();
        RecordingParent* parent = RecordingParent::make(&counts);
        parent->retain();
        for (const char* name : {"a", "b", "e"}) parent->addChild(HookNode::make(name, &counts));
        for (const char* name : {"p", "q"}) parent->addProtectedChild(HookNode::make(name, &counts));
        parent->onEnter();
        // The first child of each list adds a newcomer to it on its exit.
        static_cast<HookNode*>(parent->getChildren().at(0))->onExitHook = [this, parent] {
            parent->addChild(HookNode::make("n", &counts));
        };
        static_cast<HookNode*>(parent->getProtectedChildren().at(0))->onExitHook = [this, parent] {
            parent->addProtectedChild(HookNode::make("n", &counts));
        };
        c.remove(parent);
        std::sort(parent->left.begin(), parent->left.end());
        std::string reported;
        for (const std::string& line : parent->left) reported += (reported.empty() ? "" : ";") + line;
        EXPECT_EQ(reported, c.reported);
        EXPECT_EQ(namesOf(parent->getChildren()) + "|" + namesOf(parent->getProtectedChildren()), c.staying);
        parent->onExit();
        parent->release();
    }
}

// The enter and exit walks: a handler that adds siblings (the list grows and
// moves) or removes itself and an earlier sibling neither repeats nor skips.
TEST_F(NodeTreeChangesTest, EnterAndExitWalksFollowTheChangingList) {
    Node* parent = Node::create();
    parent->retain();
    HookNode* first = HookNode::make("first", &counts);
    parent->addChild(first);
    first->onEnterHook = [this, parent] {
        for (int i = 0; i < 10; ++i) {
            parent->addChild(HookNode::make(test::joined({"s", std::to_string(i)}), &counts));
        }
    };
    parent->onEnter();
    EXPECT_EQ(parent->getChildrenCount(), 11);
    for (Node* node : parent->getChildren()) {
        EXPECT_TRUE(node->isRunning()) << node->getName();
        EXPECT_EQ(counts["enter " + node->getName()], 1) << node->getName();
    }
    PoolManager::getInstance()->getCurrentPool()->clear();

    // s5 leaves with s4 before it; every other child still hears its exit.
    auto* s5 = static_cast<HookNode*>(parent->getChildByName("s5"));
    s5->onExitHook = [parent, s5] {
        parent->removeChild(parent->getChildByName("s4"));
        s5->removeFromParent();
    };
    parent->onExit();
    for (const char* name : {"first", "s0", "s3", "s4", "s5", "s6", "s9"}) {
        EXPECT_EQ(counts[std::string("exit ") + name], 1) << name;
    }
    EXPECT_EQ(parent->getChildrenCount(), 9);
    parent->release();
}

TEST_F(NodeTreeChangesTest, AChildThatWouldCloseACycleIsRefusedWithALogLine) {
    Node* root = Node::create();
    Node* middle = Node::create();
    Node* leaf = Node::create();
    root->addChild(middle);
    middle->addChild(leaf);
    root->addChild(root);
    leaf->addChild(root);
    leaf->addChild(middle, 0, 7);
    EXPECT_EQ(root->getChildrenCount(), 1);
    EXPECT_EQ(leaf->getChildrenCount(), 0);
    EXPECT_EQ(root->getParent(), nullptr);
    EXPECT_EQ(middle->getParent(), root);
    EXPECT_EQ(middle->getTag(), Node::INVALID_TAG);
    EXPECT_EQ(std::count(logged.begin(), logged.end(),
                         "Node::addChild: a node cannot be added to itself or to one of its descendants\n"),
              2);
    // middle has a parent already: that refuses it before any cycle is looked for.
    EXPECT_EQ(std::count(logged.begin(), logged.end(),
                         "Node::addChild: the node already has a parent; remove it from there first\n"),
              1);

    // The same for protected children, whose parent links are ordinary ones.
    ProtectedNode* widget = ProtectedNode::create();
    Node* part = Node::create();
    widget->addProtectedChild(part);
    part->addChild(widget);
    widget->addProtectedChild(widget);
    EXPECT_EQ(widget->getProtectedChildren().size(), 1u);
    EXPECT_EQ(part->getChildrenCount(), 0);
    EXPECT_EQ(std::count(logged.begin(), logged.end(),
                         "ProtectedNode::addProtectedChild: a node cannot be added to itself or to one of its "
                         "descendants\n"),
              1);
}

// A node sits in one list at a time: a child that has a parent is refused
// by every way of adding it, ordinary and protected, so that no later walk
// can meet it twice or miss a loop through it.
TEST_F(NodeTreeChangesTest, AChildThatAlreadyHasAParentIsRefusedWithALogLine) {
    struct Case {
        const char* name;
        void (*add)(Node* parent, Node* child);
    };
    const Case cases[] = {
        {"addChild", [](Node* parent, Node* child) { parent->addChild(child); }},
        {"addChild with a tag", [](Node* parent, Node* child) { parent->addChild(child, 0, 3); }},
        {"addChild with a name", [](Node* parent, Node* child) { parent->addChild(child, 0, "x"); }},
        {"addProtectedChild",
         [](Node* parent, Node* child) { static_cast<ProtectedNode*>(parent)->addProtectedChild(child); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_logged.clear();
        Node* first = Node::create();
        ProtectedNode* second = ProtectedNode::create();
        Node* child = Node::create();
        first->addChild(child);
        c.add(second, child);
        EXPECT_EQ(child->getParent(), first);
        EXPECT_EQ(second->getChildrenCount(), 0);
        EXPECT_TRUE(second->getProtectedChildren().empty());
        EXPECT_EQ(child->getTag(), Node::INVALID_TAG);
        EXPECT_EQ(g_logged.size(), 1u);
    }

    // The loop that a child in two lists let through: a holds c, c is moved
    // under b without leaving a, then c takes a.
    Node* a = Node::create();
    Node* b = Node::create();
    Node* c = Node::create();
    a->addChild(c);
    b->addChild(c);
    c->addChild(a);
    EXPECT_EQ(namesOf(b->getChildren()), "-");
    EXPECT_EQ(c->getChildrenCount(), 0);
    EXPECT_EQ(a->getParent(), nullptr);
}

// The parent link always names a node that holds the child: any other is
// refused, so the link never outlives the node it names.
TEST_F(NodeTreeChangesTest, SetParentAcceptsOnlyTheNodeThatHoldsTheChild) {
    Node* holder = Node::create();
    Node* child = Node::create();
    Node* loose = Node::create();
    ProtectedNode* widget = ProtectedNode::create();
    Node* part = Node::create();
    holder->addChild(child);
    widget->addProtectedChild(part);
    {
        Node* stranger = new Node();  // not autoreleased: its release frees it
        g_logged.clear();
        loose->setParent(stranger);  // holds nothing
        child->setParent(stranger);  // child is another node's
        child->setParent(nullptr);   // still listed by holder
        EXPECT_EQ(g_logged.size(), 3u);
        stranger->release();  // freed here: no link may name it
    }
    EXPECT_EQ(loose->getParent(), nullptr);
    EXPECT_EQ(child->getParent(), holder);
    // The holder itself, protected lists included, is accepted.
    child->setParent(holder);
    part->setParent(widget);
    EXPECT_EQ(part->getParent(), widget);
    EXPECT_EQ(g_logged.size(), 3u);
    // Once out of the list, the link can be cleared.
    holder->removeChild(child);
    EXPECT_EQ(child->getParent(), nullptr);
}

// While every child goes, those already taken out stay listed until the walk
// ends: a later child's handler that links one back to the parent, adds it
// back (after a nested removal emptied the list, too) or hands it to another
// node must not leave a link no list backs, nor a listed child with no link
// (it would name the parent after the parent was freed, or hide a cycle).
TEST_F(NodeTreeChangesTest, AChildTakenOutByRemoveAllIsNotLinkedBackDuringTheWalk) {
    enum class Late { SetParent, AddBack, NestedRemovalThenAddBack, AddToAnother };
    struct Case {
        const char* name;
        bool protectedList;
        Late late;
    };
    const Case cases[] = {
        {"children, setParent", false, Late::SetParent},
        {"children, addChild", false, Late::AddBack},
        {"children, nested removal, addChild", false, Late::NestedRemovalThenAddBack},
        {"children, another node's protected list", false, Late::AddToAnother},
        {"protected children, setParent", true, Late::SetParent},
        {"protected children, addProtectedChild", true, Late::AddBack},
        {"protected children, nested removal, addProtectedChild", true, Late::NestedRemovalThenAddBack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        counts.clear();
        ProtectedNode* parent = ProtectedNode::create();
        parent->retain();
        ProtectedNode* another = ProtectedNode::create();
        another->retain();
        HookNode* a = HookNode::make("a", &counts);
        HookNode* b = HookNode::make("b", &counts);
        a->retain();  // kept, as a script keeps the nodes it touched
        const auto add = [&c, parent](Node* node) {
            if (c.protectedList) {
                parent->addProtectedChild(node);
            } else {
                parent->addChild(node);
            }
        };
        const auto removeAll = [&c, parent] {
            if (c.protectedList) {
                parent->removeAllProtectedChildren();
            } else {
                parent->removeAllChildren();
            }
        };
        add(a);
        add(b);
        parent->onEnter();
        b->onCleanupHook = [&] {
            switch (c.late) {
                case Late::SetParent:
                    a->setParent(parent);
                    break;
                case Late::NestedRemovalThenAddBack:
                    removeAll();
                    add(a);
                    break;
                case Late::AddBack:
                    add(a);
                    break;
                case Late::AddToAnother:
                    another->addProtectedChild(a);
                    break;
            }
        };
        PoolManager::getInstance()->getCurrentPool()->clear();
        removeAll();
        EXPECT_EQ(a->getParent(), nullptr);
        for (ProtectedNode* node : {parent, another}) {
            EXPECT_FALSE(node->getChildren().contains(a));
            EXPECT_FALSE(node->getProtectedChildren().contains(a));
        }
        EXPECT_EQ(counts["exit a"], counts["enter a"]);
        parent->onExit();
        parent->release();
        another->release();
        EXPECT_EQ(a->getParent(), nullptr);
        a->release();
    }
}

// While every child goes, those already taken out keep their links until the
// list is cleared: links and lists agree for the later children's handlers,
// and the cycle test, which walks up the links, refuses the parent's own
// parent as a child of one of them.
TEST_F(NodeTreeChangesTest, ChildrenTakenOutByRemoveAllKeepTheirLinksUntilTheListIsCleared) {
    Node* root = Node::create();
    root->retain();
    Node* parent = Node::create();
    root->addChild(parent);
    HookNode* a = HookNode::make("a", &counts);
    HookNode* b = HookNode::make("b", &counts);
    a->retain();
    parent->addChild(a);
    parent->addChild(b);
    root->onEnter();
    Node* seen = nullptr;
    b->onCleanupHook = [&] {
        seen = a->getParent();
        a->addChild(root);  // root holds parent, which still lists a
    };
    g_logged.clear();
    parent->removeAllChildren();
    EXPECT_EQ(seen, parent);
    EXPECT_EQ(g_logged.size(), 1u);
    EXPECT_EQ(root->getParent(), nullptr);
    EXPECT_EQ(a->getChildrenCount(), 0);
    EXPECT_EQ(a->getParent(), nullptr);
    root->onExit();
    root->release();
    a->release();
}

// A handler that sorts the list while every child goes moves a child behind
// the walk: it goes all the same, with its exit, and keeps no link.
TEST_F(NodeTreeChangesTest, RemoveAllTakesOutAChildASortMovedBehindTheWalk) {
    for (const bool protectedList : {false, true}) {
        SCOPED_TRACE(protectedList ? "protected children" : "children");
        counts.clear();
        ProtectedNode* parent = ProtectedNode::create();
        parent->retain();
        HookNode* c = nullptr;
        for (const char* name : {"a", "b", "c"}) {
            HookNode* node = HookNode::make(name, &counts);
            if (protectedList) {
                parent->addProtectedChild(node);
            } else {
                parent->addChild(node);
            }
            c = node;
        }
        c->retain();
        parent->onEnter();
        auto* a =
            static_cast<HookNode*>(protectedList ? parent->getProtectedChildren().at(0) : parent->getChildren().at(0));
        a->onExitHook = [parent, c, protectedList] {
            if (protectedList) {
                parent->reorderProtectedChild(c, -10);
                parent->sortAllProtectedChildren();
            } else {
                c->setLocalZOrder(-10);
                parent->sortAllChildren();
            }
        };
        PoolManager::getInstance()->getCurrentPool()->clear();
        if (protectedList) {
            parent->removeAllProtectedChildren();
        } else {
            parent->removeAllChildren();
        }
        EXPECT_EQ(c->getParent(), nullptr);
        EXPECT_FALSE(c->isRunning());
        for (const char* name : {"a", "b", "c"}) EXPECT_EQ(counts[std::string("exit ") + name], 1) << name;
        parent->onExit();
        parent->release();
        EXPECT_EQ(c->getParent(), nullptr);
        c->release();
    }
}

// Two nodes that hold each other as user objects: letting go of one frees
// the other, which lets go of the first in turn, inside its setter.
TEST_F(NodeTreeChangesTest, UserObjectsThatHoldEachOtherAreFreedCleanly) {
    int destroyed = 0;
    struct Counted : Node {
        explicit Counted(int* count) : count(count) {}
        ~Counted() override { ++*count; }
        int* count;
    };
    auto* a = new Counted(&destroyed);
    auto* b = new Counted(&destroyed);
    a->setUserObject(b);
    b->setUserObject(a);
    b->release();
    a->release();  // each lives only through the other now
    EXPECT_EQ(destroyed, 0);
    a->setUserObject(nullptr);
    EXPECT_EQ(destroyed, 2);
}

TEST_F(NodeTreeChangesTest, ProtectedChildrenSurviveHandlersThatRemoveThem) {
    ProtectedNode* widget = ProtectedNode::create();
    widget->retain();
    for (const char* name : {"a", "b", "c"}) widget->addProtectedChild(HookNode::make(name, &counts));
    widget->onEnter();
    PoolManager::getInstance()->getCurrentPool()->clear();
    const Vector<Node*>& parts = widget->getProtectedChildren();
    auto* b = static_cast<HookNode*>(parts.at(1));
    b->onExitHook = [widget, b] { widget->removeProtectedChild(b); };
    widget->removeProtectedChild(b);
    EXPECT_EQ(namesOf(parts), "a,c");
    EXPECT_EQ(counts["exit b"], 1);

    auto* a = static_cast<HookNode*>(parts.at(0));
    a->onCleanupHook = [widget, &parts] { widget->removeProtectedChild(parts.at(parts.size() - 1)); };
    widget->removeAllProtectedChildren();
    EXPECT_EQ(namesOf(parts), "-");
    EXPECT_EQ(counts["cleanup a"], 1);
    EXPECT_EQ(counts["cleanup c"], 1);
    widget->onExit();
    widget->release();
}

// A handler that takes a node out of the running tree, or puts it back under
// a running node, while that node is entering or leaving: once the handlers
// have run, every node under the running root runs and no other node does,
// and each node heard enter once for each time it joined and exit once for
// each time it left. The tree: root (running, transition finished) holding q
// and g; g holds p; p holds a, b, c (ordinary or protected children).
TEST_F(NodeTreeChangesTest, NodesMovedWhileTheyEnterOrLeaveEndRunningWhereTheyStand) {
    struct Tree {
        Node* root;
        HookNode* q;
        HookNode* g;
        HookProtectedNode* p;
        HookNode* a;
        bool moved;  // the hooks that move p do it once
    };
    struct Case {
        const char* name;
        bool protectedChildren;
        // Arms the hook on the tree (p not yet added to g for the enter cases).
        void (*arm)(Tree& t);
        // What sets it going: p added under g, or g taken out of the root.
        bool byExit;
        bool pRuns;
        const char* heard;  // per node: enter, exit and finished-transition counts
    };
    const auto enterAndTakeOut = [](Tree& t) { t.a->onEnterHook = [&t] { t.p->removeFromParent(); }; };
    const auto enterAndMove = [](Tree& t) {
        t.a->onEnterHook = [&t] {
            if (std::exchange(t.moved, true)) return;
            t.p->removeFromParentAndCleanup(false);
            t.q->addChild(t.p);
        };
    };
    const auto exitAndMove = [](Tree& t) {
        t.a->onExitHook = [&t] {
            if (std::exchange(t.moved, true)) return;
            t.p->removeFromParentAndCleanup(false);
            t.q->addChild(t.p);
        };
    };
    const auto enterCallbackTakesOut = [](Tree& t) { t.p->setOnEnterCallback([&t] { t.p->removeFromParent(); }); };
    const Case cases[] = {
        // b and c never join: p left before the walk reached them.
        {"a's enter takes p out", false, enterAndTakeOut, false, false,
         "p 1 1 0, a 1 1 0, b 0 0 0, c 0 0 0"},
        {"a's enter takes p out (protected)", true, enterAndTakeOut, false, false,
         "p 1 1 0, a 1 1 0, b 0 0 0, c 0 0 0"},
        {"a's enter moves p under q", false, enterAndMove, false, true, "p 1 0 1, a 1 0 1, b 1 0 1, c 1 0 1"},
        // The protected children enter after p has entered: p and a leave
        // with the removal and come back with the addition.
        {"a's enter moves p under q (protected)", true, enterAndMove, false, true,
         "p 2 1 1, a 2 1 1, b 1 0 1, c 1 0 1"},
        {"a's exit moves p under q", false, exitAndMove, true, true, "p 1 1 1, a 1 1 1, b 1 1 1, c 1 1 1"},
        {"a's exit moves p under q (protected)", true, exitAndMove, true, true,
         "p 1 1 1, a 1 1 1, b 1 1 1, c 1 1 1"},
        {"p's enter callback takes it out (protected)", true, enterCallbackTakesOut, false, false,
         "p 1 1 0, a 0 0 0, b 0 0 0, c 0 0 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        counts.clear();
        const int before = Node::getAttachedNodeCount();
        Tree t{};
        t.root = Node::create();
        t.root->retain();
        t.q = HookNode::make("q", &counts);
        t.g = HookNode::make("g", &counts);
        t.p = HookProtectedNode::make("p", &counts);
        t.root->addChild(t.q);
        t.root->addChild(t.g);
        for (const char* name : {"a", "b", "c"}) {
            HookNode* child = HookNode::make(name, &counts);
            if (c.protectedChildren) {
                t.p->addProtectedChild(child);
            } else {
                t.p->addChild(child);
            }
            if (t.a == nullptr) t.a = child;
        }
        t.p->retain();
        const bool enterCase = !c.byExit;
        if (c.byExit) t.g->addChild(t.p);
        t.root->onEnter();
        t.root->onEnterTransitionDidFinish();
        c.arm(t);
        counts.clear();
        if (c.byExit) {
            t.g->removeFromParent();
        } else {
            t.g->addChild(t.p);
        }

        EXPECT_EQ(t.p->isRunning(), c.pRuns);
        EXPECT_EQ(t.p->getParent() == t.q, c.pRuns);
        std::string heard;
        for (const char* name : {"p", "a", "b", "c"}) {
            const std::string n = name;
            heard += (heard.empty() ? "" : ", ") + n + " " + std::to_string(counts["enter " + n]) + " " +
                     std::to_string(counts["exit " + n]) + " " + std::to_string(counts["entered " + n]);
        }
        EXPECT_EQ(heard, c.heard);
        const Vector<Node*>& list = c.protectedChildren ? t.p->getProtectedChildren() : t.p->getChildren();
        for (Node* child : list) EXPECT_EQ(child->isRunning(), c.pRuns) << child->getName();
        // root and q run, with p and its three children when p runs (g left
        // in the exit cases).
        EXPECT_EQ(Node::getAttachedNodeCount(), before + (enterCase ? 3 : 2) + (c.pRuns ? 4 : 0));

        t.root->onExit();
        EXPECT_EQ(Node::getAttachedNodeCount(), before);
        t.p->release();
        t.root->release();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
}

}  // namespace
}  // namespace stage2d
