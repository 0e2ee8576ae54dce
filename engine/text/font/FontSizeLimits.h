#pragma once

namespace stage2d {

// The largest font size (in points) a font or label accepts. Every glyph is
// rasterised into a bitmap about size x size pixels (a system-font label's
// whole text into one), so a size taken from markup or a script such as
// 100,000 asks for gigabytes and aborts the program. 1,024 points is beyond
// the height of any design resolution and still a few megabytes a glyph.
// Each TrueType glyph is held to what an atlas page holds besides
// (FontAtlas::largestGlyphImage): at an accepted size its largest glyphs can
// still be refused, one log line each.
inline constexpr float kMaxFontSize = 1024.0f;

// The largest outline width (in points). An outline grows every glyph bitmap
// by twice its width on each side; 256 is far thicker than any readable
// outline and keeps the outlined glyphs of the largest font a few megabytes.
inline constexpr int kMaxOutlineSize = 256;

// True when the size can be rasterised: not NaN and at most kMaxFontSize.
// Sizes of 0 or less keep their own meaning for each font kind. Otherwise one
// log line naming `who` and false: the caller keeps what it had.
bool isFontSizeAccepted(float fontSize, const char* who);

// True for outline widths up to kMaxOutlineSize (0 or less means none);
// otherwise one log line naming `who` and false.
bool isOutlineSizeAccepted(int outlineSize, const char* who);

}  // namespace stage2d
