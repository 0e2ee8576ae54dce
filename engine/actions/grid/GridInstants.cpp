/*
 * Instant actions that do all their work in startWithTarget: they check the target's type, fetch
 * the node's grid and change it only while it is active. ReuseGrid leaves a count on the grid that
 * GridAction::startWithTarget reads later, so it has to run after one effect has attached its grid
 * and before the effect that is to continue on it.
 */
#include "actions/grid/GridInstants.h"

#include <new>

#include "foundation/base/Log.h"
#include "scene/grid/GridBase.h"
#include "scene/grid/NodeGrid.h"

namespace stage2d {

namespace {

NodeGrid* gridNodeOf(Node* target, const char* action, bool& logged) {
    auto* node = dynamic_cast<NodeGrid*>(target);
    // The flag belongs to the calling action, so repeated starts of one action log once.
    if (!node && !logged) {
        log("%s: the target is no NodeGrid; it is left alone", action);
        logged = true;
    }
    return node;
}

}  // namespace

StopGrid* StopGrid::create() {
    auto* action = new (std::nothrow) StopGrid();
    return action ? autoreleasedOrNull(action, true) : nullptr;
}

void StopGrid::startWithTarget(Node* target) {
    ActionInstant::startWithTarget(target);
    _gridNodeTarget = gridNodeOf(target, "StopGrid", _refusalLogged);
    GridBase* grid = _gridNodeTarget ? _gridNodeTarget->getGrid() : nullptr;
    if (grid && grid->isActive()) grid->setActive(false);
}

StopGrid* StopGrid::clone() const { return StopGrid::create(); }
StopGrid* StopGrid::reverse() const { return clone(); }

ReuseGrid* ReuseGrid::create(int times) {
    auto* action = new (std::nothrow) ReuseGrid();
    return action ? autoreleasedOrNull(action, action->initWithTimes(times)) : nullptr;
}

bool ReuseGrid::initWithTimes(int times) {
    _times = times;
    return true;
}

void ReuseGrid::startWithTarget(Node* target) {
    ActionInstant::startWithTarget(target);
    _gridNodeTarget = gridNodeOf(target, "ReuseGrid", _refusalLogged);
    GridBase* grid = _gridNodeTarget ? _gridNodeTarget->getGrid() : nullptr;
    // Credits add up: times of 2 and then 1 leave 3 on a grid that had none.
    if (grid && grid->isActive()) grid->setReuseGrid(grid->getReuseGrid() + _times);
}

ReuseGrid* ReuseGrid::clone() const { return ReuseGrid::create(_times); }
ReuseGrid* ReuseGrid::reverse() const { return clone(); }

}  // namespace stage2d
