/*
 * Places each child from the node's summed position by the child's own ratio and offset. One
 * record per child carries these: addChild writes it, childLeft erases it, and visit uses the
 * records to move the children when the sum has changed since the last visit.
 */
#include "scene/parallax/ParallaxNode.h"

#include "foundation/base/Log.h"
#include "foundation/base/ScopedRetain.h"

#include <algorithm>

namespace stage2d {

ParallaxNode* ParallaxNode::create() {
    auto* node = new ParallaxNode();
    node->autorelease();
    return node;
}

Vec2 ParallaxNode::placed(const Vec2& p, const Record& record) {
    // The result is relative to this node. At x 100 with ratio 0.5 and offset 10 it is 50 - 100 +
    // 10 = -40, which lands at 60 overall, or 100 × 0.5 + 10.
    return Vec2(p.x * record.ratio.x - p.x + record.offset.x, p.y * record.ratio.y - p.y + record.offset.y);
}

void ParallaxNode::addChild(Node* child, int z, const Vec2& ratio, const Vec2& offset) {
    if (child == nullptr) {
        log("ParallaxNode::addChild: no child given");
        return;
    }
    if (refusesChild(child, "ParallaxNode::addChild")) return;
    auto keep = ScopedRetain::ifReferenced(this);
    auto keepChild = ScopedRetain::ifReferenced(child);
    Record record{ratio, offset, child};
    child->setPosition(placed(absolutePosition(), record));
    // Recorded before the child is added, so that childLeft finds the record if an enter handler
    // removes the child at once.
    _records.push_back(record);
    Node::addChild(child, z, child->getName());
    if (child->getParent() != this) {
        // Taken out again by its own enter handler: no record for a non-child.
        eraseRecordOf(child);
    }
}

void ParallaxNode::addChild(Node*, int, int) {}

void ParallaxNode::addChild(Node*, int, const std::string&) {}

void ParallaxNode::eraseRecordOf(const Node* child) {
    auto found = std::find_if(_records.begin(), _records.end(), [child](const Record& r) { return r.child == child; });
    if (found != _records.end()) _records.erase(found);
}

void ParallaxNode::childLeft(Node* child, const Vector<Node*>& list) {
    eraseRecordOf(child);
    Node::childLeft(child, list);
}

Vec2 ParallaxNode::absolutePosition() const {
    Vec2 p = getPosition();
    // Adds plain positions; rotation and scale of the ancestors do not count.
    for (const Node* node = getParent(); node != nullptr; node = node->getParent()) p += node->getPosition();
    return p;
}

void ParallaxNode::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    const Vec2 p = absolutePosition();
    if (!p.equals(_lastPosition)) {
        for (const Record& record : _records) {
            const Vec2 position = placed(p, record);
            record.child->setPosition(position.x, position.y);
        }
        _lastPosition = p;
    }
    // Comes after the placing, so the children are drawn at their new positions in the same frame.
    Node::visit(renderer, parentTransform, parentFlags);
}

}  // namespace stage2d
