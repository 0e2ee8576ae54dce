#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

#include "foundation/base/Data.h"

namespace stage2d {

// A font in the second compressed web format (WOFF2) is a plain font whose
// tables are brotli-compressed together and partly transformed. FreeType
// rebuilds the plain font for every face it opens from one (29 MiB of tables
// cost 31 MB more for each label size). The engine has FreeType rebuild it
// once, as it opens a first face, and keeps the plain font that every face
// and size then shares.

// Whether the bytes are a WOFF2 font.
bool isWoff2Font(const Data& bytes);

// The plain font the WOFF2 file holds, rebuilt by `library`, or a null Data
// with one log line (that names the file) when FreeType cannot open it or it
// rebuilds to more than formats::maxInflatedEntrySize().
Data decodeWoff2Font(FT_Library library, const Data& woff2, const std::string& name);

}  // namespace stage2d
