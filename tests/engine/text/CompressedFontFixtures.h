#pragma once

// Fonts in the forms FreeType would otherwise unpack itself, written at test
// time: a small PCF bitmap font (with a gap of zero bytes before its bitmaps
// when asked) and the three streams it may come in (gzip, compress's LZW,
// bzip2), and a TrueType font in the second compressed web format.

#include <cstdint>
#include <string>

namespace text_test {

// A PCF font of 8 pixels whose letters 'A' to 'Z' are boxes of 5 x 7 with a
// one-pixel hole, Unicode-encoded; `gapBytes` zero bytes lie between its
// tables and its bitmaps (as a font may have them, in a table of no kind).
std::string pcfFont(uint64_t gapBytes = 0);

// `plain` as a gzip stream (zlib's), an LZW stream of compress's format (every
// byte one 9-bit code: nothing is shared, which the format allows), or a
// bzip2 stream.
std::string gzipStream(const std::string& plain);
std::string lzwStream(const std::string& plain);
std::string bzip2Stream(const std::string& plain);

// `sfnt` (a plain TrueType font) in the second compressed web format: every
// table as it is (no table transformed), and one more table of `paddingBytes`
// zero bytes when asked, all in one brotli stream.
std::string woff2Font(const std::string& sfnt, uint32_t paddingBytes = 0);

}  // namespace text_test
