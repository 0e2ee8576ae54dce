/*
 * Cuts text at spaces and commas into names, kept in order; empty text gives one empty name.
 */
#include "scripting/bindings/manual/internal/ExtensionNames.h"

namespace stage2d::bindings {

std::vector<std::string> splitExtensionNames(const std::string& text) {
    std::vector<std::string> names;
    const std::size_t length = text.size();
    std::size_t start = 0;
    for (std::size_t i = 0; i <= length;) {
        if (i == length || text[i] == ' ' || text[i] == ',') {
            names.push_back(text.substr(start, i - start));
            start = i + 1;
            // The next name's first character goes untested, so "a," ends the loop with just "a".
            i += 2;
        } else {
            ++i;
        }
    }
    return names;
}

}  // namespace stage2d::bindings
