#pragma once
// One posed instance of a skeleton data: bones with local and world
// transforms, slots with colour and attachment, the draw order and the skin.

#include <memory>
#include <string>
#include <vector>

#include "effects/skeleton/runtime/SkeletonData.h"

namespace stage2d::skeleton {

class Bone {
public:
    Bone(const BoneData& data, Bone* parent) : _data(data), _parent(parent) { setToSetupPose(); }

    const BoneData& data() const { return _data; }
    Bone* parent() const { return _parent; }

    // Local pose, relative to the parent (or to the skeleton for a root).
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
    // World transform: world = (a b; c d) · local + (worldX, worldY).
    float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;

    void setToSetupPose();
    // Needs the parent's world transform first; `rootX`, `rootY` place a root.
    void updateWorldTransform(float rootX, float rootY);

private:
    const BoneData& _data;
    Bone* _parent;
};

class Slot {
public:
    Slot(const SlotData& data, Bone& bone) : _data(data), _bone(bone) {}

    const SlotData& data() const { return _data; }
    Bone& bone() const { return _bone; }

    float r = 1, g = 1, b = 1, a = 1;
    Attachment* attachment = nullptr;

private:
    const SlotData& _data;
    Bone& _bone;
};

class Skeleton {
public:
    // `data` must outlive the skeleton.
    explicit Skeleton(const SkeletonData& data);

    const SkeletonData& data() const { return _data; }
    const std::vector<std::unique_ptr<Bone>>& bones() const { return _bones; }
    const std::vector<std::unique_ptr<Slot>>& slots() const { return _slots; }
    std::vector<Slot*> drawOrder;
    Skin* skin() const { return _skin; }

    float r = 1, g = 1, b = 1, a = 1;
    float x = 0, y = 0;  // where the roots sit
    float time = 0;      // advanced by update

    void update(float delta) { time += delta; }
    void updateWorldTransform();
    void setToSetupPose();
    void setBonesToSetupPose();
    void setSlotsToSetupPose();

    Bone* findBone(const std::string& name) const;
    Slot* findSlot(const std::string& name) const;
    // Null or "" clears the skin (true); false when no skin has that name.
    // A new skin replaces the attachments of slots that show their setup one.
    bool setSkin(const char* name);
    void setSkin(Skin* skin);
    // The skin's attachment, else the default skin's; null when neither has it.
    Attachment* getAttachment(int slotIndex, const std::string& name) const;
    Attachment* getAttachment(const std::string& slotName, const std::string& name) const;
    // Null or "" clears the slot; false for an unknown slot or attachment.
    bool setAttachment(const std::string& slotName, const char* attachmentName);

private:
    const SkeletonData& _data;
    std::vector<std::unique_ptr<Bone>> _bones;
    std::vector<std::unique_ptr<Slot>> _slots;
    Skin* _skin = nullptr;
};

}  // namespace stage2d::skeleton
