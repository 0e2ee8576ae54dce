/*
 * Bundles a TrueType font choice and its text styling into one plain value; nothing is checked
 * here, so sizes stay as the caller gave them.
 */
#pragma once

#include <string>

#include "text/font/FontFreeType.h"

namespace stage2d {

// The TrueType settings of a label; the atlas cache keys TrueType atlases on it.
struct TTFConfig {
    std::string fontFilePath;
    float fontSize = 12.0f;
    GlyphCollection glyphs = GlyphCollection::DYNAMIC;
    // Only the pointer is kept, so the text must outlive every copy of this config that reads it.
    const char* customGlyphs = nullptr;
    bool distanceFieldEnabled = false;
    int outlineSize = 0;
    bool italics = false;
    bool bold = false;
    bool underline = false;
    bool strikethrough = false;

    // Callable with a path alone, so a std::string converts implicitly to a 12-point DYNAMIC
    // config without outline.
    TTFConfig(const std::string& filePath = "", float size = 12.0f,
              GlyphCollection glyphCollection = GlyphCollection::DYNAMIC, const char* customGlyphCollection = nullptr,
              bool useDistanceField = false, int outline = 0, bool useItalics = false, bool useBold = false,
              bool useUnderline = false, bool useStrikethrough = false)
        : fontFilePath(filePath),
          fontSize(size),
          glyphs(glyphCollection),
          customGlyphs(customGlyphCollection),
          distanceFieldEnabled(useDistanceField),
          outlineSize(outline),
          italics(useItalics),
          bold(useBold),
          underline(useUnderline),
          strikethrough(useStrikethrough) {}
};

}  // namespace stage2d
