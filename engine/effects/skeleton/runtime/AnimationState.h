#pragma once
// Plays animations on tracks: each track has a current entry, a queue of
// entries that follow it, and the entry it is mixing out of. Advancing the
// state moves track times, starts queued entries, ends mixes and reports what
// happened through listeners; applying it poses a skeleton.
//
// Events are delivered after the operation that caused them has finished its
// changes, so a listener may call back into the state. An entry stays valid
// until its dispose event has been delivered.

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "effects/skeleton/runtime/Animation.h"
#include "effects/skeleton/runtime/SkeletonData.h"

namespace stage2d::skeleton {

class AnimationState;
class Skeleton;

// The numbering listeners switch on.
enum class EventType { Start = 0, Interrupt = 1, End = 2, Complete = 3, Dispose = 4, Event = 5 };

class TrackEntry;
// event is null except for EventType::Event.
using StateListener = std::function<void(AnimationState&, EventType, TrackEntry*, const Event*)>;

class TrackEntry {
public:
    int trackIndex = 0;
    const Animation* animation = nullptr;
    bool loop = false;
    float delay = 0;      // for a queued entry: seconds of the previous entry's time before it starts
    float trackTime = 0;  // seconds played (scaled by timeScale)
    float timeScale = 1;
    float mixDuration = 0;
    float mixTime = 0;
    TrackEntry* next = nullptr;        // the queued entry after this one
    TrackEntry* mixingFrom = nullptr;  // the entry this one mixes out of
    StateListener listener;            // this entry's own, called after the state's
    void* rendererObject = nullptr;    // the host's; its dispose listener must free what it holds

    float animationEnd() const { return animation ? animation->duration() : 0; }
    // Whole passes played; 0 for an animation that ends at 0.
    int loopCount() const;

private:
    friend class AnimationState;
    bool _updated = false;    // events at time 0 fire on the first update
    bool _completed = false;  // a non-looping entry reports its completion once
    bool _disposed = false;
};

// Mix durations between pairs of animations of one skeleton data.
class AnimationStateData {
public:
    explicit AnimationStateData(const SkeletonData& data) : _skeletonData(data) {}
    const SkeletonData& skeletonData() const { return _skeletonData; }

    float defaultMix = 0;
    void setMix(const Animation* from, const Animation* to, float duration);
    float getMix(const Animation* from, const Animation* to) const;

private:
    const SkeletonData& _skeletonData;
    std::map<std::pair<const Animation*, const Animation*>, float> _mixes;
};

class AnimationState {
public:
    explicit AnimationState(const AnimationStateData& data) : _data(data) {}
    // Disposes every entry (dispose events reach their listeners).
    ~AnimationState();
    AnimationState(const AnimationState&) = delete;
    AnimationState& operator=(const AnimationState&) = delete;

    const AnimationStateData& data() const { return _data; }
    StateListener listener;
    void* rendererObject = nullptr;
    float timeScale = 1;

    // Track indices run from 0 to kMaxTracks - 1. The state keeps a slot for
    // every track up to the highest used and walks them all each frame, so an
    // index from a script or a file must not reach the millions; skeletons use
    // a handful of tracks, and a thousand leaves room for any layering.
    static constexpr int kMaxTracks = 1000;

    // Replaces what plays on the track (the current entry is mixed out, the
    // queue disposed). Null, with a log line, for a track index outside the
    // range.
    TrackEntry* setAnimation(int trackIndex, const Animation* animation, bool loop);
    // Queues after the last entry of the track; a delay <= 0 counts from the end of the previous animation.
    TrackEntry* addAnimation(int trackIndex, const Animation* animation, bool loop, float delay);
    TrackEntry* getCurrent(int trackIndex) const;
    void clearTrack(int trackIndex);
    void clearTracks();

    void update(float delta);
    void apply(Skeleton& skeleton) const;

    // True while events are being delivered: a listener is running, and the
    // state must not be destroyed under it.
    bool isDelivering() const { return _draining; }

private:
    struct Pending {
        EventType type;
        TrackEntry* entry;
        const Event* event;
    };

    static bool trackIndexAllowed(int trackIndex);
    TrackEntry* newEntry(int trackIndex, const Animation* animation, bool loop);
    void setCurrent(int trackIndex, TrackEntry* entry);
    void disposeQueue(TrackEntry* entry);
    void disposeEntry(TrackEntry* entry);  // end was reported, or not wanted
    void queue(EventType type, TrackEntry* entry, const Event* event = nullptr) {
        _pending.push_back({type, entry, event});
    }
    void drain();
    void updateEntry(TrackEntry& entry, float delta);

    const AnimationStateData& _data;
    std::vector<TrackEntry*> _tracks;
    std::vector<std::unique_ptr<TrackEntry>> _entries;  // every live entry
    std::vector<Pending> _pending;
    bool _draining = false;
    bool _closing = false;  // in the destructor: no new entries
};

}  // namespace stage2d::skeleton
