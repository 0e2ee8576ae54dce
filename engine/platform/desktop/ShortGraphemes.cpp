#include "platform/desktop/ShortGraphemes.h"

#include <glib.h>
#include <pango/pango.h>

#include <climits>
#include <vector>

namespace stage2d {

namespace {

// No ASCII character joins the one before it (but LF after CR), so a
// grapheme past the limit holds at least this many non-ASCII characters in a
// row; a text without such a run needs no look at its graphemes.
bool mayHoldALongGrapheme(std::string_view text) {
    int inARow = 0;  // non-ASCII characters
    for (const char byte : text) {
        const auto unit = static_cast<unsigned char>(byte);
        if (unit < 0x80) {
            inARow = 0;
        } else if ((unit & 0xC0) != 0x80 && ++inARow >= kMostCharactersJoiningAGrapheme) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool shortenLongGraphemes(std::string_view text, std::string& shortened) {
    if (text.size() > INT_MAX || !mayHoldALongGrapheme(text)) {
        return false;
    }
    const int bytes = static_cast<int>(text.size());
    const glong characters = g_utf8_strlen(text.data(), bytes);
    std::vector<PangoLogAttr> attributes(static_cast<std::size_t>(characters) + 1);
    pango_get_log_attrs(text.data(), bytes, -1, pango_language_get_default(), attributes.data(),
                        static_cast<int>(attributes.size()));
    bool changed = false;
    std::string out;
    std::size_t copiedUpTo = 0;  // bytes of `text` already in `out`, or left out
    int joining = 0;             // characters since the grapheme's first
    const char* const begin = text.data();
    const char* at = begin;
    for (glong i = 0; i < characters; ++i) {
        const char* const next = g_utf8_next_char(at);
        joining = attributes[static_cast<std::size_t>(i)].is_cursor_position ? 0 : joining + 1;
        if (joining > kMostCharactersJoiningAGrapheme) {
            if (!changed) {
                out.reserve(text.size());
                changed = true;
            }
            const auto here = static_cast<std::size_t>(at - begin);
            out.append(text, copiedUpTo, here - copiedUpTo);
            copiedUpTo = static_cast<std::size_t>(next - begin);
        }
        at = next;
    }
    if (!changed) {
        return false;
    }
    out.append(text, copiedUpTo, std::string_view::npos);
    shortened = std::move(out);
    return true;
}

}  // namespace stage2d
