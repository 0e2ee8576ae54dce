/*
 * Gives action tests a controlled engine: a fixture that sets up and tears down the director
 * around each test, and an action that reports the calls it gets. A test makes nodes with
 * makeNode(), runs actions on them, ticks the manager by hand, then compares the journal, the
 * captured log or the node's state. The journal is passed to actions by pointer, so several can
 * share one and their entries show the relative order of calls.
 */
#pragma once

#include "actions/interval/ActionInterval.h"
#include "actions/manager/ActionManager.h"
#include "foundation/base/AutoreleasePool.h"
#include "foundation/base/Log.h"
#include "scene/director/Director.h"
#include "scene/node/Node.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace stage2d::test {

// An interval action that writes what it receives into a shared journal:
// "start <label>", "update <label> <t>", "stop <label>", "step <label> <dt>".
class RecordingAction : public ActionInterval {
public:
    // The action comes back autoreleased, so a caller that needs it past the next pool clear must
    // retain it or hand it to an owner that does. The bool behind destroyed must outlive the
    // action, which may last until TearDown clears the pool.
    static RecordingAction* create(std::vector<std::string>* journal, const std::string& label, float duration,
                                   bool* destroyed = nullptr) {
        auto* action = new RecordingAction();
        action->initWithDuration(duration);
        action->_journal = journal;
        action->_label = label;
        action->_destroyed = destroyed;
        action->autorelease();
        return action;
    }
    void startWithTarget(Node* target) override {
        note("start");
        ActionInterval::startWithTarget(target);
    }
    void stop() override {
        note("stop");
        ActionInterval::stop();
        if (onStop) onStop();
    }
    void update(float t) override {
        lastUpdate = t;
        ++updates;
        note("update", t);
        if (onUpdate) onUpdate(t);
    }
    // Copies share the journal but get neither the destroyed flag nor the hooks, so only the
    // original reports its destruction.
    RecordingAction* clone() const override { return create(_journal, _label, _duration); }
    RecordingAction* reverse() const override { return create(_journal, _label + "'", _duration); }

    float lastUpdate = -1.0f;
    int updates = 0;
    std::function<void(float)> onUpdate;
    std::function<void()> onStop;

protected:
    ~RecordingAction() override {
        if (_destroyed) *_destroyed = true;
    }

private:
    void note(const char* what) {
        if (_journal) _journal->push_back(std::string(what) + " " + _label);
    }
    void note(const char* what, float t) {
        if (_journal) _journal->push_back(std::string(what) + " " + _label + " " + format(t));
    }
    static std::string format(float t) {
        char text[32];
        // %g keeps six significant digits and drops trailing zeros: 1 is written as "1", a third
        // as "0.333333".
        std::snprintf(text, sizeof text, "%g", static_cast<double>(t));
        return text;
    }

    std::vector<std::string>* _journal = nullptr;
    std::string _label;
    bool* _destroyed = nullptr;
};

// Every logged line while the fixture lives.
inline std::vector<std::string>& loggedLines() {
    static std::vector<std::string> lines;
    return lines;
}

// A director whose runner is an ActionManager, and nodes made under it.
// The log is captured so that error texts can be compared.
class ActionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The factory goes in before the director is asked for its runner, because the static_cast
        // below is unchecked and relies on getting an ActionManager.
        installActionManagerFactory();
        loggedLines().clear();
        setLogRelay([](const char* line) {
            std::string text(line);
            if (!text.empty() && text.back() == '\n') text.pop_back();
            loggedLines().push_back(text);
        });
        manager = static_cast<ActionManager*>(Director::getInstance()->getActionManager());
    }
    void TearDown() override {
        // Actions go first, while the holders still retain their nodes; then the holders let go,
        // and the pool clear drops the autoreleased references.
        if (manager) manager->removeAllActions();
        for (Holder& holder : nodes) holder.node->onExit();
        nodes.clear();
        PoolManager::getInstance()->getCurrentPool()->clear();
        setLogRelay(nullptr);
        if (Director::hasInstance()) Director::getInstance()->release();
        setActionRunnerFactory(nullptr);
    }
    // A node held by the test (not only by the manager), running.
    Node* makeNode() {
        Node* node = Node::create();
        nodes.emplace_back(node);
        node->onEnter();
        return node;
    }
    bool logged(const std::string& text) const {
        for (const std::string& line : loggedLines()) {
            if (line == text) return true;
        }
        return false;
    }

    ActionManager* manager = nullptr;
    std::vector<std::string> journal;

private:
    struct Holder {
        explicit Holder(Node* n) : node(n) { node->retain(); }
        // Emptying the source keeps the count balanced: when the vector grows, the moved-from
        // holder is destroyed without a second release.
        Holder(Holder&& other) noexcept : node(other.node) { other.node = nullptr; }
        ~Holder() {
            if (node) node->release();
        }
        Node* node;
    };
    std::vector<Holder> nodes;
};

}  // namespace stage2d::test
