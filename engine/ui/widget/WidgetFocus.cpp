// The keyboard focus of widgets: one focused widget per process, focus changes
// reported to both widgets and dispatched as focus events, and the d-pad
// controller that asks the focused widget for its neighbour.
#include "core/base/EventFocus.h"
#include "core/base/EventListenerKeyboard.h"
#include "core/base/HeldEvent.h"
#include "foundation/base/ScopedRetain.h"
#include "scene/director/Director.h"
#include "scene/director/EventDispatcher.h"
#include "ui/layout/Layout.h"
#include "ui/widget/Widget.h"

#include <utility>

namespace stage2d::ui {

Widget::FocusNavigationController* Widget::s_focusNavigationController = nullptr;
Widget* Widget::s_focusedWidget = nullptr;

void Widget::setFocused(bool focus) {
    _focused = focus;
    if (focus) {
        s_focusedWidget = this;
        if (s_focusNavigationController) s_focusNavigationController->setFirstFocusedWidget(this);
    }
}

void Widget::onFocusChange(Widget* widgetLostFocus, Widget* widgetGetFocus) {
    if (widgetLostFocus) widgetLostFocus->setFocused(false);
    if (widgetGetFocus) widgetGetFocus->setFocused(true);
}

void Widget::requestFocus() {
    if (this == s_focusedWidget) return;
    dispatchFocusEvent(s_focusedWidget, this);
}

Widget* Widget::getCurrentFocusedWidget() { return s_focusedWidget; }

void Widget::dispatchFocusEvent(Widget* widgetLoseFocus, Widget* widgetGetFocus) {
    if (widgetLoseFocus && !widgetLoseFocus->isFocused()) widgetLoseFocus = s_focusedWidget;
    if (widgetGetFocus == widgetLoseFocus) return;
    // Both are held until every callback and listener has seen them: any of
    // those may remove them from the scene.
    ScopedRetain keepGet(widgetGetFocus);
    ScopedRetain keepLose(widgetLoseFocus);
    if (widgetGetFocus && widgetGetFocus->focusChangedCallback) {
        widgetGetFocus->focusChangedCallback(widgetLoseFocus, widgetGetFocus);
    }
    if (widgetLoseFocus && widgetLoseFocus->focusChangedCallback) {
        widgetLoseFocus->focusChangedCallback(widgetLoseFocus, widgetGetFocus);
    }
    HeldEvent<EventFocus> event(widgetLoseFocus, widgetGetFocus);
    Director::getInstance()->getEventDispatcher()->dispatchEvent(event.get());
    // A focus search returns the widget it settled on once the holds above
    // are gone, to a d-pad key or to the script that asked, and a listener
    // may have let go of it: that widget stays until the frame's pool is
    // emptied.
    if (widgetGetFocus) {
        widgetGetFocus->retain();
        widgetGetFocus->autorelease();
    }
}

Widget* Widget::findNextFocusedWidget(FocusDirection direction, Widget* current) {
    if (nextFocusCallback && nextFocusCallback(direction)) {
        Widget* next = nextFocusCallback(direction);
        dispatchFocusEvent(this, next);
        return next;
    }
    auto* currentLayout = dynamic_cast<Layout*>(current);
    if (isFocused() || currentLayout) {
        if (auto* parentLayout = dynamic_cast<Layout*>(_parent)) {
            return parentLayout->findNextFocusedWidget(direction, current);
        }
        return currentLayout ? currentLayout->findNextFocusedWidget(direction, current) : current;
    }
    return current;
}

void Widget::enableDpadNavigation(bool enable) {
    if (enable) {
        if (!s_focusNavigationController) {
            s_focusNavigationController = new FocusNavigationController();
            if (s_focusedWidget) s_focusNavigationController->setFirstFocusedWidget(s_focusedWidget);
        }
        s_focusNavigationController->enableFocusNavigation(true);
    } else {
        endFocusNavigation();
    }
}

void Widget::endFocusNavigation() {
    FocusNavigationController* controller = std::exchange(s_focusNavigationController, nullptr);
    if (controller == nullptr) return;
    if (controller->isHandlingKey()) {
        controller->endAfterKey();
    } else {
        delete controller;
    }
}

// --- controller --------------------------------------------------------------------------------

Widget::FocusNavigationController::~FocusNavigationController() { removeKeyboardEventListener(); }

void Widget::FocusNavigationController::enableFocusNavigation(bool flag) {
    if (_navigationEnabled == flag) return;
    _navigationEnabled = flag;
    if (flag) {
        addKeyboardEventListener();
    } else {
        removeKeyboardEventListener();
    }
}

void Widget::FocusNavigationController::onKeypadKeyReleased(EventKeyboard::KeyCode keyCode, Event*) {
    if (!_navigationEnabled || !_firstFocusedWidget) return;
    FocusDirection direction;
    switch (keyCode) {
        case EventKeyboard::KeyCode::KEY_DPAD_LEFT:
            direction = FocusDirection::LEFT;
            break;
        case EventKeyboard::KeyCode::KEY_DPAD_RIGHT:
            direction = FocusDirection::RIGHT;
            break;
        case EventKeyboard::KeyCode::KEY_DPAD_UP:
            direction = FocusDirection::UP;
            break;
        case EventKeyboard::KeyCode::KEY_DPAD_DOWN:
            direction = FocusDirection::DOWN;
            break;
        default:
            return;
    }
    // The focus change runs script listeners: they may remove the widgets it
    // names (the one starting the search is held here, the one it returns by
    // dispatchFocusEvent) or end d-pad navigation, which deletes this
    // controller once the key is handled.
    Widget* current = _firstFocusedWidget;
    ScopedRetain keepCurrent(current);
    ++_keysInProgress;  // a listener may send a key in turn
    Widget* next = current->findNextFocusedWidget(direction, current);
    --_keysInProgress;
    if (_endedDuringKey) {
        if (_keysInProgress == 0) delete this;
        return;
    }
    _firstFocusedWidget = next;
}

void Widget::FocusNavigationController::endAfterKey() {
    enableFocusNavigation(false);
    _endedDuringKey = true;
}

void Widget::FocusNavigationController::addKeyboardEventListener() {
    if (_keyboardListener) return;
    // Retained here as well: the director that holds it may go first.
    _keyboardListener = EventListenerKeyboard::create();
    _keyboardListener->retain();
    _keyboardListener->keyReleased = [this](EventKeyboard::KeyCode keyCode, Event* event) {
        onKeypadKeyReleased(keyCode, event);
    };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(_keyboardListener,
                                                                                     _keyboardEventPriority);
}

void Widget::FocusNavigationController::removeKeyboardEventListener() {
    if (!_keyboardListener) return;
    if (Director::hasInstance()) Director::getInstance()->getEventDispatcher()->removeEventListener(_keyboardListener);
    _keyboardListener->release();
    _keyboardListener = nullptr;
}

}  // namespace stage2d::ui
