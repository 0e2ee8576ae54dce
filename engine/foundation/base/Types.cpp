/*
 * Converts colours between byte and float channels and compares them across three colour types.
 * Steps between the two forms go through toByte and toFloat, so conversions and comparisons map a
 * channel alike. A colour without alpha counts as opaque: it equals one with alpha only when that
 * alpha is 255 or 1.0f.
 */
#include "foundation/base/Types.h"

#include <cstdint>

#include "foundation/base/NumberConversions.h"

namespace stage2d {

const std::string EMPTY_STRING;

namespace {

// f * 255 in single precision, truncated toward zero, low 8 bits kept: no
// rounding and no clamping (out of the int range gives the integer minimum,
// whose low byte is 0).
uint8_t toByte(float f) { return lowBits<uint8_t>(truncateToInt32(f * 255.0f)); }

float toFloat(uint8_t v) { return static_cast<float>(v) / 255.0f; }

}  // namespace

Color3B::Color3B(const Color4B& color) : r(color.r), g(color.g), b(color.b) {}

Color3B::Color3B(const Color4F& color) : r(toByte(color.r)), g(toByte(color.g)), b(toByte(color.b)) {}

bool Color3B::operator==(const Color3B& right) const { return r == right.r && g == right.g && b == right.b; }

bool Color3B::operator==(const Color4B& right) const {
    return r == right.r && g == right.g && b == right.b && right.a == 255;
}

// Compares in float form and exactly, so the right colour matches only where its channels are
// precisely n / 255.
bool Color3B::operator==(const Color4F& right) const {
    return right.a == 1.0f && toFloat(r) == right.r && toFloat(g) == right.g && toFloat(b) == right.b;
}

Color4B::Color4B(const Color4F& color)
    : r(toByte(color.r)), g(toByte(color.g)), b(toByte(color.b)), a(toByte(color.a)) {}

bool Color4B::operator==(const Color4B& right) const {
    return r == right.r && g == right.g && b == right.b && a == right.a;
}

bool Color4B::operator==(const Color3B& right) const {
    return r == right.r && g == right.g && b == right.b && a == 255;
}

// Compares in byte form, so many floats match one byte: 0.5f gives 127.5, cut to 127, and equals a
// channel of 127.
bool Color4B::operator==(const Color4F& right) const {
    return r == toByte(right.r) && g == toByte(right.g) && b == toByte(right.b) && a == toByte(right.a);
}

Color4F::Color4F(const Color3B& color, float alpha)
    : r(toFloat(color.r)), g(toFloat(color.g)), b(toFloat(color.b)), a(alpha) {}

Color4F::Color4F(const Color4B& color)
    : r(toFloat(color.r)), g(toFloat(color.g)), b(toFloat(color.b)), a(toFloat(color.a)) {}

bool Color4F::operator==(const Color4F& right) const {
    return r == right.r && g == right.g && b == right.b && a == right.a;
}

bool Color4F::operator==(const Color3B& right) const {
    return a == 1.0f && toByte(r) == right.r && toByte(g) == right.g && toByte(b) == right.b;
}

// Compares in float form: 127 becomes about 0.498, so 0.5f differs here although Color4B's
// operator finds the same pair equal.
bool Color4F::operator==(const Color4B& right) const {
    return r == toFloat(right.r) && g == toFloat(right.g) && b == toFloat(right.b) && a == toFloat(right.a);
}

}  // namespace stage2d
