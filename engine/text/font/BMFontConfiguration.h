#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>

#include "foundation/base/Ref.h"
#include "foundation/math/Rect.h"

namespace stage2d {

// One glyph of a bitmap-font description.
struct BMFontDef {
    uint32_t charID = 0;
    Rect rect;  // on the page image, in pixels
    int16_t xOffset = 0;
    int16_t yOffset = 0;
    int16_t xAdvance = 0;
};

struct BMFontPadding {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// A parsed bitmap-font description (".fnt"), in its text form (lines of
// key=value pairs) or its binary form ("BMF", a version byte, typed blocks).
// Main thread only.
class BMFontConfiguration : public Ref {
public:
    // Null when the file is missing, empty or begins with a zero byte. Handed to
    // the autorelease pool.
    static BMFontConfiguration* create(const std::string& fntFile);

    BMFontConfiguration() = default;
    ~BMFontConfiguration() override;

    bool initWithFNTfile(const std::string& fntFile);

    const std::set<unsigned int>* getCharacterSet() const { return _characterSet.get(); }
    const std::string& getAtlasName() const { return _atlasName; }
    std::string getDescription() const;
    void purgeFontDefDictionary() { _fontDefDictionary.clear(); }
    void purgeKerningDictionary() { _kerningDictionary.clear(); }

    // The amount stored for the pair, or 0.
    int kerningFor(uint32_t first, uint32_t second) const;
    static uint64_t kerningKey(uint32_t first, uint32_t second) { return (uint64_t{first} << 32) | second; }

    std::unordered_map<int, BMFontDef> _fontDefDictionary;
    int _commonHeight = 0;
    BMFontPadding _padding;
    std::string _atlasName;
    std::unordered_map<uint64_t, int> _kerningDictionary;
    int _fontSize = 0;

private:
    std::unique_ptr<std::set<unsigned int>> parseConfigFile(const std::string& fntFile);
    std::unique_ptr<std::set<unsigned int>> parseTextConfig(const std::string& text, const std::string& fntFile);
    std::unique_ptr<std::set<unsigned int>> parseBinaryConfig(const unsigned char* data, size_t size,
                                                              const std::string& fntFile);
    void parseCharacterDefinition(const char* line, std::set<unsigned int>& characterSet);
    void parseKerningEntry(const char* line);
    void parseInfoArguments(const char* line);
    void parseCommonArguments(const char* line);
    void parseImageFileName(const char* line, const std::string& fntFile);

    std::unique_ptr<std::set<unsigned int>> _characterSet;
};

}  // namespace stage2d
