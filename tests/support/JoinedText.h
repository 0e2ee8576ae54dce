#pragma once

// A text made of parts by appending them in order: test tables build texts
// from a literal and made strings, and `"a" + made` inserts the literal at the
// front of the made string, where GCC 12's optimiser reports a false overflow.

#include <initializer_list>
#include <string>
#include <string_view>

namespace stage2d::test {

inline std::string joined(std::initializer_list<std::string_view> parts) {
    std::size_t size = 0;
    for (std::string_view part : parts) size += part.size();
    std::string text;
    text.reserve(size);
    for (std::string_view part : parts) text.append(part);
    return text;
}

}  // namespace stage2d::test
