#pragma once

#include <cstdint>
#include <vector>

#include "actions/grid/GridAction.h"

namespace stage2d {

// Tile effects: each step rebuilds the tiles of the node's TiledGrid3D from
// the tiles at rest, t running from 0 to 1. Tile number k is column k / H and
// row k mod H, H being the grid height.

// Every tile's corners jitter by up to the range each step (the C library's
// rand). A range of 0 leaves the tiles at rest.
class ShakyTiles3D : public TiledGrid3DAction {
public:
    static ShakyTiles3D* create(float duration, const Size& gridSize, int range, bool shakeZ);
    bool initWithDuration(float duration, const Size& gridSize, int range, bool shakeZ);

    ShakyTiles3D* clone() const override;
    void update(float time) override;
    ShakyTiles3D() = default;

protected:
    int _range = 0;
    bool _shakeZ = false;
};

// The tiles are jittered once, at the first step after init, and stay so.
// A range of 0 leaves them at rest.
class ShatteredTiles3D : public TiledGrid3DAction {
public:
    static ShatteredTiles3D* create(float duration, const Size& gridSize, int range, bool shatterZ);
    bool initWithDuration(float duration, const Size& gridSize, int range, bool shatterZ);

    ShatteredTiles3D* clone() const override;
    void update(float time) override;
    ShatteredTiles3D() = default;

protected:
    int _range = 0;
    bool _once = false;
    bool _shatterZ = false;
};

// The tiles slide, in straight lines and by whole points, to a shuffled
// permutation of their places. A seed other than 0xFFFFFFFF reseeds the C
// library's generator at each start, so the permutation repeats.
class ShuffleTiles : public TiledGrid3DAction {
public:
    static ShuffleTiles* create(float duration, const Size& gridSize, unsigned int seed);
    bool initWithDuration(float duration, const Size& gridSize, unsigned int seed);

    // The offset in cells from the tile's own place to where it goes; (0, 0)
    // outside the grid and before the first start.
    Size getDelta(const Size& pos) const;

    void startWithTarget(Node* target) override;
    ShuffleTiles* clone() const override;
    void update(float time) override;
    ShuffleTiles() = default;

protected:
    struct TileMotion {
        Vec2 position;
        Size delta;
    };

    unsigned int _seed = 0;
    unsigned int _tilesCount = 0;
    std::vector<unsigned int> _tilesOrder;
    std::vector<TileMotion> _tiles;
};

// Tiles shrink and vanish in a sweep from the bottom left to the top right.
class FadeOutTRTiles : public TiledGrid3DAction {
public:
    static FadeOutTRTiles* create(float duration, const Size& gridSize);
    bool initWithDuration(float duration, const Size& gridSize);

    // 0 hides the tile, below 1 shrinks it by that much, 1 or more shows it.
    virtual float testFunc(const Size& pos, float time);
    virtual void transformTile(const Vec2& pos, float distance);
    // Outside the grid these do nothing.
    void turnOnTile(const Vec2& pos);
    void turnOffTile(const Vec2& pos);

    FadeOutTRTiles* clone() const override;
    void update(float time) override;
    FadeOutTRTiles() = default;
};

// From the top right to the bottom left.
class FadeOutBLTiles : public FadeOutTRTiles {
public:
    static FadeOutBLTiles* create(float duration, const Size& gridSize);
    float testFunc(const Size& pos, float time) override;
    FadeOutBLTiles* clone() const override;
    FadeOutBLTiles() = default;
};

// Row by row from the bottom, shrinking vertically.
class FadeOutUpTiles : public FadeOutTRTiles {
public:
    static FadeOutUpTiles* create(float duration, const Size& gridSize);
    float testFunc(const Size& pos, float time) override;
    void transformTile(const Vec2& pos, float distance) override;
    FadeOutUpTiles* clone() const override;
    FadeOutUpTiles() = default;
};

// Row by row from the top.
class FadeOutDownTiles : public FadeOutUpTiles {
public:
    static FadeOutDownTiles* create(float duration, const Size& gridSize);
    float testFunc(const Size& pos, float time) override;
    FadeOutDownTiles* clone() const override;
    FadeOutDownTiles() = default;
};

// Tiles vanish one by one in a shuffled order; all are gone at t = 1. Made
// without a seed it reseeds with 0 at each start.
class TurnOffTiles : public TiledGrid3DAction {
public:
    static TurnOffTiles* create(float duration, const Size& gridSize);
    static TurnOffTiles* create(float duration, const Size& gridSize, unsigned int seed);
    bool initWithDuration(float duration, const Size& gridSize, unsigned int seed);

    // Outside the grid these do nothing.
    void turnOnTile(const Vec2& pos);
    void turnOffTile(const Vec2& pos);

    void startWithTarget(Node* target) override;
    TurnOffTiles* clone() const override;
    void update(float time) override;
    TurnOffTiles() = default;

protected:
    unsigned int _seed = 0;
    unsigned int _tilesCount = 0;
    std::vector<unsigned int> _tilesOrder;
};

// Flat tiles rising and falling in waves.
class WavesTiles3D : public TiledGrid3DAction {
public:
    static WavesTiles3D* create(float duration, const Size& gridSize, unsigned int waves, float amplitude);
    bool initWithDuration(float duration, const Size& gridSize, unsigned int waves, float amplitude);

    float getAmplitude() const { return _amplitude; }
    void setAmplitude(float amplitude) { _amplitude = amplitude; }
    float getAmplitudeRate() const override { return _amplitudeRate; }
    void setAmplitudeRate(float rate) override { _amplitudeRate = rate; }

    WavesTiles3D* clone() const override;
    void update(float time) override;
    WavesTiles3D() = default;

protected:
    unsigned int _waves = 0;
    float _amplitude = 0.0f;
    float _amplitudeRate = 1.0f;
};

// Neighbouring tiles jump in opposite phase.
class JumpTiles3D : public TiledGrid3DAction {
public:
    static JumpTiles3D* create(float duration, const Size& gridSize, unsigned int numberOfJumps, float amplitude);
    bool initWithDuration(float duration, const Size& gridSize, unsigned int numberOfJumps, float amplitude);

    float getAmplitude() const { return _amplitude; }
    void setAmplitude(float amplitude) { _amplitude = amplitude; }
    float getAmplitudeRate() const override { return _amplitudeRate; }
    void setAmplitudeRate(float rate) override { _amplitudeRate = rate; }

    JumpTiles3D* clone() const override;
    void update(float time) override;
    JumpTiles3D() = default;

protected:
    unsigned int _jumps = 0;
    float _amplitude = 0.0f;
    float _amplitudeRate = 1.0f;
};

// Rows slide out sideways, even rows left and odd rows right, by the window's
// width at t = 1.
class SplitRows : public TiledGrid3DAction {
public:
    static SplitRows* create(float duration, unsigned int rows);
    bool initWithDuration(float duration, unsigned int rows);

    void startWithTarget(Node* target) override;
    SplitRows* clone() const override;
    void update(float time) override;
    SplitRows() = default;

protected:
    unsigned int _rows = 0;
    Size _winSize;
};

// Columns slide out, even columns down and odd columns up.
class SplitCols : public TiledGrid3DAction {
public:
    static SplitCols* create(float duration, unsigned int cols);
    bool initWithDuration(float duration, unsigned int cols);

    void startWithTarget(Node* target) override;
    SplitCols* clone() const override;
    void update(float time) override;
    SplitCols() = default;

protected:
    unsigned int _cols = 0;
    Size _winSize;
};

}  // namespace stage2d
