#include "scene/node/internal/NodeHolders.h"

#include "scene/node/Node.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace stage2d::node_holders {

namespace {

// Held node -> holder, one entry per hold.
std::unordered_multimap<const Node*, const Node*> g_holders;

// Numbers the walks: a node whose mark equals the current walk was reached
// already. Sixty-four bits never wrap, so an old mark is never mistaken.
uint64_t g_walk = 0;
std::size_t g_lastWalkLength = 0;

}  // namespace

void add(const Node* held, const Node* holder) { g_holders.emplace(held, holder); }

void remove(const Node* held, const Node* holder) {
    const auto [first, last] = g_holders.equal_range(held);
    for (auto it = first; it != last; ++it) {
        if (it->second == holder) {
            g_holders.erase(it);
            return;
        }
    }
}

bool empty() { return g_holders.empty(); }

void forEach(const Node* held, const std::function<void(const Node*)>& visit) {
    const auto [first, last] = g_holders.equal_range(held);
    for (auto it = first; it != last; ++it) visit(it->second);
}

bool reachesUp(const Node* from, const Node* target) {
    // Kept between walks so that a walk allocates only when it reaches more
    // nodes than any walk before it.
    static std::vector<const Node*> pending;
    pending.clear();
    const uint64_t walk = ++g_walk;
    std::size_t looked = 0;
    const auto reach = [&](const Node* node) {
        if (node == nullptr || node->_holderWalk == walk) return;
        node->_holderWalk = walk;
        pending.push_back(node);
    };
    reach(from);
    bool found = false;
    while (!pending.empty()) {
        const Node* node = pending.back();
        pending.pop_back();
        ++looked;
        if (node == target) {
            found = true;
            break;
        }
        reach(node->_parent);
        const auto [first, last] = g_holders.equal_range(node);
        for (auto it = first; it != last; ++it) reach(it->second);
    }
    g_lastWalkLength = looked;
    return found;
}

std::size_t lastWalkLength() { return g_lastWalkLength; }

}  // namespace stage2d::node_holders
