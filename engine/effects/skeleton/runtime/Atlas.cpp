/*
 * Turns the text of an atlas document into pages and regions, and answers lookups on them. Each
 * page is read and handed to the create hook before its regions, because the hook may set the page
 * size that the regions' texture coordinates are divided by. Regions hold a pointer to their page,
 * and the finished atlas keeps the hooks so that its destructor can give the textures back.
 */
#include "effects/skeleton/runtime/Atlas.h"

#include <cstdint>

#include "effects/skeleton/runtime/internal/JsonFields.h"
#include "foundation/formats/JsonDocument.h"

namespace stage2d::skeleton {

namespace {

struct FilterName {
    const char* name;
    AtlasFilter filter;
};

constexpr FilterName kFilterNames[] = {
    {"Nearest", AtlasFilter::Nearest},
    {"Linear", AtlasFilter::Linear},
    {"MipMap", AtlasFilter::MipMap},
    {"MipMapNearestNearest", AtlasFilter::MipMapNearestNearest},
    {"MipMapLinearNearest", AtlasFilter::MipMapLinearNearest},
    {"MipMapNearestLinear", AtlasFilter::MipMapNearestLinear},
    {"MipMapLinearLinear", AtlasFilter::MipMapLinearLinear},
};

// Callers may pass a null error to ignore the message; the false returned is only a convenience,
// since the callers here return a null atlas themselves.
bool fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

}  // namespace

// The match is exact, including case: "Linear" gives Linear, but "linear" falls through to
// Unknown.
AtlasFilter Atlas::filterByName(const std::string& name) {
    for (const auto& entry : kFilterNames) {
        if (name == entry.name) return entry.filter;
    }
    return AtlasFilter::Unknown;
}

AtlasWrap Atlas::wrapByName(const std::string& name) {
    if (name == "ClampToEdge") return AtlasWrap::ClampToEdge;
    if (name == "MirroredRepeat") return AtlasWrap::MirroredRepeat;
    // Any other text lands here too, so "Repeat" needs no test of its own.
    return AtlasWrap::Repeat;
}

std::unique_ptr<Atlas> Atlas::createFromJson(const std::string& text, const std::string& folder,
                                             AtlasTextureHooks hooks, std::string* error) {
    rapidjson::Document document;
    const auto read = formats::readJsonDocument(document, text);
    if (!read) {
        fail(error, "atlas: " + read.message());
        return nullptr;
    }
    if (!document.IsObject() || !document.HasMember("pages") || !document["pages"].IsArray()) {
        fail(error, "atlas: no \"pages\" array");
        return nullptr;
    }
    std::unique_ptr<Atlas> atlas(new Atlas());
    for (const auto& pageValue : document["pages"].GetArray()) {
        const std::string name = json::stringField(pageValue, "file");
        if (!pageValue.IsObject() || name.empty()) {
            fail(error, "atlas: a page without \"file\"");
            return nullptr;
        }
        auto page = std::make_unique<AtlasPage>();
        page->name = name;
        page->width = json::intField(pageValue, "width", 0);
        page->height = json::intField(pageValue, "height", 0);
        page->minFilter = filterByName(json::stringField(pageValue, "minFilter", "Linear"));
        page->magFilter = filterByName(json::stringField(pageValue, "magFilter", "Linear"));
        // The fallback name is ClampToEdge, whereas a name that wrapByName does not recognise
        // becomes Repeat.
        page->uWrap = wrapByName(json::stringField(pageValue, "uWrap", "ClampToEdge"));
        page->vWrap = wrapByName(json::stringField(pageValue, "vWrap", "ClampToEdge"));
        atlas->_pages.push_back(std::move(page));
        // The page is held by a unique_ptr, so this address stays good for the regions when _pages
        // grows and moves its elements.
        AtlasPage* pagePointer = atlas->_pages.back().get();
        if (hooks.createPageTexture) hooks.createPageTexture(*pagePointer, folder + name);
        // Checked after the hook, so a page with no size in the document passes if the hook fills
        // it in. The check also keeps the divisions below from dividing by zero or a negative
        // size.
        if (pagePointer->width <= 0 || pagePointer->height <= 0) {
            fail(error, "atlas: page \"" + name + "\" has no size");
            // The destructor disposes through _hooks, so they must be in place before the atlas is
            // dropped by this return.
            atlas->_hooks = hooks;  // the created textures go with the atlas
            return nullptr;
        }
        // A page without regions is kept.
        if (!pageValue.HasMember("regions")) continue;
        const auto& regions = pageValue["regions"];
        if (!regions.IsArray()) {
            fail(error, "atlas: \"regions\" of page \"" + name + "\" is no array");
            atlas->_hooks = hooks;
            return nullptr;
        }
        for (const auto& regionValue : regions.GetArray()) {
            AtlasRegion region;
            region.name = json::stringField(regionValue, "name");
            if (region.name.empty()) {
                fail(error, "atlas: a region of page \"" + name + "\" without \"name\"");
                atlas->_hooks = hooks;
                return nullptr;
            }
            region.page = pagePointer;
            region.x = json::intField(regionValue, "x", 0);
            region.y = json::intField(regionValue, "y", 0);
            region.width = json::intField(regionValue, "width", 0);
            region.height = json::intField(regionValue, "height", 0);
            // On a page 256 wide, a region with x 64 and width 32 gets u = 64 / 256 = 0.25 and u2
            // = 96 / 256 = 0.375.
            const float pageWidth = static_cast<float>(pagePointer->width);
            const float pageHeight = static_cast<float>(pagePointer->height);
            region.u = static_cast<float>(region.x) / pageWidth;
            region.v = static_cast<float>(region.y) / pageHeight;
            // Summed in 64 bits: the numbers are the file's, any int at all.
            region.u2 = static_cast<float>(int64_t{region.x} + region.width) / pageWidth;
            region.v2 = static_cast<float>(int64_t{region.y} + region.height) / pageHeight;
            atlas->_regions.push_back(std::move(region));
        }
    }
    atlas->_hooks = std::move(hooks);
    return atlas;
}

Atlas::~Atlas() {
    if (!_hooks.disposePageTexture) return;
    for (auto& page : _pages) {
        // A page whose rendererObject is null got no texture from the create hook, so there is
        // nothing to hand back.
        if (page->rendererObject) _hooks.disposePageTexture(*page);
    }
}

// Scans in document order, so the first of several regions with the same name wins. The pointer
// leads into the atlas's own vector and is good only while the atlas lives.
const AtlasRegion* Atlas::findRegion(const std::string& name) const {
    for (const auto& region : _regions) {
        if (region.name == name) return &region;
    }
    return nullptr;
}

}  // namespace stage2d::skeleton
