#pragma once
// A skeleton node that plays animations: an animation state with tracks,
// queued entries and mixes, advanced and applied each frame while the node
// runs, before the skeleton is drawn. What happens on the tracks reaches the
// program through listeners: one set per node, and one set per track entry.
//
// A per-entry set lives on the entry and is freed after the entry's dispose
// event; never keep a TrackEntry past it. A node without skeleton has no state:
// the track operations refuse (null or false) and log. Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "effects/skeleton/SkeletonRenderer.h"
#include "effects/skeleton/runtime/AnimationState.h"

namespace stage2d {

class SkeletonAnimation : public SkeletonRenderer {
public:
    using EntryListener = std::function<void(skeleton::TrackEntry*)>;
    using EventListener = std::function<void(skeleton::TrackEntry*, const skeleton::Event*)>;

    static SkeletonAnimation* create();
    static SkeletonAnimation* createWithData(skeleton::SkeletonData* skeletonData, bool ownsSkeletonData = false);
    // Takes over the atlas.
    static SkeletonAnimation* createWithJsonFile(const std::string& skeletonFile, skeleton::Atlas* atlas,
                                                 float scale = 1);
    static SkeletonAnimation* createWithJsonFile(const std::string& skeletonFile, const std::string& atlasFile,
                                                 float scale = 1);

    // Takes over the atlas.
    static SkeletonAnimation* createWithBinaryFile(const std::string& skeletonFile, skeleton::Atlas* atlas,
                                                   float scale = 1);
    static SkeletonAnimation* createWithBinaryFile(const std::string& skeletonFile, const std::string& atlasFile,
                                                   float scale = 1);

    SkeletonAnimation() = default;
    ~SkeletonAnimation() override;

    void update(float delta) override;

    // The caller keeps owning `stateData`; it must outlive the node.
    bool setAnimationStateData(skeleton::AnimationStateData* stateData);
    // Nothing when either animation is missing.
    bool setMix(const std::string& fromAnimation, const std::string& toAnimation, float duration);
    // Null and a log line for a missing animation. The calls that change
    // tracks run listeners, which may remove the node: it stays alive until
    // the call is over, and the entry returned is then null. While the state
    // is being released (the node's destruction) they do nothing.
    skeleton::TrackEntry* setAnimation(int trackIndex, const std::string& name, bool loop);
    skeleton::TrackEntry* addAnimation(int trackIndex, const std::string& name, bool loop, float delay = 0);
    const skeleton::Animation* findAnimation(const std::string& name) const;
    skeleton::TrackEntry* getCurrent(int trackIndex = 0) const;
    bool clearTracks();
    bool clearTrack(int trackIndex = 0);
    skeleton::AnimationState* getState() const { return _state.get(); }

    void setStartListener(const EntryListener& listener) { _startListener = listener; }
    void setInterruptListener(const EntryListener& listener) { _interruptListener = listener; }
    void setEndListener(const EntryListener& listener) { _endListener = listener; }
    void setDisposeListener(const EntryListener& listener) { _disposeListener = listener; }
    void setCompleteListener(const EntryListener& listener) { _completeListener = listener; }
    void setEventListener(const EventListener& listener) { _eventListener = listener; }

    void setTrackStartListener(skeleton::TrackEntry* entry, const EntryListener& listener);
    void setTrackInterruptListener(skeleton::TrackEntry* entry, const EntryListener& listener);
    void setTrackEndListener(skeleton::TrackEntry* entry, const EntryListener& listener);
    void setTrackDisposeListener(skeleton::TrackEntry* entry, const EntryListener& listener);
    void setTrackCompleteListener(skeleton::TrackEntry* entry, const EntryListener& listener);
    void setTrackEventListener(skeleton::TrackEntry* entry, const EventListener& listener);

    void initialize() override;

protected:
    void releaseSkeleton() override;
    // While the animation state delivers its events, the node keeps it and
    // what it refers to: a listener (a script's handler) that re-initialises
    // the node (initialize, an init, setAnimationStateData) is refused with a
    // log line, as the state it runs in would be freed under it.
    bool refusesRelease(const char* operation) const override;
    virtual void onAnimationStateEvent(skeleton::TrackEntry* entry, skeleton::EventType type,
                                       const skeleton::Event* event);
    virtual void onTrackEntryEvent(skeleton::TrackEntry* entry, skeleton::EventType type, const skeleton::Event* event);

private:
    struct TrackEntryListeners;
    TrackEntryListeners& listenersOf(skeleton::TrackEntry* entry);
    void makeState(skeleton::AnimationStateData* stateData, bool owns);
    // Runs a call into the state that may run listeners, holding the node.
    template <typename Call>
    auto holdingNode(Call call);
    void releaseState();

    std::unique_ptr<skeleton::AnimationState> _state;
    skeleton::AnimationStateData* _stateData = nullptr;
    bool _ownsAnimationStateData = false;
    bool _releasingState = false;
    EntryListener _startListener;
    EntryListener _interruptListener;
    EntryListener _endListener;
    EntryListener _disposeListener;
    EntryListener _completeListener;
    EventListener _eventListener;
};

}  // namespace stage2d
