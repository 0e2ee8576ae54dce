#pragma once

#include <cstdint>

#include "actions/grid/GridAction.h"

namespace stage2d {

// Vertex effects: each step recomputes every vertex of the node's Grid3D from
// its vertex at rest, t running from 0 to 1.

// z rises and falls in waves across the picture.
class Waves3D : public Grid3DAction {
public:
    static Waves3D* create(float duration, const Size& gridSize, unsigned int waves, float amplitude);
    bool initWithDuration(float duration, const Size& gridSize, unsigned int waves, float amplitude);

    float getAmplitude() const { return _amplitude; }
    void setAmplitude(float amplitude) { _amplitude = amplitude; }
    float getAmplitudeRate() const override { return _amplitudeRate; }
    void setAmplitudeRate(float rate) override { _amplitudeRate = rate; }

    Waves3D* clone() const override;
    void update(float time) override;
    Waves3D() = default;

protected:
    unsigned int _waves = 0;
    float _amplitude = 0.0f;
    float _amplitudeRate = 1.0f;
};

// The picture turns half a turn about its vertical axis on a 1 x 1 grid.
class FlipX3D : public Grid3DAction {
public:
    static FlipX3D* create(float duration);
    bool initWithDuration(float duration);
    // False unless the grid is exactly 1 x 1.
    virtual bool initWithSize(const Size& gridSize, float duration);

    FlipX3D* clone() const override;
    void update(float time) override;
    FlipX3D() = default;

protected:
    // The turn of the one tile about the axis that `along` (Vec3::x or
    // Vec3::y) crosses, `time` of the way through.
    void flipAlong(float time, float Vec3::*along);
};

// The same about the horizontal axis.
class FlipY3D : public FlipX3D {
public:
    static FlipY3D* create(float duration);

    FlipY3D* clone() const override;
    void update(float time) override;
    FlipY3D() = default;
};

// A bulge (or a dent when concave) under a round lens; computed on the first
// step and again only after the lens moved.
class Lens3D : public Grid3DAction {
public:
    static Lens3D* create(float duration, const Size& gridSize, const Vec2& position, float radius);
    bool initWithDuration(float duration, const Size& gridSize, const Vec2& position, float radius);

    float getLensEffect() const { return _lensEffect; }
    // Kept for the next computation; the shape changes once the lens moves.
    void setLensEffect(float lensEffect) { _lensEffect = lensEffect; }
    void setConcave(bool concave) { _concave = concave; }
    const Vec2& getPosition() const { return _position; }
    void setPosition(const Vec2& position);

    Lens3D* clone() const override;
    void update(float time) override;
    Lens3D() = default;

protected:
    Vec2 _position;
    float _radius = 0.0f;
    float _lensEffect = 0.7f;
    bool _concave = false;
    bool _dirty = true;
};

// Round waves spreading from a point, fading out at the radius.
class Ripple3D : public Grid3DAction {
public:
    static Ripple3D* create(float duration, const Size& gridSize, const Vec2& position, float radius,
                            unsigned int waves, float amplitude);
    bool initWithDuration(float duration, const Size& gridSize, const Vec2& position, float radius, unsigned int waves,
                          float amplitude);

    const Vec2& getPosition() const { return _position; }
    void setPosition(const Vec2& position) { _position = position; }
    float getAmplitude() const { return _amplitude; }
    void setAmplitude(float amplitude) { _amplitude = amplitude; }
    float getAmplitudeRate() const override { return _amplitudeRate; }
    void setAmplitudeRate(float rate) override { _amplitudeRate = rate; }

    Ripple3D* clone() const override;
    void update(float time) override;
    Ripple3D() = default;

protected:
    Vec2 _position;
    float _radius = 0.0f;
    unsigned int _waves = 0;
    float _amplitude = 0.0f;
    float _amplitudeRate = 1.0f;
};

// Every vertex jitters by up to the range (the C library's rand). A range of
// 0 leaves the vertices at rest.
class Shaky3D : public Grid3DAction {
public:
    static Shaky3D* create(float duration, const Size& gridSize, int range, bool shakeZ);
    bool initWithDuration(float duration, const Size& gridSize, int range, bool shakeZ);

    Shaky3D* clone() const override;
    void update(float time) override;
    Shaky3D() = default;

protected:
    int _range = 0;
    bool _shakeZ = false;
};

// The inner vertices sway like liquid; the border stays in place.
class Liquid : public Grid3DAction {
public:
    static Liquid* create(float duration, const Size& gridSize, unsigned int waves, float amplitude);
    bool initWithDuration(float duration, const Size& gridSize, unsigned int waves, float amplitude);

    float getAmplitude() const { return _amplitude; }
    void setAmplitude(float amplitude) { _amplitude = amplitude; }
    float getAmplitudeRate() const override { return _amplitudeRate; }
    void setAmplitudeRate(float rate) override { _amplitudeRate = rate; }

    Liquid* clone() const override;
    void update(float time) override;
    Liquid() = default;

protected:
    unsigned int _waves = 0;
    float _amplitude = 0.0f;
    float _amplitudeRate = 1.0f;
};

// Waves in the picture's plane, across rows (horizontal) and columns (vertical).
class Waves : public Grid3DAction {
public:
    static Waves* create(float duration, const Size& gridSize, unsigned int waves, float amplitude, bool horizontal,
                         bool vertical);
    bool initWithDuration(float duration, const Size& gridSize, unsigned int waves, float amplitude, bool horizontal,
                          bool vertical);

    float getAmplitude() const { return _amplitude; }
    void setAmplitude(float amplitude) { _amplitude = amplitude; }
    float getAmplitudeRate() const override { return _amplitudeRate; }
    void setAmplitudeRate(float rate) override { _amplitudeRate = rate; }

    Waves* clone() const override;
    void update(float time) override;
    Waves() = default;

protected:
    unsigned int _waves = 0;
    float _amplitude = 0.0f;
    float _amplitudeRate = 1.0f;
    bool _vertical = false;
    bool _horizontal = false;
};

// The picture twirls about a point.
class Twirl : public Grid3DAction {
public:
    static Twirl* create(float duration, const Size& gridSize, const Vec2& position, unsigned int twirls,
                         float amplitude);
    bool initWithDuration(float duration, const Size& gridSize, const Vec2& position, unsigned int twirls,
                          float amplitude);

    const Vec2& getPosition() const { return _position; }
    void setPosition(const Vec2& position) { _position = position; }
    float getAmplitude() const { return _amplitude; }
    void setAmplitude(float amplitude) { _amplitude = amplitude; }
    float getAmplitudeRate() const override { return _amplitudeRate; }
    void setAmplitudeRate(float rate) override { _amplitudeRate = rate; }

    Twirl* clone() const override;
    void update(float time) override;
    Twirl() = default;

protected:
    Vec2 _position;
    unsigned int _twirls = 0;
    float _amplitude = 0.0f;
    float _amplitudeRate = 1.0f;
};

// The picture curls away like a turning page, drawn with depth testing.
class PageTurn3D : public Grid3DAction {
public:
    static PageTurn3D* create(float duration, const Size& gridSize);

    GridBase* getGrid() override;
    PageTurn3D* clone() const override;
    void update(float time) override;
    PageTurn3D() = default;
};

}  // namespace stage2d
