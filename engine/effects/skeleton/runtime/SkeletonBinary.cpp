/*
 * Decodes a byte buffer into a SkeletonData in a single forward pass. Cursor hands out
 * little-endian fields and checks each read against the bytes left, while Reader turns those
 * fields into bones, slots, skins, events and animations. The section order matters, because later
 * records point at earlier ones by index: slots need bones, attachments need slots, and timelines
 * need bones, slots and events. A failed check anywhere throws ReadError through refuse, and
 * readSkeletonData turns that into a null result plus an error text. No partly built skeleton
 * reaches the caller.
 */
#include "effects/skeleton/runtime/SkeletonBinary.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "effects/skeleton/runtime/Animation.h"
#include "effects/skeleton/runtime/AttachmentLoader.h"

namespace stage2d::skeleton {

namespace {

// Thrown inside the reader only, caught by readSkeletonData.
struct ReadError {
    std::string message;
};

// Marked noreturn so that callers need no return value after it, as in the default case of
// readTimeline.
[[noreturn]] void refuse(std::string message) { throw ReadError{std::move(message)}; }

// Little-endian fields over a byte range; every read checks what is left.
class Cursor {
public:
    // Borrows the bytes without copying them, so the buffer must stay alive and unchanged while
    // the cursor is in use.
    Cursor(const unsigned char* bytes, size_t size) : _at(bytes), _end(bytes + size) {}

    size_t left() const { return static_cast<size_t>(_end - _at); }

    // Compares sizes instead of forming `_at + bytes`, which for a huge length would be a pointer
    // outside the buffer. The position does not move, so callers advance `_at` themselves once
    // this has passed.
    void need(size_t bytes, const char* what) {
        if (bytes > left()) refuse(std::string("truncated: ") + what);
    }

    uint8_t u8(const char* what) {
        need(1, what);
        return *_at++;
    }

    uint16_t u16(const char* what) {
        need(2, what);
        // Low byte first: the bytes 0x34 0x12 give 0x1234.
        const uint16_t value = static_cast<uint16_t>(_at[0] | (_at[1] << 8));
        _at += 2;
        return value;
    }

    uint32_t u32(const char* what) {
        need(4, what);
        // Each byte is widened to uint32_t before the shift, since a byte of 0x80 or more shifted
        // left by 24 would not fit in an int.
        const uint32_t value = static_cast<uint32_t>(_at[0]) | (static_cast<uint32_t>(_at[1]) << 8) |
                               (static_cast<uint32_t>(_at[2]) << 16) | (static_cast<uint32_t>(_at[3]) << 24);
        _at += 4;
        return value;
    }

    int32_t i32(const char* what) {
        const uint32_t bits = u32(what);
        // The bits are copied, not converted, so four bytes of 0xFF give -1, the value readBones
        // takes as "no parent".
        int32_t value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    float f32(const char* what) {
        const uint32_t bits = u32(what);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    // A 32-bit length followed by that many raw bytes with no terminator. The length is checked
    // before the string is built, so it cannot ask for more memory than the input holds.
    std::string string(const char* what) {
        const uint32_t length = u32(what);
        need(length, what);
        std::string value(reinterpret_cast<const char*>(_at), length);
        _at += length;
        return value;
    }

    // A count of records of at least `minimumBytes` each: refused when the
    // bytes left cannot hold that many, so a forged count allocates nothing.
    uint32_t count(size_t minimumBytes, const char* what) {
        const uint32_t n = u32(what);
        // Divides instead of multiplying, so a large count cannot wrap around and pass. With 100
        // bytes left and bones of at least 32 bytes, 100 / 32 allows a count of 3 and refuses 4.
        if (minimumBytes > 0 && n > left() / minimumBytes) refuse(std::string("count past the end: ") + what);
        return n;
    }

    // An index into a list of `size` entries.
    uint32_t index(size_t size, const char* what) {
        const uint32_t value = u32(what);
        // With an empty list every value is refused, so a slot in a skeleton without bones fails
        // here and not at the lookup.
        if (value >= size) refuse(std::string("index out of range: ") + what);
        return value;
    }

private:
    const unsigned char* _at;
    const unsigned char* _end;
};

// Smallest encoded sizes, for the count checks.
constexpr size_t kStringBytes = 4;
// These sums must follow the fields read below: a bone is a name length, a parent index and six
// floats, 4 + 4 + 24 = 32 bytes. A minimum set too high would refuse valid files, and one set too
// low only weakens the early count check, as each field is still checked when read.
constexpr size_t kBoneBytes = kStringBytes + 4 + 6 * 4;
constexpr size_t kSlotBytes = kStringBytes + 4 + 4 * 4 + kStringBytes + 1;
constexpr size_t kSkinBytes = kStringBytes + 4;
// Covers only what all attachments share: slot index, two string lengths, type byte and colour, 29
// bytes. The region or mesh fields that follow are left out because their size depends on the
// type.
constexpr size_t kAttachmentBytes = 4 + 2 * kStringBytes + 1 + 4 * 4;
constexpr size_t kEventBytes = kStringBytes + 4 + 4 + kStringBytes;
constexpr size_t kAnimationBytes = kStringBytes + 4;
// The shortest timeline is an events one without keys: a kind byte and a key count. The other
// kinds add a bone or slot index.
constexpr size_t kTimelineBytes = 1 + 4;
constexpr size_t kFloatBytes = 4;

// Timeline kinds in the encoding.
enum TimelineKind : uint8_t { kRotate = 0, kTranslate = 1, kScale = 2, kColor = 3, kAttachment = 4, kEvents = 5 };

// Serves one read: it fills `_data` section by section and read() moves the result out. When a
// check throws, the half-built data is destroyed together with the reader.
class Reader {
public:
    Reader(AttachmentLoader& loader, float scale, Cursor& in) : _loader(loader), _scale(scale), _in(in) {}

    std::unique_ptr<SkeletonData> read() {
        // Magic and version take five bytes, four plus one. They are checked before the data is
        // created, so a foreign file is refused early.
        _in.need(5, "header");
        char magic[4];
        for (char& c : magic) c = static_cast<char>(_in.u8("header"));
        if (std::memcmp(magic, kSkeletonBinaryMagic, 4) != 0) refuse("not a binary skeleton");
        const uint8_t version = _in.u8("header");
        if (version != kSkeletonBinaryVersion) refuse("unknown binary skeleton version " + std::to_string(version));
        _data = std::make_unique<SkeletonData>();
        readBones();
        readSlots();
        readSkins();
        readEvents();
        readAnimations();
        // Leftover bytes mean that the counts and the content disagree, so the whole input is
        // refused even though every section was read.
        if (_in.left() != 0) refuse("bytes after the last animation");
        return std::move(_data);
    }

private:
    // Reads a string that must not be empty. Optional strings, such as a slot's attachment name or
    // an attachment's path, call `_in.string` directly.
    std::string name(const char* what) {
        std::string value = _in.string(what);
        if (value.empty()) refuse(std::string("a ") + what + " without a name");
        return value;
    }

    void readColor(float* rgba, const char* what) {
        for (int i = 0; i < 4; ++i) rgba[i] = _in.f32(what);
    }

    // Bones are stored in file order and `index` is the position in that order, which slots,
    // timelines and child bones use to refer to them.
    void readBones() {
        const uint32_t count = _in.count(kBoneBytes, "bones");
        for (uint32_t i = 0; i < count; ++i) {
            auto bone = std::make_unique<BoneData>();
            bone->name = name("bone");
            if (_data->findBone(bone->name)) refuse("two bones named " + bone->name);
            const int32_t parent = _in.i32("bone");
            if (parent >= 0) {
                // A parent must have a smaller index than its child: bone 2 may name 0 or 1, but
                // not 2 or 3. This rules out cycles and means the parent already exists when the
                // pointer is taken. -1 marks a root, and other negative values are refused.
                if (static_cast<uint32_t>(parent) >= i) refuse("bone " + bone->name + ": parent not listed before it");
                bone->parent = _data->bones[static_cast<size_t>(parent)].get();
            } else if (parent != -1) {
                refuse("bone " + bone->name + ": bad parent index");
            }
            bone->index = static_cast<int>(i);
            // Only lengths and positions take the scale; rotation and the bone's own scale factors
            // are stored as read. At scale 2, a bone at x = 10 with scaleX = 1 ends up at x = 20
            // with scaleX = 1.
            bone->length = _in.f32("bone") * _scale;
            bone->x = _in.f32("bone") * _scale;
            bone->y = _in.f32("bone") * _scale;
            bone->rotation = _in.f32("bone");
            bone->scaleX = _in.f32("bone");
            bone->scaleY = _in.f32("bone");
            _data->addBone(std::move(bone));
        }
    }

    void readSlots() {
        const uint32_t count = _in.count(kSlotBytes, "slots");
        for (uint32_t i = 0; i < count; ++i) {
            auto slot = std::make_unique<SlotData>();
            slot->name = name("slot");
            if (_data->findSlot(slot->name)) refuse("two slots named " + slot->name);
            // The raw pointer stays valid while the list of bones grows, because the list holds
            // unique_ptrs and the bones themselves do not move.
            slot->bone = _data->bones[_in.index(_data->bones.size(), "slot bone")].get();
            slot->index = static_cast<int>(i);
            float color[4];
            readColor(color, "slot");
            slot->r = color[0];
            slot->g = color[1];
            slot->b = color[2];
            slot->a = color[3];
            slot->attachmentName = _in.string("slot");
            const uint8_t blend = _in.u8("slot");
            // Screen has the highest value of BlendMode, 3, so a byte of 4 or more is refused
            // before the cast. A mode added after Screen needs this limit raised.
            if (blend > static_cast<uint8_t>(BlendMode::Screen)) refuse("slot " + slot->name + ": unknown blend mode");
            slot->blendMode = static_cast<BlendMode>(blend);
            _data->addSlot(std::move(slot));
        }
    }

    void readSkins() {
        const uint32_t count = _in.count(kSkinBytes, "skins");
        for (uint32_t i = 0; i < count; ++i) {
            const std::string skinName = name("skin");
            if (_data->findSkin(skinName)) refuse("two skins named " + skinName);
            auto skin = std::make_unique<Skin>(skinName);
            const uint32_t attachments = _in.count(kAttachmentBytes, "attachments");
            for (uint32_t a = 0; a < attachments; ++a) readAttachment(*skin);
            // The pointer is taken before the skin is moved into the list. The move transfers
            // ownership only, so defaultSkin still points at the same object.
            if (skinName == "default") _data->defaultSkin = skin.get();
            _data->addSkin(std::move(skin));
        }
    }

    // Reads one attachment record, has the loader create the object, fills in the fields and gives
    // it to the skin. Two records with the same slot and name do not fail: Skin::addAttachment
    // keeps the later one.
    void readAttachment(Skin& skin) {
        const uint32_t slotIndex = _in.index(_data->slots.size(), "attachment slot");
        const std::string attachmentName = name("attachment");
        std::string path = _in.string("attachment");
        // An empty path stands for "same as the name", so the loader is given a path that is not
        // empty.
        if (path.empty()) path = attachmentName;
        const uint8_t kind = _in.u8("attachment");
        if (kind != static_cast<uint8_t>(AttachmentType::Region) &&
            kind != static_cast<uint8_t>(AttachmentType::Mesh)) {
            refuse("attachment " + attachmentName + ": unknown type " + std::to_string(kind));
        }
        const auto type = static_cast<AttachmentType>(kind);
        float color[4];
        readColor(color, "attachment");
        // The fields are read before the loader sees the attachment, so a
        // truncated record never reaches the host.
        RegionFields region;
        // Only the struct matching `type` is filled; the other stays at its defaults and is not
        // used.
        MeshFields mesh;
        if (type == AttachmentType::Region) {
            region = readRegion();
        } else {
            mesh = readMesh(attachmentName);
        }
        std::unique_ptr<Attachment> attachment = _loader.createAttachment(type, attachmentName, path);
        // A null attachment makes the whole read fail, with the loader's own message as the error.
        if (!attachment) refuse(_loader.error());
        attachment->r = color[0];
        attachment->g = color[1];
        attachment->b = color[2];
        attachment->a = color[3];
        if (type == AttachmentType::Region) {
            // The cast is unchecked, so the loader must return an object of the class that belongs
            // to the requested type.
            auto& target = static_cast<RegionAttachment&>(*attachment);
            target.x = region.values[0] * _scale;
            target.y = region.values[1] * _scale;
            target.rotation = region.values[2];
            target.scaleX = region.values[3];
            target.scaleY = region.values[4];
            target.width = region.values[5] * _scale;
            target.height = region.values[6] * _scale;
        } else {
            // Nothing is scaled here, because readMesh has already scaled the positions. Region
            // values are scaled above, after readRegion has returned them raw.
            auto& target = static_cast<MeshAttachment&>(*attachment);
            target.vertices = std::move(mesh.vertices);
            target.regionUVs = std::move(mesh.uvs);
            target.triangles = std::move(mesh.triangles);
        }
        // Runs after all fields are set, so the loader sees the attachment's final size, colour
        // and geometry. Ownership passes to the skin only afterwards.
        _loader.configureAttachment(*attachment);
        skin.addAttachment(static_cast<int>(slotIndex), std::move(attachment));
    }

    struct RegionFields {
        float values[7] = {};  // x, y, rotation, scaleX, scaleY, width, height
    };

    struct MeshFields {
        std::vector<float> vertices, uvs;
        std::vector<uint16_t> triangles;
    };

    RegionFields readRegion() {
        RegionFields fields;
        for (float& value : fields.values) value = _in.f32("region");
        return fields;
    }

    MeshFields readMesh(const std::string& meshName) {
        MeshFields fields;
        // Four floats (x, y, u, v) per vertex.
        const uint32_t vertexCount = _in.count(4 * kFloatBytes, "mesh vertices");
        // Triangle indices are 16 bits wide, so the vertex count is held to 65535. That also keeps
        // `2 * vertexCount` at 131070 or less, far from overflowing.
        if (vertexCount > std::numeric_limits<uint16_t>::max()) refuse("mesh " + meshName + ": too many vertices");
        fields.vertices.reserve(2 * size_t{vertexCount});
        // All positions come first and then all texture coordinates, not interleaved per vertex.
        // Only positions take the scale.
        for (uint32_t i = 0; i < 2 * vertexCount; ++i) fields.vertices.push_back(_in.f32("mesh") * _scale);
        fields.uvs.reserve(2 * size_t{vertexCount});
        for (uint32_t i = 0; i < 2 * vertexCount; ++i) fields.uvs.push_back(_in.f32("mesh"));
        const uint32_t indexCount = _in.count(2, "mesh triangles");
        // The count is of indices, not of triangles: two triangles are stored as 6.
        if (indexCount % 3 != 0) refuse("mesh " + meshName + ": triangles need 3 indices each");
        fields.triangles.reserve(indexCount);
        for (uint32_t i = 0; i < indexCount; ++i) {
            const uint16_t index = _in.u16("mesh");
            // Keeps every stored index inside the vertex list. A mesh without vertices can
            // therefore have no triangles either.
            if (index >= vertexCount) refuse("mesh " + meshName + ": a triangle index outside the vertices");
            fields.triangles.push_back(index);
        }
        return fields;
    }

    // Unlike the other named lists, events may share a name. Event keys refer to them by index, so
    // each stays reachable from a timeline, while findEvent returns the first.
    void readEvents() {
        const uint32_t count = _in.count(kEventBytes, "events");
        for (uint32_t i = 0; i < count; ++i) {
            auto event = std::make_unique<EventData>();
            event->name = name("event");
            event->intValue = _in.i32("event");
            event->floatValue = _in.f32("event");
            event->stringValue = _in.string("event");
            _data->addEvent(std::move(event));
        }
    }

    void readAnimations() {
        const uint32_t count = _in.count(kAnimationBytes, "animations");
        for (uint32_t i = 0; i < count; ++i) {
            const std::string animationName = name("animation");
            if (_data->findAnimation(animationName)) refuse("two animations named " + animationName);
            // Shared by all timelines of this animation and raised by keyTime to the latest key.
            // Timelines ending at 1.5 and 2.0 give 2.0, and an animation without keys gives 0. It
            // must be complete before the Animation is constructed with it.
            float end = 0;
            std::vector<std::unique_ptr<Timeline>> timelines;
            const uint32_t timelineCount = _in.count(kTimelineBytes, "timelines");
            for (uint32_t t = 0; t < timelineCount; ++t) timelines.push_back(readTimeline(&end));
            auto animation = std::make_unique<Animation>(animationName, end);
            animation->timelines = std::move(timelines);
            _data->addAnimation(std::move(animation));
        }
    }

    // Keys of a time and `values` floats each, times not decreasing.
    std::vector<float> readKeys(int values, float valueScale, float* end) {
        // One key takes 4 bytes for the time and 4 for each value: 8 for rotate, 12 for translate
        // and scale, 20 for colour. The result is one flat list, so a rotate timeline with two
        // keys is time, angle, time, angle.
        const uint32_t keys = _in.count((1 + static_cast<size_t>(values)) * kFloatBytes, "keys");
        std::vector<float> frames;
        frames.reserve(size_t{keys} * (1 + static_cast<size_t>(values)));
        float previous = -std::numeric_limits<float>::infinity();
        for (uint32_t k = 0; k < keys; ++k) {
            const float time = keyTime(&previous, end);
            frames.push_back(time);
            for (int v = 0; v < values; ++v) frames.push_back(_in.f32("key") * valueScale);
        }
        return frames;
    }

    // Reads one key time, checks it against the key before it and extends the animation's end.
    // `previous` belongs to one timeline and starts at minus infinity, so a negative first time
    // passes. Equal times are allowed.
    float keyTime(float* previous, float* end) {
        const float time = _in.f32("key");
        // Written as a negated >= so that NaN, for which every comparison is false, is refused
        // too; `time < *previous` would let it through.
        if (!(time >= *previous)) refuse("key times go backwards");
        *previous = time;
        *end = std::max(*end, time);
        return time;
    }

    // Reads the kind byte, then the target index where the kind has one, then the keys. `end` is
    // handed on to keyTime.
    std::unique_ptr<Timeline> readTimeline(float* end) {
        const uint8_t kind = _in.u8("timeline");
        switch (kind) {
            case kRotate:
            case kTranslate:
            case kScale: {
                const int boneIndex = static_cast<int>(_in.index(_data->bones.size(), "timeline bone"));
                if (kind == kRotate) {
                    auto timeline = std::make_unique<RotateTimeline>();
                    timeline->boneIndex = boneIndex;
                    timeline->frames = readKeys(1, 1, end);
                    return timeline;
                }
                if (kind == kTranslate) {
                    auto timeline = std::make_unique<TranslateTimeline>();
                    timeline->boneIndex = boneIndex;
                    // Translate values are distances and take the skeleton's scale, while rotate,
                    // scale and colour values pass 1 to stay as read.
                    timeline->frames = readKeys(2, _scale, end);
                    return timeline;
                }
                auto timeline = std::make_unique<ScaleTimeline>();
                timeline->boneIndex = boneIndex;
                timeline->frames = readKeys(2, 1, end);
                return timeline;
            }
            case kColor: {
                auto timeline = std::make_unique<ColorTimeline>();
                timeline->slotIndex = static_cast<int>(_in.index(_data->slots.size(), "timeline slot"));
                timeline->frames = readKeys(4, 1, end);
                return timeline;
            }
            case kAttachment: {
                auto timeline = std::make_unique<AttachmentTimeline>();
                timeline->slotIndex = static_cast<int>(_in.index(_data->slots.size(), "timeline slot"));
                const uint32_t keys = _in.count(kFloatBytes + kStringBytes, "keys");
                float previous = -std::numeric_limits<float>::infinity();
                for (uint32_t k = 0; k < keys; ++k) {
                    timeline->times.push_back(keyTime(&previous, end));
                    // Names are kept as text and not looked up here, so a name that no skin holds
                    // does not make the read fail. `times` and `names` grow together and share
                    // their indices.
                    timeline->names.push_back(_in.string("key"));
                }
                return timeline;
            }
            case kEvents: {
                auto timeline = std::make_unique<EventTimeline>();
                // Time, event index, int, float and string length: 20 bytes for a key with an
                // empty string.
                const uint32_t keys = _in.count(kFloatBytes + 4 + 4 + 4 + kStringBytes, "keys");
                float previous = -std::numeric_limits<float>::infinity();
                for (uint32_t k = 0; k < keys; ++k) {
                    Event event;
                    event.time = keyTime(&previous, end);
                    // Points into the events owned by the same SkeletonData, which is why events
                    // are read before animations. The key carries its own int, float and string
                    // values beside those of the event.
                    event.data = _data->events[_in.index(_data->events.size(), "event key")].get();
                    event.intValue = _in.i32("key");
                    event.floatValue = _in.f32("key");
                    event.stringValue = _in.string("key");
                    timeline->events.push_back(std::move(event));
                }
                return timeline;
            }
            default:
                refuse("unknown timeline kind " + std::to_string(kind));
        }
    }

    AttachmentLoader& _loader;
    float _scale;
    // Held by reference: the loader and the cursor must outlive the reader.
    Cursor& _in;
    std::unique_ptr<SkeletonData> _data;
};

}  // namespace

// Clears the old error first, so after a success `error()` is empty. Only ReadError is turned into
// null; other exceptions, such as std::bad_alloc or one thrown by the loader, pass on to the
// caller.
std::unique_ptr<SkeletonData> SkeletonBinary::readSkeletonData(const unsigned char* bytes, size_t size) {
    _error.clear();
    Cursor in(bytes, size);
    try {
        return Reader(_loader, _scale, in).read();
    } catch (const ReadError& failure) {
        _error = failure.message;
        return nullptr;
    }
}

}  // namespace stage2d::skeleton
