/*
 * Times the reference-counting and container base types: the autorelease pool, the retaining
 * vector and map, and the variant value tree. Each benchmark prepares its inputs before the timed
 * loop, so the loop holds only the operation and the teardown of what it made. Results are passed
 * to DoNotOptimize where the compiler could otherwise drop the reads. Objects made with new
 * outside a loop are released by hand after it.
 */
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "foundation/base/AutoreleasePool.h"
#include "foundation/base/Map.h"
#include "foundation/base/Value.h"
#include "foundation/base/Vector.h"

namespace {

using stage2d::Ref;

class Node : public Ref {};

// A frame's worth of short-lived objects: made, autoreleased, pool cleared.
void BM_AutoreleaseAndClear(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    stage2d::AutoreleasePool* pool = stage2d::PoolManager::getInstance()->getCurrentPool();
    for (auto _ : state) {
        for (int i = 0; i < count; ++i) {
            (new Node())->autorelease();
        }
        pool->clear();
    }
    state.SetItemsProcessed(state.iterations() * count);
    // The pool pointer must not be used past this point; the next run asks the manager for a
    // current pool again.
    stage2d::PoolManager::destroyInstance();
}
BENCHMARK(BM_AutoreleaseAndClear)->Arg(150)->Arg(1000);

// A child list rebuilt: append with retain, iterate, clear with release.
void BM_VectorPushIterateClear(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    std::vector<Node*> nodes(count);
    // These references belong to the array, so clearing the children drops only the references
    // they added and the same objects serve every iteration.
    for (auto& node : nodes) node = new Node();
    stage2d::Vector<Node*> children;
    for (auto _ : state) {
        children.reserve(count);
        for (Node* node : nodes) children.pushBack(node);
        unsigned int total = 0;
        for (Node* node : children) total += node->getReferenceCount();
        benchmark::DoNotOptimize(total);
        children.clear();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
    for (Node* node : nodes) node->release();
}
BENCHMARK(BM_VectorPushIterateClear)->Arg(16)->Arg(1024);

void BM_MapInsertLookup(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    std::vector<std::string> keys;
    for (int i = 0; i < count; ++i) keys.push_back("frame_" + std::to_string(i) + ".png");
    Node* node = new Node();
    for (auto _ : state) {
        stage2d::Map<std::string, Node*> map;
        // Reserving first keeps table growth out of the insert cost; the map's destruction at the
        // end of each iteration is still timed.
        map.reserve(static_cast<std::size_t>(count));
        for (const auto& key : keys) map.insert(key, node);
        int found = 0;
        for (const auto& key : keys) found += map.at(key) != nullptr;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * count);
    node->release();
}
BENCHMARK(BM_MapInsertLookup)->Arg(64)->Arg(1024);

// A property-list-like tree copied and read, as the caches do.
void BM_ValueCopyAndRead(benchmark::State& state) {
    stage2d::ValueMap frames;
    for (int i = 0; i < 64; ++i) {
        stage2d::ValueMap frame;
        frame["x"] = stage2d::Value(i);
        frame["rotated"] = stage2d::Value(false);
        frame["frame"] = stage2d::Value("{{0,0},{32,32}}");
        frames["frame_" + std::to_string(i)] = stage2d::Value(std::move(frame));
    }
    stage2d::Value root(std::move(frames));
    for (auto _ : state) {
        stage2d::Value copy = root;
        int sum = 0;
        // The x values are 0 to 63, so each pass sums to 2016.
        for (const auto& entry : copy.asValueMap()) sum += entry.second.asValueMap().at("x").asInt();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_ValueCopyAndRead);

void BM_ValueAsString(benchmark::State& state) {
    // Built once, so the loop times only the float's conversion and the string's lifetime.
    stage2d::Value value(1.5f);
    for (auto _ : state) {
        std::string text = value.asString();
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_ValueAsString);

}  // namespace
