#pragma once

#include "foundation/base/Protocols.h"
#include "foundation/base/Types.h"
#include "renderer/commands/CustomCommand.h"
#include "scene/layer/Layer.h"

namespace stage2d {

// A layer that fills its area with one quad, one colour per corner (all the
// node's displayed colour and opacity here; subclasses shade the corners),
// drawn with its blend function. Corners in node space, strip order:
// [0] (0, 0), [1] (width, 0), [2] (0, height), [3] (width, height).
class LayerColor : public Layer, public BlendProtocol {
public:
    static LayerColor* create();
    static LayerColor* create(const Color4B& color);
    static LayerColor* create(const Color4B& color, float width, float height);

    LayerColor() = default;
    bool init() override;
    // The window's size.
    virtual bool initWithColor(const Color4B& color);
    // Always true.
    virtual bool initWithColor(const Color4B& color, float width, float height);

    void changeWidth(float width);
    void changeHeight(float height);
    void changeWidthAndHeight(float width, float height);

    void setContentSize(const Size& size) override;
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }
    void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }

    // "<LayerColor | Tag = %d>".
    std::string getDescription() const override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

    const Vec2* getSquareVertices() const { return _squareVertices; }
    const Color4F* getSquareColors() const { return _squareColors; }

protected:
    void updateColor() override;
    void onDraw(Renderer* renderer, const Mat4& transform, uint32_t flags);

    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    Vec2 _squareVertices[4];
    Color4F _squareColors[4];
    CustomCommand _customCommand;
    Vec3 _noMVPVertices[4];
};

}  // namespace stage2d
