/*
 * Measures composite nesting by a depth-first walk that remembers finished glyphs, so shared
 * components cost one lookup after the first visit. Passing a bound unwinds the whole walk at
 * once.
 */
#include "text/font/internal/CompositeNesting.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace stage2d {

namespace {

constexpr CompositeNesting kPastTheBounds{kMaxCompositeDepth + 1, kMaxCompositeComponents + 1};

bool isPastTheBounds(const CompositeNesting& nesting) {
    return nesting.depth > kMaxCompositeDepth || nesting.components > kMaxCompositeComponents;
}

struct Walk {
    FT_Face face;
    // Glyphs measured whole (never one cut short at a bound).
    std::unordered_map<FT_UInt, CompositeNesting> measured;
};

// `levelsLeft`: how many composite levels may still lie at and below the glyph.
CompositeNesting measure(Walk& walk, FT_UInt glyph, int levelsLeft) {
    if (auto known = walk.measured.find(glyph); known != walk.measured.end()) {
        return known->second;
    }
    const FT_GlyphSlot slot = walk.face->glyph;
    if (FT_Load_Glyph(walk.face, glyph, FT_LOAD_NO_RECURSE) != 0 || slot->format != FT_GLYPH_FORMAT_COMPOSITE) {
        // A glyph that fails to load counts as simple, adding no depth of its own.
        return walk.measured[glyph] = CompositeNesting{};
    }
    // Also ends a glyph that contains itself, since it is not yet in the map. The result is not
    // remembered because it depends on the levels left.
    if (levelsLeft == 0) {
        return kPastTheBounds;
    }
    // Copied out: measuring a component reloads the slot.
    std::vector<FT_UInt> components;
    for (FT_UInt i = 0; i < slot->num_subglyphs; ++i) {
        FT_Int index = 0;
        FT_UInt flags = 0;
        FT_Int arg1 = 0;
        FT_Int arg2 = 0;
        FT_Matrix transform;
        if (FT_Get_SubGlyph_Info(slot, i, &index, &flags, &arg1, &arg2, &transform) == 0) {
            components.push_back(static_cast<FT_UInt>(index));
        }
    }
    CompositeNesting nesting;
    for (FT_UInt component : components) {
        const CompositeNesting below = measure(walk, component, levelsLeft - 1);
        nesting.depth = std::max(nesting.depth, below.depth + 1);
        // Repeats count in full: two copies of a composite with two simple parts give (2 + 1) + (2
        // + 1) = 6 components at depth 2.
        nesting.components += below.components + 1;
        // Checked per component, which also catches a remembered glyph whose depth exceeds the
        // levels left here.
        if (isPastTheBounds(nesting)) {
            return kPastTheBounds;
        }
    }
    return walk.measured[glyph] = nesting;
}

}  // namespace

CompositeNesting measureCompositeNesting(FT_Face face, FT_UInt glyphIndex) {
    Walk walk{face, {}};
    return measure(walk, glyphIndex, kMaxCompositeDepth);
}

}  // namespace stage2d
