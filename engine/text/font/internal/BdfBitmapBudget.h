#pragma once

#include <string>

#include "foundation/base/Data.h"

namespace stage2d {

// A BDF font is text that FreeType reads whole when it opens the face, making
// every glyph's bitmap as large as the glyph's BBX line declares, whether or
// not the file holds its rows: a 1.7 MB file of glyphs declaring 65,535 x 7
// pixels took 1.2 GB. The declared bitmaps are added up before FreeType sees
// the file.

// Whether the bytes are a BDF font (blank and COMMENT lines, then STARTFONT).
bool isBdfFont(const Data& bytes);

// Whether the bitmaps the BDF font declares, at its bits a pixel, fit: at
// most the file's own size (the file writes each bitmap byte as two hex
// digits) and at most the decoded-picture budget (DecodeBudget::kMaxBytes).
// Otherwise one log line naming the file. Linear in the file.
bool areBdfBitmapsWithinBounds(const Data& bdf, const std::string& name);

}  // namespace stage2d
