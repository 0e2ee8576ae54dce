/*
 * Builds controller events in two forms told apart only by the type of the last argument: an int
 * is a key or axis code, a bool a connection state.
 */
#include "core/base/EventController.h"

namespace stage2d {

EventController::EventController(ControllerEventType type, Controller* controller, int keyCode)
    : Event(Type::GAME_CONTROLLER), _controllerEventType(type), _controller(controller), _keyCode(keyCode) {}

EventController::EventController(ControllerEventType type, Controller* controller, bool isConnected)
    : Event(Type::GAME_CONTROLLER), _controllerEventType(type), _controller(controller), _isConnected(isConnected) {}

}  // namespace stage2d
