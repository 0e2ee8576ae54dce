#include "scene/node/internal/NodeHolders.h"

#include <unordered_map>

namespace stage2d::node_holders {

namespace {

// Held node -> holder, one entry per hold.
std::unordered_multimap<const Node*, const Node*> g_holders;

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

}  // namespace stage2d::node_holders
