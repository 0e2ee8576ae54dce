#pragma once
// The records that listener callbacks hand to LuaEngine::handleEvent as the
// value of a BasicScriptData {listener, &record}. They live in the caller's
// frame for the duration of the call.

#include <vector>

namespace stage2d {

class Event;
class Touch;
struct Acceleration;

struct LuaEventAccelerationData {
    Acceleration* acc;
    Event* event;
};

struct LuaEventKeyboarData {
    int keyCode;
    Event* event;
};

struct LuaEventTouchData {
    Touch* touch;
    Event* event;
};

struct LuaEventTouchesData {
    std::vector<Touch*> touches;
    Event* event;
};

struct LuaEventMouseData {
    Event* event;
};

// Table views: the cell index the data source is asked about.
struct LuaTableViewEventData {
    void* value;
};

}  // namespace stage2d
