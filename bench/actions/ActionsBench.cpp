// Cost of the action manager's frame pass. Every node runs, for ever, an eased
// sequence of a move, a turn and a fade, so each frame steps N composite
// actions and writes position, rotation and opacity on N nodes. Report: µs per
// frame, and CPU time per action (the "per_action" counter), which should stay
// flat (within 1.5x) from 1,000 to 100,000 actions.
#include <benchmark/benchmark.h>

#include "actions/appearance/AppearanceActions.h"
#include "actions/ease/ActionEase.h"
#include "actions/interval/Repeat.h"
#include "actions/interval/Sequence.h"
#include "actions/manager/ActionManager.h"
#include "actions/transform/PositionActions.h"
#include "actions/transform/TransformActions.h"
#include "foundation/base/AutoreleasePool.h"
#include "scene/director/Director.h"
#include "scene/node/Node.h"

#include <vector>

namespace stage2d {
namespace {

// Each node runs `makeAction()`; the pass is timed per frame.
template <typename MakeAction>
void runFrames(benchmark::State& state, MakeAction makeAction) {
    installActionManagerFactory();
    auto* manager = static_cast<ActionManager*>(Director::getInstance()->getActionManager());
    const auto count = static_cast<int>(state.range(0));
    std::vector<Node*> nodes;
    nodes.reserve(count);
    for (int i = 0; i < count; ++i) {
        Node* node = Node::create();
        node->retain();
        manager->addAction(makeAction(), node, false);
        nodes.push_back(node);
    }
    PoolManager::getInstance()->getCurrentPool()->clear();
    for (auto _ : state) manager->update(1.0f / 60.0f);
    // Seconds of CPU time per action (printed with its SI prefix, e.g. "33n"): the
    // machine may be shared, wall time is noise.
    state.counters["per_action"] = benchmark::Counter(
        static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    manager->removeAllActions();
    for (Node* node : nodes) node->release();
    Director::getInstance()->release();
    setActionRunnerFactory(nullptr);
}
void BM_EasedSequences(benchmark::State& state) {
    runFrames(state, [] {
        return RepeatForever::create(Sequence::create(EaseSineInOut::create(MoveBy::create(0.5f, Vec2(10, 5))),
                                                      RotateBy::create(0.3f, 45), FadeTo::create(0.4f, 100), nullptr));
    });
}
BENCHMARK(BM_EasedSequences)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The same pass with actions that write nothing to their nodes: the manager's
// own cost, apart from the nodes' memory.
void BM_Delays(benchmark::State& state) {
    runFrames(state, [] { return RepeatForever::create(DelayTime::create(1.0f)); });
}
BENCHMARK(BM_Delays)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace stage2d
