#pragma once
// A script type name written in the program's text ("cc.Node"), as the type
// tests of bound calls take it when they may remember their answers by its
// address (tolua_detail::isUsertypeOfLiteral): made only from a string
// literal, at compile time, so the address names the same text for the
// program's life.

#include <cstddef>

namespace stage2d {

struct TypeLiteral {
    const char* name;
    template <std::size_t N>
    consteval TypeLiteral(const char (&text)[N]) : name(text) {}
};

}  // namespace stage2d
