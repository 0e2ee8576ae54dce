#include "foundation/math/GeometryStrings.h"

#include <string_view>

#include "foundation/base/Utils.h"

namespace stage2d {

namespace {

constexpr auto npos = std::string_view::npos;

struct Pair {
    std::string_view first;
    std::string_view second;
};

// The two comma-separated number texts inside the first "{...}" of text.
// Text outside the braces is ignored; the pieces are not trimmed.
bool splitBracedPair(std::string_view text, Pair* parts) {
    if (text.empty()) {
        return false;
    }
    const std::size_t open = text.find('{');
    const std::size_t close = text.find('}');
    if (open == npos || close == npos || close < open) {
        return false;
    }
    const std::string_view inner = text.substr(open + 1, close - open - 1);
    if (inner.empty() || inner.find('{') != npos) {
        return false;
    }
    const std::size_t comma = inner.find(',');
    if (comma == npos || inner.find(',', comma + 1) != npos) {
        return false;  // not exactly two pieces
    }
    parts->first = inner.substr(0, comma);
    parts->second = inner.substr(comma + 1);
    return !parts->first.empty() && !parts->second.empty();
}

float readNumber(std::string_view text) { return static_cast<float>(utils::atof(std::string(text).c_str())); }

}  // namespace

Vec2 PointFromString(const std::string& str) {
    Pair parts;
    if (!splitBracedPair(str, &parts)) {
        return Vec2::ZERO;
    }
    return Vec2(readNumber(parts.first), readNumber(parts.second));
}

Size SizeFromString(const std::string& str) {
    Pair parts;
    if (!splitBracedPair(str, &parts)) {
        return Size::ZERO;
    }
    return Size(readNumber(parts.first), readNumber(parts.second));
}

Rect RectFromString(const std::string& str) {
    const std::string_view text(str);
    if (text.empty()) {
        return Rect::ZERO;
    }
    // The rectangle runs from the first "{" to the third "}".
    const std::size_t open = text.find('{');
    std::size_t close = text.find('}');
    for (int i = 0; i < 2 && close != npos; ++i) {
        close = text.find('}', close + 1);
    }
    if (open == npos || close == npos || close < open) {
        return Rect::ZERO;
    }
    const std::string_view content = text.substr(open + 1, close - open - 1);

    // The point ends at its closing brace; the first comma after it separates the pairs.
    const std::size_t pointEnd = content.find('}');
    if (pointEnd == npos) {
        return Rect::ZERO;
    }
    const std::size_t comma = content.find(',', pointEnd);
    if (comma == npos) {
        return Rect::ZERO;
    }

    Pair point;
    Pair size;
    if (!splitBracedPair(content.substr(0, comma), &point) || !splitBracedPair(content.substr(comma + 1), &size)) {
        return Rect::ZERO;
    }
    return Rect(readNumber(point.first), readNumber(point.second), readNumber(size.first), readNumber(size.second));
}

}  // namespace stage2d
