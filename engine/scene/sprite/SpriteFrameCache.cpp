/*
 * Turns sprite sheet property lists into named SpriteFrames and hands them out by name or alias.
 * Loading a sheet parses the list, finds or loads its texture under the pixel format the metadata
 * asks for, then builds one frame for each usable entry. Three containers are shared by the
 * methods: frames by name, aliases pointing to frame names, and the names of sheets already
 * loaded, which make a repeated load return early. Removing frames therefore often has to forget
 * sheet names too, or the sheet could not bring them back.
 */
#include "scene/sprite/SpriteFrameCache.h"

#include <unordered_map>
#include <vector>

#include "foundation/base/Log.h"
#include "foundation/math/GeometryStrings.h"
#include "platform/FileUtils.h"
#include "renderer/core/Renderer.h"
#include "renderer/image/Image.h"
#include "renderer/image/NinePatchImageParser.h"
#include "renderer/texture/ContentScaleFactor.h"
#include "renderer/texture/Texture2D.h"
#include "renderer/texture/TextureCache.h"
#include "scene/director/Director.h"
#include "scene/sprite/internal/SpriteSheetEntry.h"

namespace stage2d {
namespace {

// Null until the first getInstance and again after destroyInstance.
SpriteFrameCache* s_sharedSpriteFrameCache = nullptr;

constexpr size_t kReservedEntries = 20;

// A missing key yields one shared empty Value, so callers can chain a type check or conversion
// without testing for presence, and the lookup does not insert anything into the map. The
// reference otherwise points into the map and is good for as long as that entry lives.
const Value& valueOf(const ValueMap& map, const char* key) {
    static const Value none;
    const auto it = map.find(key);
    return it == map.end() ? none : it->second;
}

// The dictionary under key, or null when the key is missing or holds
// something else.
const ValueMap* mapOf(const ValueMap& map, const char* key) {
    const Value& value = valueOf(map, key);
    return value.getType() == Value::Type::MAP ? &value.asValueMap() : nullptr;
}

// "pixelFormat" names of a sheet's metadata.
const std::unordered_map<std::string, PixelFormat>& pixelFormatsByName() {
    static const std::unordered_map<std::string, PixelFormat> table{
        {"RGBA8888", PixelFormat::RGBA8888}, {"RGBA4444", PixelFormat::RGBA4444},
        {"RGB5A1", PixelFormat::RGB5A1},     {"RGBA5551", PixelFormat::RGB5A1},
        {"RGB565", PixelFormat::RGB565},     {"A8", PixelFormat::A8},
        {"ALPHA", PixelFormat::A8},          {"I8", PixelFormat::I8},
        {"AI88", PixelFormat::AI88},         {"ALPHA_INTENSITY", PixelFormat::AI88},
        {"RGB888", PixelFormat::RGB888}};
    return table;
}

TextureCache* textureCache() { return Director::getInstance()->getTextureCache(); }

// The name is resolved to a full path first, so callers may pass the same short name they use as
// the key in _loadedFileNames.
ValueMap readPropertyList(const std::string& plist) {
    FileUtils* files = FileUtils::getInstance();
    return files->getValueMapFromFile(files->fullPathForFilename(plist));
}

ValueMap parsePropertyList(const std::string& content) {
    return FileUtils::getInstance()->getValueMapFromData(content.data(), static_cast<int>(content.size()));
}

}  // namespace

// Created on first use. A call after destroyInstance builds a new, empty cache, so pointers to the
// former one should not be kept across that call.
SpriteFrameCache* SpriteFrameCache::getInstance() {
    if (!s_sharedSpriteFrameCache) {
        s_sharedSpriteFrameCache = new SpriteFrameCache();
        s_sharedSpriteFrameCache->init();
    }
    return s_sharedSpriteFrameCache;
}

void SpriteFrameCache::destroyInstance() {
    SpriteFrameCache* cache = s_sharedSpriteFrameCache;
    // The pointer is cleared before the release, so code that runs during destruction cannot get
    // the dying cache from getInstance.
    s_sharedSpriteFrameCache = nullptr;
    if (cache) cache->release();
}

SpriteFrameCache::~SpriteFrameCache() = default;

bool SpriteFrameCache::init() {
    _spriteFrames.reserve(kReservedEntries);
    _spriteFramesAliases.reserve(kReservedEntries);
    _loadedFileNames.clear();
    return true;
}

// A texture named in the metadata is taken relative to the property list. Otherwise the extension
// is swapped: "ui/hero.plist" gives "ui/hero.png", and "hero" without a dot gives "hero.png".
// reloadTexture derives the path the same way, so it asks the texture cache for the path used at
// loading.
std::string SpriteFrameCache::texturePathOf(const ValueMap& dict, const std::string& plist) {
    if (const ValueMap* metadata = mapOf(dict, "metadata")) {
        const std::string named = valueOf(*metadata, "textureFileName").asString();
        if (!named.empty()) return FileUtils::getInstance()->fullPathFromRelativeFile(named, plist);
    }
    const size_t dot = plist.rfind('.');
    return (dot == std::string::npos ? plist : plist.substr(0, dot)) + ".png";
}

Texture2D* SpriteFrameCache::loadSheetTexture(const ValueMap& dict, const std::string& texturePath) {
    const ValueMap* metadata = mapOf(dict, "metadata");
    if (metadata) {
        const auto& formats = pixelFormatsByName();
        const auto format = formats.find(valueOf(*metadata, "pixelFormat").asString());
        if (format != formats.end()) {
            // The default format is global state read while an image becomes a texture. It is
            // changed for this one load and then put back, so that later textures do not inherit
            // the sheet's format. A format name not in the table leaves the default in force.
            const PixelFormat saved = Texture2D::getDefaultAlphaPixelFormat();
            Texture2D::setDefaultAlphaPixelFormat(format->second);
            Texture2D* texture = textureCache()->addImage(texturePath);
            Texture2D::setDefaultAlphaPixelFormat(saved);
            return texture;
        }
    }
    return textureCache()->addImage(texturePath);
}

void SpriteFrameCache::addAliases(const ValueMap& entry, const std::string& frameName) {
    const Value& aliases = valueOf(entry, "aliases");
    if (aliases.getType() != Value::Type::VECTOR) return;
    // Assignment by key means that when two frames claim the same alias, the one added last gets
    // it.
    for (const Value& alias : aliases.asValueVector()) _spriteFramesAliases[alias.asString()] = Value(frameName);
}

void SpriteFrameCache::addSpriteFramesWithDictionary(const ValueMap& dict, Texture2D* texture) {
    const ValueMap* frames = mapOf(dict, "frames");
    if (!frames || !texture) return;
    const ValueMap* metadata = mapOf(dict, "metadata");
    // A sheet without metadata counts as format 0, which rules out meshes, aliases and anchors
    // below, as those are read for format 3.
    const int format = metadata ? valueOf(*metadata, "format").asInt() : 0;
    const Size textureSize =
        metadata && metadata->count("size") ? SizeFromString(valueOf(*metadata, "size").asString()) : Size::ZERO;
    const float scaleFactor = contentScaleFactor();

    // Nine-patch frames read their insets from the texture's own image, loaded
    // once for the whole sheet when the first of them comes.
    Image* ninePatchImage = nullptr;
    NinePatchImageParser ninePatchParser;

    for (const auto& [name, entryValue] : *frames) {
        // A name already cached keeps its present frame, and this entry is not read at all, so its
        // aliases are not added either. Replacing frames is the job of
        // reloadSpriteFramesWithDictionary.
        if (_spriteFrames.at(name)) continue;
        if (entryValue.getType() != Value::Type::MAP) continue;
        const ValueMap& entry = entryValue.asValueMap();
        sheet::FramePlacement placement;
        if (!sheet::readFramePlacement(entry, format, &placement)) continue;

        PolygonInfo polygon;
        bool hasPolygon = false;
        if (format == 3 && entry.count("vertices") != 0) {
            std::string problem;
            const sheet::FrameMesh mesh =
                sheet::buildFramePolygon(entry, textureSize, placement.sourceSize, scaleFactor, &polygon, &problem);
            switch (mesh) {
                case sheet::FrameMesh::Built:
                    hasPolygon = true;
                    break;
                case sheet::FrameMesh::Malformed:
                    log("SpriteFrameCache: frame '%s' skipped: its mesh has %s", name.c_str(), problem.c_str());
                    // This continues the loop over the frames, not the switch: the entry gets
                    // neither a frame nor aliases.
                    continue;
                case sheet::FrameMesh::Undrawable:
                    // Said once here: a sprite showing the mesh would have
                    // the renderer skip it, and say so, every frame.
                    log("SpriteFrameCache: frame '%s' is drawn as its rectangle: its mesh of %s is not one draw "
                        "(at most %d vertices and %d indices, in whole triangles)",
                        name.c_str(), problem.c_str(), Renderer::VBO_SIZE, Renderer::INDEX_VBO_SIZE);
                    break;
            }
        }
        // Aliases are added after the mesh check, so a frame skipped for a malformed mesh leaves
        // no alias pointing to nothing.
        if (format == 3) addAliases(entry, name);

        // This overload takes pixels and resets the anchor point to unset, so the mesh and the
        // anchor are applied after it.
        SpriteFrame* frame = SpriteFrame::createWithTexture(texture, placement.rect, placement.rotated,
                                                            placement.offset, placement.sourceSize);
        if (hasPolygon) frame->setPolygonInfo(polygon);
        if (format == 3 && entry.count("anchor")) {
            frame->setAnchorPoint(PointFromString(valueOf(entry, "anchor").asString()));
        }
        if (NinePatchImageParser::isNinePatchImage(name)) {
            if (!ninePatchImage) {
                ninePatchImage = new Image();
                ninePatchImage->initWithImageFile(textureCache()->getTextureFilePath(texture));
            }
            // The parser is reused across frames, so it must be given this frame's rectangle
            // before parseCapInset. The insets are stored on the texture under the frame's
            // pointer, which is why removeUnusedSpriteFrames takes them off before the frame goes.
            ninePatchParser.setSpriteFrameInfo(ninePatchImage, placement.rect, placement.rotated);
            texture->addSpriteFrameCapInsets(frame, ninePatchParser.parseCapInset());
        }
        _spriteFrames.insert(name, frame);
    }
    // Balances the new above; a sheet with no nine-patch frame has no image to release.
    if (ninePatchImage) ninePatchImage->release();
}

// Replaces frames instead of keeping them. Sprites holding a former frame go on using it until
// they ask for the name again. Cached frames that the dictionary does not list stay as they are.
void SpriteFrameCache::reloadSpriteFramesWithDictionary(const ValueMap& dict, Texture2D* texture) {
    const ValueMap* frames = mapOf(dict, "frames");
    if (!frames) return;
    const ValueMap* metadata = mapOf(dict, "metadata");
    const int format = metadata ? valueOf(*metadata, "format").asInt() : 0;
    for (const auto& [name, entryValue] : *frames) {
        if (entryValue.getType() != Value::Type::MAP) continue;
        const ValueMap& entry = entryValue.asValueMap();
        sheet::FramePlacement placement;
        if (!sheet::readFramePlacement(entry, format, &placement)) continue;
        // The old frame goes only once the new placement has been read, so an unreadable entry
        // leaves it in the cache.
        _spriteFrames.erase(name);
        if (format == 3) addAliases(entry, name);
        SpriteFrame* frame = SpriteFrame::createWithTexture(texture, placement.rect, placement.rotated,
                                                            placement.offset, placement.sourceSize);
        _spriteFrames.insert(name, frame);
    }
}

void SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist) {
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(plist);
    if (fullPath.empty()) return;
    // The key is the name as passed, not the full path: the same file under another spelling
    // counts as another sheet, though its cached frames are still skipped one by one.
    if (_loadedFileNames.count(plist)) return;
    const ValueMap dict = FileUtils::getInstance()->getValueMapFromFile(fullPath);
    Texture2D* texture = loadSheetTexture(dict, texturePathOf(dict, plist));
    // Returning before the name is recorded lets a later call try again when the texture could not
    // be loaded.
    if (!texture) return;
    addSpriteFramesWithDictionary(dict, texture);
    _loadedFileNames.insert(plist);
}

void SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, const std::string& textureFileName) {
    if (_loadedFileNames.count(plist)) return;
    const ValueMap dict = readPropertyList(plist);
    // The caller's texture file replaces the one named in the metadata, but the metadata's pixel
    // format still applies to the load.
    addSpriteFramesWithDictionary(dict, loadSheetTexture(dict, textureFileName));
    _loadedFileNames.insert(plist);
}

void SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, Texture2D* texture) {
    if (_loadedFileNames.count(plist)) return;
    addSpriteFramesWithDictionary(readPropertyList(plist), texture);
    _loadedFileNames.insert(plist);
}

// Content has no file name to record, so each call parses it again; names already cached are
// passed over.
void SpriteFrameCache::addSpriteFramesWithFileContent(const std::string& plistContent, Texture2D* texture) {
    addSpriteFramesWithDictionary(parsePropertyList(plistContent), texture);
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& frameName) {
    if (frame) _spriteFrames.insert(frameName, frame);
}

bool SpriteFrameCache::isSpriteFramesWithFileLoaded(const std::string& plist) const {
    return _loadedFileNames.count(plist) != 0;
}

// A real frame name wins over an alias of the same spelling. Aliases are followed for one step: if
// "a" stands for "b", the result is the frame stored as "b", or null when that frame has been
// removed.
SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) {
    if (SpriteFrame* frame = _spriteFrames.at(name)) return frame;
    const auto alias = _spriteFramesAliases.find(name);
    if (alias == _spriteFramesAliases.end()) return nullptr;
    return _spriteFrames.at(alias->second.asString());
}

void SpriteFrameCache::removeSpriteFrames() {
    _spriteFrames.clear();
    _spriteFramesAliases.clear();
    // Without this, addSpriteFramesWithFile would take the sheets as loaded and leave the cache
    // empty.
    _loadedFileNames.clear();
}

void SpriteFrameCache::removeUnusedSpriteFrames() {
    std::vector<std::string> unused;
    for (const auto& [name, frame] : _spriteFrames) {
        // A count of 1 is the cache's own reference. A frame made moments ago may also be held by
        // the autorelease pool, and then it stays until a later call.
        if (frame->getReferenceCount() != 1) continue;
        unused.push_back(name);
        if (Texture2D* texture = frame->getTexture()) texture->removeSpriteFrameCapInsets(frame);
    }
    // Names are gathered first and erased here, because erasing inside the loop would disturb the
    // iteration.
    _spriteFrames.erase(unused);
    // Which sheet a frame came from is not known: any sheet may load again.
    if (!unused.empty()) _loadedFileNames.clear();
}

// The name may be an alias, and then the frame it stands for is removed: with "hero" as an alias
// of "hero_01.png", the frame "hero_01.png" goes. An empty name changes nothing.
void SpriteFrameCache::removeSpriteFrameByName(const std::string& name) {
    if (name.empty()) return;
    const auto alias = _spriteFramesAliases.find(name);
    const std::string frameName = alias == _spriteFramesAliases.end() ? std::string() : alias->second.asString();
    if (!frameName.empty()) {
        _spriteFrames.erase(frameName);
        _spriteFramesAliases.erase(frameName);
    } else {
        _spriteFrames.erase(name);
    }
    // The frame's sheet is not recorded, so all sheets are forgotten; loading one again adds back
    // the missing frame and skips those still cached.
    _loadedFileNames.clear();
}

// The keys of "frames" decide what goes; the entries themselves are not parsed, so any sheet
// format will do.
void SpriteFrameCache::removeSpriteFramesFromDictionary(const ValueMap& dict) {
    const ValueMap* frames = mapOf(dict, "frames");
    if (!frames) return;
    std::vector<std::string> held;
    for (const auto& entry : *frames) {
        if (_spriteFrames.at(entry.first)) held.push_back(entry.first);
    }
    _spriteFrames.erase(held);
}

void SpriteFrameCache::removeSpriteFramesFromFile(const std::string& plist) {
    const ValueMap dict = readPropertyList(plist);
    // A list that cannot be read leaves both the frames and the loaded record as they were.
    if (dict.empty()) return;
    removeSpriteFramesFromDictionary(dict);
    _loadedFileNames.erase(plist);
}

void SpriteFrameCache::removeSpriteFramesFromFileContent(const std::string& plistContent) {
    const ValueMap dict = parsePropertyList(plistContent);
    if (dict.empty()) return;
    removeSpriteFramesFromDictionary(dict);
}

void SpriteFrameCache::removeSpriteFramesFromTexture(Texture2D* texture) {
    std::vector<std::string> onTexture;
    for (const auto& [name, frame] : _spriteFrames) {
        // Textures are compared by pointer. A frame that has just a file name is matched through
        // the texture cache, since getTexture looks there.
        if (frame->getTexture() == texture) onTexture.push_back(name);
    }
    _spriteFrames.erase(onTexture);
}

bool SpriteFrameCache::reloadTexture(const std::string& plist) {
    if (!_loadedFileNames.count(plist)) return false;
    // The sheet is forgotten first and recorded again only after its texture and frames have been
    // renewed. If the texture reload fails, the old frames stay and addSpriteFramesWithFile may
    // load the sheet again. The result says that the sheet was on record, not how the reload went.
    _loadedFileNames.erase(plist);
    const ValueMap dict = readPropertyList(plist);
    const std::string texturePath = texturePathOf(dict, plist);
    TextureCache* textures = textureCache();
    if (textures->reloadTexture(texturePath)) {
        if (Texture2D* texture = textures->getTextureForKey(texturePath)) {
            reloadSpriteFramesWithDictionary(dict, texture);
            _loadedFileNames.insert(plist);
        }
    }
    return true;
}

}  // namespace stage2d
