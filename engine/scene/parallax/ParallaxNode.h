#pragma once

#include <vector>

#include "scene/node/Node.h"

namespace stage2d {

// Moves its children at their own rates when it (or an ancestor) moves: each
// child, added with a ratio and an offset, is placed at
// position × ratio − position + offset, where position is the node's
// absolute position (the sum of the positions up to the root). Children are
// added only through the four-argument addChild; the ordinary forms add
// nothing. Main thread only.
class ParallaxNode : public Node {
public:
    static ParallaxNode* create();

    ParallaxNode() = default;

    // A null child is refused with a log line.
    void addChild(Node* child, int z, const Vec2& ratio, const Vec2& offset);
    // The ordinary forms add nothing: a child needs its ratio and offset.
    void addChild(Node* child, int zOrder, int tag) override;
    void addChild(Node* child, int zOrder, const std::string& name) override;
    using Node::addChild;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    using Node::visit;

    Vec2 absolutePosition() const;
    size_t getParallaxChildCount() const { return _records.size(); }

protected:
    // A child that leaves, by whichever removal, takes its record along.
    void childLeft(Node* child, const Vector<Node*>& list) override;

private:
    struct Record {
        Vec2 ratio;
        Vec2 offset;
        Node* child;  // a child of the node, which holds it
    };

    static Vec2 placed(const Vec2& position, const Record& record);
    void eraseRecordOf(const Node* child);

    Vec2 _lastPosition = Vec2(-100, -100);
    std::vector<Record> _records;
};

}  // namespace stage2d
