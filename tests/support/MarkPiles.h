#pragma once

// Texts a player may paste: one base with a long pile of characters that
// join its grapheme, of every kind.

#include <glib.h>

#include <string>

namespace stage2d::test {

// A base and what a player may pile on it: `joining` repeated, whole.
struct Pile {
    const char* what;
    std::string base;
    std::string joining;
};

// Every kind of character that joins the grapheme before it: one mark
// repeated, two of one class alternating, a mark of each combining class,
// enclosing marks, the marks of scripts that stack them, selectors, joiners,
// conjoining vowels and emoji that a joiner chains.
inline const Pile kPiles[] = {
    {"acute (230)", "a", "\xcc\x81"},
    {"dot below (220)", "a", "\xcc\xa3"},
    {"acute and grave alternating (230)", "a", "\xcc\x81\xcc\x80"},
    {"dot below and ring below alternating (220)", "a", "\xcc\xa3\xcc\xa5"},
    {"acute and dot below alternating", "a", "\xcc\x81\xcc\xa3"},
    {"tilde overlay (1)", "a", "\xcc\xb4"},
    {"nukta (7)", "\xe0\xa4\x95", "\xe0\xa4\xbc"},
    {"kana voicing (8)", "\xe3\x81\x8b", "\xe3\x82\x99"},
    {"virama (9)", "\xe0\xa4\x95", "\xe0\xa5\x8d"},
    {"Hebrew sheva (10)", "\xd7\x90", "\xd6\xb0"},
    {"Hebrew qamats (18)", "\xd7\x90", "\xd6\xb8"},
    {"Hebrew dagesh (21)", "\xd7\x91", "\xd6\xbc"},
    {"Hebrew points of classes 10 to 26", "\xd7\x90",
     "\xd6\xb0\xd6\xb1\xd6\xb2\xd6\xb3\xd6\xb4\xd6\xb5\xd6\xb6\xd6\xb7\xd6\xb8\xd6\xb9\xd6\xbb\xd6\xbc\xd6\xbd"
     "\xd7\x81\xd7\x82\xd6\xbf"},
    {"Arabic fatha (31)", "\xd8\xa8", "\xd9\x8e"},
    {"Arabic shadda (33)", "\xd8\xa8", "\xd9\x91"},
    {"Arabic fatha and kasra alternating", "\xd8\xa8", "\xd9\x8e\xd9\x90"},
    {"Arabic superscript alef (35)", "\xd8\xa8", "\xd9\xb0"},
    {"Thai sara u (103)", "\xe0\xb8\x81", "\xe0\xb8\xb8"},
    {"Thai mai ek (107)", "\xe0\xb8\x81", "\xe0\xb9\x88"},
    {"Thai mai han-akat (0) and mai tho", "\xe0\xb8\x81", "\xe0\xb8\xb1\xe0\xb9\x89"},
    {"Lao vowel sign u (118)", "\xe0\xba\x81", "\xe0\xba\xb8"},
    {"Tibetan vowel sign aa (129)", "\xe0\xbd\x80", "\xe0\xbd\xb1"},
    {"Devanagari vowel sign aa (spacing)", "\xe0\xa4\x95", "\xe0\xa4\xbe"},
    {"Devanagari vowel sign e and anusvara", "\xe0\xa4\x95", "\xe0\xa5\x87\xe0\xa4\x82"},
    {"cedilla (202)", "c", "\xcc\xa7"},
    {"horn (216)", "o", "\xcc\x9b"},
    {"comma above right (232)", "a", "\xcc\x95"},
    {"double breve below (233)", "a", "\xcd\x9c"},
    {"double tilde (234)", "a", "\xcd\xa0"},
    {"iota subscript (240)", "\xce\xb1", "\xcd\x85"},
    {"dialytika tonos, two marks each", "\xce\xb9", "\xcd\x84"},
    {"enclosing circle", "x", "\xe2\x83\x9d"},
    {"enclosing keycap", "1", "\xe2\x83\xa3"},
    {"variation selector 16", "\xe2\x98\xba", "\xef\xb8\x8f"},
    {"supplementary variation selector", "\xe8\xbe\xbb", "\xf3\xa0\x84\x80"},
    {"zero width joiners", "a", "\xe2\x80\x8d"},
    {"zero width non-joiners", "a", "\xe2\x80\x8c"},
    {"grapheme joiners", "a", "\xcd\x8f"},
    {"joiners and marks alternating", "a", "\xcd\x8f\xcc\x81"},
    {"skin tones", "\xf0\x9f\x91\x8d", "\xf0\x9f\x8f\xbb"},
    {"tag characters", "\xf0\x9f\x8f\xb4", "\xf3\xa0\x81\xa7"},
    {"emoji a joiner chains", "\xf0\x9f\x91\xa8", "\xe2\x80\x8d\xf0\x9f\x91\xa9"},
    {"conjoining Hangul vowels", "\xe1\x84\x80", "\xe1\x85\xa1"},
};

// `characters` characters (in whole units) piled on the base.
inline std::string piled(const Pile& pile, std::size_t characters) {
    const auto perUnit = static_cast<std::size_t>(g_utf8_strlen(pile.joining.c_str(), -1));
    std::string text = pile.base;
    for (std::size_t i = 0; i < (characters + perUnit - 1) / perUnit; ++i) text += pile.joining;
    return text;
}

}  // namespace stage2d::test
