/*
 * Shades a colour layer by giving each corner its own mix of a start and an end colour, leaving
 * the drawing to LayerColor. The start colour is the node's own colour, while the end colour, both
 * opacities and the direction are kept here. The setters here store a value and call updateColor,
 * which recomputes the four corners that the next draw uses.
 */
#include "scene/layer/LayerGradient.h"

#include "scene/director/Director.h"

#include <cmath>
#include <cstdio>

namespace stage2d {

namespace {

LayerGradient* autoreleasedOrNull(LayerGradient* layer, bool initialised) {
    if (!initialised) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

}  // namespace

LayerGradient* LayerGradient::create() {
    auto* layer = new LayerGradient();
    return autoreleasedOrNull(layer, layer->init());
}

LayerGradient* LayerGradient::create(const Color4B& start, const Color4B& end) {
    auto* layer = new LayerGradient();
    return autoreleasedOrNull(layer, layer->initWithColor(start, end));
}

LayerGradient* LayerGradient::create(const Color4B& start, const Color4B& end, const Vec2& vector) {
    auto* layer = new LayerGradient();
    return autoreleasedOrNull(layer, layer->initWithColor(start, end, vector));
}

bool LayerGradient::init() { return initWithColor(Color4B(0, 0, 0, 255), Color4B(0, 0, 0, 255)); }

bool LayerGradient::initWithColor(const Color4B& start, const Color4B& end) {
    return initWithColor(start, end, Vec2(0.0f, -1.0f));
}

// The fields are set first because the base initialiser calls the virtual updateColor, which reads
// them. The node's opacity is passed as 255 since the start alpha is already in _startOpacity: a
// start alpha of 128 would otherwise be applied twice, giving about 0.25 in place of 0.5.
bool LayerGradient::initWithColor(const Color4B& start, const Color4B& end, const Vec2& vector) {
    _endColor = Color3B(end.r, end.g, end.b);
    _endOpacity = end.a;
    _startOpacity = start.a;
    _alongVector = vector;
    _compressedInterpolation = true;
    return LayerColor::initWithColor(Color4B(start.r, start.g, start.b, 255));
}

void LayerGradient::setEndColor(const Color3B& color) {
    _endColor = color;
    updateColor();
}

void LayerGradient::setStartOpacity(uint8_t opacity) {
    _startOpacity = opacity;
    updateColor();
}

void LayerGradient::setEndOpacity(uint8_t opacity) {
    _endOpacity = opacity;
    updateColor();
}

void LayerGradient::setVector(const Vec2& vector) {
    _alongVector = vector;
    updateColor();
}

void LayerGradient::setCompressedInterpolation(bool compressed) {
    _compressedInterpolation = compressed;
    updateColor();
}

std::string LayerGradient::getDescription() const {
    char text[48];
    std::snprintf(text, sizeof text, "<LayerGradient | Tag = %d>", _tag);
    return text;
}

void LayerGradient::updateColor() {
    // The flat fill comes first so that the early return for a zero vector leaves valid colours.
    LayerColor::updateColor();
    const float h = _alongVector.length();
    if (h == 0.0f) return;           // no direction: the flat colour stays
    constexpr float c = 1.4142135f;  // sqrt(2)
    // Only the direction counts: (0, -2) shades like (0, -1).
    Vec2 u(_alongVector.x / h, _alongVector.y / h);
    // Makes |x| + |y| equal sqrt(2), so that the weights below reach exactly 0 and 1. For (0, -1),
    // u becomes (0, -1.414) and the weights are 0 at the bottom and 1 at the top; unstretched they
    // would be about 0.146 and 0.854. An exact diagonal has a stretch of 1 and does not change.
    if (_compressedInterpolation) {
        const float stretch = c / (std::fabs(u.x) + std::fabs(u.y));
        u = Vec2(u.x * stretch, u.y * stretch);
    }
    // The node's displayed opacity scales both ends, so fading the layer keeps the proportion
    // between them.
    const float opacity = _displayedOpacity / 255.0f;
    const Color4F s(_displayedColor.r / 255.0f, _displayedColor.g / 255.0f, _displayedColor.b / 255.0f,
                    _startOpacity * opacity / 255.0f);
    const Color4F e(_endColor.r / 255.0f, _endColor.g / 255.0f, _endColor.b / 255.0f, _endOpacity * opacity / 255.0f);
    // A weight is the share of the start colour, largest at the corner the vector points away
    // from. Weights of opposite corners add up to 1. The order is that of _squareVertices.
    const float weights[4] = {(c + u.x + u.y) / (2.0f * c), (c - u.x + u.y) / (2.0f * c), (c + u.x - u.y) / (2.0f * c),
                              (c - u.x - u.y) / (2.0f * c)};
    for (int i = 0; i < 4; ++i) {
        const float t = weights[i];
        _squareColors[i] =
            Color4F(e.r + (s.r - e.r) * t, e.g + (s.g - e.g) * t, e.b + (s.b - e.b) * t, e.a + (s.a - e.a) * t);
    }
}

}  // namespace stage2d
