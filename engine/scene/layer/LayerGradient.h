#pragma once

#include "scene/layer/LayerColor.h"

namespace stage2d {

// A colour layer shaded from its start colour (the node's own colour, with
// the start opacity) to its end colour along a direction vector. With
// compressed interpolation the vector is stretched so that the two extreme
// corners get exactly the start and end colours whatever its direction.
class LayerGradient : public LayerColor {
public:
    static LayerGradient* create();
    static LayerGradient* create(const Color4B& start, const Color4B& end);
    static LayerGradient* create(const Color4B& start, const Color4B& end, const Vec2& vector);

    LayerGradient() = default;
    bool init() override;
    // Along (0, -1): the start colour at the top.
    virtual bool initWithColor(const Color4B& start, const Color4B& end);
    // Always true. The start alpha becomes the start opacity; the node's own
    // opacity is 255.
    virtual bool initWithColor(const Color4B& start, const Color4B& end, const Vec2& vector);
    using LayerColor::initWithColor;

    void setStartColor(const Color3B& color) { setColor(color); }
    const Color3B& getStartColor() const { return _realColor; }
    void setEndColor(const Color3B& color);
    const Color3B& getEndColor() const { return _endColor; }
    void setStartOpacity(uint8_t opacity);
    uint8_t getStartOpacity() const { return _startOpacity; }
    void setEndOpacity(uint8_t opacity);
    uint8_t getEndOpacity() const { return _endOpacity; }
    void setVector(const Vec2& vector);
    const Vec2& getVector() const { return _alongVector; }
    void setCompressedInterpolation(bool compressed);
    bool isCompressedInterpolation() const { return _compressedInterpolation; }

    // "<LayerGradient | Tag = %d>".
    std::string getDescription() const override;

protected:
    void updateColor() override;

    Color3B _endColor{0, 0, 0};
    uint8_t _startOpacity = 255;
    uint8_t _endOpacity = 255;
    Vec2 _alongVector{0.0f, -1.0f};
    bool _compressedInterpolation = true;
};

}  // namespace stage2d
