/*
 * Drives components through the node that owns them and records each callback as a line in a
 * journal. Comparing the whole journal catches missing, extra and misplaced calls alike. Updates
 * arrive either from a local scheduler, which needs the node to be running, or from a direct call
 * to the node's update. The later tests change the component list, or drop the owner, from inside
 * that update.
 */
#include "scene/node/Component.h"

#include "core/base/Scheduler.h"
#include "foundation/base/AutoreleasePool.h"
#include "scene/node/Node.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace stage2d {
namespace {

// The journal is borrowed from the test body and is gone before TearDown clears the pool, so a
// probe must be off its node by the end of the test.
class ProbeComponent : public Component {
public:
    static ProbeComponent* make(const std::string& name, std::vector<std::string>* journal) {
        auto* component = new ProbeComponent();
        component->setName(name);
        component->_journal = journal;
        component->autorelease();
        return component;
    }
    void update(float) override {
        _journal->push_back("update " + getName());
        if (onUpdate) onUpdate();
    }
    // The suffix records that the owner is already set when onAdd runs; onRemove uses it to show
    // the owner is still set then. With an empty name the line reads "add  owned", with two
    // spaces.
    void onAdd() override { _journal->push_back("add " + getName() + (getOwner() ? " owned" : "")); }
    void onRemove() override { _journal->push_back("remove " + getName() + (getOwner() ? " owned" : "")); }
    void onEnter() override { _journal->push_back("enter " + getName()); }
    void onExit() override { _journal->push_back("exit " + getName()); }
    std::function<void()> onUpdate;

private:
    std::vector<std::string>* _journal = nullptr;
};

class ComponentTest : public ::testing::Test {
protected:
    void TearDown() override { PoolManager::getInstance()->getCurrentPool()->clear(); }
};

TEST_F(ComponentTest, AddRemoveAndNamesAreUnique) {
    std::vector<std::string> journal;
    Node* node = Node::create();
    ProbeComponent* first = ProbeComponent::make("", &journal);
    EXPECT_TRUE(node->addComponent(first));
    // The empty string counts as a name, so a second one clashes. The refused probe hears no
    // onAdd, as the journal below shows.
    EXPECT_FALSE(node->addComponent(ProbeComponent::make("", &journal)));
    EXPECT_EQ(node->getComponent(""), first);
    EXPECT_EQ(first->getOwner(), node);
    EXPECT_FALSE(node->removeComponent("missing"));
    EXPECT_TRUE(node->removeComponent(first));
    EXPECT_EQ(first->getOwner(), nullptr);
    EXPECT_EQ(journal, (std::vector<std::string>{"add  owned", "remove  owned"}));
    EXPECT_FALSE(Node::create()->removeComponent("any"));
}

TEST_F(ComponentTest, ComponentsHearTheOwnersLifeCycleAndUpdates) {
    std::vector<std::string> journal;
    Node* node = Node::create();
    Scheduler scheduler;
    // Kept so the node can be given it back: the local scheduler dies with this function, while
    // the node lives until TearDown.
    Scheduler* own = node->getScheduler();
    // Set before the component is added, so the per-frame update that comes with it is driven by
    // the local scheduler.
    node->setScheduler(&scheduler);
    node->addComponent(ProbeComponent::make("c", &journal));
    scheduler.update(0.1f);  // not running: the update waits
    node->onEnter();
    scheduler.update(0.1f);
    node->onExit();
    EXPECT_EQ(journal, (std::vector<std::string>{"add c owned", "enter c", "update c", "exit c"}));

    // Removing every component also stops the owner's per-frame update.
    journal.clear();
    node->onEnter();
    node->removeAllComponents();
    scheduler.update(0.1f);
    EXPECT_EQ(journal, (std::vector<std::string>{"enter c", "remove c owned"}));
    node->onExit();
    node->setScheduler(own);  // the local scheduler goes first
}

// The first hook empties the list, its own component included, while the pass is walking it.
// Whether b is still updated is left open: b's hook does the same, and the journal is not
// compared.
TEST_F(ComponentTest, AComponentMayRemoveComponentsDuringTheUpdatePass) {
    std::vector<std::string> journal;
    Node* node = Node::create();
    ProbeComponent* a = ProbeComponent::make("a", &journal);
    ProbeComponent* b = ProbeComponent::make("b", &journal);
    node->addComponent(a);
    node->addComponent(b);
    a->onUpdate = [node] { node->removeAllComponents(); };
    b->onUpdate = [node] { node->removeAllComponents(); };
    node->update(0.1f);
    EXPECT_EQ(node->getComponent("a"), nullptr);
    EXPECT_EQ(node->getComponent("b"), nullptr);
}

TEST_F(ComponentTest, TheOwnerOutlivesAnUpdateThatDropsItsLastReference) {
    std::vector<std::string> journal;
    Node* node = Node::create();
    node->retain();
    // Clearing now leaves the test's retain as the node's only reference. The probe is made
    // afterwards, so it keeps its own pool reference.
    PoolManager::getInstance()->getCurrentPool()->clear();
    ProbeComponent* probe = ProbeComponent::make("p", &journal);
    // Held by the test so that its owner can still be asked for after the node is gone.
    probe->retain();
    node->addComponent(probe);
    probe->onUpdate = [node, probe] {
        node->release();
        // Still alive here: the pass holds the owner.
        EXPECT_EQ(probe->getOwner(), node);
        EXPECT_EQ(node->getComponent("p"), probe);
    };
    node->update(0.1f);
    // The node is gone now; its components were removed on the way.
    EXPECT_EQ(probe->getOwner(), nullptr);
    probe->release();
}

}  // namespace
}  // namespace stage2d
