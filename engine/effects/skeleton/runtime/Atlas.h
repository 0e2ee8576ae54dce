#pragma once
// A texture atlas for skeletons: pages (one image each, with its filters and
// wraps) and named rectangular regions on them. The atlas is read from a JSON
// document (schema in README.md); the host creates and disposes each page's
// texture through the hooks it passes in, so this runtime never touches GL.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace stage2d::skeleton {

// Numbering of the page filters; 0 means "not given".
enum class AtlasFilter {
    Unknown = 0,
    Nearest = 1,
    Linear = 2,
    MipMap = 3,
    MipMapNearestNearest = 4,
    MipMapLinearNearest = 5,
    MipMapNearestLinear = 6,
    MipMapLinearLinear = 7,
};

enum class AtlasWrap { MirroredRepeat = 0, ClampToEdge = 1, Repeat = 2 };

struct AtlasPage {
    std::string name;  // image file, relative to the atlas file's folder
    AtlasFilter minFilter = AtlasFilter::Linear;
    AtlasFilter magFilter = AtlasFilter::Linear;
    AtlasWrap uWrap = AtlasWrap::ClampToEdge;
    AtlasWrap vWrap = AtlasWrap::ClampToEdge;
    void* rendererObject = nullptr;  // the host's texture, set by the create hook
    int width = 0;                   // pixels; the create hook may overwrite them with the image's
    int height = 0;
};

struct AtlasRegion {
    std::string name;
    AtlasPage* page = nullptr;
    int x = 0, y = 0, width = 0, height = 0;  // pixels, y down from the page's top
    // Texture coordinates of the top-left (u, v) and bottom-right (u2, v2) corners.
    float u = 0, v = 0, u2 = 0, v2 = 0;
};

// What the host does with page images. Both may be empty (a headless atlas).
struct AtlasTextureHooks {
    // Called once per page after it is read, with the image's path (the atlas
    // folder joined with the page name).
    std::function<void(AtlasPage& page, const std::string& path)> createPageTexture;
    std::function<void(AtlasPage& page)> disposePageTexture;
};

class Atlas {
public:
    // Reads the atlas document; null and `error` set when it is not a valid atlas.
    // `folder` is prefixed to page names ("" or ending in '/').
    static std::unique_ptr<Atlas> createFromJson(const std::string& text, const std::string& folder,
                                                 AtlasTextureHooks hooks, std::string* error = nullptr);
    ~Atlas();
    Atlas(const Atlas&) = delete;
    Atlas& operator=(const Atlas&) = delete;

    const AtlasRegion* findRegion(const std::string& name) const;
    const std::vector<std::unique_ptr<AtlasPage>>& pages() const { return _pages; }
    const std::vector<AtlasRegion>& regions() const { return _regions; }

    // The filter and wrap names of the atlas document; Unknown / Repeat... for others (see README).
    static AtlasFilter filterByName(const std::string& name);
    static AtlasWrap wrapByName(const std::string& name);

private:
    Atlas() = default;
    std::vector<std::unique_ptr<AtlasPage>> _pages;
    std::vector<AtlasRegion> _regions;
    AtlasTextureHooks _hooks;
};

}  // namespace stage2d::skeleton
