/*
 * Turns the text of a skeleton document into a SkeletonData, or into an error message.
 * readSkeletonData parses the text and gives the root to a Reader made for that call, which reads
 * the sections in a fixed order: slots name bones, skins name slots, and animations name bones,
 * slots and events, so what is named must be there first. A broken rule ends the reading through
 * refuse, whose ReadError becomes the error text and a null result. Optional scalar fields take
 * their default even when they have the wrong type, while a list of the wrong type is refused.
 */
#include "effects/skeleton/runtime/SkeletonJson.h"

#include <algorithm>
#include <limits>

#include "effects/skeleton/runtime/Animation.h"
#include "effects/skeleton/runtime/AttachmentLoader.h"
#include "effects/skeleton/runtime/internal/JsonFields.h"
#include "foundation/formats/JsonDocument.h"

namespace stage2d::skeleton {

namespace {

using rapidjson::Value;

// Thrown inside the reader only, caught by readSkeletonData.
struct ReadError {
    std::string message;
};

// Marked noreturn so that blendByName may end in it without a return value, and readAttachment may
// use its type variable after the branch that refuses.
[[noreturn]] void refuse(std::string message) { throw ReadError{std::move(message)}; }

// A missing list gives null, which the callers decide about. A member that is there but is no
// array, JSON null included, ends the reading.
const Value* arrayMember(const Value& object, const char* name) {
    const Value* value = json::member(object, name);
    if (!value) return nullptr;
    if (!value->IsArray()) refuse(std::string("\"") + name + "\" is no array");
    return value;
}

// Leaves rgba as the caller filled it when there is no colour, so the caller sets the default
// first. The numbers are not clamped: 1.5 stays 1.5.
void readColor(const Value& object, float* rgba) {
    const Value* color = arrayMember(object, "color");
    if (!color) return;
    if (color->Size() != 4) refuse("a colour needs 4 numbers");
    for (rapidjson::SizeType i = 0; i < 4; ++i) {
        if (!(*color)[i].IsNumber()) refuse("a colour needs 4 numbers");
        rgba[i] = (*color)[i].GetFloat();
    }
}

std::vector<float> readFloats(const Value& array, const char* what) {
    std::vector<float> result;
    for (const auto& value : array.GetArray()) {
        if (!value.IsNumber()) refuse(std::string(what) + " holds a non-number");
        result.push_back(value.GetFloat());
    }
    return result;
}

// A blend field that is missing or no string arrives as an empty name and becomes Normal. Names
// must match in case.
BlendMode blendByName(const std::string& name) {
    if (name.empty() || name == "normal") return BlendMode::Normal;
    if (name == "additive") return BlendMode::Additive;
    if (name == "multiply") return BlendMode::Multiply;
    if (name == "screen") return BlendMode::Screen;
    refuse("unknown blend mode: " + name);
}

// Key frames [[time, v1, ...], ...] of `values` numbers each, flattened;
// times must not decrease. Returns the last time through `end`.
std::vector<float> readKeys(const Value& keys, int values, float valueScale, float* end) {
    // A key takes values + 1 floats, the time first. With two values and a valueScale of 2, [[0,
    // 3, 4], [0.5, 5, 6]] becomes 0, 6, 8, 0.5, 10, 12; the times stay unscaled.
    std::vector<float> frames;
    // Minus infinity lets the first key have a time below zero. Equal times pass the test below,
    // so two keys may share one moment.
    float previous = -std::numeric_limits<float>::infinity();
    for (const auto& key : keys.GetArray()) {
        if (!key.IsArray() || key.Size() != static_cast<rapidjson::SizeType>(values + 1)) {
            refuse("a key needs a time and " + std::to_string(values) + " value(s)");
        }
        // The whole key is checked before the first GetFloat, which in RapidJSON requires a
        // number.
        for (const auto& number : key.GetArray()) {
            if (!number.IsNumber()) refuse("a key holds a non-number");
        }
        const float time = key[0].GetFloat();
        if (time < previous) refuse("key times go backwards");
        previous = time;
        frames.push_back(time);
        for (int i = 1; i <= values; ++i)
            frames.push_back(key[static_cast<rapidjson::SizeType>(i)].GetFloat() * valueScale);
        *end = std::max(*end, time);
    }
    // The end was raised, not set, because the timelines of one animation share it. An empty key
    // list leaves it as it was.
    return frames;
}

// Builds one SkeletonData in _data and resolves names against what is already in it. When refuse
// throws, the half-built skeleton is destroyed together with the Reader.
class Reader {
public:
    Reader(AttachmentLoader& loader, float scale) : _loader(loader), _scale(scale) {}

    std::unique_ptr<SkeletonData> read(const Value& root) {
        if (!root.IsObject()) refuse("the document is no object");
        _data = std::make_unique<SkeletonData>();
        if (const Value* bones = arrayMember(root, "bones")) readBones(*bones);
        if (const Value* slots = arrayMember(root, "slots")) readSlots(*slots);
        if (const Value* skins = arrayMember(root, "skins")) readSkins(*skins);
        if (const Value* events = arrayMember(root, "events")) readEvents(*events);
        if (const Value* animations = arrayMember(root, "animations")) readAnimations(*animations);
        // A member is not moved out by a plain return, hence the explicit move. The Reader is
        // empty afterwards.
        return std::move(_data);
    }

private:
    void readBones(const Value& bones) {
        for (const auto& value : bones.GetArray()) {
            auto bone = std::make_unique<BoneData>();
            bone->name = json::stringField(value, "name");
            if (bone->name.empty()) refuse("a bone without a name");
            if (_data->findBone(bone->name)) refuse("two bones named " + bone->name);
            const std::string parent = json::stringField(value, "parent");
            if (!parent.empty()) {
                // The bone itself is not added yet, so one that names itself or a later bone as
                // its parent is refused. That rules out cycles among the parents.
                bone->parent = _data->findBone(parent);
                if (!bone->parent) refuse("bone " + bone->name + ": parent not found (parents come first): " + parent);
            }
            // The count before the bone goes in, so the first bone gets 0.
            bone->index = static_cast<int>(_data->bones.size());
            // Lengths and positions are scaled, rotation and scale factors are not: with a _scale
            // of 0.5, an x of 40 becomes 20 and a scaleX of 2 stays 2.
            bone->length = json::floatField(value, "length", 0) * _scale;
            bone->x = json::floatField(value, "x", 0) * _scale;
            bone->y = json::floatField(value, "y", 0) * _scale;
            bone->rotation = json::floatField(value, "rotation", 0);
            bone->scaleX = json::floatField(value, "scaleX", 1);
            bone->scaleY = json::floatField(value, "scaleY", 1);
            _data->addBone(std::move(bone));
        }
    }

    void readSlots(const Value& slots) {
        for (const auto& value : slots.GetArray()) {
            auto slot = std::make_unique<SlotData>();
            slot->name = json::stringField(value, "name");
            if (slot->name.empty()) refuse("a slot without a name");
            if (_data->findSlot(slot->name)) refuse("two slots named " + slot->name);
            const std::string bone = json::stringField(value, "bone");
            slot->bone = _data->findBone(bone);
            // Unlike a bone's parent, the bone of a slot is required. A missing field is looked up
            // as an empty name, which readBones gives to no bone.
            if (!slot->bone) refuse("slot " + slot->name + ": bone not found: " + bone);
            slot->index = static_cast<int>(_data->slots.size());
            float color[4] = {1, 1, 1, 1};
            readColor(value, color);
            slot->r = color[0];
            slot->g = color[1];
            slot->b = color[2];
            slot->a = color[3];
            // Kept as a name, because the skins that hold the attachments are read after the
            // slots.
            slot->attachmentName = json::stringField(value, "attachment");
            slot->blendMode = blendByName(json::stringField(value, "blend"));
            _data->addSlot(std::move(slot));
        }
    }

    void readSkins(const Value& skins) {
        for (const auto& value : skins.GetArray()) {
            const std::string name = json::stringField(value, "name");
            if (name.empty()) refuse("a skin without a name");
            if (_data->findSkin(name)) refuse("two skins named " + name);
            auto skin = std::make_unique<Skin>(name);
            if (const Value* attachments = arrayMember(value, "attachments")) {
                for (const auto& attachment : attachments->GetArray()) readAttachment(*skin, attachment);
            }
            // The raw pointer stays good after the move below, which passes on the ownership but
            // leaves the Skin where it is.
            if (name == "default") _data->defaultSkin = skin.get();
            _data->addSkin(std::move(skin));
        }
    }

    // Resolves the slot and the type, has the loader create the attachment, fills in colour and
    // shape, and then lets the loader configure it.
    void readAttachment(Skin& skin, const Value& value) {
        const std::string slotName = json::stringField(value, "slot");
        const int slotIndex = _data->findSlotIndex(slotName);
        if (slotIndex < 0) refuse("skin " + skin.name() + ": slot not found: " + slotName);
        const std::string name = json::stringField(value, "name");
        if (name.empty()) refuse("skin " + skin.name() + ": an attachment without a name");
        const std::string typeName = json::stringField(value, "type", "region");
        AttachmentType type;
        if (typeName == "region") {
            type = AttachmentType::Region;
        } else if (typeName == "mesh") {
            type = AttachmentType::Mesh;
        } else {
            refuse("attachment " + name + ": unknown type: " + typeName);
        }
        // Without a path the attachment's name serves as one, so the field is needed only where
        // the two differ.
        const std::string path = json::stringField(value, "path", name.c_str());
        std::unique_ptr<Attachment> attachment = _loader.createAttachment(type, name, path);
        if (!attachment) refuse(_loader.error());
        float color[4] = {1, 1, 1, 1};
        readColor(value, color);
        attachment->r = color[0];
        attachment->g = color[1];
        attachment->b = color[2];
        attachment->a = color[3];
        if (type == AttachmentType::Region) {
            // This cast and the one for meshes rest on the loader returning the class that matches
            // the type it was asked for.
            auto& region = static_cast<RegionAttachment&>(*attachment);
            region.x = json::floatField(value, "x", 0) * _scale;
            region.y = json::floatField(value, "y", 0) * _scale;
            region.rotation = json::floatField(value, "rotation", 0);
            region.scaleX = json::floatField(value, "scaleX", 1);
            region.scaleY = json::floatField(value, "scaleY", 1);
            region.width = json::floatField(value, "width", 0) * _scale;
            region.height = json::floatField(value, "height", 0) * _scale;
        } else {
            readMesh(static_cast<MeshAttachment&>(*attachment), value);
        }
        // Comes after colour, size and mesh data are set, so that the loader can work from the
        // final values.
        _loader.configureAttachment(*attachment);
        skin.addAttachment(slotIndex, std::move(attachment));
    }

    void readMesh(MeshAttachment& mesh, const Value& value) {
        const Value* vertices = arrayMember(value, "vertices");
        const Value* uvs = arrayMember(value, "uvs");
        const Value* triangles = arrayMember(value, "triangles");
        if (!vertices || !uvs || !triangles) refuse("mesh " + mesh.name() + ": needs vertices, uvs and triangles");
        mesh.vertices = readFloats(*vertices, "vertices");
        // Only the positions are scaled; the uvs are kept as read.
        for (float& coordinate : mesh.vertices) coordinate *= _scale;
        mesh.regionUVs = readFloats(*uvs, "uvs");
        // Both lists hold two numbers per vertex: a mesh of 4 vertices has 8 and 8, while 7 and 7
        // or 8 and 6 are refused.
        if (mesh.vertices.size() % 2 != 0 || mesh.regionUVs.size() != mesh.vertices.size()) {
            refuse("mesh " + mesh.name() + ": vertices and uvs need one x, y and one u, v pair per vertex");
        }
        const size_t vertexCount = mesh.vertices.size() / 2;
        // Indices are stored in 16 bits. At most 65535 vertices pass, so the highest index, 65534,
        // fits the cast below.
        if (vertexCount > std::numeric_limits<uint16_t>::max()) refuse("mesh " + mesh.name() + ": too many vertices");
        if (triangles->Size() % 3 != 0) refuse("mesh " + mesh.name() + ": triangles need 3 indices each");
        for (const auto& index : triangles->GetArray()) {
            // IsUint is false for negative numbers and fractions. In a mesh without vertices no
            // index passes.
            if (!index.IsUint() || index.GetUint() >= vertexCount) {
                refuse("mesh " + mesh.name() + ": a triangle index outside the vertices");
            }
            mesh.triangles.push_back(static_cast<uint16_t>(index.GetUint()));
        }
    }

    void readEvents(const Value& events) {
        for (const auto& value : events.GetArray()) {
            auto event = std::make_unique<EventData>();
            event->name = json::stringField(value, "name");
            if (event->name.empty()) refuse("an event without a name");
            // These values are the defaults for the event's keys, see readEventTimeline.
            event->intValue = json::intField(value, "int", 0);
            event->floatValue = json::floatField(value, "float", 0);
            event->stringValue = json::stringField(value, "string");
            _data->addEvent(std::move(event));
        }
    }

    void readAnimations(const Value& animations) {
        for (const auto& value : animations.GetArray()) {
            const std::string name = json::stringField(value, "name");
            if (name.empty()) refuse("an animation without a name");
            if (_data->findAnimation(name)) refuse("two animations named " + name);
            // Gathers the latest key time of the animation's timelines. It starts at 0, so an
            // animation without keys, or with negative times only, ends at 0.
            float end = 0;
            std::vector<std::unique_ptr<Timeline>> timelines;
            if (const Value* bones = arrayMember(value, "bones")) readBoneTimelines(*bones, timelines, &end);
            if (const Value* slots = arrayMember(value, "slots")) readSlotTimelines(*slots, timelines, &end);
            if (const Value* events = arrayMember(value, "events")) readEventTimeline(*events, timelines, &end);
            auto animation = std::make_unique<Animation>(name, end);
            animation->timelines = std::move(timelines);
            _data->addAnimation(std::move(animation));
        }
    }

    void readBoneTimelines(const Value& bones, std::vector<std::unique_ptr<Timeline>>& timelines, float* end) {
        for (const auto& value : bones.GetArray()) {
            const std::string boneName = json::stringField(value, "bone");
            const int boneIndex = _data->findBoneIndex(boneName);
            if (boneIndex < 0) refuse("animation: bone not found: " + boneName);
            if (const Value* keys = arrayMember(value, "rotate")) {
                auto timeline = std::make_unique<RotateTimeline>();
                timeline->boneIndex = boneIndex;
                // Only translate passes _scale to readKeys, since its values are distances.
                // Angles, scale factors and colours pass 1 and stay as written.
                timeline->frames = readKeys(*keys, 1, 1, end);
                timelines.push_back(std::move(timeline));
            }
            if (const Value* keys = arrayMember(value, "translate")) {
                auto timeline = std::make_unique<TranslateTimeline>();
                timeline->boneIndex = boneIndex;
                timeline->frames = readKeys(*keys, 2, _scale, end);
                timelines.push_back(std::move(timeline));
            }
            if (const Value* keys = arrayMember(value, "scale")) {
                auto timeline = std::make_unique<ScaleTimeline>();
                timeline->boneIndex = boneIndex;
                timeline->frames = readKeys(*keys, 2, 1, end);
                timelines.push_back(std::move(timeline));
            }
        }
    }

    void readSlotTimelines(const Value& slots, std::vector<std::unique_ptr<Timeline>>& timelines, float* end) {
        for (const auto& value : slots.GetArray()) {
            const std::string slotName = json::stringField(value, "slot");
            const int slotIndex = _data->findSlotIndex(slotName);
            if (slotIndex < 0) refuse("animation: slot not found: " + slotName);
            if (const Value* keys = arrayMember(value, "color")) {
                auto timeline = std::make_unique<ColorTimeline>();
                timeline->slotIndex = slotIndex;
                timeline->frames = readKeys(*keys, 4, 1, end);
                timelines.push_back(std::move(timeline));
            }
            if (const Value* keys = arrayMember(value, "attachment")) {
                // Entry i of times and entry i of names belong to the same key. A null name adds
                // an entry as well, so the two lists stay equally long.
                auto timeline = std::make_unique<AttachmentTimeline>();
                timeline->slotIndex = slotIndex;
                // readKeys takes numbers only, so the rules for times are repeated here for keys
                // that hold a name.
                float previous = -std::numeric_limits<float>::infinity();
                for (const auto& key : keys->GetArray()) {
                    if (!key.IsArray() || key.Size() != 2 || !key[0].IsNumber() ||
                        !(key[1].IsString() || key[1].IsNull())) {
                        refuse("an attachment key needs a time and a name or null");
                    }
                    const float time = key[0].GetFloat();
                    if (time < previous) refuse("key times go backwards");
                    previous = time;
                    timeline->times.push_back(time);
                    timeline->names.push_back(key[1].IsString() ? key[1].GetString() : "");
                    *end = std::max(*end, time);
                }
                timelines.push_back(std::move(timeline));
            }
        }
    }

    void readEventTimeline(const Value& events, std::vector<std::unique_ptr<Timeline>>& timelines, float* end) {
        auto timeline = std::make_unique<EventTimeline>();
        float previous = -std::numeric_limits<float>::infinity();
        for (const auto& value : events.GetArray()) {
            const std::string name = json::stringField(value, "name");
            const EventData* data = _data->findEvent(name);
            if (!data) refuse("animation: event not found: " + name);
            Event event;
            event.data = data;
            // A key without a time counts as time 0, so it passes at the start of the list but is
            // refused after a key with a time above 0.
            event.time = json::floatField(value, "time", 0);
            if (event.time < previous) refuse("key times go backwards");
            previous = event.time;
            // A key overrides single values: if the event has an int of 3 and the key gives only a
            // float, the int stays 3.
            event.intValue = json::intField(value, "int", data->intValue);
            event.floatValue = json::floatField(value, "float", data->floatValue);
            event.stringValue = json::stringField(value, "string", data->stringValue.c_str());
            *end = std::max(*end, event.time);
            timeline->events.push_back(std::move(event));
        }
        timelines.push_back(std::move(timeline));
    }

    // Borrowed from SkeletonJson, which holds a reference too, so the loader must outlive both.
    AttachmentLoader& _loader;
    float _scale;
    std::unique_ptr<SkeletonData> _data;
};

}  // namespace

std::unique_ptr<SkeletonData> SkeletonJson::readSkeletonData(const std::string& text) {
    // The message of an earlier failure must not remain after a successful read.
    _error.clear();
    rapidjson::Document document;
    const auto result = formats::readJsonDocument(document, text);
    if (!result) {
        _error = result.message();
        return nullptr;
    }
    try {
        // The Reader lives for this expression only, so no state passes from one document to the
        // next.
        return Reader(_loader, _scale).read(document);
    } catch (const ReadError& failure) {
        // Only ReadError ends here. Other exceptions, such as a failed allocation, go on to the
        // caller.
        _error = failure.message;
        return nullptr;
    }
}

}  // namespace stage2d::skeleton
