/*
 * Turns keyed values into changes of bones and slots, and finds the events passed between two
 * times. Posing and events take separate paths: Animation::apply runs the timelines in their
 * stored order without an event list, while collectEvents asks just the event timelines. The pose
 * timelines look up their keys through shared helpers that rely on ascending times. Nothing here
 * keeps playback state, so the caller supplies both the previous and the current time.
 */
#include "effects/skeleton/runtime/Animation.h"

#include <cmath>

#include "effects/skeleton/runtime/Skeleton.h"

namespace stage2d::skeleton {

namespace {

// Index of the first value of the key frame at or before `time` in frames of
// `stride` floats, or -1 before the first key.
int keyAtOrBefore(const std::vector<float>& frames, int stride, float time) {
    // Each key takes `stride` floats with its time first, so 9 floats at stride 3 are 3 keys. The
    // scan can stop at the first later key only because times ascend.
    const int count = static_cast<int>(frames.size()) / stride;
    int found = -1;
    for (int i = 0; i < count; ++i) {
        if (frames[static_cast<size_t>(i * stride)] > time) break;
        found = i;
    }
    return found;
}

// Interpolates the `values` floats after the time of each key; false before the first key.
bool sample(const std::vector<float>& frames, int values, float time, float* out) {
    const int stride = values + 1;
    const int key = keyAtOrBefore(frames, stride, time);
    if (key < 0) return false;
    const size_t at = static_cast<size_t>(key * stride);
    const size_t next = at + static_cast<size_t>(stride);
    // At or past the last key there is nothing to interpolate towards, so its values hold.
    if (next >= frames.size()) {
        for (int i = 0; i < values; ++i) out[i] = frames[at + 1 + static_cast<size_t>(i)];
        return true;
    }
    const float span = frames[next] - frames[at];
    // With keys 10 at time 0 and 30 at time 2, time 0.5 gives t = 0.25 and the value 15.
    const float t = span > 0 ? (time - frames[at]) / span : 0;
    for (int i = 0; i < values; ++i) {
        const float from = frames[at + 1 + static_cast<size_t>(i)];
        const float to = frames[next + 1 + static_cast<size_t>(i)];
        out[i] = from + (to - from) * t;
    }
    return true;
}

}  // namespace

void RotateTimeline::apply(Skeleton& skeleton, float, float time, std::vector<const Event*>*, float alpha) const {
    float angle;
    if (!sample(frames, 1, time, &angle)) return;
    Bone& bone = *skeleton.bones()[static_cast<size_t>(boneIndex)];
    // Measured from the current rotation. With setup 0, angle 350 and current 10 the delta is 340,
    // which wraps to -20; at alpha 0.5 the bone then turns to 0 instead of 180.
    float delta = bone.data().rotation + angle - bone.rotation;
    // Mix along the shorter way round.
    delta -= 360.0f * std::round(delta / 360.0f);
    bone.rotation += delta * alpha;
}

void TranslateTimeline::apply(Skeleton& skeleton, float, float time, std::vector<const Event*>*, float alpha) const {
    float value[2];
    if (!sample(frames, 2, time, value)) return;
    Bone& bone = *skeleton.bones()[static_cast<size_t>(boneIndex)];
    // The target is built from the setup pose, not the current one, so applying the same time
    // again at alpha 1 does not accumulate.
    bone.x += (bone.data().x + value[0] - bone.x) * alpha;
    bone.y += (bone.data().y + value[1] - bone.y) * alpha;
}

void ScaleTimeline::apply(Skeleton& skeleton, float, float time, std::vector<const Event*>*, float alpha) const {
    float value[2];
    if (!sample(frames, 2, time, value)) return;
    Bone& bone = *skeleton.bones()[static_cast<size_t>(boneIndex)];
    bone.scaleX += (bone.data().scaleX * value[0] - bone.scaleX) * alpha;
    bone.scaleY += (bone.data().scaleY * value[1] - bone.scaleY) * alpha;
}

void ColorTimeline::apply(Skeleton& skeleton, float, float time, std::vector<const Event*>*, float alpha) const {
    float value[4];
    if (!sample(frames, 4, time, value)) return;
    Slot& slot = *skeleton.slots()[static_cast<size_t>(slotIndex)];
    // Keyed colours are absolute: unlike the bone timelines, the slot's setup colour plays no
    // part.
    slot.r += (value[0] - slot.r) * alpha;
    slot.g += (value[1] - slot.g) * alpha;
    slot.b += (value[2] - slot.b) * alpha;
    slot.a += (value[3] - slot.a) * alpha;
}

// Alpha is ignored because an attachment cannot be half shown: the switch is complete even at the
// start of a mix.
void AttachmentTimeline::apply(Skeleton& skeleton, float, float time, std::vector<const Event*>*, float) const {
    const int key = keyAtOrBefore(times, 1, time);
    if (key < 0) return;
    const std::string& name = names[static_cast<size_t>(key)];
    Slot& slot = *skeleton.slots()[static_cast<size_t>(slotIndex)];
    slot.attachment = name.empty() ? nullptr : skeleton.getAttachment(slotIndex, name);
}

void EventTimeline::apply(Skeleton&, float lastTime, float time, std::vector<const Event*>* fired, float) const {
    if (fired) collect(lastTime, time, *fired);
}

void EventTimeline::collect(float lastTime, float time, std::vector<const Event*>& fired) const {
    for (const Event& event : events) {
        // Open at the start and closed at the end, so back-to-back steps fire a key on their
        // shared boundary once.
        if (event.time > lastTime && event.time <= time) fired.push_back(&event);
    }
}

void Animation::apply(Skeleton& skeleton, float time, bool loop, float alpha) const {
    // A looped time equal to the duration wraps to 0 and shows the first frame; without loop,
    // later times hold the last keys.
    if (loop && _duration > 0) time = std::fmod(time, _duration);
    for (const auto& timeline : timelines) timeline->apply(skeleton, time, time, nullptr, alpha);
}

void Animation::collectEvents(float lastTime, float time, bool loop, std::vector<const Event*>& events) const {
    for (const auto& timeline : timelines) {
        const auto* eventTimeline = dynamic_cast<const EventTimeline*>(timeline.get());
        if (!eventTimeline) continue;
        if (!loop || _duration <= 0) {
            eventTimeline->collect(lastTime, time, events);
            continue;
        }
        // A negative lastTime counts as pass 0; its floor would be -1 and look like a crossed end.
        // For a duration of 2, going from 1.5 to 2.5 collects (1.5, 2], then (-1, 0.5], where the
        // -1 lets keys at 0 fire again.
        const float lastLoop = lastTime < 0 ? 0 : std::floor(lastTime / _duration);
        const float loops = std::floor(time / _duration);
        float from = lastTime < 0 ? lastTime : lastTime - lastLoop * _duration;
        // One step spanning several whole passes fires each key once per pass
        // crossed, at most twice: the end of the pass it left and the pass it entered.
        if (loops > lastLoop) {
            eventTimeline->collect(from, _duration, events);
            from = -1.0f;
        }
        eventTimeline->collect(from, time - loops * _duration, events);
    }
}

}  // namespace stage2d::skeleton
