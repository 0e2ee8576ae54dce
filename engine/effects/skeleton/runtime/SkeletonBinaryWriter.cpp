/*
 * Turns a SkeletonData into the bytes that the Reader in SkeletonBinary.cpp decodes. One Writer
 * grows a single buffer: first magic and version, then bones, slots, skins, events and animations,
 * each list led by its count. Pointers between entries become list indices. The encoding has no
 * field tags or padding, so the order and width of every write must match the reads there, and a
 * change to one side needs the same change on the other. The data is taken as consistent and is
 * not checked here.
 */
#include "effects/skeleton/runtime/SkeletonBinaryWriter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "effects/skeleton/runtime/Animation.h"
#include "effects/skeleton/runtime/SkeletonBinary.h"

namespace stage2d::skeleton {

namespace {

// Appends fields to `bytes` with the low byte first whatever the machine's own byte order, since
// values are split by shifting.
class Writer {
public:
    std::vector<unsigned char> bytes;

    void u8(uint8_t value) { bytes.push_back(value); }
    void u16(uint16_t value) {
        bytes.push_back(static_cast<unsigned char>(value));
        bytes.push_back(static_cast<unsigned char>(value >> 8));
    }
    void u32(uint32_t value) {
        // Shifts by 0, 8, 16 and 24, so 0x12345678 is written as 78 56 34 12.
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<unsigned char>(value >> shift));
    }
    void i32(int32_t value) {
        // Copies the bit pattern, so -1 is written as four 0xFF bytes.
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        u32(bits);
    }
    void f32(float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        u32(bits);
    }
    // Counts and string lengths take 32 bits in the encoding, so sizes must fit in that range.
    void count(size_t value) { u32(static_cast<uint32_t>(value)); }
    void string(const std::string& value) {
        count(value.size());
        bytes.insert(bytes.end(), value.begin(), value.end());
    }
    void floats(const std::vector<float>& values) {
        for (float value : values) f32(value);
    }
};

// Finds an entry by address, not by name, so entries with equal names stay distinct. An item that
// is not in the list gives the list's size, an index the reader refuses. The search is linear and
// runs once for each event key.
template <typename T>
uint32_t indexOf(const std::vector<std::unique_ptr<T>>& list, const T* item) {
    const auto it = std::find_if(list.begin(), list.end(), [item](const auto& entry) { return entry.get() == item; });
    return static_cast<uint32_t>(it - list.begin());
}

// Keyed frames of `stride` floats (time and values).
void writeFrames(Writer& out, const std::vector<float>& frames, size_t stride) {
    // `frames` must hold whole keys: 6 floats at stride 3 are 2 keys.
    out.count(frames.size() / stride);
    out.floats(frames);
}

// Picks the encoding from the timeline's dynamic type. The strides passed to writeFrames are one
// time plus the values of a key, 2, 3, 3 and 5, matching the 1, 2, 2 and 4 values that the reader
// passes to readKeys.
void writeTimeline(Writer& out, const SkeletonData& data, const Timeline& timeline) {
    // Kinds as SkeletonBinary numbers them: rotate 0, translate 1, scale 2,
    // colour 3, attachment 4, events 5.
    if (const auto* rotate = dynamic_cast<const RotateTimeline*>(&timeline)) {
        out.u8(0);
        out.u32(static_cast<uint32_t>(rotate->boneIndex));
        writeFrames(out, rotate->frames, 2);
    } else if (const auto* translate = dynamic_cast<const TranslateTimeline*>(&timeline)) {
        out.u8(1);
        out.u32(static_cast<uint32_t>(translate->boneIndex));
        writeFrames(out, translate->frames, 3);
    } else if (const auto* scale = dynamic_cast<const ScaleTimeline*>(&timeline)) {
        out.u8(2);
        out.u32(static_cast<uint32_t>(scale->boneIndex));
        writeFrames(out, scale->frames, 3);
    } else if (const auto* color = dynamic_cast<const ColorTimeline*>(&timeline)) {
        out.u8(3);
        out.u32(static_cast<uint32_t>(color->slotIndex));
        writeFrames(out, color->frames, 5);
    } else if (const auto* attachment = dynamic_cast<const AttachmentTimeline*>(&timeline)) {
        out.u8(4);
        out.u32(static_cast<uint32_t>(attachment->slotIndex));
        out.count(attachment->times.size());
        // `names` must be at least as long as `times`, since both are read at the same k.
        for (size_t k = 0; k < attachment->times.size(); ++k) {
            out.f32(attachment->times[k]);
            out.string(attachment->names[k]);
        }
    } else if (const auto* events = dynamic_cast<const EventTimeline*>(&timeline)) {
        out.u8(5);
        out.count(events->events.size());
        for (const Event& event : events->events) {
            out.f32(event.time);
            out.u32(indexOf(data.events, event.data));
            out.i32(event.intValue);
            out.f32(event.floatValue);
            out.string(event.stringValue);
        }
    }
}

}  // namespace

// Values go out as held, with no scale undone: a bone length of 10 that was read at scale 2 is
// held, and written, as 20.
std::vector<unsigned char> writeSkeletonBinary(const SkeletonData& data) {
    Writer out;
    for (char c : kSkeletonBinaryMagic) out.u8(static_cast<uint8_t>(c));
    out.u8(kSkeletonBinaryVersion);

    out.count(data.bones.size());
    for (const auto& bone : data.bones) {
        out.string(bone->name);
        // Relies on each bone's `index` being its position in `data.bones`, and on parents
        // standing before their children; the reader refuses a parent index that is not smaller
        // than the bone's own.
        out.i32(bone->parent ? bone->parent->index : -1);
        for (float value : {bone->length, bone->x, bone->y, bone->rotation, bone->scaleX, bone->scaleY}) out.f32(value);
    }

    out.count(data.slots.size());
    for (const auto& slot : data.slots) {
        out.string(slot->name);
        // Every slot must have a bone here, as the encoding has no value for a slot without one.
        out.u32(static_cast<uint32_t>(slot->bone->index));
        for (float value : {slot->r, slot->g, slot->b, slot->a}) out.f32(value);
        out.string(slot->attachmentName);
        out.u8(static_cast<uint8_t>(slot->blendMode));
    }

    out.count(data.skins.size());
    for (const auto& skin : data.skins) {
        out.string(skin->name());
        // Entries come sorted by slot index and then by name, so the order in which attachments
        // were added does not affect the bytes.
        const auto entries = skin->slotAttachments();
        out.count(entries.size());
        for (const auto& [slot, attachment] : entries) {
            out.u32(static_cast<uint32_t>(slot));
            out.string(attachment->name());
            out.string(attachment->path);
            out.u8(static_cast<uint8_t>(attachment->type()));
            for (float value : {attachment->r, attachment->g, attachment->b, attachment->a}) out.f32(value);
            if (attachment->type() == AttachmentType::Region) {
                const auto& region = static_cast<const RegionAttachment&>(*attachment);
                for (float value :
                     {region.x, region.y, region.rotation, region.scaleX, region.scaleY, region.width, region.height}) {
                    out.f32(value);
                }
            } else {
                const auto& mesh = static_cast<const MeshAttachment&>(*attachment);
                // The vertex count is half the number of position floats. The texture coordinates
                // get no count of their own, so `regionUVs` must be as long as `vertices`;
                // otherwise the reader would take the fields after it from the wrong place.
                out.count(mesh.vertices.size() / 2);
                out.floats(mesh.vertices);
                out.floats(mesh.regionUVs);
                out.count(mesh.triangles.size());
                for (uint16_t index : mesh.triangles) out.u16(index);
            }
        }
    }

    out.count(data.events.size());
    for (const auto& event : data.events) {
        out.string(event->name);
        out.i32(event->intValue);
        out.f32(event->floatValue);
        out.string(event->stringValue);
    }

    out.count(data.animations.size());
    for (const auto& animation : data.animations) {
        out.string(animation->name());
        out.count(animation->timelines.size());
        for (const auto& timeline : animation->timelines) writeTimeline(out, data, *timeline);
    }
    // `bytes` is a member of a local object, which a plain return would copy; the move hands over
    // the buffer.
    return std::move(out.bytes);
}

}  // namespace stage2d::skeleton
