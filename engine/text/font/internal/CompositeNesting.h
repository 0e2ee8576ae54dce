#pragma once

#include <cstdint>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace stage2d {

// The deepest nesting of composite glyphs a glyph may have. FreeType follows
// a composite's components on the stack as deep as the file nests them,
// whatever its profile claims (a chain of 20,000 overflows the main thread's
// stack); real fonts nest a few levels.
inline constexpr int kMaxCompositeDepth = 32;
// The most components the loads of one glyph may follow, repeats counted as
// FreeType loads them: a composite made of two copies of one made of two
// copies of ... is 2^depth loads. Real glyphs use a few dozen.
inline constexpr int kMaxCompositeComponents = 4096;

struct CompositeNesting {
    int depth = 0;           // 0 for a simple glyph
    int64_t components = 0;  // component loads following them all takes
};

// Walks the glyph's components one level at a time (FT_LOAD_NO_RECURSE, which
// never recurses) and stops as soon as either bound is passed: a result past a
// bound only says that it is past. Each glyph is loaded at most once per walk.
// Uses (and overwrites) the face's glyph slot.
CompositeNesting measureCompositeNesting(FT_Face face, FT_UInt glyphIndex);

}  // namespace stage2d
