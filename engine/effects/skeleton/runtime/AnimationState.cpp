/*
 * Plays animations on numbered tracks, with queued successors and cross-fades, and reports
 * progress to listeners. `_entries` owns the track entries; tracks, `next` and `mixingFrom` only
 * point at them. Changes to tracks and time put events in `_pending`, and drain delivers them once
 * the change is complete. An entry is freed there, after its Dispose event, so pointers stay
 * usable during the change itself. update moves time on and apply poses the skeleton from the
 * times it left.
 */
#include "effects/skeleton/runtime/AnimationState.h"

#include <algorithm>
#include <cmath>

#include "effects/skeleton/runtime/Skeleton.h"
#include "foundation/base/Log.h"
#include "foundation/base/NumberConversions.h"

namespace stage2d::skeleton {

int TrackEntry::loopCount() const {
    const float end = animationEnd();
    // Guards the division and gives 0 before playback. A track time of 2.5 with an end of 1 gives
    // 2, whether or not the entry loops.
    if (end <= 0 || trackTime <= 0) return 0;
    return saturateToInt32(std::floor(trackTime / end));
}

void AnimationStateData::setMix(const Animation* from, const Animation* to, float duration) {
    // The pair is ordered: a mix set from A to B says nothing about B to A. Setting it again
    // replaces the duration.
    _mixes[{from, to}] = duration;
}

float AnimationStateData::getMix(const Animation* from, const Animation* to) const {
    const auto it = _mixes.find({from, to});
    return it == _mixes.end() ? defaultMix : it->second;
}

AnimationState::~AnimationState() {
    // Set before clearing, because clearing calls listeners, and from here on setAnimation and
    // addAnimation refuse new entries.
    _closing = true;
    clearTracks();
}

TrackEntry* AnimationState::newEntry(int trackIndex, const Animation* animation, bool loop) {
    auto entry = std::make_unique<TrackEntry>();
    entry->trackIndex = trackIndex;
    entry->animation = animation;
    entry->loop = loop;
    _entries.push_back(std::move(entry));
    return _entries.back().get();
}

void AnimationState::disposeEntry(TrackEntry* entry) {
    // The flag keeps Dispose from being queued twice, which would leave the second event pointing
    // at a freed entry.
    if (!entry || entry->_disposed) return;
    entry->_disposed = true;
    queue(EventType::Dispose, entry);
}

void AnimationState::disposeQueue(TrackEntry* entry) {
    while (entry) {
        TrackEntry* next = entry->next;
        entry->next = nullptr;
        disposeEntry(entry);
        entry = next;
    }
}

// `entry` replaces the track's current entry, which it mixes out of when the
// state data gives the pair a mix duration.
void AnimationState::setCurrent(int trackIndex, TrackEntry* entry) {
    // The track must already exist in `_tracks`. Events are only queued here; the caller drains
    // them.
    TrackEntry* current = _tracks[static_cast<size_t>(trackIndex)];
    if (current) {
        // Only one entry mixes out at a time: an older one ends now.
        if (TrackEntry* from = current->mixingFrom) {
            current->mixingFrom = nullptr;
            queue(EventType::End, from);
            disposeEntry(from);
        }
        queue(EventType::Interrupt, current);
        entry->mixDuration = _data.getMix(current->animation, entry->animation);
        entry->mixTime = 0;
        // With a mix, the old entry lives on as mixingFrom, and update ends it when the mix time
        // is reached. Without one the order is Interrupt, End, Dispose, then Start for the new
        // entry.
        if (entry->mixDuration > 0) {
            entry->mixingFrom = current;
        } else {
            queue(EventType::End, current);
            disposeEntry(current);
        }
    }
    _tracks[static_cast<size_t>(trackIndex)] = entry;
    queue(EventType::Start, entry);
}

bool AnimationState::trackIndexAllowed(int trackIndex) {
    // The upper bound also limits memory, since a track index decides how far `_tracks` is
    // resized.
    if (trackIndex >= 0 && trackIndex < kMaxTracks) return true;
    log("Skeleton: track index %d is outside 0 to %d; refused", trackIndex, kMaxTracks - 1);
    return false;
}

TrackEntry* AnimationState::setAnimation(int trackIndex, const Animation* animation, bool loop) {
    if (!animation || _closing || !trackIndexAllowed(trackIndex)) return nullptr;
    if (_tracks.size() <= static_cast<size_t>(trackIndex)) _tracks.resize(static_cast<size_t>(trackIndex) + 1);
    if (TrackEntry* current = _tracks[static_cast<size_t>(trackIndex)]) {
        // Queued entries that never began get Dispose alone, without Start or End.
        disposeQueue(current->next);
        current->next = nullptr;
    }
    TrackEntry* entry = newEntry(trackIndex, animation, loop);
    setCurrent(trackIndex, entry);
    drain();
    return entry;
}

TrackEntry* AnimationState::addAnimation(int trackIndex, const Animation* animation, bool loop, float delay) {
    if (!animation || _closing || !trackIndexAllowed(trackIndex)) return nullptr;
    if (_tracks.size() <= static_cast<size_t>(trackIndex)) _tracks.resize(static_cast<size_t>(trackIndex) + 1);
    TrackEntry* last = _tracks[static_cast<size_t>(trackIndex)];
    while (last && last->next) last = last->next;
    TrackEntry* entry = newEntry(trackIndex, animation, loop);
    // On an empty track the entry becomes current at once and its Start is queued now, while
    // update and apply hold it back until the delay has run out.
    if (!last) {
        entry->delay = std::max(0.0f, delay);
        setCurrent(trackIndex, entry);
    } else {
        last->next = entry;
        // A positive delay is a time on the previous entry's track. Zero or less counts back from
        // that entry's end: end 2 and delay -0.5 give 1.5, and -3 is held at 0.
        entry->delay = delay > 0 ? delay : std::max(0.0f, last->animationEnd() + delay);
    }
    drain();
    return entry;
}

TrackEntry* AnimationState::getCurrent(int trackIndex) const {
    if (trackIndex < 0 || static_cast<size_t>(trackIndex) >= _tracks.size()) return nullptr;
    return _tracks[static_cast<size_t>(trackIndex)];
}

void AnimationState::clearTrack(int trackIndex) {
    TrackEntry* entry = getCurrent(trackIndex);
    if (!entry) return;
    // Emptied before the drain, so listeners told of the End already find no current entry. The
    // skeleton keeps its last pose.
    _tracks[static_cast<size_t>(trackIndex)] = nullptr;
    disposeQueue(entry->next);
    entry->next = nullptr;
    if (TrackEntry* from = entry->mixingFrom) {
        entry->mixingFrom = nullptr;
        queue(EventType::End, from);
        disposeEntry(from);
    }
    queue(EventType::End, entry);
    disposeEntry(entry);
    drain();
}

void AnimationState::clearTracks() {
    // Indexed because a listener called by clearTrack may start an animation on a higher track and
    // so resize `_tracks`.
    for (size_t i = 0; i < _tracks.size(); ++i) clearTrack(static_cast<int>(i));
}

// Moves one entry's time on by `delta` (already scaled) and queues its keyed
// events and completions.
void AnimationState::updateEntry(TrackEntry& entry, float delta) {
    const float before = entry.trackTime;
    const float after = before + delta;
    std::vector<const Event*> fired;
    // The first update passes -1 so that keys at time 0 fire; later ones start from the previous
    // time, which excludes them.
    entry.animation->collectEvents(entry._updated ? before : -1.0f, after, entry.loop, fired);
    entry._updated = true;
    entry.trackTime = after;
    for (const Event* event : fired) queue(EventType::Event, &entry, event);
    const float end = entry.animationEnd();
    if (entry.loop) {
        // Compares whole passes: with an end of 2, going from 1.5 to 4.5 crosses two ends but
        // queues one Complete.
        if (end > 0 && std::floor(after / end) > std::floor(before / end)) queue(EventType::Complete, &entry);
    } else if (!entry._completed && after >= end) {
        entry._completed = true;
        queue(EventType::Complete, &entry);
    }
}

void AnimationState::update(float delta) {
    delta *= timeScale;
    for (size_t i = 0; i < _tracks.size(); ++i) {
        TrackEntry* entry = _tracks[i];
        if (!entry) continue;
        float step = delta * entry->timeScale;
        if (entry->delay > 0) {  // a first entry added with a delay has not begun
            entry->delay -= step;
            if (entry->delay > 0) continue;
            // The time left after the delay goes to the animation: delay 0.3 and step 0.5 leave
            // -0.2, so the step becomes 0.2.
            step = -entry->delay;
            entry->delay = 0;
        }
        if (TrackEntry* from = entry->mixingFrom) {
            // The outgoing entry keeps running at its own time scale during the mix, so its events
            // still fire.
            updateEntry(*from, delta * from->timeScale);
            entry->mixTime += step;
            if (entry->mixTime >= entry->mixDuration) {
                entry->mixingFrom = nullptr;
                queue(EventType::End, from);
                disposeEntry(from);
            }
        }
        TrackEntry* next = entry->next;
        if (next && entry->trackTime + step >= next->delay) {
            // The queued entry begins within this step; the rest of the step is its.
            const float untilNext = std::max(0.0f, next->delay - entry->trackTime);
            // With track time 0.9, step 0.3 and a queued delay of 1, this entry gets 0.1 and the
            // next one 0.2. Its events are queued ahead of the Interrupt from setCurrent.
            updateEntry(*entry, untilNext);
            entry->next = nullptr;
            const float rest = step - untilNext;
            // The delay has served its purpose; left positive on a current entry, it would make
            // update and apply treat the entry as not begun.
            next->delay = 0;
            setCurrent(static_cast<int>(i), next);
            updateEntry(*next, rest);
        } else {
            updateEntry(*entry, step);
        }
    }
    // Draining after the loop keeps listeners from changing tracks while they are being stepped.
    drain();
}

void AnimationState::apply(Skeleton& skeleton) const {
    for (const TrackEntry* entry : _tracks) {
        if (!entry || entry->delay > 0) continue;
        float alpha = 1;
        if (const TrackEntry* from = entry->mixingFrom) {
            // The outgoing animation is posed in full and the new one mixed over it: 0.1 into a
            // mix of 0.4 gives alpha 0.25. Tracks go in index order, so higher ones act on the
            // result of lower ones.
            from->animation->apply(skeleton, from->trackTime, from->loop, 1);
            alpha = entry->mixDuration > 0 ? std::min(1.0f, entry->mixTime / entry->mixDuration) : 1;
        }
        entry->animation->apply(skeleton, entry->trackTime, entry->loop, alpha);
    }
}

void AnimationState::drain() {
    if (_draining) return;  // the outer drain delivers what listeners queue
    _draining = true;
    for (size_t k = 0; k < _pending.size(); ++k) {
        // Copied, and the size is read again each round, because listeners may append to the queue
        // during the calls.
        const Pending pending = _pending[k];
        if (listener) {
            // Calling a copy lets the listener replace or clear itself while it runs.
            StateListener call = listener;
            call(*this, pending.type, pending.entry, pending.event);
        }
        if (pending.entry->listener) {
            StateListener call = pending.entry->listener;
            call(*this, pending.type, pending.entry, pending.event);
        }
        // Freed only after both listeners have seen the event. End is queued ahead of Dispose, so
        // it still finds the entry alive.
        if (pending.type == EventType::Dispose) {
            std::erase_if(_entries, [&](const auto& owned) { return owned.get() == pending.entry; });
        }
    }
    _pending.clear();
    _draining = false;
}

}  // namespace stage2d::skeleton
