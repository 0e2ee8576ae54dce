#include "text/font/internal/BdfBitmapBudget.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "foundation/base/Log.h"
#include "renderer/image/DecodeBudget.h"

namespace stage2d {

namespace {

// The file's lines, as FreeType splits them (at CR, LF or both).
class Lines {
public:
    explicit Lines(const Data& bytes)
        : _text(reinterpret_cast<const char*>(bytes.getBytes()), static_cast<size_t>(bytes.getSize())) {}

    bool next(std::string_view& line) {
        if (_at >= _text.size()) return false;
        const size_t end = std::min(_text.find_first_of("\r\n", _at), _text.size());
        line = _text.substr(_at, end - _at);
        _at = end + (end + 1 < _text.size() && _text[end] == '\r' && _text[end + 1] == '\n' ? 2 : 1);
        return true;
    }

private:
    std::string_view _text;
    size_t _at = 0;
};

bool isSpace(char c) { return c == ' ' || c == '\t'; }

// Whether the line is the keyword alone or followed by its fields.
bool startsWithKeyword(std::string_view line, std::string_view keyword) {
    return line.substr(0, keyword.size()) == keyword &&
           (line.size() == keyword.size() || isSpace(line[keyword.size()]));
}

// The line's fields after the keyword, as FreeType reads numbers: digits from
// the field's start, at most 65,535 (FreeType's own ceiling for these).
void numbers(std::string_view line, uint64_t* out, int count) {
    size_t at = 0;
    const auto nextField = [&line, &at] {
        while (at < line.size() && !isSpace(line[at])) ++at;
        while (at < line.size() && isSpace(line[at])) ++at;
    };
    nextField();  // past the keyword
    for (int field = 0; field < count; ++field, nextField()) {
        uint64_t value = 0;
        for (; at < line.size() && line[at] >= '0' && line[at] <= '9'; ++at) {
            value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(line[at] - '0'), 65535);
        }
        out[field] = value;
    }
}

}  // namespace

bool isBdfFont(const Data& bytes) {
    Lines lines(bytes);
    std::string_view line;
    while (lines.next(line)) {
        if (line.empty() || startsWithKeyword(line, "COMMENT")) continue;
        return startsWithKeyword(line, "STARTFONT");
    }
    return false;
}

bool areBdfBitmapsWithinBounds(const Data& bdf, const std::string& name) {
    const auto fileBytes = static_cast<uint64_t>(bdf.getSize());
    const uint64_t bound = std::min(fileBytes, DecodeBudget::kMaxBytes);
    uint64_t bitsPerPixel = 1;
    uint64_t declared = 0;
    Lines lines(bdf);
    std::string_view line;
    while (lines.next(line) && declared <= bound) {
        if (startsWithKeyword(line, "SIZE")) {
            uint64_t fields[4] = {0, 0, 0, 1};
            numbers(line, fields, 4);
            // FreeType takes 1, 2, 4 or 8 bits, the next of them up.
            bitsPerPixel = fields[3] <= 1 ? 1 : fields[3] <= 2 ? 2 : fields[3] <= 4 ? 4 : 8;
        } else if (startsWithKeyword(line, "BBX")) {
            uint64_t size[2] = {0, 0};
            numbers(line, size, 2);
            declared += (size[0] * bitsPerPixel + 7) / 8 * size[1];
        }
    }
    if (declared <= bound) return true;
    log("FontFreeType: the BDF font %s is refused: its glyphs declare more than %llu bytes of bitmaps, the file's "
        "own size or the decoded-picture budget",
        name.c_str(), static_cast<unsigned long long>(bound));
    return false;
}

}  // namespace stage2d
