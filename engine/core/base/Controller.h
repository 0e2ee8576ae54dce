#pragma once

#include <unordered_map>

namespace stage2d {

// The least a game controller must show its listener: the status of each key
// now and as it was before the change being reported, keyed by key code.
// Nothing in this program makes controllers or raises their events (there is
// no gamepad input); whoever adds a source fills these tables before it
// dispatches an EventController.
class Controller {
public:
    struct KeyStatus {
        bool isPressed = false;
    };

    // The status of a key now and before the change; a code not seen yet is
    // entered as not pressed.
    KeyStatus& keyStatus(int keyCode) { return _allKeyStatus[keyCode]; }
    KeyStatus& previousKeyStatus(int keyCode) { return _allKeyPrevStatus[keyCode]; }

private:
    std::unordered_map<int, KeyStatus> _allKeyStatus;
    std::unordered_map<int, KeyStatus> _allKeyPrevStatus;
};

}  // namespace stage2d
