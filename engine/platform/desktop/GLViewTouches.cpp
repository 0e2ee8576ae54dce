// The GL view's touch bookkeeping: window identifiers to slots, and the touch
// events raised for them.
#include <map>
#include <new>

#include "core/base/EventTouch.h"
#include "core/base/HeldEvent.h"
#include "core/base/Touch.h"
#include "platform/desktop/DirectorHooks.h"
#include "platform/desktop/GLView.h"

namespace stage2d {

namespace {

constexpr int kMaxTouches = EventTouch::MAX_TOUCHES;

// Process-wide, shared by every view. An identifier is in the map exactly
// while its slot holds a touch and the slot's bit is set.
Touch* g_touches[kMaxTouches] = {};
unsigned int g_indexBitsUsed = 0;
std::map<intptr_t, int>& touchIdToSlot() {
    static std::map<intptr_t, int> map;
    return map;
}

int takeUnusedSlot() {
    for (int i = 0; i < kMaxTouches; ++i) {
        if ((g_indexBitsUsed & (1u << i)) == 0) {
            g_indexBitsUsed |= 1u << i;
            return i;
        }
    }
    return -1;
}

void freeSlot(int index) { g_indexBitsUsed &= ~(1u << index); }

// Dispatches a touch event made on the heap (a listener may keep it). The
// touches are the view's and may go at the next end: a kept event keeps none.
// They are held while the listeners run: one may end a touch whose begin is
// being dispatched, and the slot's reference goes with it.
void dispatch(const std::vector<Touch*>& touches, EventTouch::EventCode code) {
    for (Touch* touch : touches) touch->retain();
    HeldEvent<EventTouch> event;
    event->setTouches(touches);
    event->setEventCode(code);
    if (DirectorHooks* hooks = getDirectorHooks()) {
        hooks->dispatchEvent(event.get());
    }
    event->setTouches({});
    for (Touch* touch : touches) touch->release();
}

}  // namespace

void GLView::handleTouchesBegin(int num, intptr_t ids[], float xs[], float ys[]) {
    std::vector<Touch*> touches;
    auto& slots = touchIdToSlot();
    for (int i = 0; i < num; ++i) {
        const intptr_t id = ids[i];
        if (slots.count(id) != 0) {
            continue;  // a touch that has begun does not begin again
        }
        const int slot = takeUnusedSlot();
        if (slot < 0) {
            continue;  // all slots taken: this touch is not tracked at all
        }
        Touch* touch = new (std::nothrow) Touch();
        if (touch == nullptr) {
            freeSlot(slot);
            continue;
        }
        g_touches[slot] = touch;
        touch->setTouchInfo(slot, (xs[i] - _viewPortRect.origin.x) / _scaleX,
                            (ys[i] - _viewPortRect.origin.y) / _scaleY);
        slots.emplace(id, slot);
        touches.push_back(touch);
    }
    if (touches.empty()) {
        return;
    }
    dispatch(touches, EventTouch::EventCode::BEGAN);
}

void GLView::handleTouchesMove(int num, intptr_t ids[], float xs[], float ys[]) {
    handleTouchesMove(num, ids, xs, ys, nullptr, nullptr);
}

void GLView::handleTouchesMove(int num, intptr_t ids[], float xs[], float ys[], float fs[], float ms[]) {
    std::vector<Touch*> touches;
    auto& slots = touchIdToSlot();
    for (int i = 0; i < num; ++i) {
        const auto found = slots.find(ids[i]);
        if (found == slots.end()) {
            continue;
        }
        Touch* touch = g_touches[found->second];
        const float force = fs != nullptr ? fs[i] : 0.0f;
        const float maxForce = ms != nullptr ? ms[i] : 0.0f;
        touch->setTouchInfo(found->second, (xs[i] - _viewPortRect.origin.x) / _scaleX,
                            (ys[i] - _viewPortRect.origin.y) / _scaleY, force, maxForce);
        touches.push_back(touch);
    }
    if (touches.empty()) {
        return;
    }
    dispatch(touches, EventTouch::EventCode::MOVED);
}

void GLView::handleTouchesOfEndOrCancel(TouchPhase phase, int num, intptr_t ids[], float xs[], float ys[]) {
    std::vector<Touch*> touches;
    auto& slots = touchIdToSlot();
    for (int i = 0; i < num; ++i) {
        const auto found = slots.find(ids[i]);
        if (found == slots.end()) {
            continue;
        }
        const int slot = found->second;
        Touch* touch = g_touches[slot];
        touch->setTouchInfo(slot, (xs[i] - _viewPortRect.origin.x) / _scaleX,
                            (ys[i] - _viewPortRect.origin.y) / _scaleY);
        touches.push_back(touch);
        g_touches[slot] = nullptr;
        freeSlot(slot);
        slots.erase(found);
    }
    if (touches.empty()) {
        return;
    }
    dispatch(touches, phase == TouchPhase::ENDED ? EventTouch::EventCode::ENDED : EventTouch::EventCode::CANCELLED);
    // The slots' references; a listener that keeps a touch has retained it.
    for (Touch* touch : touches) {
        touch->release();
    }
}

void GLView::handleTouchesEnd(int num, intptr_t ids[], float xs[], float ys[]) {
    handleTouchesOfEndOrCancel(TouchPhase::ENDED, num, ids, xs, ys);
}

void GLView::handleTouchesCancel(int num, intptr_t ids[], float xs[], float ys[]) {
    handleTouchesOfEndOrCancel(TouchPhase::CANCELLED, num, ids, xs, ys);
}

std::vector<Touch*> GLView::getAllTouches() const {
    std::vector<Touch*> result;
    for (int i = 0; i < kMaxTouches; ++i) {
        if ((g_indexBitsUsed & (1u << i)) != 0) {
            result.push_back(g_touches[i]);
        }
    }
    return result;
}

}  // namespace stage2d
