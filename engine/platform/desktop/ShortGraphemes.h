#pragma once

#include <string>
#include <string_view>

namespace stage2d {

// The shaper places each character that joins a grapheme (a mark, a joiner, a
// variation selector, a conjoining vowel) against those before it on the same
// base, so a grapheme costs the square of its length: one letter with 65,536
// acute accents held the system-font label for forty seconds, and the
// stream-safe form's joiners do not end such a grapheme, as they belong to it.
// Written text puts a handful of characters on one base, and a stack of
// dozens of marks rises far past its line, where the bitmap no longer shows
// it: a grapheme keeps its first character and the 32 that follow it, and the
// rest of it is left out.
constexpr int kMostCharactersJoiningAGrapheme = 32;

// Whether valid UTF-8 `text` holds a longer grapheme; when it does,
// `shortened` is set to the text without the characters past the limit (and
// is left alone otherwise, so no copy is made).
bool shortenLongGraphemes(std::string_view text, std::string& shortened);

}  // namespace stage2d
