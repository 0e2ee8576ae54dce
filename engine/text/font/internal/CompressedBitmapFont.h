#pragma once

#include <string>

#include "foundation/base/Data.h"

namespace stage2d {

// FreeType opens a bitmap font (PCF) wrapped in a gzip, compress (LZW) or
// bzip2 stream by inflating the stream as it reads, with no bound on how much
// it inflates, and every seek backwards starts the inflation again from the
// top: a 0.5 MB gzip font with 512 MiB of zeros before its bitmaps took
// 32-52 s for 26 letters. The engine inflates such a file instead, once for
// the file and within the inflated data's bound, and gives FreeType the plain
// font that every face and size then shares.

// Whether the bytes begin as a gzip, compress or bzip2 stream.
bool isCompressedFont(const Data& bytes);

// The plain PCF font inside the stream, or a null Data with one log line (that
// names the file) when the stream is broken, inflates to more than
// formats::maxInflatedEntrySize(), or holds anything but a PCF font (the only
// kind FreeType reads from such a stream).
Data inflateCompressedFont(const Data& compressed, const std::string& name);

}  // namespace stage2d
