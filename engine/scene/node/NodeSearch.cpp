/*
 * Recursive queries over a node tree: lookups by name or tag that return the first hit or null,
 * and a world-space box around a node and its visible descendants. Both lookups share one search
 * and differ only in the direct-child test they pass in.
 */
#include "scene/node/NodeSearch.h"

#include "foundation/math/AffineTransform.h"
#include "scene/node/Node.h"

namespace stage2d::utils {
namespace {

// Tests root's direct children before descending, so a direct child wins over a deeper match, but
// a deep match under the first child wins over a grandchild under the second. Root itself is not
// tested.
template <typename Key, typename Direct>
Node* findChildBy(Node* root, const Key& key, Direct direct) {
    if (Node* hit = direct(root, key)) return hit;
    for (Node* child : root->getChildren()) {
        if (Node* hit = findChildBy(child, key, direct)) return hit;
    }
    return nullptr;
}

// The first non-empty part replaces the box, because merging it would count the default box as
// content.
void mergeInto(Rect& box, bool& merged, const Rect& part) {
    if (part.size.width <= 0 || part.size.height <= 0) return;
    if (merged) {
        box.merge(part);
    } else {
        box = part;
        merged = true;
    }
}

}  // namespace

std::vector<Node*> findChildren(const Node& node, const std::string& name) {
    std::vector<Node*> found;
    node.enumerateChildren(name, [&found](Node* hit) {
        found.push_back(hit);
        return false;
    });
    return found;
}

Node* findChild(Node* root, const std::string& name) {
    if (root == nullptr || name.empty()) return nullptr;
    return findChildBy(root, name, [](Node* node, const std::string& key) { return node->getChildByName(key); });
}

// A tag of -1 returns null without a search.
Node* findChild(Node* root, int tag) {
    if (root == nullptr || tag == -1) return nullptr;
    return findChildBy(root, tag, [](Node* node, int key) { return node->getChildByTag(key); });
}

// Child boxes come back in world space already, so only this node's own content rectangle is
// transformed. The visibility of the starting node is not checked.
Rect getCascadeBoundingBox(Node* node) {
    Rect box;
    bool merged = false;
    for (Node* child : node->getChildren()) {
        if (child->isVisible()) mergeInto(box, merged, getCascadeBoundingBox(child));
    }
    const Size& content = node->getContentSize();
    if (content.width > 0 && content.height > 0) {
        mergeInto(
            box, merged,
            RectApplyAffineTransform(Rect(0, 0, content.width, content.height), node->getNodeToWorldAffineTransform()));
    }
    return box;
}

}  // namespace stage2d::utils
