#include "platform/desktop/StreamSafeText.h"

#include <glib.h>

namespace stage2d {

namespace {

constexpr char kGraphemeJoiner[] = "\xcd\x8f";  // U+034F

// The non-starters a character brings at its start and at its end, in its
// canonical decomposition: a precomposed letter ("e" with a circumflex and a
// dot below) is a starter followed by marks; some marks decompose to two.
struct NonStarters {
    int leading = 0;
    int trailing = 0;
    bool all = false;  // no starter at all: the run goes on through it
};

NonStarters nonStartersOf(gunichar c) {
    NonStarters counted;
    if (c < 0xC0) {
        return counted;  // ASCII and Latin-1's symbols: starters without marks
    }
    gunichar decomposed[G_UNICHAR_MAX_DECOMPOSITION_LENGTH];
    const gsize length = g_unichar_fully_decompose(c, FALSE, decomposed, G_UNICHAR_MAX_DECOMPOSITION_LENGTH);
    gsize leading = 0;
    while (leading < length && g_unichar_combining_class(decomposed[leading]) != 0) ++leading;
    gsize trailing = 0;
    while (trailing < length && g_unichar_combining_class(decomposed[length - 1 - trailing]) != 0) ++trailing;
    counted.leading = static_cast<int>(leading);
    counted.trailing = static_cast<int>(trailing);
    counted.all = leading == length;
    return counted;
}

}  // namespace

bool makeStreamSafe(std::string_view text, std::string& safe) {
    bool changed = false;
    std::string out;
    std::size_t copiedUpTo = 0;  // bytes of `text` already in `out`
    int inARow = 0;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    for (const char* at = begin; at < end; at = g_utf8_next_char(at)) {
        const NonStarters counted = nonStartersOf(g_utf8_get_char(at));
        if (inARow + counted.leading > kMaxNonStartersInARow) {
            if (!changed) {
                out.reserve(text.size() + text.size() / 16);
                changed = true;
            }
            const auto here = static_cast<std::size_t>(at - begin);
            out.append(text, copiedUpTo, here - copiedUpTo);
            out += kGraphemeJoiner;
            copiedUpTo = here;
            inARow = 0;
        }
        inARow = counted.all ? inARow + counted.leading : counted.trailing;
    }
    if (!changed) {
        return false;
    }
    out.append(text, copiedUpTo, std::string_view::npos);
    safe = std::move(out);
    return true;
}

}  // namespace stage2d
