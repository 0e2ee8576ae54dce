// The binary skeleton encoding: round trips through the writer and reader, and
// a table of malformed inputs that must be refused without reading past the
// end or allocating what a forged count asks for.

#include "effects/skeleton/runtime/SkeletonBinary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>

#include "SkeletonRuntimeFixtures.h"
#include "effects/skeleton/runtime/Animation.h"
#include "effects/skeleton/runtime/SkeletonBinaryWriter.h"

namespace stage2d {
namespace {

using skeleton::SkeletonData;
using Bytes = std::vector<unsigned char>;

// Every field of the data as text, so two datas compare in one assertion and
// a difference shows where.
std::string describe(const SkeletonData& data) {
    // Floats print with the stream's default six significant digits, so a smaller difference does
    // not show in this text; the round-trip test compares the encoded bytes as well.
    std::ostringstream out;
    for (const auto& bone : data.bones) {
        // The parent is printed by name rather than by address, so two separately loaded datas
        // give the same text; "-" stands for a root.
        out << "bone " << bone->index << ' ' << bone->name << " parent " << (bone->parent ? bone->parent->name : "-")
            << ' ' << bone->length << ' ' << bone->x << ' ' << bone->y << ' ' << bone->rotation << ' ' << bone->scaleX
            << ' ' << bone->scaleY << '\n';
    }
    for (const auto& slot : data.slots) {
        out << "slot " << slot->index << ' ' << slot->name << " bone " << slot->bone->name << ' ' << slot->r << ' '
            << slot->g << ' ' << slot->b << ' ' << slot->a << " [" << slot->attachmentName << "] "
            << static_cast<int>(slot->blendMode) << '\n';
    }
    for (const auto& skin : data.skins) {
        // The default skin is recognised by pointer, so the text also shows whether defaultSkin
        // points at the right entry of the list.
        out << "skin " << skin->name() << (skin.get() == data.defaultSkin ? " (default)" : "") << '\n';
        for (const auto& [slot, attachment] : skin->slotAttachments()) {
            out << "  " << slot << ' ' << attachment->name() << " path " << attachment->path << " type "
                << static_cast<int>(attachment->type()) << " region " << (attachment->region ? "yes" : "no") << ' '
                << attachment->r << ' ' << attachment->g << ' ' << attachment->b << ' ' << attachment->a;
            // Everything that is not a region is cast to a mesh without a check, so another
            // attachment type needs its own branch here first.
            if (attachment->type() == skeleton::AttachmentType::Region) {
                const auto& r = static_cast<const skeleton::RegionAttachment&>(*attachment);
                out << ' ' << r.x << ' ' << r.y << ' ' << r.rotation << ' ' << r.scaleX << ' ' << r.scaleY << ' '
                    << r.width << ' ' << r.height << " uvs";
                for (float uv : r.uvs) out << ' ' << uv;
            } else {
                const auto& m = static_cast<const skeleton::MeshAttachment&>(*attachment);
                // The bars keep the lists apart; without them a value that moved from the end of
                // one list to the start of the next would leave the text unchanged.
                for (const auto* list : {&m.vertices, &m.regionUVs, &m.uvs}) {
                    out << " |";
                    for (float v : *list) out << ' ' << v;
                }
                out << " |";
                for (uint16_t i : m.triangles) out << ' ' << i;
            }
            out << '\n';
        }
    }
    for (const auto& event : data.events) {
        out << "event " << event->name << ' ' << event->intValue << ' ' << event->floatValue << " ["
            << event->stringValue << "]\n";
    }
    for (const auto& animation : data.animations) {
        out << "animation " << animation->name() << ' ' << animation->duration() << '\n';
        for (const auto& timeline : animation->timelines) {
            // Prints the flat key array as it is stored, times and values together, after the
            // index of the bone or slot it drives.
            const auto frames = [&out](const char* kind, int target, const std::vector<float>& values) {
                out << "  " << kind << ' ' << target;
                for (float v : values) out << ' ' << v;
                out << '\n';
            };
            // A timeline class that matches none of these branches prints nothing, so a new kind
            // must be added here or its differences go unseen.
            if (auto* t = dynamic_cast<const skeleton::RotateTimeline*>(timeline.get())) {
                frames("rotate", t->boneIndex, t->frames);
            } else if (auto* t = dynamic_cast<const skeleton::TranslateTimeline*>(timeline.get())) {
                frames("translate", t->boneIndex, t->frames);
            } else if (auto* t = dynamic_cast<const skeleton::ScaleTimeline*>(timeline.get())) {
                frames("scale", t->boneIndex, t->frames);
            } else if (auto* t = dynamic_cast<const skeleton::ColorTimeline*>(timeline.get())) {
                frames("color", t->slotIndex, t->frames);
            } else if (auto* t = dynamic_cast<const skeleton::AttachmentTimeline*>(timeline.get())) {
                out << "  attachment " << t->slotIndex;
                // Brackets make an empty name visible, as in the key that hides the attachment.
                for (size_t k = 0; k < t->times.size(); ++k) out << ' ' << t->times[k] << " [" << t->names[k] << ']';
                out << '\n';
            } else if (auto* t = dynamic_cast<const skeleton::EventTimeline*>(timeline.get())) {
                out << "  events";
                // These are the values stored in the key itself, which may differ from the event's
                // defaults printed above: "land" fires with 7 and "hard" in the full fixture.
                for (const auto& e : t->events) {
                    out << ' ' << e.time << ' ' << e.data->name << ' ' << e.intValue << ' ' << e.floatValue << " ["
                        << e.stringValue << ']';
                }
                out << '\n';
            }
        }
    }
    return out.str();
}

// The shared fixture plus what it leaves out: a scale timeline, a colour
// timeline with two keys, an event key with its own values, a rotated and
// scaled region, a bone scale and an event float.
const char* kFullSkeletonJson = R"({
  "bones": [
    {"name": "root", "x": 10, "y": 20, "scaleX": 1.5, "scaleY": 0.5},
    {"name": "arm", "parent": "root", "x": 5, "y": 0, "rotation": 90, "length": 8},
    {"name": "hand", "parent": "arm", "x": 8, "rotation": -30}
  ],
  "slots": [
    {"name": "torso", "bone": "root", "attachment": "body"},
    {"name": "face", "bone": "arm", "attachment": "head", "blend": "additive", "color": [1, 1, 1, 0.5]},
    {"name": "cloth", "bone": "hand", "attachment": "cloth", "blend": "screen"}
  ],
  "skins": [
    {"name": "default", "attachments": [
      {"slot": "torso", "name": "body", "width": 4, "height": 2, "rotation": 45, "scaleX": 2, "x": 1, "y": -1},
      {"slot": "face", "name": "head", "width": 2, "height": 2, "color": [1, 0.5, 0.25, 1]},
      {"slot": "cloth", "name": "cloth", "type": "mesh", "path": "body",
       "vertices": [0, 0, 2, 0, 2, 2, 0, 2], "uvs": [0, 1, 1, 1, 1, 0, 0, 0], "triangles": [0, 1, 2, 0, 2, 3]}
    ]},
    {"name": "red", "attachments": [{"slot": "torso", "name": "body", "path": "head", "width": 6, "height": 6}]}
  ],
  "events": [{"name": "step", "int": 3, "float": 0.25, "string": "left"}, {"name": "land"}],
  "animations": [
    {"name": "wave", "bones": [{"bone": "arm", "rotate": [[0, 0], [1, 90]], "scale": [[0, 1, 1], [0.5, 2, 1]]},
                               {"bone": "root", "translate": [[0, 0, 0], [1.5, 10, -4]]}],
     "slots": [{"slot": "face", "attachment": [[0.75, null], [0.9, "head"]],
                "color": [[0, 1, 1, 1, 1], [1, 1, 0, 0, 0.5]]}],
     "events": [{"time": 0.5, "name": "step"}, {"time": 0.6, "name": "land", "int": 7, "string": "hard"}]},
    {"name": "idle"}
  ]
})";

// Decodes bytes against the fixture atlas, which is loaded here without texture hooks. The result
// carries the atlas and the loader along with the data, so they live as long as the caller keeps
// it. On refusal data is null; the reason goes both into the result and through the optional
// pointer, for callers that keep only the data of a temporary.
test::LoadedSkeleton readBinary(const Bytes& bytes, float scale = 1, std::string* error = nullptr) {
    test::LoadedSkeleton loaded;
    std::string atlasError;
    loaded.atlas = skeleton::Atlas::createFromJson(test::kTestAtlasJson, "", {}, &atlasError);
    // The loader is given a plain pointer to the atlas, so both are kept in the same result.
    loaded.loader = std::make_unique<skeleton::AtlasAttachmentLoader>(loaded.atlas.get());
    skeleton::SkeletonBinary reader(*loaded.loader);
    reader.setScale(scale);
    loaded.data = reader.readSkeletonData(bytes.data(), bytes.size());
    loaded.error = reader.error();
    if (error) *error = reader.error();
    return loaded;
}

TEST(SkeletonBinaryTest, ReadingTheWrittenBytesGivesTheSameDataAndTheSameBytes) {
    // "{}" covers the document in which every list is empty.
    for (const char* json : {test::kTestSkeletonJson, kFullSkeletonJson, "{}"}) {
        const test::LoadedSkeleton source = test::loadSkeleton(json);
        ASSERT_TRUE(source.data) << source.error;
        const Bytes bytes = skeleton::writeSkeletonBinary(*source.data);
        const test::LoadedSkeleton copy = readBinary(bytes);
        ASSERT_TRUE(copy.data) << copy.error;
        EXPECT_EQ(describe(*copy.data), describe(*source.data));
        // Encoding the copy again catches what the text rounds away, and shows that the order of
        // lists and keys survives.
        EXPECT_EQ(skeleton::writeSkeletonBinary(*copy.data), bytes);
    }
}

TEST(SkeletonBinaryTest, TheScaleAppliesAsInTheJsonReader) {
    const test::LoadedSkeleton unscaled = test::loadSkeleton(kFullSkeletonJson);
    ASSERT_TRUE(unscaled.data);
    const test::LoadedSkeleton json = test::loadSkeleton(kFullSkeletonJson, test::kTestAtlasJson, 2.5f);
    // The bytes are written from the unscaled data and scaled while being read. Writing from data
    // already scaled by 2.5 would apply the factor twice, 6.25 in all.
    const test::LoadedSkeleton binary = readBinary(skeleton::writeSkeletonBinary(*unscaled.data), 2.5f);
    ASSERT_TRUE(json.data && binary.data);
    EXPECT_EQ(describe(*binary.data), describe(*json.data));
    // Without this the test would also pass if both readers ignored the scale.
    EXPECT_NE(describe(*binary.data), describe(*unscaled.data));
}

TEST(SkeletonBinaryTest, EveryTruncationIsRefused) {
    const test::LoadedSkeleton source = test::loadSkeleton(kFullSkeletonJson);
    ASSERT_TRUE(source.data);
    const Bytes bytes = skeleton::writeSkeletonBinary(*source.data);
    // Starts with an empty input and stops one byte short of the full document, which would be
    // accepted.
    for (size_t length = 0; length < bytes.size(); ++length) {
        // A copy of exactly `length` bytes, so reading past it is an address error.
        const Bytes prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        std::string error;
        EXPECT_EQ(readBinary(prefix, 1, &error).data, nullptr) << length;
        // A cut inside a list reads as a count the bytes left cannot hold.
        EXPECT_TRUE(error.find("truncated") == 0 || error.find("count past the end") == 0) << length << ": " << error;
    }
}

// Hand-encoded documents: one bone "b", one slot "s" showing region "r",
// one skin, one event "e", one animation "a" with one timeline; each row
// changes one field.
class Encoder {
public:
    // Grows at the end only; each method appends to it and returns the encoder, so a record can be
    // written as one chain in field order.
    Bytes bytes;
    Encoder& u8(uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    // Low byte first, whatever the host's byte order: 0x0102 is stored as 02 01. u32 builds on
    // this by writing its low half first.
    Encoder& u16(uint16_t v) { return u8(static_cast<uint8_t>(v)).u8(static_cast<uint8_t>(v >> 8)); }
    Encoder& u32(uint32_t v) { return u16(static_cast<uint16_t>(v)).u16(static_cast<uint16_t>(v >> 16)); }
    // Copies the float's bit pattern instead of converting the number, so 1.0f is stored as 00 00
    // 80 3F.
    Encoder& f32(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return u32(bits);
    }
    // The length comes first as 32 bits, and no terminating zero follows the characters.
    Encoder& str(const std::string& s) {
        u32(static_cast<uint32_t>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    Encoder& floats(int n, float v = 1) {
        for (int i = 0; i < n; ++i) f32(v);
        return *this;
    }
};

// The defaults describe a document the reader accepts, so a table row fails for the one thing it
// changes. The counts and the bone name's length are only numbers written into the bytes: raising
// one does not add data, which is how a row forges a count.
struct Fields {
    std::string magic = "S2SK";
    uint8_t version = 1;
    uint32_t boneCount = 1;
    uint32_t boneNameLength = 1;
    // -1 means no parent. The only bone has index 0, so a parent of 0 would name the bone itself.
    int32_t parent = -1;
    uint32_t slotBone = 0;
    uint8_t blend = 0;
    uint32_t skinAttachments = 1;
    // 0 writes a region and 2 a mesh.
    uint8_t attachmentType = 0;
    // Matches the three vertices that encode always writes for a mesh.
    uint32_t meshVertices = 3;
    std::vector<uint16_t> triangles{0, 1, 2};
    // 0 writes rotate keys and 5 event keys; another number is followed by the rotate layout.
    uint8_t timelineKind = 0;
    uint32_t keyCount = 2;
    // Also the animation's duration, since this is its last key.
    float secondKeyTime = 1;
    uint32_t eventIndex = 0;
    uint32_t animationCount = 1;
    bool trailingByte = false;
};

// Writes the fields in the order the reader takes them: header, bones, slots, skins, events,
// animations. There are no tags between the sections, so adding or dropping a single value here
// shifts the meaning of everything after it.
Bytes encode(const Fields& f) {
    Encoder e;
    // The magic goes in as bare characters, without the length that str puts in front.
    for (char c : f.magic) e.u8(static_cast<uint8_t>(c));
    e.u8(f.version);
    // The name is written by hand so that its length can be false. The cast turns a parent of -1
    // into 0xFFFFFFFF, which the reader must take back as a signed number.
    e.u32(f.boneCount).u32(f.boneNameLength).u8('b').u32(static_cast<uint32_t>(f.parent)).floats(6);
    e.u32(1).str("s").u32(f.slotBone).floats(4).str("r").u8(f.blend);
    e.u32(1).str("default").u32(f.skinAttachments);
    e.u32(0).str("r").str("body").u8(f.attachmentType).floats(4);
    if (f.attachmentType == 2) {
        // Four floats for each of the three vertices, whatever count was written just before them.
        e.u32(f.meshVertices).floats(4 * 3, 0.5f).u32(static_cast<uint32_t>(f.triangles.size()));
        for (uint16_t index : f.triangles) e.u16(index);
    } else {
        // The region's position, rotation, two scales, width and height make seven numbers.
        e.floats(7);
    }
    e.u32(1).str("e").u32(0).f32(0).str("");
    e.u32(f.animationCount).str("a").u32(1).u8(f.timelineKind);
    // Event keys carry no target index, unlike the bone timeline below; each key is a time, an
    // event index, an int, a float and a string.
    if (f.timelineKind == 5) {
        e.u32(f.keyCount).f32(0).u32(f.eventIndex).u32(0).f32(0).str("");
        e.f32(f.secondKeyTime).u32(f.eventIndex).u32(0).f32(0).str("");
    } else {
        e.u32(0).u32(f.keyCount).f32(0).f32(0).f32(f.secondKeyTime).f32(90);  // rotate keys of bone 0
    }
    if (f.trailingByte) e.u8(0);
    return e.bytes;
}

TEST(SkeletonBinaryTest, MalformedInputsAreRefusedWithAReason) {
    // Each row edits a fresh set of fields. The error is a fragment to look for, so the reader's
    // message may say more, such as the name of the item at fault.
    struct Case {
        const char* what;
        std::function<void(Fields&)> change;
        const char* error;  // nullptr: accepted
    };
    const Case cases[] = {
        {"the plain document", [](Fields&) {}, nullptr},
        {"a mesh", [](Fields& f) { f.attachmentType = 2; }, nullptr},
        {"events", [](Fields& f) { f.timelineKind = 5; }, nullptr},
        {"other magic", [](Fields& f) { f.magic = "S2SX"; }, "not a binary skeleton"},
        {"a later version", [](Fields& f) { f.version = 2; }, "unknown binary skeleton version 2"},
        {"4 billion bones", [](Fields& f) { f.boneCount = 0xFFFFFFFF; }, "count past the end: bones"},
        {"a name longer than the file", [](Fields& f) { f.boneNameLength = 0x7FFFFFFF; }, "truncated: bone"},
        {"a parent after its child", [](Fields& f) { f.parent = 0; }, "parent not listed before it"},
        {"a negative parent", [](Fields& f) { f.parent = -2; }, "bad parent index"},
        {"a slot on a missing bone", [](Fields& f) { f.slotBone = 1; }, "index out of range: slot bone"},
        {"blend mode 4", [](Fields& f) { f.blend = 4; }, "unknown blend mode"},
        {"a huge attachment count", [](Fields& f) { f.skinAttachments = 0x10000000; }, "count past the end"},
        {"attachment type 1", [](Fields& f) { f.attachmentType = 1; }, "unknown type 1"},
        {"a mesh claiming 2^30 vertices",
         [](Fields& f) {
             f.attachmentType = 2;
             // At four floats, or 16 bytes, a vertex this claims 2^34 bytes. That product wraps to
             // 0 in 32 bits, so a size check done in 32-bit arithmetic would let it through.
             f.meshVertices = 0x40000000;
         },
         "count past the end: mesh vertices"},
        {"a triangle index past the vertices",
         [](Fields& f) {
             f.attachmentType = 2;
             // Three vertices have the indices 0 to 2, so 3 is the first one outside.
             f.triangles = {0, 1, 3};
         },
         "a triangle index outside the vertices"},
        {"a partial triangle",
         [](Fields& f) {
             f.attachmentType = 2;
             // Both indices are in range; only their number is wrong.
             f.triangles = {0, 1};
         },
         "3 indices each"},
        {"timeline kind 9", [](Fields& f) { f.timelineKind = 9; }, "unknown timeline kind 9"},
        {"keys going backwards", [](Fields& f) { f.secondKeyTime = -1; }, "key times go backwards"},
        {"a NaN key time", [](Fields& f) { f.secondKeyTime = std::nanf(""); }, "key times go backwards"},
        {"a huge key count", [](Fields& f) { f.keyCount = 0x20000000; }, "count past the end: keys"},
        {"a missing event",
         [](Fields& f) {
             f.timelineKind = 5;
             // The document has a single event, so 0 is the only valid index.
             f.eventIndex = 1;
         },
         "index out of range: event key"},
        {"a huge animation count", [](Fields& f) { f.animationCount = 0xFFFFFF; }, "count past the end: animations"},
        {"a byte after the end", [](Fields& f) { f.trailingByte = true; }, "bytes after the last animation"},
    };
    for (const Case& c : cases) {
        // Adds the row's description to a failure message, since all the rows share the same
        // assertions.
        SCOPED_TRACE(c.what);
        Fields fields;
        c.change(fields);
        std::string error;
        const test::LoadedSkeleton loaded = readBinary(encode(fields), 1, &error);
        if (!c.error) {
            // ASSERT rather than EXPECT, because the next line reads through data.
            ASSERT_TRUE(loaded.data) << error;
            // Both timeline layouts put their last key at 1, so this holds for every accepted row.
            EXPECT_EQ(loaded.data->animations[0]->duration(), 1);
            continue;
        }
        EXPECT_EQ(loaded.data, nullptr);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

// The bytes are well formed here; what fails is finding the region, so the reader has to pass on
// the loader's reason.
TEST(SkeletonBinaryTest, AMissingRegionIsTheLoadersRefusal) {
    Fields fields;
    Bytes bytes = encode(fields);
    // The region path "body" -> "bodx": no such region in the atlas.
    const auto at = std::search(bytes.begin(), bytes.end(), std::begin("body"), std::end("body") - 1);
    // The search must succeed before the iterator is written through below.
    ASSERT_NE(at, bytes.end());
    // Replacing one letter keeps the string's length, so its length field and everything after it
    // still read correctly.
    at[3] = 'x';
    std::string error;
    EXPECT_EQ(readBinary(bytes, 1, &error).data, nullptr);
    EXPECT_NE(error.find("bodx"), std::string::npos) << error;
}

}  // namespace
}  // namespace stage2d
