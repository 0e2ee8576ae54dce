/*
 * Builds the bones and slots of one skeleton from shared data, resets them to the setup pose, and
 * resolves which attachment each slot shows. Bones hold a local pose that becomes a world matrix
 * only in updateWorldTransform, so that call must follow any change of pose before vertices are
 * computed. Bones and slots are stored in the order of the data, which lets an index from the data
 * address them directly.
 */
#include "effects/skeleton/runtime/Skeleton.h"

#include <cmath>
#include <numbers>

namespace stage2d::skeleton {

// Resets the local values only; the world matrix keeps its old contents until the next
// updateWorldTransform.
void Bone::setToSetupPose() {
    x = _data.x;
    y = _data.y;
    rotation = _data.rotation;
    scaleX = _data.scaleX;
    scaleY = _data.scaleY;
}

void Bone::updateWorldTransform(float rootX, float rootY) {
    const float radians = rotation * std::numbers::pi_v<float> / 180.0f;
    const float cosine = std::cos(radians);
    const float sine = std::sin(radians);
    // Local matrix: rotate, then scale along the bone's own axes.
    const float la = cosine * scaleX, lb = -sine * scaleY;
    const float lc = sine * scaleX, ld = cosine * scaleY;
    // Only a bone without a parent adds the skeleton's position. Its descendants receive it
    // through worldX and worldY, and adding it again would shift them twice.
    if (!_parent) {
        a = la;
        b = lb;
        c = lc;
        d = ld;
        worldX = x + rootX;
        worldY = y + rootY;
        return;
    }
    const Bone& p = *_parent;
    // Places the bone's origin with the parent's matrix, then multiplies the two matrices. For an
    // unscaled parent at (10, 0) turned 90 degrees, a child at x 5, y 0 lands at (10, 5).
    worldX = p.a * x + p.b * y + p.worldX;
    worldY = p.c * x + p.d * y + p.worldY;
    a = p.a * la + p.b * lc;
    b = p.a * lb + p.b * ld;
    c = p.c * la + p.d * lc;
    d = p.c * lb + p.d * ld;
}

Skeleton::Skeleton(const SkeletonData& data) : _data(data) {
    for (const auto& boneData : data.bones) {
        // The parent must already be in _bones, so the data has to list it before its children.
        Bone* parent = boneData->parent ? _bones[static_cast<size_t>(boneData->parent->index)].get() : nullptr;
        _bones.push_back(std::make_unique<Bone>(*boneData, parent));
    }
    for (const auto& slotData : data.slots) {
        _slots.push_back(std::make_unique<Slot>(*slotData, *_bones[static_cast<size_t>(slotData->bone->index)]));
    }
    // Comes last because it walks the finished slots. No skin is set yet, so names resolve in the
    // default skin.
    setToSetupPose();
}

void Skeleton::updateWorldTransform() {
    // Parents precede their children in the data, so one pass suffices.
    for (auto& bone : _bones) bone->updateWorldTransform(x, y);
}

void Skeleton::setToSetupPose() {
    setBonesToSetupPose();
    setSlotsToSetupPose();
}

void Skeleton::setBonesToSetupPose() {
    for (auto& bone : _bones) bone->setToSetupPose();
}

void Skeleton::setSlotsToSetupPose() {
    // Rebuilt from the slot list, which drops any reordering made since the last reset.
    drawOrder.clear();
    for (size_t i = 0; i < _slots.size(); ++i) {
        Slot& slot = *_slots[i];
        const SlotData& data = slot.data();
        slot.r = data.r;
        slot.g = data.g;
        slot.b = data.b;
        slot.a = data.a;
        slot.attachment =
            data.attachmentName.empty() ? nullptr : getAttachment(static_cast<int>(i), data.attachmentName);
        drawOrder.push_back(&slot);
    }
}

Bone* Skeleton::findBone(const std::string& name) const {
    for (const auto& bone : _bones) {
        if (bone->data().name == name) return bone.get();
    }
    return nullptr;
}

Slot* Skeleton::findSlot(const std::string& name) const {
    for (const auto& slot : _slots) {
        if (slot->data().name == name) return slot.get();
    }
    return nullptr;
}

// Null or an empty name removes the skin. An unknown name returns false and leaves the current
// skin in place.
bool Skeleton::setSkin(const char* name) {
    if (!name || !*name) {
        // The cast selects the Skin* overload; a bare nullptr would fit both overloads equally.
        setSkin(static_cast<Skin*>(nullptr));
        return true;
    }
    Skin* skin = _data.findSkin(name);
    if (!skin) return false;
    setSkin(skin);
    return true;
}

void Skeleton::setSkin(Skin* skin) {
    if (skin) {
        for (size_t i = 0; i < _slots.size(); ++i) {
            Slot& slot = *_slots[i];
            const std::string& setupName = slot.data().attachmentName;
            if (setupName.empty()) continue;
            // Only slots whose setup attachment exists in the new skin change, whatever they show
            // at the moment. The others keep their attachment, as do all slots when the skin is
            // removed.
            if (Attachment* attachment = skin->getAttachment(static_cast<int>(i), setupName)) {
                slot.attachment = attachment;
            }
        }
    }
    _skin = skin;
}

// The current skin overrides the default skin, which fills in whatever it lacks; null when neither
// has the name.
Attachment* Skeleton::getAttachment(int slotIndex, const std::string& name) const {
    if (_skin) {
        if (Attachment* attachment = _skin->getAttachment(slotIndex, name)) return attachment;
    }
    return _data.defaultSkin ? _data.defaultSkin->getAttachment(slotIndex, name) : nullptr;
}

Attachment* Skeleton::getAttachment(const std::string& slotName, const std::string& name) const {
    const int index = _data.findSlotIndex(slotName);
    return index < 0 ? nullptr : getAttachment(index, name);
}

// Null or an empty name empties the slot and counts as success. If the slot or the attachment is
// not found, it returns false and the slot keeps what it shows.
bool Skeleton::setAttachment(const std::string& slotName, const char* attachmentName) {
    const int index = _data.findSlotIndex(slotName);
    if (index < 0) return false;
    Slot& slot = *_slots[static_cast<size_t>(index)];
    if (!attachmentName || !*attachmentName) {
        slot.attachment = nullptr;
        return true;
    }
    Attachment* attachment = getAttachment(index, attachmentName);
    if (!attachment) return false;
    slot.attachment = attachment;
    return true;
}

}  // namespace stage2d::skeleton
