// The scene stack while transitions run: every request kind (replace, replace
// with a transition, push, push with a transition, pop, pop to root, and a
// scene the case holds given again: the transition's incoming or outgoing
// scene, or the running scene itself), asked for at every frame of a
// transition and from every node event of the scenes it involves, for several
// transition kinds, installed by a replace or a push. Frames are whole passes
// of the director's loop, one by one, on the engine's clock (a quarter of a
// second each). After every pass the rule is checked:
//  - exactly one scene runs: the director's running scene (the transition with
//    its two scenes while one runs, the one it leads in running from its
//    start), nothing is pending, and no other scene is entered, ticks, runs
//    an action or receives an event; every scene that runs ticks; a transition
//    replaced by another runs no more, only drawn by the new one;
//  - every action that runs is the running transition's animation or a
//    scene's own: nothing is left of a transition that ended, whose scenes
//    rest;
//  - a scene is entered at most once more than it exited, finishes entering
//    at most once per entering, hears its exit transition start before each
//    exit, is cleaned up at most once and never while it runs; a transition
//    runs once.
// Once settled: the expected scene is on top of a stack of the expected size,
// it ticks, runs its own actions and receives events, no animation runs and
// every scene is at rest. Once the case's scenes have all left: each exited as
// often as it entered and was cleaned up exactly once.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "actions/interval/Repeat.h"
#include "actions/manager/ActionManager.h"
#include "actions/transform/TransformActions.h"
#include "actions/transition/FadeTransitions.h"
#include "actions/transition/FlipTransitions.h"
#include "actions/transition/GridTransitions.h"
#include "actions/transition/MovingTransitions.h"
#include "actions/transition/ProgressTransitions.h"
#include "core/base/EventListenerCustom.h"
#include "core/base/Scheduler.h"
#include "foundation/base/AutoreleasePool.h"
#include "foundation/script/ScriptEngineManager.h"
#include "foundation/script/ScriptEngineProtocol.h"
#include "renderer/gl/GLStateCache.h"
#include "scene/director/Director.h"
#include "scene/director/EventDispatcher.h"
#include "scene/grid/NodeGrid.h"
#include "scene/node/Scene.h"
#include "support/DesignView.h"
#include "support/DrivenGameClock.h"
#include "support/GLContext.h"

namespace stage2d::test {
namespace {

// In the order of the script events' codes.
enum NodeEvent { kEnter, kExit, kEnterFinish, kExitStart, kCleanup, kNodeEventCount };
constexpr bool sameCode(NodeEvent event, ScriptNodeAction action) { return int{event} == int{action}; }
static_assert(sameCode(kEnter, kNodeOnEnter) && sameCode(kExit, kNodeOnExit) &&
              sameCode(kEnterFinish, kNodeOnEnterTransitionDidFinish) &&
              sameCode(kExitStart, kNodeOnExitTransitionDidStart) && sameCode(kCleanup, kNodeOnCleanup));
constexpr std::array<const char*, kNodeEventCount> kNodeEventNames = {"enter", "exit", "enterTransitionFinish",
                                                                      "exitTransitionStart", "cleanup"};

// What happened to one scene.
struct Record {
    std::string name;
    std::array<int, kNodeEventCount> events{};
    // Whether an enter-transition-finish came since the last enter, and
    // whether one came twice in one entering.
    bool finishedSinceEnter = false;
    bool finishedTwice = false;
    // Whether the exit transition started since the last enter, and whether
    // an exit ever came without it.
    bool exitStartedSinceEnter = false;
    bool exitedUnstarted = false;
    bool ticked = false;    // during the last pass
    bool received = false;  // the last probe event
    // A child that turns for ever while its scene runs (none for a
    // transition), and whether it turned during the last pass: the scene's
    // actions run.
    Node* heartbeat = nullptr;
    float angle = 0;
    bool beat = false;
};

// Stands in for the script engine: it receives the node events at the very
// moments a script's handler would (a node records the installed engine's kind
// when it is made), keeps each scene's record, and runs `trigger` after each
// event: the one request a handler may make.
class Witness : public ScriptEngineProtocol {
public:
    ScriptType getScriptType() override { return ScriptType::LUA; }
    void removeScriptObjectByObject(Ref*) override {}
    int executeString(const char*) override { return 0; }
    int executeScriptFile(const char*) override { return 0; }
    int executeGlobalFunction(const char*) override { return 0; }
    bool handleAssert(const char*) override { return false; }
    bool parseConfig(ConfigType, const std::string&) override { return false; }
    int sendEvent(ScriptEvent* event) override {
        if (event->type != ScriptEventKind::NODE) return 0;
        const auto* data = static_cast<ScriptObjectEventData*>(event->data);
        auto* scene = dynamic_cast<Scene*>(static_cast<Node*>(data->nativeObject));
        const int action = *static_cast<int*>(data->value);
        if (!scene || !records.count(scene) || action < 0 || action >= kNodeEventCount) return 0;
        Record& record = records[scene];
        ++record.events[action];
        if (action == kEnter) record.finishedSinceEnter = record.exitStartedSinceEnter = false;
        if (action == kExitStart) record.exitStartedSinceEnter = true;
        if (action == kExit && !record.exitStartedSinceEnter) record.exitedUnstarted = true;
        if (action == kEnterFinish) {
            if (record.finishedSinceEnter) record.finishedTwice = true;
            record.finishedSinceEnter = true;
        }
        if (trigger) trigger(scene, static_cast<NodeEvent>(action));
        return 1;
    }

    std::map<Scene*, Record> records;
    std::function<void(Scene*, NodeEvent)> trigger;
};

// A scene (or transition) that tells the witness its update ticks.
template <typename Base>
class Watched : public Base {
public:
    explicit Watched(Witness* witness) : _witness(witness) {}
    void update(float) override {
        if (auto found = _witness->records.find(this); found != _witness->records.end()) found->second.ticked = true;
    }

private:
    Witness* _witness;
};

enum class TransitionKind { Fade, SlideInL, TurnOffTiles, ProgressInOut, ProgressRadialCW, CrossFade, ZoomFlipX };
enum class Install { Replace, Push };
// A request: its form, whether a transition leads to the scene it brings, and
// which scene that is: a new one, or one the case already holds (given
// again: the transition's incoming or outgoing scene, or the running scene
// itself; while a transition runs, the running scene given again is that
// transition). A transition to the running scene cannot be made: given again
// while it runs, a scene comes without one.
enum class Form { Replace, Push, Pop, PopToRoot };
enum class Brings { New, Incoming, Outgoing, Running };
struct Request {
    Form form;
    bool withTransition;
    Brings brings;
    const char* name;
};
const std::array<Request, 13> kRequests = {{
    {Form::Replace, false, Brings::New, "replace"},
    {Form::Replace, true, Brings::New, "replace with a transition"},
    {Form::Push, false, Brings::New, "push"},
    {Form::Push, true, Brings::New, "push with a transition"},
    {Form::Pop, false, Brings::New, "pop"},
    {Form::PopToRoot, false, Brings::New, "pop to root"},
    {Form::Replace, false, Brings::Incoming, "replace by the incoming scene again"},
    {Form::Replace, true, Brings::Incoming, "replace with a transition to the incoming scene again"},
    {Form::Push, false, Brings::Incoming, "push the incoming scene again"},
    {Form::Push, true, Brings::Incoming, "push a transition to the incoming scene again"},
    {Form::Replace, true, Brings::Outgoing, "replace with a transition to the outgoing scene again"},
    {Form::Replace, false, Brings::Running, "replace the running scene by itself"},
    {Form::Push, false, Brings::Running, "push the running scene again"},
}};

// Where a request is made in a pass: before it (from outside the loop), in
// the scheduler's per-frame updates (after the actions stepped), or at the
// end of the scheduler's pass (after the timers, the hand-over among them).
enum class Moment { BeforePass, InUpdates, AfterTimers };
constexpr std::array<const char*, 3> kMomentNames = {"before pass", "in the updates of pass",
                                                     "after the timers of pass"};

// The roles of the scenes a transition involves, whose node events may ask.
enum class Role { Outgoing, Incoming, Transition };
constexpr std::array<const char*, 3> kRoleNames = {"outgoing", "incoming", "transition"};

struct Timing {
    bool fromHandler = false;
    int pass = 0;  // counted from the pass that switches to the transition
    Moment moment = Moment::BeforePass;
    Role role = Role::Outgoing;
    NodeEvent event = kEnter;
};

std::string describe(const Timing& timing) {
    if (timing.fromHandler) {
        return std::string("from the ") + kRoleNames[static_cast<int>(timing.role)] + " scene's " +
               kNodeEventNames[timing.event];
    }
    return std::string(kMomentNames[static_cast<int>(timing.moment)]) + " " + std::to_string(timing.pass);
}

struct SweepParam {
    TransitionKind kind;
    Install install;
};

std::string paramName(const testing::TestParamInfo<SweepParam>& info) {
    static const char* kinds[] = {"Fade",      "SlideInL", "TurnOffTiles", "ProgressInOut", "ProgressRadialCW",
                                  "CrossFade", "ZoomFlipX"};
    return std::string(kinds[static_cast<int>(info.param.kind)]) +
           (info.param.install == Install::Replace ? "Replaced" : "Pushed");
}

class SceneStackSweep : public GLContextTest, public testing::WithParamInterface<SweepParam> {
protected:
    void SetUp() override {
        GLContextTest::SetUp();
        GL::invalidateStateCache();
        witness = new Witness();
        ScriptEngineManager::getInstance()->setScriptEngine(witness);
        installActionManagerFactory();
        view = new DesignView();
        // A small window keeps the grids' and pictures' captures cheap.
        view->setFrameSize(64, 48);
        view->setDesignResolutionSize(64, 48, ResolutionPolicy::SHOW_ALL);
        director = Director::getInstance();
        director->setOpenGLView(view);
        director->getEventDispatcher()->setEnabled(true);
        director->getScheduler()->schedulePerFrame(
            [this](float) {
                if (inUpdates) std::exchange(inUpdates, nullptr)();
            },
            this, 1, false);
        root = makeScene("R");
        director->runWithScene(root);
        pass();
    }

    void TearDown() override {
        // The director goes without cleaning up the last root: its heartbeat
        // and the action runner would hold each other.
        for (auto& [scene, record] : witness->records) {
            if (record.heartbeat) record.heartbeat->stopAllActions();
        }
        director->getScheduler()->unscheduleUpdate(this);
        director->release();
        for (Scene* scene : owned) scene->release();
        PoolManager::getInstance()->getCurrentPool()->clear();
        ScriptEngineManager::destroyInstance();
        view->release();
        setActionRunnerFactory(nullptr);
    }

    Scene* makeScene(const std::string& name) {
        auto* scene = new Watched<Scene>(witness);
        scene->init();
        return watch(scene, name);
    }

    template <typename Kind, typename... Options>
    Scene* makeTransitionOf(const std::string& name, Scene* in, Options... options) {
        auto* transition = new Watched<Kind>(witness);
        EXPECT_TRUE(transition->initWithDuration(1, in, options...));
        return watch(transition, name);
    }

    Scene* makeTransition(const std::string& name, Scene* in) {
        switch (GetParam().kind) {
            case TransitionKind::Fade:
                return makeTransitionOf<TransitionFade>(name, in);
            case TransitionKind::SlideInL:
                return makeTransitionOf<TransitionSlideInL>(name, in);
            case TransitionKind::TurnOffTiles:
                return makeTransitionOf<TransitionTurnOffTiles>(name, in);
            case TransitionKind::ProgressInOut:
                return makeTransitionOf<TransitionProgressInOut>(name, in);
            case TransitionKind::ProgressRadialCW:
                return makeTransitionOf<TransitionProgressRadialCW>(name, in);
            case TransitionKind::CrossFade:
                return makeTransitionOf<TransitionCrossFade>(name, in);
            case TransitionKind::ZoomFlipX:
                return makeTransitionOf<TransitionZoomFlipX>(name, in,
                                                             TransitionSceneOriented::Orientation::RIGHT_OVER);
        }
        return nullptr;
    }

    // Held by the test until its case is over, so that its record can be read.
    Scene* watch(Scene* scene, const std::string& name) {
        scene->scheduleUpdate();
        auto* listener = EventListenerCustom::create(
            "probe", [this, scene](EventCustom*) { witness->records[scene].received = true; });
        director->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, scene);
        // A transition's own tree is its animation: it has none.
        if (!scene->isTransition()) {
            Node* heartbeat = Node::create();
            scene->addChild(heartbeat);
            heartbeat->runAction(RepeatForever::create(RotateBy::create(1, 90)));
            witness->records[scene].heartbeat = heartbeat;
        }
        witness->records[scene].name = name;
        owned.push_back(scene);
        return scene;
    }

    // One pass of the loop a quarter of a second after the last, then the
    // probe event; the rule checked on both.
    void pass() {
        std::set<Scene*> runningBefore;
        for (auto& [scene, record] : witness->records) {
            record.ticked = record.received = false;
            if (record.heartbeat) record.angle = record.heartbeat->getRotation();
            if (scene->isRunning()) runningBefore.insert(scene);
        }
        gameClock.advance(std::chrono::milliseconds(250));
        director->mainLoop();
        director->getEventDispatcher()->dispatchCustomEvent("probe");
        for (auto& [scene, record] : witness->records) {
            record.beat = record.heartbeat && record.heartbeat->getRotation() != record.angle;
        }
        check(runningBefore);
    }

    void fail(const std::string& what) {
        if (failure.empty()) failure = what;
    }

    std::string nameOf(Scene* scene) {
        auto found = witness->records.find(scene);
        return found == witness->records.end() ? "an unknown scene" : found->second.name;
    }

    void check(const std::set<Scene*>& runningBefore) {
        if (director->getNextScene()) fail("a scene is still pending after the pass");
        Scene* running = director->getRunningScene();
        if (!running || !running->isRunning()) {
            fail("the running scene " + nameOf(running) + " is not entered");
            return;
        }
        // The transition with the scenes it animates. A transition it
        // replaced before the hand-over is only drawn: it stopped at once.
        std::set<Scene*> allowed{running};
        if (running->isTransition()) {
            auto* transition = static_cast<TransitionScene*>(running);
            allowed.insert(transition->getInScene());
            if (!transition->getOutScene()->isTransition()) allowed.insert(transition->getOutScene());
            if (!transition->hasTransitionEnded() && !transition->getInScene()->isRunning()) {
                fail(nameOf(transition->getInScene()) + " led in by " + nameOf(running) + " does not run");
            }
        }
        checkAnimations(running, allowed);
        for (auto& [scene, record] : witness->records) {
            const auto& e = record.events;
            if (scene->isRunning() && !allowed.count(scene)) fail(record.name + " runs beside " + nameOf(running));
            if (record.ticked && !runningBefore.count(scene)) fail(record.name + " ticked while not running");
            if (!record.ticked && runningBefore.count(scene) && scene->isRunning()) {
                fail(record.name + " runs but does not tick");
            }
            if (record.finishedTwice) fail(record.name + " finished entering twice in one entering");
            if (record.exitedUnstarted) fail(record.name + " exited without its exit transition's start");
            if (record.beat && !runningBefore.count(scene)) fail(record.name + " ran an action while not running");
            const bool shouldReceive = scene == running && !running->isTransition();
            if (record.received != shouldReceive) {
                fail(record.name + (record.received ? " received an event" : " received no event"));
            }
            if (e[kExit] > e[kEnter] || e[kEnter] > e[kExit] + 1) fail(record.name + " entered/exited unevenly");
            if (e[kCleanup] > 1) fail(record.name + " was cleaned up twice");
            if (e[kCleanup] > 0 && scene->isRunning()) fail(record.name + " runs after its cleanup");
            if (scene->isTransition() && e[kEnter] > 1) fail(record.name + " ran twice");
        }
    }

    // Every action that runs is the running transition's animation: on the
    // transition's own tree, its scenes or its grid. None is left of a
    // transition that ended, replaced or not, and such a transition's scenes
    // are at rest unless the running transition animates them.
    void checkAnimations(Scene* running, const std::set<Scene*>& animated) {
        std::vector<Node*> owners;
        if (running->isTransition()) {
            owners.push_back(running);
            for (std::size_t i = 0; i < owners.size(); ++i) {
                for (Node* child : owners[i]->getChildren()) owners.push_back(child);
            }
            for (Scene* scene : animated) {
                if (scene != running) owners.push_back(scene);
            }
            if (auto* tiles = dynamic_cast<TransitionOutgoingTiles*>(running)) {
                owners.push_back(tiles->getOutSceneGrid());
            }
        }
        auto* actions = static_cast<ActionManager*>(director->getActionManager());
        ssize_t owned = heartbeatActions();
        for (Node* owner : owners) owned += actions->getNumberOfRunningActionsInTarget(owner);
        if (owned != actions->getNumberOfRunningActions()) {
            fail("an action runs outside the animation of " + nameOf(running));
        }
        for (auto& [scene, record] : witness->records) {
            if (!scene->isTransition() || scene == running || record.events[kEnter] == 0) continue;
            auto* ended = static_cast<TransitionScene*>(scene);
            for (Scene* led : {ended->getInScene(), ended->getOutScene()}) {
                if (animated.count(led) || led->isTransition()) continue;
                if (led->getPosition() != Vec2(0, 0) || led->getScale() != 1 || led->getRotation() != 0 ||
                    !led->isVisible()) {
                    fail(nameOf(led) + " of the ended " + record.name + " is not at rest");
                }
            }
        }
    }

    // The scenes' own actions (their heartbeats), which are no animation.
    ssize_t heartbeatActions() {
        auto* actions = static_cast<ActionManager*>(director->getActionManager());
        ssize_t count = 0;
        for (auto& [scene, record] : witness->records) {
            if (record.heartbeat) count += actions->getNumberOfRunningActionsInTarget(record.heartbeat);
        }
        return count;
    }

    // A pass for the requests, passes until no transition runs, then one
    // quiet pass that the running scene must tick and run its actions in.
    void settle(Scene* expectedTop, std::size_t expectedSize) {
        auto transitionRuns = [this] {
            return director->getRunningScene() && director->getRunningScene()->isTransition();
        };
        pass();
        for (int i = 0; i < 24 && transitionRuns(); ++i) pass();
        // An action's first step only starts it: the second quiet pass is
        // the one the running scene's heartbeat turns in.
        pass();
        pass();
        Scene* running = director->getRunningScene();
        if (running != expectedTop) fail(nameOf(running) + " runs instead of " + nameOf(expectedTop));
        if (!running) return;
        if (director->getScenesStackSize() != expectedSize) {
            fail("the stack holds " + std::to_string(director->getScenesStackSize()) + " scenes instead of " +
                 std::to_string(expectedSize));
        }
        if (!witness->records[running].ticked) fail(nameOf(running) + " does not tick");
        if (!witness->records[running].beat) fail(nameOf(running) + " runs no action");
        if (static_cast<ActionManager*>(director->getActionManager())->getNumberOfRunningActions() !=
            heartbeatActions()) {
            fail("an animation still runs");
        }
        for (auto& [scene, record] : witness->records) {
            if (scene->isTransition()) continue;
            if (scene->getPosition() != Vec2(0, 0) || scene->getScale() != 1 || scene->getRotation() != 0 ||
                !scene->isVisible()) {
                fail(record.name + " is not at rest");
            }
        }
    }

    // The request, made now; the scene it brings is `brought` (for a running
    // transition given again, the scene it leads to).
    void ask(const Request& request) {
        // A scene given again after it left for good (cleaned up) starts a
        // life of the script's own: not what this sweep checks.
        if (request.brings == Brings::Outgoing && witness->records[outgoing].events[kCleanup] > 0) return;
        asked = true;
        if (request.form == Form::Pop) {
            director->popScene();
            return;
        }
        if (request.form == Form::PopToRoot) {
            director->popToRootScene();
            return;
        }
        Scene* running = director->getRunningScene();
        Scene* given = nullptr;
        switch (request.brings) {
            case Brings::New:
                given = brought = makeScene("B");
                break;
            case Brings::Incoming:
                given = brought = incoming;
                break;
            case Brings::Outgoing:
                given = brought = outgoing;
                break;
            case Brings::Running:
                given = running;
                brought = running->isTransition() ? static_cast<TransitionScene*>(running)->getInScene() : running;
                break;
        }
        if (request.withTransition && given != running) given = makeTransition("T2", given);
        if (request.form == Form::Replace) {
            director->replaceScene(given);
        } else {
            director->pushScene(given);
        }
    }

    // R runs alone; O goes on top of it. The transition to I is installed
    // by the parameter's request.
    void start() {
        startOverRoot();
        incoming = makeScene("I");
        transition = makeTransition("T", incoming);
        if (GetParam().install == Install::Replace) {
            director->replaceScene(transition);
        } else {
            director->pushScene(transition);
        }
    }

    // R runs alone; O goes on top of it and runs.
    void startOverRoot() {
        failure.clear();
        asked = false;
        brought = nullptr;
        outgoing = makeScene("O");
        director->pushScene(outgoing);
        settle(outgoing, 2);
    }

    // Settles on the expected stack (bottom first), then pops level by
    // level, each level settled in turn, down to its bottom.
    void unwind(std::vector<Scene*> stack) {
        for (;;) {
            settle(stack.back(), stack.size());
            if (stack.size() == 1) break;
            director->popScene();
            stack.pop_back();
        }
        // A request may have replaced the root.
        root = stack.front();
    }

    // What stays under the transition's entry on the stack.
    std::vector<Scene*> under() {
        if (GetParam().install == Install::Push) return {root, outgoing};
        return {root};
    }

    // Every scene of the case leaves (a new root replaces R) and must have
    // exited as often as it entered and been cleaned up once.
    void finish() {
        director->popToRootScene();
        settle(root, 1);
        Scene* nextRoot = makeScene("R");
        director->replaceScene(nextRoot);
        settle(nextRoot, 1);
        for (Scene* scene : owned) {
            if (scene == nextRoot) continue;
            const Record& record = witness->records[scene];
            if (record.events[kEnter] != record.events[kExit]) fail(record.name + " did not exit");
            if (record.events[kCleanup] != 1) fail(record.name + " was not cleaned up");
            if (record.exitedUnstarted) fail(record.name + " exited without its exit transition's start");
            witness->records.erase(scene);
            scene->release();
        }
        owned.assign(1, nextRoot);
        root = nextRoot;
    }

    // One case; false when its handler never ran (nothing was asked).
    bool runCase(const Request& request, const Timing& timing) {
        start();
        if (timing.fromHandler) {
            Scene* asker = timing.role == Role::Outgoing   ? outgoing
                           : timing.role == Role::Incoming ? incoming
                                                           : transition;
            witness->trigger = [this, asker, timing, request](Scene* scene, NodeEvent event) {
                if (scene == asker && event == timing.event && !asked) ask(request);
            };
        }
        for (int k = 0; k <= handOver + 1 && !asked; ++k) {
            if (!timing.fromHandler && timing.pass == k) {
                if (timing.moment == Moment::BeforePass) ask(request);
                if (timing.moment == Moment::InUpdates) inUpdates = [this, request] { ask(request); };
                if (timing.moment == Moment::AfterTimers) {
                    director->getScheduler()->performFunctionInEngineThread([this, request] { ask(request); });
                }
            }
            pass();
        }
        witness->trigger = nullptr;
        const bool applies = asked;
        if (!applies) ask(kRequests[0]);  // no handler asked: end the case with a plain replace
        const Form form = applies ? request.form : Form::Replace;

        // Where the request leaves the stack: over what stays under the
        // transition's entry; then a pop.
        std::vector<Scene*> stack{root};
        if (GetParam().install == Install::Push) stack.push_back(outgoing);
        switch (form) {
            case Form::Replace:
                stack.push_back(brought);
                break;
            case Form::Push:
                stack.push_back(incoming);
                stack.push_back(brought);
                break;
            case Form::Pop:
                break;
            case Form::PopToRoot:
                stack.resize(1);
                break;
        }
        settle(stack.back(), stack.size());
        if (stack.size() > 1) {
            director->popScene();
            stack.pop_back();
            settle(stack.back(), stack.size());
        }
        finish();
        return applies;
    }

    // The pass (counted from the install's) in which the transition hands over.
    int findHandOver() {
        start();
        int k = 0;
        for (pass(); director->getRunningScene() != incoming && k < 24; ++k) pass();
        finish();
        EXPECT_EQ(failure, "");
        return k;
    }

    Witness* witness = nullptr;  // owned by the script engine manager
    Director* director = nullptr;
    DesignView* view = nullptr;
    DrivenGameClock gameClock;
    std::vector<Scene*> owned;
    Scene* root = nullptr;
    Scene* outgoing = nullptr;
    Scene* incoming = nullptr;
    Scene* transition = nullptr;
    Scene* brought = nullptr;
    bool asked = false;
    int handOver = 0;
    std::function<void()> inUpdates;
    std::string failure;
};

TEST_P(SceneStackSweep, EveryRequestAtEveryMomentEndsInOneRunningScene) {
    handOver = findHandOver();
    ASSERT_GT(handOver, 2);

    std::vector<Timing> timings;
    for (int k = 0; k <= handOver + 1; ++k) {
        for (Moment moment : {Moment::BeforePass, Moment::InUpdates, Moment::AfterTimers}) {
            timings.push_back(Timing{false, k, moment});
        }
    }
    for (Role role : {Role::Outgoing, Role::Incoming, Role::Transition}) {
        for (int event = 0; event < kNodeEventCount; ++event) {
            timings.push_back(Timing{true, 0, Moment::BeforePass, role, static_cast<NodeEvent>(event)});
        }
    }
    std::vector<std::string> failures;
    int cases = 0;
    std::set<std::string> handlersThatAsked;
    for (std::size_t r = 0; r < kRequests.size(); ++r) {
        for (const Timing& timing : timings) {
            ++cases;
            if (runCase(kRequests[r], timing) && timing.fromHandler) handlersThatAsked.insert(describe(timing));
            if (!failure.empty())
                failures.push_back(std::string(kRequests[r].name) + " " + describe(timing) + ": " + failure);
        }
    }
    // The handlers that run while the transition does: the outgoing scene
    // leaves (a replaced one is cleaned up), the incoming one enters, the
    // transition enters and leaves.
    std::set<std::string> expected = {"from the outgoing scene's exitTransitionStart",
                                      "from the outgoing scene's exit",
                                      "from the incoming scene's enter",
                                      "from the incoming scene's enterTransitionFinish",
                                      "from the transition scene's enter",
                                      "from the transition scene's enterTransitionFinish",
                                      "from the transition scene's exitTransitionStart",
                                      "from the transition scene's exit",
                                      "from the transition scene's cleanup"};
    if (GetParam().install == Install::Replace) expected.insert("from the outgoing scene's cleanup");
    EXPECT_EQ(handlersThatAsked, expected);
    std::ostringstream report;
    for (std::size_t i = 0; i < failures.size() && i < 40; ++i) report << "\n  " << failures[i];
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << cases << " cases break the rule:" << report.str();
}

// A transition pushed over a running one stops the first at once; the second
// popped at any moment of its run leaves the first's incoming scene in its
// place, running, and the first never plays again.
TEST_P(SceneStackSweep, ATransitionPoppedFromOverAnotherLeavesTheIncomingSceneRunning) {
    handOver = findHandOver();
    std::vector<std::string> failures;
    for (int k = 0; k <= handOver + 1; ++k) {
        start();
        pass();
        pass();
        ask(kRequests[3]);  // push with a transition
        for (int i = 0; i < k; ++i) pass();
        director->popScene();
        settle(incoming, GetParam().install == Install::Push ? 3 : 2);
        finish();
        if (!failure.empty()) failures.push_back("popped after " + std::to_string(k) + " passes: " + failure);
    }
    std::ostringstream report;
    for (const std::string& line : failures) report << "\n  " << line;
    EXPECT_TRUE(failures.empty()) << report.str();
}

// A push and a pop in one frame leave the stack as it was: the transition
// goes on and hands over (it refused to while any scene was pending, even
// itself, and stayed the running scene for good), and the pushed scene,
// never entered, is cleaned up.
TEST_P(SceneStackSweep, APushUndoneInTheSameFrameChangesNothing) {
    handOver = findHandOver();
    std::vector<std::string> failures;
    for (int k = 0; k <= handOver + 1; ++k) {
        start();
        for (int i = 0; i < k; ++i) pass();
        ask(kRequests[2]);  // push
        director->popScene();
        settle(incoming, GetParam().install == Install::Push ? 3 : 2);
        finish();
        if (!failure.empty()) failures.push_back("before pass " + std::to_string(k) + ": " + failure);
    }
    std::ostringstream report;
    for (const std::string& line : failures) report << "\n  " << line;
    EXPECT_TRUE(failures.empty()) << report.str();
}

// Several requests while the transition runs give a scene back that was
// leaving: a button asking three times for the same scene, a request undone
// and redone in one frame, a transition replaced before it led back to a scene
// under it. The scene given back is never cleaned up before its last place
// goes: once settled it ticks, runs its actions and receives events, popped
// back to as well, and each scene is cleaned up once, at the end.
TEST_P(SceneStackSweep, AScenePutBackBySeveralRequestsKeepsWorking) {
    struct Scenario {
        const char* what;
        std::function<void()> requests;  // from the first pass of the transition on
        std::function<Scene*()> top;     // what runs once settled, over the stack under the transition
    };
    // The scene under the transition's place on the stack.
    auto under = [this] { return GetParam().install == Install::Push ? outgoing : root; };
    const std::vector<Scenario> scenarios = {
        {"the incoming scene asked for by three transitions, a pass apart",
         [this] {
             pass();
             director->replaceScene(makeTransition("T2", incoming));
             pass();
             director->replaceScene(makeTransition("T3", incoming));
         },
         [this] { return incoming; }},
        {"a transition to the incoming scene, a new scene and the incoming scene again in one frame",
         [this] {
             pass();
             director->replaceScene(makeTransition("T2", incoming));
             director->replaceScene(makeScene("B"));
             director->replaceScene(makeTransition("T3", incoming));
         },
         [this] { return incoming; }},
        {"a new scene, another and the first again in one frame",
         [this] {
             pass();
             brought = makeScene("B");
             director->replaceScene(brought);
             director->replaceScene(makeScene("C"));
             director->replaceScene(brought);
         },
         [this] { return brought; }},
        {"a transition to the scene under replaced by a new scene before it led there",
         [this, under] {
             pass();
             director->replaceScene(makeTransition("T2", under()));
             pass();
             director->replaceScene(brought = makeScene("B"));
         },
         [this] { return brought; }},
    };
    for (const Scenario& scenario : scenarios) {
        start();
        scenario.requests();
        Scene* top = scenario.top();
        const std::size_t size = GetParam().install == Install::Push ? 3 : 2;
        settle(top, size);
        director->popScene();
        settle(under(), size - 1);
        finish();
        EXPECT_EQ(failure, "") << scenario.what;
    }
}

// Request shapes around one transition that the timing sweep does not make:
// the same transition asked for twice (a double tap), in one frame, the next
// (when it is the running scene itself) or after it ended; two transitions to
// one new scene on consecutive frames; a request from the transition's cleanup,
// whichever way it leaves; a transition made earlier and given once its
// incoming scene runs; a transition that leads in a scene the stack also holds
// below it. Each settles on the expected stack, which is then popped level by
// level.
TEST_P(SceneStackSweep, RequestShapesAroundATransitionEndInOneRunningScene) {
    Scene* b = nullptr;
    Scene* c = nullptr;
    // The transition's cleanup handler asks for `request` once.
    auto onTransitionCleanup = [&](std::function<void()> request) {
        witness->trigger = [this, request](Scene* scene, NodeEvent event) {
            if (scene == transition && event == kCleanup && !asked) {
                asked = true;
                request();
            }
        };
    };
    auto pushNewScene = [&] { director->pushScene(c = makeScene("C")); };
    auto pushTransitionToNewScene = [&] { director->pushScene(makeTransition("T3", c = makeScene("C"))); };
    auto handOver = [&] {
        for (int i = 0; i < 24 && director->getRunningScene() != incoming; ++i) pass();
    };
    auto plus = [&](auto... above) {
        std::vector<Scene*> stack = under();
        (stack.push_back(above), ...);
        return stack;
    };
    struct Shape {
        std::string what;
        std::function<void()> requests;  // after the install, before its first pass
        // Read once the requests are made (and the handler has asked).
        std::function<std::vector<Scene*>()> stack;
        bool asks = false;  // whether a handler must have asked
    };
    std::vector<Shape> shapes = {
        {"two transitions to one new scene replacing on consecutive frames",
         [&] {
             pass();
             director->replaceScene(makeTransition("T2", b = makeScene("B")));
             pass();
             director->replaceScene(makeTransition("T3", b));
         },
         [&] { return plus(b); }},
        {"two transitions to one new scene pushed on consecutive frames",
         [&] {
             pass();
             director->pushScene(makeTransition("T2", b = makeScene("B")));
             pass();
             director->pushScene(makeTransition("T3", b));
         },
         [&] { return plus(incoming, b, b); }},
        {"a push from the cleanup of the transition replaced halfway by a scene",
         [&] {
             onTransitionCleanup(pushNewScene);
             pass();
             pass();
             director->replaceScene(b = makeScene("B"));
             pass();
         },
         [&] { return plus(b, c); }, true},
        {"a push with a transition from the cleanup of the transition replaced halfway by another",
         [&] {
             onTransitionCleanup(pushTransitionToNewScene);
             pass();
             pass();
             director->replaceScene(makeTransition("T2", b = makeScene("B")));
             pass();
         },
         [&] { return plus(b, c); }, true},
        {"a push from the cleanup of the transition covered halfway by a push",
         [&] {
             onTransitionCleanup(pushNewScene);
             pass();
             pass();
             director->pushScene(b = makeScene("B"));
             pass();
         },
         [&] { return plus(incoming, b, c); }, true},
        {"a push with a transition from the cleanup of the transition popped halfway",
         [&] {
             onTransitionCleanup(pushTransitionToNewScene);
             pass();
             pass();
             director->popScene();
             pass();
         },
         [&] { return plus(c); }, true},
        {"a transition made before the install, given once its incoming scene runs",
         [&] {
             Scene* early = makeTransition("T2", incoming);
             handOver();
             director->replaceScene(early);
         },
         [&] { return plus(incoming); }},
        {"a transition to the root replacing the transition halfway",
         [&] {
             pass();
             pass();
             director->replaceScene(makeTransition("T2", root));
         },
         [&] { return plus(root); }},
        {"a transition to the root replacing the incoming scene",
         [&] {
             handOver();
             director->replaceScene(makeTransition("T2", root));
         },
         [&] { return plus(root); }},
        {"a transition to the root pushed over the incoming scene",
         [&] {
             handOver();
             director->pushScene(makeTransition("T2", root));
         },
         [&] { return plus(incoming, root); }},
    };
    // A double tap: the transition asked for again in the frame it was, once
    // it runs, or once it handed over. A push puts its incoming scene on the
    // stack twice; a replace changes nothing.
    const std::vector<std::pair<std::string, std::function<void()>>> taps = {
        {"in the same frame", [] {}}, {"once it runs", [&] { pass(); }}, {"after its hand-over", handOver}};
    for (const auto& [when, wait] : taps) {
        shapes.push_back({"the transition pushed again " + when,
                          [&, wait = wait] {
                              wait();
                              director->pushScene(transition);
                          },
                          [&] { return plus(incoming, incoming); }});
        shapes.push_back({"the transition given again by a replace " + when,
                          [&, wait = wait] {
                              wait();
                              director->replaceScene(transition);
                          },
                          [&] { return plus(incoming); }});
    }
    std::vector<std::string> failures;
    for (const Shape& shape : shapes) {
        start();
        shape.requests();
        const std::vector<Scene*> stack = shape.stack();
        unwind(stack);
        witness->trigger = nullptr;
        if (shape.asks && !asked) fail("the handler never asked");
        finish();
        if (!failure.empty()) failures.push_back(shape.what + ": " + failure);
    }
    std::ostringstream report;
    for (const std::string& line : failures) report << "\n  " << line;
    EXPECT_TRUE(failures.empty()) << report.str();
}

// A request from the exit handler of a scene that leaves without a
// transition: the scene replaced by another, and the top scene during a pop to
// the root. The request applies to the stack as it is when the handler runs.
TEST_P(SceneStackSweep, ARequestFromTheExitOfASceneLeavingWithoutATransitionIsFollowed) {
    struct Leaving {
        const char* what;
        // Makes the scene whose exit asks and the request it leaves by;
        // returns the stack as its exit handler finds it.
        std::function<std::vector<Scene*>(Scene*& asker)> leave;
        bool leavesRootAlone;
    };
    const std::vector<Leaving> leavings = {
        {"the outgoing scene replaced",
         [&](Scene*& asker) {
             asker = outgoing;
             Scene* b = makeScene("X");
             director->replaceScene(b);
             return std::vector<Scene*>{root, b};
         },
         false},
        {"the top scene during a pop to the root",
         [&](Scene*& asker) {
             asker = makeScene("X");
             director->pushScene(asker);
             settle(asker, 3);
             director->popToRootScene();
             return std::vector<Scene*>{root};
         },
         true},
    };
    std::vector<std::string> failures;
    for (const Leaving& leaving : leavings) {
        for (const Request& request : kRequests) {
            // Popping the root away ends the game: not a case here.
            if (request.brings != Brings::New || (request.form == Form::Pop && leaving.leavesRootAlone)) continue;
            startOverRoot();
            Scene* asker = nullptr;
            std::vector<Scene*> stack = leaving.leave(asker);
            witness->trigger = [this, asker, request](Scene* scene, NodeEvent event) {
                if (scene == asker && event == kExit && !asked) ask(request);
            };
            pass();
            witness->trigger = nullptr;
            if (!asked) fail("the exit handler never asked");
            switch (request.form) {
                case Form::Replace:
                    stack.back() = brought;
                    break;
                case Form::Push:
                    stack.push_back(brought);
                    break;
                case Form::Pop:
                    stack.pop_back();
                    break;
                case Form::PopToRoot:
                    stack.resize(1);
                    break;
            }
            unwind(stack);
            finish();
            if (!failure.empty()) {
                failures.push_back(std::string(request.name) + " from the exit of " + leaving.what + ": " + failure);
            }
        }
    }
    std::ostringstream report;
    for (const std::string& line : failures) report << "\n  " << line;
    EXPECT_TRUE(failures.empty()) << report.str();
}

INSTANTIATE_TEST_SUITE_P(Transitions, SceneStackSweep,
                         testing::Values(SweepParam{TransitionKind::Fade, Install::Replace},
                                         SweepParam{TransitionKind::Fade, Install::Push},
                                         SweepParam{TransitionKind::SlideInL, Install::Replace},
                                         SweepParam{TransitionKind::SlideInL, Install::Push},
                                         SweepParam{TransitionKind::TurnOffTiles, Install::Replace},
                                         SweepParam{TransitionKind::TurnOffTiles, Install::Push},
                                         SweepParam{TransitionKind::ProgressInOut, Install::Replace},
                                         SweepParam{TransitionKind::ProgressInOut, Install::Push},
                                         SweepParam{TransitionKind::ProgressRadialCW, Install::Replace},
                                         SweepParam{TransitionKind::ProgressRadialCW, Install::Push},
                                         SweepParam{TransitionKind::CrossFade, Install::Replace},
                                         SweepParam{TransitionKind::CrossFade, Install::Push},
                                         SweepParam{TransitionKind::ZoomFlipX, Install::Replace},
                                         SweepParam{TransitionKind::ZoomFlipX, Install::Push}),
                         paramName);

}  // namespace
}  // namespace stage2d::test
