#pragma once

namespace stage2d {

// The largest font size (in points) a font or label accepts. Every glyph is
// rasterised into a bitmap about size x size pixels (a system-font label's
// whole text into one), so a size taken from markup or a script such as
// 100,000 asks for gigabytes and aborts the program. 1,024 points is beyond
// the height of any design resolution and still a few megabytes a glyph.
inline constexpr float kMaxFontSize = 1024.0f;

// The largest outline width (in points). An outline grows every glyph bitmap
// by twice its width on each side; 256 is far thicker than any readable
// outline and keeps the outlined glyphs of the largest font a few megabytes.
inline constexpr int kMaxOutlineSize = 256;

// The largest side, in pixels, of one glyph's bitmap in a font whose outline
// is `outlinePixels` wide (0 for none): two em of the largest font size plus
// the outline on both sides, at the content scale factor (2,048 pixels
// without outline at a factor of 1; a distance field adds its border of
// kDistanceFieldSpread pixels around that). Glyphs of sane fonts stay within
// two em: at 1,024 points the widest glyph of DejaVu Sans (U+2031) is 1,664
// pixels wide, the widest of its bold oblique face 2,005, the tallest of either
// (U+0489) 1,333 pixels high. The size bound alone does not hold a glyph: a
// font whose header claims 16 units per em instead of 2,048 makes every glyph
// 128 times its size, and a label of 250 points asked for 1.2 GB and 34 s.
//
// A distance-field glyph (never outlined) is held to 1.25 em of the largest
// size instead: the distance transform grows faster than the glyph's area
// (a map of 1,024 x 1,024 takes about 3 s and 50 MB, one of 2,048 x 2,048
// about 13 s and 190 MB), and a label prepares dozens of glyphs at once.
// 1.25 em still holds every Latin letter of those fonts at the largest size:
// the tallest (U+0134) is 1.13 em, the widest (U+00C6 bold oblique, U+0057
// serif bold) 1.15 em.
float maxGlyphBitmapSide(float outlinePixels, bool distanceField = false);

// True when the size can be rasterised: not NaN and at most kMaxFontSize.
// Sizes of 0 or less keep their own meaning for each font kind. Otherwise one
// log line naming `who` and false: the caller keeps what it had.
bool isFontSizeAccepted(float fontSize, const char* who);

// True for outline widths up to kMaxOutlineSize (0 or less means none);
// otherwise one log line naming `who` and false.
bool isOutlineSizeAccepted(int outlineSize, const char* who);

}  // namespace stage2d
