#pragma once

// How long a run of non-starters (characters of a combining class other than
// 0) a text holds: what the stream-safe form bounds at thirty.

#include <glib.h>

#include <algorithm>
#include <string_view>

namespace stage2d::test {

// The longest run of non-starters, counted in canonical decompositions (a
// precomposed letter's marks count, a mark that decomposes to two counts
// twice). Header only: suites that include it link glib already.
inline int longestRunOfNonStarters(std::string_view text) {
    int longest = 0;
    int run = 0;
    const char* const end = text.data() + text.size();
    for (const char* at = text.data(); at < end; at = g_utf8_next_char(at)) {
        gunichar decomposed[G_UNICHAR_MAX_DECOMPOSITION_LENGTH];
        const gsize length =
            g_unichar_fully_decompose(g_utf8_get_char(at), FALSE, decomposed, G_UNICHAR_MAX_DECOMPOSITION_LENGTH);
        for (gsize i = 0; i < length; ++i) {
            run = g_unichar_combining_class(decomposed[i]) != 0 ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    return longest;
}

}  // namespace stage2d::test
