#pragma once
// The action functions the generated forms cannot give: sequences and spawns
// from argument lists or one table, call-function actions that run a script
// function, spline and Bezier actions from tables of points, and the reverse
// of camera actions under their own script type.

#include <vector>

#include "foundation/base/Vector.h"

struct lua_State;

namespace stage2d {
class Node;
}

namespace stage2d::bindings {

// On the action classes; a class that is not registered is skipped.
void storeActionExtraFunctions(lua_State* L);

// The nodes, each retained while the vector lives (a manager's paused targets
// on their way to a script table).
stage2d::Vector<Node*> retainedNodes(const std::vector<Node*>& nodes);

}  // namespace stage2d::bindings
