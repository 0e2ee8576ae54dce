#pragma once

namespace stage2d {

class Node;
class ProgressTimer;

// The target as a progress timer, or null with a log line naming the action
// when it is a node of another kind (null targets pass silently).
ProgressTimer* progressTimerTarget(Node* target, const char* action);

}  // namespace stage2d
