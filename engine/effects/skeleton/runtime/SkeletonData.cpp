/*
 * Stores the parts of a skeleton and finds them again by name. Each add function passes through
 * append, which puts the entry in its list and records its position in a hash map; the find
 * functions go through indexOf or entryNamed to read that position back. Skin keeps its
 * attachments apart, in an ordered map keyed by slot index and name.
 */
#include "effects/skeleton/runtime/SkeletonData.h"

#include "effects/skeleton/runtime/Animation.h"

namespace stage2d::skeleton {

// Takes ownership. An attachment already stored for the same slot and name is destroyed and
// replaced, so pointers to it must no longer be used.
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

// The map sorts by slot index first, then by name within a slot. The pointers stay owned by the
// skin.
std::vector<std::pair<int, Attachment*>> Skin::slotAttachments() const {
    std::vector<std::pair<int, Attachment*>> result;
    for (const auto& [key, attachment] : _attachments) result.emplace_back(key.first, attachment.get());
    return result;
}

// Defined here because the header only declares Animation, and destroying the list of
// unique_ptr<Animation> needs the complete type.
SkeletonData::SkeletonData() = default;
SkeletonData::~SkeletonData() = default;

namespace {

// Appends `entry` to `list` and indexes it under `name` (the first entry of a
// name stays the one found).
template <class T>
T* append(std::vector<std::unique_ptr<T>>& list, std::unordered_map<std::string, size_t>& index,
          const std::string& name, std::unique_ptr<T> entry) {
    // Must come before the push_back, while `list.size()` is still the new entry's position.
    // emplace leaves an existing name alone: with "arm" added at 0 and again at 4, the lookup
    // keeps giving 0.
    index.emplace(name, list.size());
    list.push_back(std::move(entry));
    return list.back().get();
}

template <class T>
int indexOf(const std::vector<std::unique_ptr<T>>& list, const std::unordered_map<std::string, size_t>& index,
            const std::string& name) {
    const auto it = index.find(name);
    // Gives -1 for an unknown name, and also for a recorded position past the end, which can occur
    // because the lists are public and could be shortened.
    return it == index.end() || it->second >= list.size() ? -1 : static_cast<int>(it->second);
}

template <class T>
T* entryNamed(const std::vector<std::unique_ptr<T>>& list, const std::unordered_map<std::string, size_t>& index,
              const std::string& name) {
    const int at = indexOf(list, index, name);
    return at < 0 ? nullptr : list[static_cast<size_t>(at)].get();
}

}  // namespace

// Does not set `bone->index` or refuse a duplicate name; both are left to the caller, as in
// SkeletonBinary's readBones.
BoneData* SkeletonData::addBone(std::unique_ptr<BoneData> bone) {
    // Copied first because the order in which arguments are evaluated is not fixed: `bone->name`
    // in the call below could be read after `bone` had been moved from. The other add functions do
    // the same.
    const std::string name = bone->name;
    return append(bones, _boneIndex, name, std::move(bone));
}

SlotData* SkeletonData::addSlot(std::unique_ptr<SlotData> slot) {
    const std::string name = slot->name;
    return append(slots, _slotIndex, name, std::move(slot));
}

// Leaves `defaultSkin` alone, even for a skin named "default"; the caller sets it.
Skin* SkeletonData::addSkin(std::unique_ptr<Skin> skin) {
    const std::string name = skin->name();
    return append(skins, _skinIndex, name, std::move(skin));
}

EventData* SkeletonData::addEvent(std::unique_ptr<EventData> event) {
    const std::string name = event->name;
    return append(events, _eventIndex, name, std::move(event));
}

Animation* SkeletonData::addAnimation(std::unique_ptr<Animation> animation) {
    const std::string name = animation->name();
    return append(animations, _animationIndex, name, std::move(animation));
}

BoneData* SkeletonData::findBone(const std::string& name) const { return entryNamed(bones, _boneIndex, name); }

int SkeletonData::findBoneIndex(const std::string& name) const { return indexOf(bones, _boneIndex, name); }

SlotData* SkeletonData::findSlot(const std::string& name) const { return entryNamed(slots, _slotIndex, name); }

int SkeletonData::findSlotIndex(const std::string& name) const { return indexOf(slots, _slotIndex, name); }

Skin* SkeletonData::findSkin(const std::string& name) const { return entryNamed(skins, _skinIndex, name); }

EventData* SkeletonData::findEvent(const std::string& name) const { return entryNamed(events, _eventIndex, name); }

Animation* SkeletonData::findAnimation(const std::string& name) const {
    return entryNamed(animations, _animationIndex, name);
}

}  // namespace stage2d::skeleton
