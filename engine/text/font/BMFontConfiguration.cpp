/*
 * Reads a bitmap-font description into a glyph table, a kerning table, font metrics and the path
 * of a page image. parseConfigFile loads the whole file and picks the binary or text parser by its
 * first bytes; both fill the same members and return the set of character ids. That set doubles as
 * the success flag: null makes initWithFNTfile fail, while an empty set still counts as parsed.
 * Kerning pairs are stored and looked up through the same kerningKey.
 */
#include "text/font/BMFontConfiguration.h"

#include <cstdio>
#include <cstring>

#include "foundation/base/AutoreleasedOrNull.h"
#include "foundation/base/StringUtils.h"
#include "platform/FileUtils.h"

namespace stage2d {

namespace {

// Scans the value that follows `key`, searched from `from`; returns the position
// of the key, so the next key is searched after it. A missing key leaves its
// value alone and the search position where it was, so the keys after it are
// still read.
const char* scanAfter(const char* from, const char* key, const char* format, void* value) {
    // Because each search starts at the previous key, callers must ask for keys in the order the
    // line has them; a key standing earlier is treated as missing.
    const char* found = std::strstr(from, key);
    if (!found) {
        return from;
    }
    // The value is an untyped pointer, so the compiler cannot check it against the format: "%hd"
    // needs a 16-bit target, "%f" a float. Text that does not convert leaves the value unchanged.
    std::sscanf(found + std::strlen(key), format, value);
    return found;
}

// Reads little-endian values out of a block without reading past it.
uint32_t readU32(const unsigned char* p) {
    // Each byte is widened to uint32_t before the shift; as a plain int, a high byte of 0x80 or
    // more shifted by 24 would reach the sign bit.
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
uint16_t readU16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Offsets and kerning amounts may be negative: the bytes FE FF read as 0xFFFE and become -2.
int16_t readI16(const unsigned char* p) { return static_cast<int16_t>(readU16(p)); }

std::string pagePath(const std::string& pageName, const std::string& fntFile) {
    return FileUtils::getInstance()->fullPathFromRelativeFile(pageName, fntFile);
}

}  // namespace

BMFontConfiguration* BMFontConfiguration::create(const std::string& fntFile) {
    auto* configuration = new BMFontConfiguration();
    return autoreleasedOrNull(configuration, configuration->initWithFNTfile(fntFile));
}

BMFontConfiguration::~BMFontConfiguration() {
    purgeFontDefDictionary();
    purgeKerningDictionary();
    _atlasName.clear();
}

bool BMFontConfiguration::initWithFNTfile(const std::string& fntFile) {
    _characterSet = parseConfigFile(fntFile);
    return _characterSet != nullptr;
}

std::string BMFontConfiguration::getDescription() const {
    // The table sizes are cast because "%d" expects an int, not a size_t.
    return StringUtils::format("<BMFontConfiguration = %08zX | Glphys:%d Kernings:%d | Image = %s>",
                               reinterpret_cast<size_t>(this), static_cast<int>(_fontDefDictionary.size()),
                               static_cast<int>(_kerningDictionary.size()), _atlasName.c_str());
}

int BMFontConfiguration::kerningFor(uint32_t first, uint32_t second) const {
    // The pair is ordered, so (65, 86) and (86, 65) are separate entries. Looking up with find
    // adds nothing for unknown pairs.
    auto it = _kerningDictionary.find(kerningKey(first, second));
    return it == _kerningDictionary.end() ? 0 : it->second;
}

std::unique_ptr<std::set<unsigned int>> BMFontConfiguration::parseConfigFile(const std::string& fntFile) {
    const std::string contents = FileUtils::getInstance()->getStringFromFile(fntFile);
    if (contents.empty()) {
        return nullptr;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(contents.data());
    // The binary signature is tested first; anything else that does not begin with a zero byte is
    // read as text.
    if (contents.size() >= 3 && std::memcmp(bytes, "BMF", 3) == 0) {
        return parseBinaryConfig(bytes, contents.size(), fntFile);
    }
    if (contents[0] == '\0') {
        return nullptr;
    }
    return parseTextConfig(contents, fntFile);
}

std::unique_ptr<std::set<unsigned int>> BMFontConfiguration::parseTextConfig(const std::string& text,
                                                                             const std::string& fntFile) {
    auto characterSet = std::make_unique<std::set<unsigned int>>();
    size_t start = 0;
    char line[512];
    while (start < text.size()) {
        // The last line is read whether or not a line feed ends it.
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        // Copies at most 511 bytes and leaves room for the terminator. The rest of a longer line
        // is skipped, not read as a new line, because start moves on from the line feed.
        const size_t length = std::min<size_t>(end - start, sizeof line - 1);
        std::memcpy(line, text.data() + start, length);
        line[length] = '\0';
        start = end + 1;

        // Matches the start of the line, including its first key, so the tests depend on "face",
        // "lineHeight", "id" or "first" coming first. Lines that match nothing are ignored.
        if (std::strncmp(line, "info face", 9) == 0) {
            parseInfoArguments(line);
        } else if (std::strncmp(line, "common lineHeight", 17) == 0) {
            parseCommonArguments(line);
        } else if (std::strncmp(line, "page id", 7) == 0) {
            parseImageFileName(line, fntFile);
        } else if (std::strncmp(line, "chars c", 7) == 0) {
            // The glyph count: the glyphs themselves say it.
        } else if (std::strncmp(line, "char", 4) == 0) {
            parseCharacterDefinition(line, *characterSet);
        } else if (std::strncmp(line, "kerning first", 13) == 0) {
            parseKerningEntry(line);
        }
    }
    return characterSet;
}

void BMFontConfiguration::parseInfoArguments(const char* line) {
    scanAfter(line, "size=", "%d", &_fontSize);
    const char* padding = std::strstr(line, "padding=");
    if (padding) {
        // The file gives top, right, bottom, left, while BMFontPadding declares left first:
        // "padding=1,2,3,4" sets top 1, right 2, bottom 3 and left 4. Missing trailing numbers
        // keep their old values.
        std::sscanf(padding + 8, "%d,%d,%d,%d", &_padding.top, &_padding.right, &_padding.bottom, &_padding.left);
    }
}

void BMFontConfiguration::parseCommonArguments(const char* line) {
    scanAfter(line, "lineHeight=", "%d", &_commonHeight);
}

void BMFontConfiguration::parseImageFileName(const char* line, const std::string& fntFile) {
    int pageId = 0;
    std::sscanf(line, "page id=%d", &pageId);
    const char* open = std::strchr(line, '"');
    if (!open) {
        return;
    }
    const char* close = std::strchr(open + 1, '"');
    if (!close) {
        return;
    }
    // Takes what stands between the first two quotes, at most 255 bytes. A line without both
    // quotes leaves the atlas name as it was, and a later page line replaces an earlier one.
    const std::string pageName(open + 1, std::min<size_t>(static_cast<size_t>(close - open - 1), 255));
    _atlasName = pagePath(pageName, fntFile);
}

void BMFontConfiguration::parseCharacterDefinition(const char* line, std::set<unsigned int>& characterSet) {
    BMFontDef def;
    unsigned int id = 0;
    // Follows the key order id, x, y, width, height, xoffset, yoffset, xadvance. Searching "x="
    // does not stop at "xoffset=", since there the x is followed by another letter. A key that is
    // absent leaves its field at 0.
    const char* at = scanAfter(line, "id=", "%u", &id);
    def.charID = id;
    at = scanAfter(at, "x=", "%f", &def.rect.origin.x);
    at = scanAfter(at, "y=", "%f", &def.rect.origin.y);
    at = scanAfter(at, "width=", "%f", &def.rect.size.width);
    at = scanAfter(at, "height=", "%f", &def.rect.size.height);
    at = scanAfter(at, "xoffset=", "%hd", &def.xOffset);
    at = scanAfter(at, "yoffset=", "%hd", &def.yOffset);
    scanAfter(at, "xadvance=", "%hd", &def.xAdvance);
    // A repeated id replaces the earlier glyph. The table is keyed by int while charID is
    // unsigned, so lookups need the same cast.
    _fontDefDictionary[static_cast<int>(def.charID)] = def;
    characterSet.insert(def.charID);
}

void BMFontConfiguration::parseKerningEntry(const char* line) {
    int first = 0;
    int second = 0;
    int amount = 0;
    const char* at = scanAfter(line, "first=", "%d", &first);
    at = scanAfter(at, "second=", "%d", &second);
    scanAfter(at, "amount=", "%d", &amount);
    // Stores the amount under the ordered pair; a repeated pair keeps the last amount.
    _kerningDictionary[kerningKey(static_cast<uint32_t>(first), static_cast<uint32_t>(second))] = amount;
}

std::unique_ptr<std::set<unsigned int>> BMFontConfiguration::parseBinaryConfig(const unsigned char* data, size_t size,
                                                                               const std::string& fntFile) {
    auto characterSet = std::make_unique<std::set<unsigned int>>();
    // Skips the three signature bytes and the version byte, which is not examined. From here on, p
    // and remains move together, so p + remains stays the end of the data.
    size_t remains = size < 4 ? 0 : size - 4;
    const unsigned char* p = data + 4;
    // A block starts with a type byte and a four-byte size, so fewer than five remaining bytes
    // cannot hold another one.
    while (remains >= 5) {
        const unsigned char type = p[0];
        const uint32_t blockSize = readU32(p + 1);
        p += 5;
        remains -= 5;
        // A block that claims more bytes than are left ends the parse, keeping what was read
        // before it. The cases below can then check their reads against blockSize alone.
        if (blockSize > remains) {
            break;
        }
        switch (type) {
            case 1:
                // The last padding byte is at offset 10, so the block must hold at least 11 bytes;
                // a shorter one changes nothing.
                if (blockSize >= 11) {
                    _fontSize = readI16(p);
                    _padding.top = p[7];
                    _padding.right = p[8];
                    _padding.bottom = p[9];
                    _padding.left = p[10];
                }
                break;
            case 2:
                if (blockSize >= 2) {
                    _commonHeight = readU16(p);
                }
                break;
            case 3: {
                // Only the first name in the block is used. The search is bounded by the block,
                // and without a zero byte the whole block is taken as the name.
                const auto* end = static_cast<const unsigned char*>(std::memchr(p, 0, blockSize));
                const size_t length = end ? static_cast<size_t>(end - p) : blockSize;
                _atlasName = pagePath(std::string(reinterpret_cast<const char*>(p), length), fntFile);
                break;
            }
            case 4:
                // Glyph records are 20 bytes long, and the division drops an incomplete last one:
                // a block of 45 bytes gives 2 glyphs and leaves 5 bytes unread.
                for (uint32_t i = 0; i < blockSize / 20; ++i) {
                    const unsigned char* r = p + i * 20;
                    BMFontDef def;
                    def.charID = readU32(r);
                    def.rect = Rect(readU16(r + 4), readU16(r + 6), readU16(r + 8), readU16(r + 10));
                    def.xOffset = readI16(r + 12);
                    def.yOffset = readI16(r + 14);
                    def.xAdvance = readI16(r + 16);
                    _fontDefDictionary[static_cast<int>(def.charID)] = def;
                    characterSet->insert(def.charID);
                }
                break;
            case 5:
                for (uint32_t i = 0; i < blockSize / 10; ++i) {
                    const unsigned char* r = p + i * 10;
                    // A 10-byte record holds two 32-bit character ids and then a signed 16-bit
                    // amount.
                    _kerningDictionary[kerningKey(readU32(r), readU32(r + 4))] = readI16(r + 8);
                }
                break;
            default:
                break;
        }
        // Advances by the declared size, not by what a case consumed, so unknown block types and
        // unread trailing bytes are stepped over.
        p += blockSize;
        remains -= blockSize;
    }
    return characterSet;
}

}  // namespace stage2d
