// Cost per node of the scene graph's frame walk, of child list changes and of
// the loop test through shared stencils.
// No GL: nodes draw nothing, so this measures the walk, the Z-order checks and
// the matrix work alone. Report: ns per node (the "ns_per_node" counter) should
// stay flat from 1,000 to 100,000 nodes.
#include <benchmark/benchmark.h>

#include "foundation/base/AutoreleasePool.h"
#include "scene/clipping/ClippingNode.h"
#include "scene/node/Node.h"

#include <cmath>
#include <vector>

namespace stage2d {
namespace {

// A tree of four levels below its root whose fan-out gives about `target`
// nodes in all; every node is returned in `all`.
Node* buildTree(int target, std::vector<Node*>* all) {
    int fanOut = 1;
    while (fanOut + fanOut * fanOut + fanOut * fanOut * fanOut + fanOut * fanOut * fanOut * fanOut < target) {
        ++fanOut;
    }
    Node* root = Node::create();
    root->retain();
    all->push_back(root);
    std::vector<Node*> level{root};
    for (int depth = 0; depth < 4; ++depth) {
        std::vector<Node*> next;
        for (Node* parent : level) {
            for (int i = 0; i < fanOut && static_cast<int>(all->size()) < target; ++i) {
                Node* child = Node::create();
                child->setPosition(static_cast<float>(i), static_cast<float>(depth));
                child->setContentSize(Size(10, 10));
                child->setAnchorPoint(Vec2(0.5f, 0.5f));
                child->setLocalZOrder(i % 3 - 1);
                parent->addChild(child);
                next.push_back(child);
                all->push_back(child);
            }
        }
        level.swap(next);
    }
    PoolManager::getInstance()->getCurrentPool()->clear();
    return root;
}

// The root moves every frame: every model-view matrix is recomputed, each
// node's own matrix stays cached.
void BM_VisitMovingRoot(benchmark::State& state) {
    std::vector<Node*> all;
    Node* root = buildTree(static_cast<int>(state.range(0)), &all);
    const Mat4 identity;
    float x = 0;
    for (auto _ : state) {
        root->setPosition(x, 0);
        x += 1.0f;
        root->visit(nullptr, identity, 0);
    }
    const double nodes = static_cast<double>(all.size());
    state.counters["nodes"] = nodes;
    state.counters["ns_per_node"] = benchmark::Counter(nodes * static_cast<double>(state.iterations()) / 1e9,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    root->release();
}
BENCHMARK(BM_VisitMovingRoot)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Every node turns every frame: each node's own matrix is rebuilt as well.
void BM_VisitAllNodesAnimated(benchmark::State& state) {
    std::vector<Node*> all;
    Node* root = buildTree(static_cast<int>(state.range(0)), &all);
    const Mat4 identity;
    float angle = 0;
    for (auto _ : state) {
        angle += 0.5f;
        for (Node* node : all) node->setRotation(angle);
        root->visit(nullptr, identity, 0);
    }
    const double nodes = static_cast<double>(all.size());
    state.counters["nodes"] = nodes;
    state.counters["ns_per_node"] = benchmark::Counter(nodes * static_cast<double>(state.iterations()) / 1e9,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    root->release();
}
BENCHMARK(BM_VisitAllNodesAnimated)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// A still tree: the walk with nothing dirty.
void BM_VisitStill(benchmark::State& state) {
    std::vector<Node*> all;
    Node* root = buildTree(static_cast<int>(state.range(0)), &all);
    const Mat4 identity;
    for (auto _ : state) root->visit(nullptr, identity, 0);
    const double nodes = static_cast<double>(all.size());
    state.counters["nodes"] = nodes;
    state.counters["ns_per_node"] = benchmark::Counter(nodes * static_cast<double>(state.iterations()) / 1e9,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    root->release();
}
BENCHMARK(BM_VisitStill)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// 10,000 children added to one parent, then each removed with
// removeFromParent (first to last, the order a game tears a layer down in).
void BM_AddThenRemoveFromParent(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::vector<Node*> children;
    children.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        Node* child = Node::create();
        child->retain();
        children.push_back(child);
    }
    PoolManager::getInstance()->getCurrentPool()->clear();
    Node* parent = Node::create();
    parent->retain();
    for (auto _ : state) {
        for (Node* child : children) parent->addChild(child);
        for (Node* child : children) child->removeFromParent();
    }
    state.counters["ns_per_child"] =
        benchmark::Counter(static_cast<double>(count) * static_cast<double>(state.iterations()) / 1e9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    for (Node* child : children) child->release();
    parent->release();
}
BENCHMARK(BM_AddThenRemoveFromParent)->Arg(10000)->Unit(benchmark::kMillisecond);

// The loop test once stencils are in use: each level's shape is the stencil of
// two clipping nodes, both children of the next level's shape, so every node
// above the bottom shape is reached by two paths per level below it. Adding a
// child to the bottom shape walks all of them, each once: ns per node looked
// at should stay flat from 10 to 1,000 levels.
void BM_AddChildUnderSharedStencils(benchmark::State& state) {
    const int levels = static_cast<int>(state.range(0));
    std::vector<Node*> shapes{Node::create()};
    for (int level = 0; level < levels; ++level) {
        Node* next = Node::create();
        for (int side = 0; side < 2; ++side) next->addChild(ClippingNode::create(shapes.back()));
        shapes.push_back(next);
    }
    Node* top = shapes.back();
    top->retain();
    Node* leaf = Node::create();
    leaf->retain();
    PoolManager::getInstance()->getCurrentPool()->clear();
    Node* bottom = shapes.front();
    for (auto _ : state) {
        bottom->addChild(leaf);
        bottom->removeChild(leaf, false);
    }
    const double looked = static_cast<double>(3 * levels + 1);
    state.counters["nodes"] = looked;
    state.counters["ns_per_node"] = benchmark::Counter(looked * static_cast<double>(state.iterations()) / 1e9,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    leaf->release();
    top->release();
}
BENCHMARK(BM_AddChildUnderSharedStencils)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace stage2d
