#pragma once

#include <cstddef>
#include <functional>

namespace stage2d {

class Node;

// Nodes that keep a node without being its parent (a clipping node its
// stencil). Node's cycle test walks up through them as through parents, so a
// node is never made to hold, by any chain of children and stencils, a node
// that holds it: such a cycle of references would never be freed. A holder
// adds itself when it takes the node and removes itself before it lets go.
// Main thread only.
namespace node_holders {

void add(const Node* held, const Node* holder);
void remove(const Node* held, const Node* holder);
bool empty();
// Calls `visit` with each holder of `held`.
void forEach(const Node* held, const std::function<void(const Node*)>& visit);

// Whether `target` is `from` or lies above it, going up through parents and
// holders. Each node is looked at once, however many paths lead to it, and
// the walk keeps its own stack, so neither a long chain nor a lattice of
// shared stencils costs more than the nodes it reaches.
bool reachesUp(const Node* from, const Node* target);
// How many nodes the last reachesUp looked at (tests read it).
std::size_t lastWalkLength();

}  // namespace node_holders
}  // namespace stage2d
