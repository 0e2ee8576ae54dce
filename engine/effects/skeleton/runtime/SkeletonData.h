#pragma once
// The shared, read-only description of a skeleton: its bones, slots, skins,
// events and animations. Several skeletons (poses) may use one data; the data
// owns the attachments of its skins.

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "effects/skeleton/runtime/Attachment.h"

namespace stage2d::skeleton {

class Animation;

struct BoneData {
    int index = 0;
    std::string name;
    BoneData* parent = nullptr;  // null for a root; parents come before their children
    float length = 0;
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
};

// How a slot's pixels blend with what lies below.
enum class BlendMode { Normal = 0, Additive = 1, Multiply = 2, Screen = 3 };

struct SlotData {
    int index = 0;
    std::string name;
    BoneData* bone = nullptr;
    float r = 1, g = 1, b = 1, a = 1;
    std::string attachmentName;  // shown in the setup pose; "" for none
    BlendMode blendMode = BlendMode::Normal;
};

struct EventData {
    std::string name;
    int intValue = 0;
    float floatValue = 0;
    std::string stringValue;
};

// Attachments by slot index and name.
class Skin {
public:
    explicit Skin(std::string name) : _name(std::move(name)) {}
    const std::string& name() const { return _name; }

    void addAttachment(int slotIndex, std::unique_ptr<Attachment> attachment);
    Attachment* getAttachment(int slotIndex, const std::string& name) const;
    // Every attachment, in slot order.
    std::vector<Attachment*> attachments() const;
    // The same, each with its slot index.
    std::vector<std::pair<int, Attachment*>> slotAttachments() const;

private:
    std::string _name;
    std::map<std::pair<int, std::string>, std::unique_ptr<Attachment>> _attachments;
};

class SkeletonData {
public:
    SkeletonData();
    ~SkeletonData();
    SkeletonData(const SkeletonData&) = delete;
    SkeletonData& operator=(const SkeletonData&) = delete;

    // Read freely; entries are added only through the add functions below,
    // which keep the lookups by name in step with the lists.
    std::vector<std::unique_ptr<BoneData>> bones;
    std::vector<std::unique_ptr<SlotData>> slots;
    std::vector<std::unique_ptr<Skin>> skins;
    Skin* defaultSkin = nullptr;  // the skin named "default", if any
    std::vector<std::unique_ptr<EventData>> events;
    std::vector<std::unique_ptr<Animation>> animations;

    // Each appends its entry and returns it. A name that is already there
    // keeps finding the first entry of that name.
    BoneData* addBone(std::unique_ptr<BoneData> bone);
    SlotData* addSlot(std::unique_ptr<SlotData> slot);
    Skin* addSkin(std::unique_ptr<Skin> skin);
    EventData* addEvent(std::unique_ptr<EventData> event);
    Animation* addAnimation(std::unique_ptr<Animation> animation);

    // Lookups by name, each a hash lookup: a reader looks up every bone's
    // parent and every slot's bone as it adds them, and a search from the
    // start made reading a chain of 100,000 bones take 53 s.
    BoneData* findBone(const std::string& name) const;
    int findBoneIndex(const std::string& name) const;
    SlotData* findSlot(const std::string& name) const;
    int findSlotIndex(const std::string& name) const;
    Skin* findSkin(const std::string& name) const;
    EventData* findEvent(const std::string& name) const;
    Animation* findAnimation(const std::string& name) const;

private:
    // Names to positions in the lists.
    std::unordered_map<std::string, size_t> _boneIndex, _slotIndex, _skinIndex, _eventIndex, _animationIndex;
};

}  // namespace stage2d::skeleton
