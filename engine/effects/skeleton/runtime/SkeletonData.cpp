#include "effects/skeleton/runtime/SkeletonData.h"

#include "effects/skeleton/runtime/Animation.h"

namespace stage2d::skeleton {

void Skin::addAttachment(int slotIndex, std::unique_ptr<Attachment> attachment) {
    auto key = std::make_pair(slotIndex, attachment->name());
    _attachments[std::move(key)] = std::move(attachment);
}

Attachment* Skin::getAttachment(int slotIndex, const std::string& name) const {
    const auto it = _attachments.find(std::make_pair(slotIndex, name));
    return it == _attachments.end() ? nullptr : it->second.get();
}

std::vector<Attachment*> Skin::attachments() const {
    std::vector<Attachment*> result;
    for (const auto& [key, attachment] : _attachments) result.push_back(attachment.get());
    return result;
}

std::vector<std::pair<int, Attachment*>> Skin::slotAttachments() const {
    std::vector<std::pair<int, Attachment*>> result;
    for (const auto& [key, attachment] : _attachments) result.emplace_back(key.first, attachment.get());
    return result;
}

SkeletonData::SkeletonData() = default;
SkeletonData::~SkeletonData() = default;

BoneData* SkeletonData::findBone(const std::string& name) const {
    const int index = findBoneIndex(name);
    return index < 0 ? nullptr : bones[static_cast<size_t>(index)].get();
}

int SkeletonData::findBoneIndex(const std::string& name) const {
    for (size_t i = 0; i < bones.size(); ++i) {
        if (bones[i]->name == name) return static_cast<int>(i);
    }
    return -1;
}

SlotData* SkeletonData::findSlot(const std::string& name) const {
    const int index = findSlotIndex(name);
    return index < 0 ? nullptr : slots[static_cast<size_t>(index)].get();
}

int SkeletonData::findSlotIndex(const std::string& name) const {
    for (size_t i = 0; i < slots.size(); ++i) {
        if (slots[i]->name == name) return static_cast<int>(i);
    }
    return -1;
}

Skin* SkeletonData::findSkin(const std::string& name) const {
    for (const auto& skin : skins) {
        if (skin->name() == name) return skin.get();
    }
    return nullptr;
}

EventData* SkeletonData::findEvent(const std::string& name) const {
    for (const auto& event : events) {
        if (event->name == name) return event.get();
    }
    return nullptr;
}

Animation* SkeletonData::findAnimation(const std::string& name) const {
    for (const auto& animation : animations) {
        if (animation->name() == name) return animation.get();
    }
    return nullptr;
}

}  // namespace stage2d::skeleton
