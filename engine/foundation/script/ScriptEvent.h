#pragma once

#include <cstdint>
#include <vector>

namespace stage2d {

class Ref;
class Node;
class Touch;
class Event;

// What an engine answers to getScriptType.
enum class ScriptType : int32_t {
    NONE = 0,
    LUA = 1,
    // An engine that keeps script proxies for native objects; none is
    // installed in this program, but the hooks for it stay in place.
    PROXY = 2,
};

// The kind of a ScriptEvent; the payload record for each is listed beside it.
enum class ScriptEventKind : int32_t {
    NODE = 0,           // ScriptObjectEventData: node, int* action (ScriptNodeAction)
    MENU_CLICKED = 1,   // ScriptObjectEventData: menu item, null
    CALL_FUNC = 2,      // ScriptObjectEventData: action, target node or null
    SCHEDULE = 3,       // ScheduleEventData
    TOUCH = 4,          // TouchEventData
    TOUCHES = 5,        // TouchesEventData
    KEYPAD = 6,         // KeypadEventData
    ACCELEROMETER = 7,  // ScriptObjectEventData: object, acceleration
    CONTROL = 8,        // ScriptObjectEventData: control, int* event mask
    COMMON = 9,         // NamedEventData
    COMPONENT = 10,     // reserved, never sent
    RESTART_GAME = 11,  // no payload
    ACTION = 12,        // ActionEventData
};

// The int an event of kind NODE points at.
enum ScriptNodeAction : int32_t {
    kNodeOnEnter = 0,
    kNodeOnExit = 1,
    kNodeOnEnterTransitionDidFinish = 2,
    kNodeOnExitTransitionDidStart = 3,
    kNodeOnCleanup = 4,
};

// Phase of a touch event: began, moved, ended, cancelled.
enum ScriptTouchAction : int32_t {
    kTouchBegan = 0,
    kTouchMoved = 1,
    kTouchEnded = 2,
    kTouchCancelled = 3,
};

// Payload records live in the sender's frame for the duration of sendEvent.
struct ScriptObjectEventData {
    void* nativeObject;
    void* value;

    explicit ScriptObjectEventData(void* inObject, void* inValue = nullptr) : nativeObject(inObject), value(inValue) {}
};
using BasicScriptData = ScriptObjectEventData;

struct ScheduleEventData {
    int handler;
    float elapse;
    Node* node;

    ScheduleEventData(int inHandler, float inElapse, Node* inNode = nullptr)
        : handler(inHandler), elapse(inElapse), node(inNode) {}
};

struct TouchEventData {
    int actionType;
    void* nativeObject;
    Touch* touch;
    Event* event;

    TouchEventData(int inActionType, void* inObject, Touch* inTouch, Event* inEvent)
        : actionType(inActionType), nativeObject(inObject), touch(inTouch), event(inEvent) {}
};

struct TouchesEventData {
    int actionType;
    void* nativeObject;
    const std::vector<Touch*>& touches;
    Event* event;

    TouchesEventData(int inActionType, void* inObject, const std::vector<Touch*>& inTouches, Event* inEvent)
        : actionType(inActionType), nativeObject(inObject), touches(inTouches), event(inEvent) {}
};

struct KeypadEventData {
    int keyCode;
    void* nativeObject;

    KeypadEventData(int inKeyCode, void* inObject) : keyCode(inKeyCode), nativeObject(inObject) {}
};

// A callback by handler id, with the event's name and source. Both texts are
// cut to 63 bytes and always zero-terminated.
struct NamedEventData {
    static constexpr int kTextCapacity = 64;

    int handler;
    char eventName[kTextCapacity];
    Ref* eventSource;
    // Script type of the source; empty means the plain reference-counted type.
    char eventSourceClassName[kTextCapacity];

    NamedEventData(int inHandler, const char* inName, Ref* inSource = nullptr, const char* inClassName = nullptr);
};
using CommonScriptData = NamedEventData;

struct ActionEventData {
    void* nativeObject;
    int* eventType;
    void* param;

    ActionEventData(void* inObject, int* inEventType, void* inParam)
        : nativeObject(inObject), eventType(inEventType), param(inParam) {}
};

struct ScriptEvent {
    ScriptEventKind type;
    void* data;

    ScriptEvent(ScriptEventKind inType, void* inData) : type(inType), data(inData) {}
};

}  // namespace stage2d
