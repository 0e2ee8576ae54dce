/*
 * Keeps animations under names and fills that registry from property lists. A file is read into a
 * dictionary, the sprite sheets it names are loaded into the sprite-frame cache, and one of two
 * parsers then turns the entries into animations. The sheets have to come before the parsing,
 * since a frame that cache does not hold yet is left out. Entries of the wrong shape are skipped
 * one by one, so the rest of the file still loads.
 */
#include "scene/sprite/AnimationCache.h"

#include "foundation/base/Log.h"
#include "platform/FileUtils.h"
#include "scene/sprite/SpriteFrame.h"
#include "scene/sprite/SpriteFrameCache.h"

namespace stage2d {
namespace {

AnimationCache* s_sharedAnimationCache = nullptr;

// Returns a shared empty value for a missing key, so callers can chain a conversion without
// testing first. A found value is a reference into the map and lasts no longer than it.
const Value& valueOf(const ValueMap& map, const char* key) {
    static const Value none;
    const auto it = map.find(key);
    return it == map.end() ? none : it->second;
}

// The value under key when it has that type; null otherwise, so a file whose
// entries have the wrong shape is skipped where it is wrong.
const ValueMap* mapOf(const ValueMap& map, const char* key) {
    const Value& value = valueOf(map, key);
    return value.getType() == Value::Type::MAP ? &value.asValueMap() : nullptr;
}

const ValueVector* listOf(const ValueMap& map, const char* key) {
    const Value& value = valueOf(map, key);
    return value.getType() == Value::Type::VECTOR ? &value.asValueVector() : nullptr;
}

}  // namespace

AnimationCache* AnimationCache::getInstance() {
    if (!s_sharedAnimationCache) {
        s_sharedAnimationCache = new AnimationCache();
        s_sharedAnimationCache->init();
    }
    return s_sharedAnimationCache;
}

// The pointer is cleared before the release, so a getInstance call made during the destruction
// builds a new cache instead of returning the dying one.
void AnimationCache::destroyInstance() {
    AnimationCache* cache = s_sharedAnimationCache;
    s_sharedAnimationCache = nullptr;
    if (cache) cache->release();
}

void AnimationCache::addAnimation(Animation* animation, const std::string& name) {
    if (animation) _animations.insert(name, animation);
}

void AnimationCache::removeAnimation(const std::string& name) {
    if (!name.empty()) _animations.erase(name);
}

Animation* AnimationCache::getAnimation(const std::string& name) { return _animations.at(name); }

void AnimationCache::addAnimationsWithFile(const std::string& plist) {
    if (plist.empty()) {
        log("%s error:file name is empty!", "addAnimationsWithFile");
        return;
    }
    const ValueMap dictionary = FileUtils::getInstance()->getValueMapFromFile(plist);
    // An empty dictionary is logged and still passed on; it has no "animations" map, so the next
    // call returns at once.
    if (dictionary.empty()) log("AnimationCache::addAnimationsWithFile error:%s not exist!", plist.c_str());
    addAnimationsWithDictionary(dictionary, plist);
}

void AnimationCache::addAnimationsWithDictionary(const ValueMap& dictionary, const std::string& plist) {
    const ValueMap* animations = mapOf(dictionary, "animations");
    if (!animations) return;
    // Without a "properties" map the entries are read as format 1.
    int version = 1;
    if (const ValueMap* properties = mapOf(dictionary, "properties")) {
        version = valueOf(*properties, "format").asInt();
        if (const ValueVector* sheets = listOf(*properties, "spritesheets")) {
            FileUtils* files = FileUtils::getInstance();
            for (const Value& sheet : *sheets) {
                SpriteFrameCache::getInstance()->addSpriteFramesWithFile(
                    files->fullPathFromRelativeFile(sheet.asString(), plist));
            }
        }
    }
    // Another format number stores no animations, though the sheets have been loaded by then.
    if (version == 1) {
        parseVersion1(*animations);
    } else if (version == 2) {
        parseVersion2(*animations);
    }
}

void AnimationCache::parseVersion1(const ValueMap& animations) {
    SpriteFrameCache* frameCache = SpriteFrameCache::getInstance();
    for (const auto& [name, entryValue] : animations) {
        if (entryValue.getType() != Value::Type::MAP) continue;
        const ValueMap& entry = entryValue.asValueMap();
        const ValueVector* names = listOf(entry, "frames");
        if (!names || names->empty()) continue;
        Vector<AnimationFrame*> frames(names->size());
        for (const Value& frameName : *names) {
            if (SpriteFrame* spriteFrame = frameCache->getSpriteFrameByName(frameName.asString())) {
                frames.pushBack(AnimationFrame::create(spriteFrame, 1.0f, ValueMap()));
            }
        }
        if (frames.empty()) continue;
        _animations.insert(name, Animation::create(frames, valueOf(entry, "delay").asFloat(), 1));
    }
}

void AnimationCache::parseVersion2(const ValueMap& animations) {
    SpriteFrameCache* frameCache = SpriteFrameCache::getInstance();
    for (const auto& [name, entryValue] : animations) {
        if (entryValue.getType() != Value::Type::MAP) continue;
        const ValueMap& entry = entryValue.asValueMap();
        const ValueVector* steps = listOf(entry, "frames");
        if (!steps || steps->empty()) continue;
        Vector<AnimationFrame*> frames(steps->size());
        for (const Value& stepValue : *steps) {
            if (stepValue.getType() != Value::Type::MAP) continue;
            const ValueMap& step = stepValue.asValueMap();
            SpriteFrame* spriteFrame = frameCache->getSpriteFrameByName(valueOf(step, "spriteframe").asString());
            if (!spriteFrame) continue;
            const ValueMap* notification = mapOf(step, "notification");
            frames.pushBack(AnimationFrame::create(spriteFrame, valueOf(step, "delayUnits").asFloat(),
                                                   notification ? *notification : ValueMap()));
        }
        // Tests for the key itself, so a written 0 is read as given and a missing entry becomes 1.
        const unsigned int loops = entry.count("loops") ? valueOf(entry, "loops").asUnsignedInt() : 1u;
        Animation* animation = Animation::create(frames, valueOf(entry, "delayPerUnit").asFloat(), loops);
        animation->setRestoreOriginalFrame(valueOf(entry, "restoreOriginalFrame").asBool());
        _animations.insert(name, animation);
    }
}

}  // namespace stage2d
