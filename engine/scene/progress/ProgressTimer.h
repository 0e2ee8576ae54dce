#pragma once

#include <cstdint>
#include <vector>

#include "foundation/base/Types.h"
#include "renderer/commands/CustomCommand.h"
#include "scene/node/Node.h"

namespace stage2d {

class Sprite;

// Shows part of a sprite according to a percentage: a radial sweep around a
// midpoint (a clock hand uncovering the picture) or a bar growing from the
// midpoint along the axes its change rate selects. Nothing of the sprite's
// pixels is copied: a small fan or strip of vertices is interpolated inside
// the sprite's quad and drawn with the sprite's texture and blend function.
//
// Points inside the sprite are "alpha points": (0, 0) is the bottom-left and
// (1, 1) the top-right corner of the sprite's quad.
//
// The geometry exists after the first progress update; changing the type or
// the direction drops it, and the timer draws nothing until the percentage
// changes again (or a new sprite is set).
//
// Ownership: the timer retains its sprite (which is not its child). Colour and
// opacity belong to the sprite. Main thread only.
class ProgressTimer : public Node {
public:
    enum class Type : int32_t {
        RADIAL = 0,
        BAR = 1,
    };

    // Null when the init fails.
    static ProgressTimer* create(Sprite* sprite);

    // Only the constructor: scripts' "new" makes timers this way.
    ProgressTimer() = default;

    // Percentage 0, radial, forward, midpoint (0.5, 0.5), change rate (1, 1),
    // anchor (0.5, 0.5). A null sprite makes a timer that draws nothing until
    // it is given one.
    bool initWithSprite(Sprite* sprite);

    // Clamped to 0 ... 100; the geometry is rebuilt when the value changes.
    void setPercentage(float percentage);
    float getPercentage() const { return _percentage; }
    // Each coordinate clamped to 0 ... 1; used by the next progress update.
    void setMidpoint(const Vec2& midpoint);
    const Vec2& getMidpoint() const { return _midpoint; }
    // Bars only: how much each axis follows the percentage (0 stays full,
    // 1 grows with it). Used by the next progress update.
    void setBarChangeRate(const Vec2& rate) { _barChangeRate = rate; }
    const Vec2& getBarChangeRate() const { return _barChangeRate; }
    void setType(Type type);
    Type getType() const { return _type; }
    // Radial: sweep the other way; bar: show the outside instead of the inside.
    void setReverseDirection(bool reverse);
    bool isReverseDirection() const { return _reverseDirection; }
    // Takes the sprite's content size; existing geometry is rebuilt.
    void setSprite(Sprite* sprite);
    Sprite* getSprite() const { return _sprite; }

    // The geometry drawn: a triangle fan (radial), a strip (bar) or two strips
    // of four vertices each (reversed bar).
    const std::vector<V2F_C4B_T2F>& getVertexData() const { return _vertexData; }

    // Colour and opacity are the sprite's; setting them recolours the geometry.
    void setColor(const Color3B& color) override;
    const Color3B& getColor() const override;
    void setOpacity(uint8_t opacity) override;
    uint8_t getOpacity() const override;

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

protected:
    ~ProgressTimer() override;

    void updateColor() override;

private:
    void updateProgress();
    void updateRadial();
    void updateBar();
    // Texture coordinates and position of an alpha point inside the sprite's quad.
    V2F_C4B_T2F vertexAt(const Vec2& alpha) const;
    Vec2 boundaryPoint(int index) const;
    void drawVertexData(Renderer* renderer, const Mat4& transform);

    Type _type = Type::RADIAL;
    Vec2 _midpoint{0, 0};
    Vec2 _barChangeRate{0, 0};
    float _percentage = 0.0f;
    Sprite* _sprite = nullptr;
    std::vector<V2F_C4B_T2F> _vertexData;
    CustomCommand _customCommand;
    bool _reverseDirection = false;
};

}  // namespace stage2d
