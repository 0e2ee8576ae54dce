#pragma once

#include <string>

#include "foundation/base/Data.h"

namespace stage2d {

// A font in the compressed web format (WOFF) is a plain font whose tables
// are deflated one by one. FreeType inflates it whole into memory for every
// face it opens from it, to whatever size the file claims, so a 1 MB file
// whose table inflates to 1 GB cost 1.13 GB for each label size. The engine
// inflates it instead, once for the file, and gives FreeType the plain font
// that every face and size then shares.

// Whether the bytes are a WOFF font.
bool isWoffFont(const Data& bytes);

// The plain font the WOFF file wraps, or a null Data with one log line (that
// names the file) when the file is broken or its tables inflate to more than
// formats::maxInflatedEntrySize() in all. A table's stream must inflate to
// exactly the size its entry gives; nothing is allocated past what the
// compressed bytes can hold.
Data inflateWoffFont(const Data& woff, const std::string& name);

}  // namespace stage2d
