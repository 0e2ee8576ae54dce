#pragma once

#include "core/base/EventListener.h"

#include <functional>
#include <vector>

namespace stage2d {

class Touch;

// Single touches, each claimed by the listener whose touchBegan returns true;
// the dispatcher then delivers that touch's later phases to it alone (and,
// when it swallows, to nobody behind it). No generic callback.
class EventListenerTouchOneByOne : public EventListener {
public:
    static const std::string LISTENER_ID;

    using ccTouchBeganCallback = std::function<bool(Touch*, Event*)>;
    using ccTouchCallback = std::function<void(Touch*, Event*)>;

    static EventListenerTouchOneByOne* create();

    EventListenerTouchOneByOne() = default;
    bool init();

    void setSwallowTouches(bool needSwallow) { _needSwallow = needSwallow; }
    bool isSwallowTouches() const { return _needSwallow; }

    // Available exactly when touchBegan is set.
    bool checkAvailable() override;
    EventListenerTouchOneByOne* clone() override;

    ccTouchBeganCallback touchBegan;
    ccTouchCallback touchMoved;
    ccTouchCallback touchEnded;
    ccTouchCallback touchCancelled;

    // The touches this listener has claimed; not retained. Kept up to date by
    // the dispatcher.
    std::vector<Touch*> _claimedTouches;

private:
    bool _needSwallow = false;
};

// Every touch of a phase at once. No generic callback.
class EventListenerTouchAllAtOnce : public EventListener {
public:
    static const std::string LISTENER_ID;

    using ccTouchesCallback = std::function<void(const std::vector<Touch*>&, Event*)>;

    static EventListenerTouchAllAtOnce* create();

    EventListenerTouchAllAtOnce() = default;
    bool init();

    // Available when at least one callback is set.
    bool checkAvailable() override;
    EventListenerTouchAllAtOnce* clone() override;

    ccTouchesCallback touchesBegan;
    ccTouchesCallback touchesMoved;
    ccTouchesCallback touchesEnded;
    ccTouchesCallback touchesCancelled;
};

}  // namespace stage2d
