#pragma once

#include <string>
#include <string_view>

namespace stage2d {

// Unicode's stream-safe text format: at most 30 non-starters (characters whose
// canonical combining class is not 0, counted in their canonical
// decompositions) in a row. A combining grapheme joiner (U+034F, which draws
// nothing and stops the reordering of marks) goes before the character that
// would pass 30. A shaper reorders and stacks a run of marks at a cost that
// grows with the square of its length: one letter with 64,000 marks held the
// system-font label for half a minute.
constexpr int kMaxNonStartersInARow = 30;

// Whether valid UTF-8 `text` needs joiners; when it does, `safe` is set to the
// text with them (and is left alone otherwise, so no copy is made).
bool makeStreamSafe(std::string_view text, std::string& safe);

}  // namespace stage2d
