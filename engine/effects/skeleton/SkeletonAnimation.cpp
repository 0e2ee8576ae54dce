/*
 * Plays animations on a skeleton node: each update advances the animation state, applies it to the
 * skeleton and recomputes the world transforms, so the base class draws the new pose. Events of
 * the state go to the node's listeners and, through a set hung on a track entry, to that entry's
 * own. The calls that change tracks go through holdingNode, which keeps the node alive while
 * listeners run, and replacing the state is refused while it delivers events. The state data may
 * be owned or borrowed, and the state is released before the skeleton data it refers to.
 */
#include "effects/skeleton/SkeletonAnimation.h"

#include <type_traits>

#include "foundation/base/AutoreleasedOrNull.h"
#include "foundation/base/Log.h"

namespace stage2d {

using skeleton::EventType;
using skeleton::TrackEntry;

// Hung on a track entry's renderer object by the first per-entry listener.
struct SkeletonAnimation::TrackEntryListeners {
    // Each of the six stays empty until its setter is called, and dispatch passes over the empty
    // ones.
    EntryListener startListener;
    EntryListener interruptListener;
    EntryListener endListener;
    EntryListener disposeListener;
    EntryListener completeListener;
    EventListener eventListener;
};

namespace {

// Calls the listener of `type` from a set of six.
template <typename Listeners>
void dispatch(const Listeners& start, const Listeners& interrupt, const Listeners& end, const Listeners& dispose,
              const Listeners& complete, const SkeletonAnimation::EventListener& eventListener, TrackEntry* entry,
              EventType type, const skeleton::Event* event) {
    // Calling an empty std::function throws, so each listener is tested before it is called.
    switch (type) {
        case EventType::Start:
            if (start) start(entry);
            break;
        case EventType::Interrupt:
            if (interrupt) interrupt(entry);
            break;
        case EventType::End:
            if (end) end(entry);
            break;
        case EventType::Complete:
            if (complete) complete(entry);
            break;
        case EventType::Dispose:
            if (dispose) dispose(entry);
            break;
        case EventType::Event:
            if (eventListener) eventListener(entry, event);
            break;
    }
}

}  // namespace

SkeletonAnimation* SkeletonAnimation::create() {
    auto* node = new (std::nothrow) SkeletonAnimation();
    // The nothrow new gives null when memory runs out, and the && then keeps init() from being
    // called on it.
    return autoreleasedOrNull(node, node && node->init());
}

SkeletonAnimation* SkeletonAnimation::createWithData(skeleton::SkeletonData* skeletonData, bool ownsSkeletonData) {
    auto* node = new SkeletonAnimation();
    // The init runs after construction, so the virtual initialize() reaches this class's override
    // and makes the state. Its result is not passed on: with null data the caller still gets a
    // node, one without a skeleton.
    node->initWithData(skeletonData, ownsSkeletonData);
    node->autorelease();
    return node;
}

SkeletonAnimation* SkeletonAnimation::createWithJsonFile(const std::string& skeletonFile, skeleton::Atlas* atlas,
                                                         float scale) {
    auto* node = new SkeletonAnimation();
    node->initWithJsonFile(skeletonFile, atlas, scale);
    node->autorelease();
    return node;
}

SkeletonAnimation* SkeletonAnimation::createWithJsonFile(const std::string& skeletonFile, const std::string& atlasFile,
                                                         float scale) {
    auto* node = new SkeletonAnimation();
    node->initWithJsonFile(skeletonFile, atlasFile, scale);
    node->autorelease();
    return node;
}

SkeletonAnimation* SkeletonAnimation::createWithBinaryFile(const std::string& skeletonFile, skeleton::Atlas* atlas,
                                                           float scale) {
    auto* node = new SkeletonAnimation();
    node->initWithBinaryFile(skeletonFile, atlas, scale);
    node->autorelease();
    return node;
}

SkeletonAnimation* SkeletonAnimation::createWithBinaryFile(const std::string& skeletonFile,
                                                           const std::string& atlasFile, float scale) {
    auto* node = new SkeletonAnimation();
    node->initWithBinaryFile(skeletonFile, atlasFile, scale);
    node->autorelease();
    return node;
}

// Runs before the base destructor lets go of the skeleton and its data, which the state still
// refers to.
SkeletonAnimation::~SkeletonAnimation() {
    // The state's last dispose events still reach the listeners, which go after.
    releaseState();
}

void SkeletonAnimation::releaseState() {
    // The state's destructor delivers its last events: the pointer is already
    // null then, so the flag tells refusesRelease.
    _releasingState = true;
    _state.reset();
    _releasingState = false;
    // Deleted only after the state that was built on it; borrowed data is merely forgotten.
    if (_ownsAnimationStateData) delete _stateData;
    _stateData = nullptr;
    _ownsAnimationStateData = false;
}

void SkeletonAnimation::releaseSkeleton() {
    // The state refers to the skeleton data: it goes first.
    releaseState();
    SkeletonRenderer::releaseSkeleton();
}

// Replaces the state, and with it every track. The old state goes first, together with its data if
// the node owned that; `stateData` must not be null.
void SkeletonAnimation::makeState(skeleton::AnimationStateData* stateData, bool owns) {
    releaseState();
    _stateData = stateData;
    _ownsAnimationStateData = owns;
    _state = std::make_unique<skeleton::AnimationState>(*stateData);
    _state->rendererObject = this;
    // The lambda holds a plain `this`, so the state must not outlive the node; releaseState in the
    // destructor sees to that. The handler is virtual, but for events sent during destruction the
    // call resolves to this class's version.
    _state->listener = [this](skeleton::AnimationState&, EventType type, TrackEntry* entry,
                              const skeleton::Event* event) { onAnimationStateEvent(entry, type, event); };
}

// With no state and no release under way nothing is refused, so the first init of a node passes.
bool SkeletonAnimation::refusesRelease(const char* operation) const {
    if (!_releasingState && !(_state && _state->isDelivering())) return false;
    log("Skeleton: %s from one of the node's own event handlers is refused; the animation state is still "
        "delivering its events",
        operation);
    return true;
}

// The inits call this once the skeleton is set, and it can be called again later: the running
// tracks are then dropped and the mixes set so far are lost, as fresh state data takes the place
// of the old.
void SkeletonAnimation::initialize() {
    if (refusesRelease("initialize")) return;
    SkeletonRenderer::initialize();
    if (!_skeletonData) return;  // called by a script on a node without skeleton
    makeState(new skeleton::AnimationStateData(*_skeletonData), true);
}

// The order matters: the tracks advance, their new times pose the skeleton, and only then can
// world transforms follow from that pose. The base class scales the skeleton's time by the same
// _timeScale, so with a delta of 0.02 and a scale of 0.5 both move on by 0.01.
void SkeletonAnimation::update(float delta) {
    SkeletonRenderer::update(delta);
    // A state exists only while the node has a skeleton, so this one test also covers the use of
    // _skeleton below.
    if (!_state) return;
    _state->update(delta * _timeScale);
    _state->apply(*_skeleton);
    _skeleton->updateWorldTransform();
}

// `call` must return a value, since the result is stored; this is why callers with nothing to
// report return true.
template <typename Call>
auto SkeletonAnimation::holdingNode(Call call) {
    // A listener that removes the node would otherwise free it, and the
    // state running the listener with it, in the middle of the call.
    retain();
    auto result = call();
    // Read before the release, as the node may be gone after it. A node held by its parent alone
    // has count 1, and 2 after the retain; if a listener removes it, 1 is left, and release() then
    // frees it.
    const bool lastReference = getReferenceCount() == 1;
    release();
    // A pointer result would point into the state freed with the node, so it becomes null, while a
    // bool stays valid. Nothing here may touch a member after release().
    if constexpr (std::is_pointer_v<decltype(result)>) {
        return lastReference ? nullptr : result;
    } else {
        return result;
    }
}

// Swaps in a state built on the caller's data: the tracks are dropped, but the listeners set on
// the node stay, as they live in the node and not in the state.
bool SkeletonAnimation::setAnimationStateData(skeleton::AnimationStateData* stateData) {
    if (!requireSkeleton("setAnimationStateData")) return false;
    if (!stateData || !_state || refusesRelease("setAnimationStateData")) return false;
    // The old state's dispose listeners run here.
    return holdingNode([&] {
        makeState(stateData, false);
        return true;
    });
}

// The mix is stored in the state data now in use, so it is lost when initialize or
// setAnimationStateData replaces that data. A name that is not found gives false without a log
// line.
bool SkeletonAnimation::setMix(const std::string& fromAnimation, const std::string& toAnimation, float duration) {
    if (!requireSkeleton("setMix")) return false;
    const skeleton::Animation* from = _stateData->skeletonData().findAnimation(fromAnimation);
    const skeleton::Animation* to = _stateData->skeletonData().findAnimation(toAnimation);
    if (!from || !to) return false;
    _stateData->setMix(from, to, duration);
    return true;
}

TrackEntry* SkeletonAnimation::setAnimation(int trackIndex, const std::string& name, bool loop) {
    // _state is already null while releaseState runs, so a dispose listener that tries to start an
    // animation then gets null.
    if (!requireSkeleton("setAnimation") || !_state) return nullptr;
    const skeleton::Animation* animation = _skeletonData->findAnimation(name);
    if (!animation) {
        log("Skeleton: Animation not found: %s", name.c_str());
        return nullptr;
    }
    return holdingNode([&] { return _state->setAnimation(trackIndex, animation, loop); });
}

TrackEntry* SkeletonAnimation::addAnimation(int trackIndex, const std::string& name, bool loop, float delay) {
    if (!requireSkeleton("addAnimation") || !_state) return nullptr;
    const skeleton::Animation* animation = _skeletonData->findAnimation(name);
    if (!animation) {
        log("Skeleton: Animation not found: %s", name.c_str());
        return nullptr;
    }
    return holdingNode([&] { return _state->addAnimation(trackIndex, animation, loop, delay); });
}

const skeleton::Animation* SkeletonAnimation::findAnimation(const std::string& name) const {
    return requireSkeleton("findAnimation") ? _skeletonData->findAnimation(name) : nullptr;
}

TrackEntry* SkeletonAnimation::getCurrent(int trackIndex) const {
    return requireSkeleton("getCurrent") && _state ? _state->getCurrent(trackIndex) : nullptr;
}

bool SkeletonAnimation::clearTracks() {
    if (!requireSkeleton("clearTracks") || !_state) return false;
    return holdingNode([&] {
        _state->clearTracks();
        return true;
    });
}

bool SkeletonAnimation::clearTrack(int trackIndex) {
    if (!requireSkeleton("clearTrack") || !_state) return false;
    return holdingNode([&] {
        _state->clearTrack(trackIndex);
        return true;
    });
}

void SkeletonAnimation::onAnimationStateEvent(TrackEntry* entry, EventType type, const skeleton::Event* event) {
    // The arguments must keep the order of dispatch, dispose before complete. The first five have
    // the same type, so a swap would compile and call the wrong listener.
    dispatch(_startListener, _interruptListener, _endListener, _disposeListener, _completeListener, _eventListener,
             entry, type, event);
}

void SkeletonAnimation::onTrackEntryEvent(TrackEntry* entry, EventType type, const skeleton::Event* event) {
    // The cast relies on listenersOf having filled the renderer object; null means the entry has
    // no set, or that it was already freed.
    auto* listeners = static_cast<TrackEntryListeners*>(entry->rendererObject);
    if (!listeners) return;
    dispatch(listeners->startListener, listeners->interruptListener, listeners->endListener, listeners->disposeListener,
             listeners->completeListener, listeners->eventListener, entry, type, event);
}

SkeletonAnimation::TrackEntryListeners& SkeletonAnimation::listenersOf(TrackEntry* entry) {
    // Only the first setter for an entry makes the set and installs the callback; later ones find
    // the same set. Installing replaces whatever callback entry->listener held before.
    if (!entry->rendererObject) {
        entry->rendererObject = new TrackEntryListeners();
        entry->listener = [this](skeleton::AnimationState&, EventType type, TrackEntry* target,
                                 const skeleton::Event* event) {
            onTrackEntryEvent(target, type, event);
            // Done after the dispatch, because the set being freed holds the dispose listener that
            // has just run. The pointer is tested again, as a handler may have changed it.
            if (type == EventType::Dispose && target->rendererObject) {
                delete static_cast<TrackEntryListeners*>(target->rendererObject);
                target->rendererObject = nullptr;
            }
        };
    }
    return *static_cast<TrackEntryListeners*>(entry->rendererObject);
}

// A null entry is ignored, so the result of a failed setAnimation can be passed straight in.
// Passing an empty listener unsets the earlier one; the same holds for the setters below.
void SkeletonAnimation::setTrackStartListener(TrackEntry* entry, const EntryListener& listener) {
    if (entry) listenersOf(entry).startListener = listener;
}
void SkeletonAnimation::setTrackInterruptListener(TrackEntry* entry, const EntryListener& listener) {
    if (entry) listenersOf(entry).interruptListener = listener;
}
void SkeletonAnimation::setTrackEndListener(TrackEntry* entry, const EntryListener& listener) {
    if (entry) listenersOf(entry).endListener = listener;
}
void SkeletonAnimation::setTrackDisposeListener(TrackEntry* entry, const EntryListener& listener) {
    if (entry) listenersOf(entry).disposeListener = listener;
}
void SkeletonAnimation::setTrackCompleteListener(TrackEntry* entry, const EntryListener& listener) {
    if (entry) listenersOf(entry).completeListener = listener;
}
void SkeletonAnimation::setTrackEventListener(TrackEntry* entry, const EventListener& listener) {
    if (entry) listenersOf(entry).eventListener = listener;
}

}  // namespace stage2d
