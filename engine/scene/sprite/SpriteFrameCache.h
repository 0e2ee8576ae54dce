#pragma once

#include <string>
#include <unordered_set>

#include "foundation/base/Map.h"
#include "foundation/base/Ref.h"
#include "foundation/base/Value.h"
#include "scene/sprite/SpriteFrame.h"

namespace stage2d {

class Texture2D;

// The process-wide registry of sprite frames by name, and the reader of
// sprite sheets: a texture plus a property list that describes each frame in
// it, in one of four layouts ("format" 0 to 3 under "metadata").
//
// Frames are retained by the cache; aliases map a second name to a frame's
// name. The set of loaded property lists (spelled as the caller passed them)
// only keeps a sheet from being read twice: removing frames by name, by
// texture or as unused empties it. Main thread only.
class SpriteFrameCache : public Ref {
public:
    static SpriteFrameCache* getInstance();
    static void destroyInstance();

    ~SpriteFrameCache() override;
    bool init();

    // The texture is named by the sheet's metadata (relative to the property
    // list) or is the property list's name with ".png" for its extension.
    void addSpriteFramesWithFile(const std::string& plist);
    void addSpriteFramesWithFile(const std::string& plist, const std::string& textureFileName);
    void addSpriteFramesWithFile(const std::string& plist, Texture2D* texture);
    // The property list as text; the loaded set is not touched.
    void addSpriteFramesWithFileContent(const std::string& plistContent, Texture2D* texture);
    void addSpriteFrame(SpriteFrame* frame, const std::string& frameName);
    bool isSpriteFramesWithFileLoaded(const std::string& plist) const;

    // The frame of that name, else the frame an alias of that name names.
    SpriteFrame* getSpriteFrameByName(const std::string& name);

    void removeSpriteFrames();
    // Frames only the cache holds.
    void removeUnusedSpriteFrames();
    void removeSpriteFrameByName(const std::string& name);
    void removeSpriteFramesFromFile(const std::string& plist);
    void removeSpriteFramesFromFileContent(const std::string& plistContent);
    void removeSpriteFramesFromTexture(Texture2D* texture);

    // Re-reads a loaded sheet after its texture was reloaded, replacing its
    // frames. False only when the sheet was not loaded.
    bool reloadTexture(const std::string& plist);

protected:
    SpriteFrameCache() = default;

private:
    // The sheet's texture: named in its metadata or derived from plist.
    static std::string texturePathOf(const ValueMap& dict, const std::string& plist);
    // Loads through the director's texture cache in the sheet's pixel format.
    static Texture2D* loadSheetTexture(const ValueMap& dict, const std::string& texturePath);
    void addSpriteFramesWithDictionary(const ValueMap& dict, Texture2D* texture);
    void reloadSpriteFramesWithDictionary(const ValueMap& dict, Texture2D* texture);
    void removeSpriteFramesFromDictionary(const ValueMap& dict);
    // Enters the entry's "aliases" for frameName.
    void addAliases(const ValueMap& entry, const std::string& frameName);

    Map<std::string, SpriteFrame*> _spriteFrames;
    ValueMap _spriteFramesAliases;
    std::unordered_set<std::string> _loadedFileNames;
};

}  // namespace stage2d
