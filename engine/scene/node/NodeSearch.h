#pragma once
// Searches of the node tree and the bounding box of a whole subtree.

#include <string>
#include <vector>

#include "foundation/math/Rect.h"

namespace stage2d {
class Node;
}

namespace stage2d::utils {

// Every node Node::enumerateChildren reports for the name pattern, in the
// order reported; the search never stops early.
std::vector<Node*> findChildren(const Node& node, const std::string& name);

// The first node with exactly that name (or tag), trying each node's direct
// children before going a level deeper below it. Null for a null root, an
// empty name or tag -1.
Node* findChild(Node* root, const std::string& name);
Node* findChild(Node* root, int tag);

// The world-space box of the node's content and of its visible descendants'
// boxes; empty when nothing has a positive width and height.
Rect getCascadeBoundingBox(Node* node);

}  // namespace stage2d::utils
