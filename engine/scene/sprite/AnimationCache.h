#pragma once

#include <string>

#include "foundation/base/Map.h"
#include "foundation/base/Ref.h"
#include "foundation/base/Value.h"
#include "scene/sprite/Animation.h"

namespace stage2d {

// The process-wide registry of animations by name (retained), and the reader
// of animation property lists: "animations" (name -> entry) in format 1
// (frame names and one delay) or 2 (frame dictionaries with delay units and
// notifications), with "properties" naming the format and the sprite sheets
// to load first. Frames are looked up in the sprite-frame cache; names it does
// not hold are left out. Main thread only.
class AnimationCache : public Ref {
public:
    static AnimationCache* getInstance();
    static void destroyInstance();

    AnimationCache() = default;
    ~AnimationCache() override = default;
    bool init() { return true; }

    void addAnimation(Animation* animation, const std::string& name);
    void removeAnimation(const std::string& name);
    Animation* getAnimation(const std::string& name);

    void addAnimationsWithFile(const std::string& plist);
    // plist: where the sheets the dictionary names are found from.
    void addAnimationsWithDictionary(const ValueMap& dictionary, const std::string& plist);

private:
    void parseVersion1(const ValueMap& animations);
    void parseVersion2(const ValueMap& animations);

    Map<std::string, Animation*> _animations;
};

}  // namespace stage2d
