#pragma once
// Keyed changes over time: timelines of bone rotation, translation and scale,
// of slot attachments and colours, and of user events. An animation applies
// its timelines to a skeleton at a time, mixed with the current pose by alpha.

#include <memory>
#include <string>
#include <vector>

namespace stage2d::skeleton {

class Skeleton;
struct EventData;

// A keyed user event as it fires: its data and the values of its key.
struct Event {
    const EventData* data = nullptr;
    float time = 0;
    int intValue = 0;
    float floatValue = 0;
    std::string stringValue;
};

class Timeline {
public:
    virtual ~Timeline() = default;
    // Poses `skeleton` at `time`; `alpha` 1 sets the keyed value, less mixes it
    // into the current one. Event timelines add the events keyed in
    // (lastTime, time] to `events` (when not null).
    virtual void apply(Skeleton& skeleton, float lastTime, float time, std::vector<const Event*>* events,
                       float alpha) const = 0;
};

// Frame times ascend. Values between keys are interpolated linearly; before
// the first key a timeline changes nothing.
class RotateTimeline : public Timeline {
public:
    int boneIndex = 0;
    std::vector<float> frames;  // time, angle (degrees added to the setup rotation)
    void apply(Skeleton&, float, float, std::vector<const Event*>*, float) const override;
};

class TranslateTimeline : public Timeline {
public:
    int boneIndex = 0;
    std::vector<float> frames;  // time, x, y (added to the setup position)
    void apply(Skeleton&, float, float, std::vector<const Event*>*, float) const override;
};

class ScaleTimeline : public Timeline {
public:
    int boneIndex = 0;
    std::vector<float> frames;  // time, x, y (multiplying the setup scale)
    void apply(Skeleton&, float, float, std::vector<const Event*>*, float) const override;
};

class ColorTimeline : public Timeline {
public:
    int slotIndex = 0;
    std::vector<float> frames;  // time, r, g, b, a
    void apply(Skeleton&, float, float, std::vector<const Event*>*, float) const override;
};

// Steps, no interpolation: the last key at or before the time wins.
class AttachmentTimeline : public Timeline {
public:
    int slotIndex = 0;
    std::vector<float> times;
    std::vector<std::string> names;  // "" clears the slot
    void apply(Skeleton&, float, float, std::vector<const Event*>*, float) const override;
};

class EventTimeline : public Timeline {
public:
    std::vector<Event> events;  // by ascending time
    void collect(float lastTime, float time, std::vector<const Event*>& fired) const;
    void apply(Skeleton&, float, float, std::vector<const Event*>*, float) const override;
};

class Animation {
public:
    Animation(std::string name, float duration) : _name(std::move(name)), _duration(duration) {}

    const std::string& name() const { return _name; }
    float duration() const { return _duration; }
    std::vector<std::unique_ptr<Timeline>> timelines;

    // Poses the skeleton at `time`, mixed in by `alpha`; with `loop` the time
    // wraps at the duration.
    void apply(Skeleton& skeleton, float time, bool loop, float alpha) const;
    // Adds the events keyed in (lastTime, time], in order; with `loop` a pass
    // that crosses the end gives those up to the end, then those from the start.
    // A lastTime below 0 includes keys at 0.
    void collectEvents(float lastTime, float time, bool loop, std::vector<const Event*>& events) const;

private:
    std::string _name;
    float _duration;
};

}  // namespace stage2d::skeleton
