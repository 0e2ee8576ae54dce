#pragma once

#include "actions/instant/ActionInstant.h"

namespace stage2d {

class NodeGrid;

// Switches a grid node's active grid off: the node draws plainly again from
// the next frame. Nothing on a node without an active grid; a target that is
// not a NodeGrid is left alone (one log line per action).
class StopGrid : public ActionInstant {
public:
    static StopGrid* create();

    void startWithTarget(Node* target) override;
    StopGrid* clone() const override;
    StopGrid* reverse() const override;

    StopGrid() = default;

private:
    NodeGrid* _gridNodeTarget = nullptr;
    bool _refusalLogged = false;
};

// Lets the next `times` grid effects on the node continue from the distorted
// grid instead of a fresh one (while it stays active and keeps its size).
// Nothing on a node without an active grid; a target that is not a NodeGrid
// is left alone (one log line per action).
class ReuseGrid : public ActionInstant {
public:
    static ReuseGrid* create(int times);
    bool initWithTimes(int times);

    void startWithTarget(Node* target) override;
    ReuseGrid* clone() const override;
    ReuseGrid* reverse() const override;

    ReuseGrid() = default;

private:
    NodeGrid* _gridNodeTarget = nullptr;
    int _times = 0;
    bool _refusalLogged = false;
};

}  // namespace stage2d
