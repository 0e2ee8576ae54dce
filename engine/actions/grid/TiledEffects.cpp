/*
 * Tile effects that compute each changed tile from its place at rest, so a step does not build on
 * the one before and the time may also run backwards. Most of the work is done in update, which
 * reads a rest tile, moves its corners and writes it back. The shuffle and the turn-off also
 * prepare a random tile order when they start, and their steps follow that order. They number
 * tiles column by column, as column * rows + row, and the code that makes and reads these numbers
 * has to agree on it. The row and column splits take the window size at the start.
 */
#include "actions/grid/TiledEffects.h"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "actions/grid/internal/EffectSupport.h"
#include "foundation/base/NumberConversions.h"
#include "scene/director/Director.h"

namespace stage2d {

using grid_effects::kPi;
using grid_effects::makeEffect;
using grid_effects::shake;

namespace {

// NaN fails the comparison, so it counts as no columns, like a width below 1.
int columnsOf(const Size& gridSize) { return gridSize.width >= 1 ? saturateToInt32(gridSize.width) : 0; }
int rowsOf(const Size& gridSize) { return gridSize.height >= 1 ? saturateToInt32(gridSize.height) : 0; }

// Every tile of the grid, column by column.
template <typename Change>
void eachTile(const Size& gridSize, Change change) {
    const int columns = columnsOf(gridSize);
    const int rows = rowsOf(gridSize);
    for (int i = 0; i < columns; ++i) {
        for (int j = 0; j < rows; ++j) change(i, j, Vec2(static_cast<float>(i), static_cast<float>(j)));
    }
}

// Each corner gets offsets of its own, so a tile is bent out of shape and comes apart from its
// neighbours instead of just moving.
void shakeQuad(TileQuad& q, int range, bool shakeZ) {
    q.bl.x += shake(range);
    q.br.x += shake(range);
    q.tl.x += shake(range);
    q.tr.x += shake(range);
    q.bl.y += shake(range);
    q.br.y += shake(range);
    q.tl.y += shake(range);
    q.tr.y += shake(range);
    if (shakeZ) {
        q.bl.z += shake(range);
        q.br.z += shake(range);
        q.tl.z += shake(range);
        q.tr.z += shake(range);
    }
}

void moveQuad(TileQuad& q, float dx, float dy) {
    for (Vec3* corner : {&q.bl, &q.br, &q.tl, &q.tr}) {
        corner->x += dx;
        corner->y += dy;
    }
}

// The identity order of `count` tile numbers shuffled with the C library's
// generator, one draw per element from the last down.
std::vector<unsigned int> shuffledOrder(unsigned int count) {
    std::vector<unsigned int> order(count);
    for (unsigned int k = 0; k < count; ++k) order[k] = k;
    // The draw covers 0 to k inclusive, so an element may stay where it is. For 3 tiles the
    // remainders are taken by 3, 2 and 1. The index is signed so that the loop can end below 0; a
    // count of 0 starts at -1 and draws nothing.
    for (long k = static_cast<long>(count) - 1; k >= 0; --k) {
        const long m = std::rand() % (k + 1);
        std::swap(order[static_cast<std::size_t>(k)], order[static_cast<std::size_t>(m)]);
    }
    return order;
}

unsigned int tileCountOf(const Size& gridSize) {
    return static_cast<unsigned int>(columnsOf(gridSize)) * static_cast<unsigned int>(rowsOf(gridSize));
}

}  // namespace

// --- ShakyTiles3D and ShatteredTiles3D ------------------------------------------

ShakyTiles3D* ShakyTiles3D::create(float duration, const Size& gridSize, int range, bool shakeZ) {
    return makeEffect<ShakyTiles3D>(duration, gridSize, range, shakeZ);
}

bool ShakyTiles3D::initWithDuration(float duration, const Size& gridSize, int range, bool shakeZ) {
    GridAction::initWithDuration(duration, gridSize);
    _range = range;
    _shakeZ = shakeZ;
    return true;
}

ShakyTiles3D* ShakyTiles3D::clone() const { return create(_duration, _gridSize, _range, _shakeZ); }

void ShakyTiles3D::update(float time) {
    (void)time;
    eachTile(cellsToWalk(), [&](int, int, const Vec2& at) {
        // Starting from rest keeps the offsets from adding up over the steps. With a range of 0
        // the tile is simply put back at rest.
        TileQuad q = restTileAt(at);
        if (_range != 0) shakeQuad(q, _range, _shakeZ);
        setTileAt(at, q);
    });
}

ShatteredTiles3D* ShatteredTiles3D::create(float duration, const Size& gridSize, int range, bool shatterZ) {
    return makeEffect<ShatteredTiles3D>(duration, gridSize, range, shatterZ);
}

bool ShatteredTiles3D::initWithDuration(float duration, const Size& gridSize, int range, bool shatterZ) {
    GridAction::initWithDuration(duration, gridSize);
    _once = false;
    _range = range;
    _shatterZ = shatterZ;
    return true;
}

ShatteredTiles3D* ShatteredTiles3D::clone() const { return create(_duration, _gridSize, _range, _shatterZ); }

void ShatteredTiles3D::update(float time) {
    (void)time;
    // The offsets are drawn in one step only; later steps return here and leave the tiles as they
    // were scattered.
    if (_once) return;
    eachTile(cellsToWalk(), [&](int, int, const Vec2& at) {
        TileQuad q = restTileAt(at);
        if (_range != 0) shakeQuad(q, _range, _shatterZ);
        setTileAt(at, q);
    });
    _once = true;
}

// --- ShuffleTiles ---------------------------------------------------------------

ShuffleTiles* ShuffleTiles::create(float duration, const Size& gridSize, unsigned int seed) {
    return makeEffect<ShuffleTiles>(duration, gridSize, seed);
}

bool ShuffleTiles::initWithDuration(float duration, const Size& gridSize, unsigned int seed) {
    GridAction::initWithDuration(duration, gridSize);
    _seed = seed;
    return true;
}

ShuffleTiles* ShuffleTiles::clone() const { return create(_duration, _gridSize, _seed); }

// Gives the way, in whole tiles, from pos to the place the shuffle assigned to it. In a grid of 4
// columns and 3 rows, pos (2, 1) is tile 7; if the order holds 5 there, the goal is column 5 / 3 =
// 1 and row 5 % 3 = 2, so the result is (-1, 1).
Size ShuffleTiles::getDelta(const Size& pos) const {
    const int rows = rowsOf(_gridSize);
    // The negated tests also reject NaN. With no rows the last test holds for the remaining
    // heights, so the divisions by rows below are not reached.
    if (!(pos.width >= 0) || !(pos.height >= 0) || pos.width >= static_cast<float>(columnsOf(_gridSize)) ||
        pos.height >= static_cast<float>(rows)) {
        return Size::ZERO;
    }
    const auto index = static_cast<std::size_t>(truncateToInt32(pos.width) * rows + truncateToInt32(pos.height));
    if (index >= _tilesOrder.size()) return Size::ZERO;
    const unsigned int tile = _tilesOrder[index];
    const auto column = static_cast<float>(tile / static_cast<unsigned int>(rows));
    const auto row = static_cast<float>(tile % static_cast<unsigned int>(rows));
    return Size(static_cast<float>(truncateToInt32(column - pos.width)),
                static_cast<float>(truncateToInt32(row - pos.height)));
}

void ShuffleTiles::startWithTarget(Node* target) {
    TiledGrid3DAction::startWithTarget(target);
    // Emptied before the check, so that after a refused grid update finds no motions from an
    // earlier run.
    _tilesCount = 0;
    _tilesOrder.clear();
    _tiles.clear();
    if (!holdsEveryTile()) return;
    // A seed of 0xFFFFFFFF leaves the generator in its current state. Other seeds restart the C
    // library's generator, which the rest of the program shares, and so repeat the same order for
    // the same tile count.
    if (_seed != 0xFFFFFFFFu) std::srand(_seed);
    _tilesCount = tileCountOf(_gridSize);
    _tilesOrder = shuffledOrder(_tilesCount);
    _tiles.reserve(_tilesCount);
    // getDelta reads _tilesOrder, so the order has to be complete before this loop.
    eachTile(_gridSize, [&](int i, int j, const Vec2& at) {
        _tiles.push_back(TileMotion{at, getDelta(Size(static_cast<float>(i), static_cast<float>(j)))});
    });
}

void ShuffleTiles::update(float time) {
    // The motions follow the effect's own tile numbering, made only when a grid holds that many tiles.
    if (_tiles.empty()) return;
    const Vec2 step = gridStep();
    std::size_t k = 0;
    // Walks the effect's own size, not cellsToWalk(), because k must count the tiles in the same
    // sequence as the loop that filled _tiles.
    eachTile(_gridSize, [&](int, int, const Vec2& at) {
        if (k >= _tiles.size()) return;
        TileMotion& tile = _tiles[k++];
        tile.position = Vec2(tile.delta.width, tile.delta.height) * time;
        TileQuad q = restTileAt(at);
        // Offsets are cut to whole units: a cell 30 wide with a delta of -1 at time 0.25 gives
        // -7.5 and moves by -7.
        moveQuad(q, static_cast<float>(truncateToInt32(step.x * tile.position.x)),
                 static_cast<float>(truncateToInt32(step.y * tile.position.y)));
        setTileAt(at, q);
    });
}

// --- The fade-out family --------------------------------------------------------

FadeOutTRTiles* FadeOutTRTiles::create(float duration, const Size& gridSize) {
    return makeEffect<FadeOutTRTiles>(duration, gridSize);
}

bool FadeOutTRTiles::initWithDuration(float duration, const Size& gridSize) {
    return GridAction::initWithDuration(duration, gridSize);
}

FadeOutTRTiles* FadeOutTRTiles::clone() const { return create(_duration, _gridSize); }

// The result is the share of its size a tile keeps: 0 hides it, 1 or more shows it whole. The fade
// runs from the bottom-left to the top-right. On 8 x 8 tiles at time 0.5, s is 8: tile (2, 2) gets
// (4 / 8)^6, about 0.016, and tile (4, 4) gets 1. The sixth power keeps the band of shrinking
// tiles narrow.
float FadeOutTRTiles::testFunc(const Size& pos, float time) {
    const float s = _gridSize.width * time + _gridSize.height * time;
    // At time 0 all tiles are whole; without this the corner tile would divide 0 by 0.
    if (s == 0.0f) return 1.0f;
    return std::pow((pos.width + pos.height) / s, 6.0f);
}

void FadeOutTRTiles::turnOnTile(const Vec2& pos) { setTileAt(pos, restTileAt(pos)); }

// With all corners in one point the tile has no area, so nothing of it shows.
void FadeOutTRTiles::turnOffTile(const Vec2& pos) { setTileAt(pos, TileQuad{}); }

// Pulls the four corners towards the tile's centre. With a cell 32 wide and a distance of 0.5,
// each side moves in by 8 and leaves a width of 16.
void FadeOutTRTiles::transformTile(const Vec2& pos, float distance) {
    TileQuad q = restTileAt(pos);
    const Vec2 step = gridStep();
    const float sx = (step.x / 2) * (1.0f - distance);
    const float sy = (step.y / 2) * (1.0f - distance);
    q.bl.x += sx;
    q.bl.y += sy;
    q.br.x -= sx;
    q.br.y += sy;
    q.tr.x -= sx;
    q.tr.y -= sy;
    q.tl.x += sx;
    q.tl.y -= sy;
    setTileAt(pos, q);
}

void FadeOutTRTiles::update(float time) {
    eachTile(cellsToWalk(), [&](int i, int j, const Vec2& at) {
        const float distance = testFunc(Size(static_cast<float>(i), static_cast<float>(j)), time);
        if (distance == 0) {
            turnOffTile(at);
        } else if (distance < 1) {
            transformTile(at, distance);
        } else {
            turnOnTile(at);
        }
    });
}

FadeOutBLTiles* FadeOutBLTiles::create(float duration, const Size& gridSize) {
    return makeEffect<FadeOutBLTiles>(duration, gridSize);
}

FadeOutBLTiles* FadeOutBLTiles::clone() const { return create(_duration, _gridSize); }

float FadeOutBLTiles::testFunc(const Size& pos, float time) {
    // The bottom-left tile would divide by 0 here; it counts as whole instead.
    if (pos.width + pos.height == 0) return 1.0f;
    // s shrinks with time, so the fade starts at the top-right. On 8 x 8 tiles at time 0.5, s is
    // 8: tile (6, 6) gets (8 / 12)^6, about 0.09, while tile (2, 2) gets 64 and stays whole.
    const float s = _gridSize.width * (1.0f - time) + _gridSize.height * (1.0f - time);
    return std::pow(s / (pos.width + pos.height), 6.0f);
}

FadeOutUpTiles* FadeOutUpTiles::create(float duration, const Size& gridSize) {
    return makeEffect<FadeOutUpTiles>(duration, gridSize);
}

FadeOutUpTiles* FadeOutUpTiles::clone() const { return create(_duration, _gridSize); }

// Only the row counts, so a whole row fades at once, from the bottom up. With 10 rows at time 0.5,
// row 4 gets (4 / 5)^6, about 0.26, and row 5 is still whole.
float FadeOutUpTiles::testFunc(const Size& pos, float time) {
    const float s = _gridSize.height * time;
    if (s == 0.0f) return 1.0f;
    return std::pow(pos.height / s, 6.0f);
}

// Moves only the lower and upper edges, so the tiles of a row keep their full width and close like
// slats.
void FadeOutUpTiles::transformTile(const Vec2& pos, float distance) {
    TileQuad q = restTileAt(pos);
    const float sy = (gridStep().y / 2) * (1.0f - distance);
    q.bl.y += sy;
    q.br.y += sy;
    q.tl.y -= sy;
    q.tr.y -= sy;
    setTileAt(pos, q);
}

FadeOutDownTiles* FadeOutDownTiles::create(float duration, const Size& gridSize) {
    return makeEffect<FadeOutDownTiles>(duration, gridSize);
}

FadeOutDownTiles* FadeOutDownTiles::clone() const { return create(_duration, _gridSize); }

float FadeOutDownTiles::testFunc(const Size& pos, float time) {
    const float s = _gridSize.height * (1.0f - time);
    // Row 0 is taken as 0.1 to avoid dividing by 0. It therefore fades last: with 10 rows it stays
    // whole until about time 0.99 and is gone at time 1, when s is 0.
    return std::pow(s / (pos.height > 0 ? pos.height : 0.1f), 6.0f);
}

// --- TurnOffTiles ---------------------------------------------------------------

TurnOffTiles* TurnOffTiles::create(float duration, const Size& gridSize) { return create(duration, gridSize, 0); }

TurnOffTiles* TurnOffTiles::create(float duration, const Size& gridSize, unsigned int seed) {
    return makeEffect<TurnOffTiles>(duration, gridSize, seed);
}

bool TurnOffTiles::initWithDuration(float duration, const Size& gridSize, unsigned int seed) {
    GridAction::initWithDuration(duration, gridSize);
    _seed = seed;
    return true;
}

TurnOffTiles* TurnOffTiles::clone() const { return create(_duration, _gridSize, _seed); }

void TurnOffTiles::turnOnTile(const Vec2& pos) { setTileAt(pos, restTileAt(pos)); }

void TurnOffTiles::turnOffTile(const Vec2& pos) { setTileAt(pos, TileQuad{}); }

void TurnOffTiles::startWithTarget(Node* target) {
    TiledGrid3DAction::startWithTarget(target);
    _tilesCount = 0;
    _tilesOrder.clear();
    // Leaves the order empty, and the loop in update then touches no tile.
    if (!holdsEveryTile()) return;
    if (_seed != 0xFFFFFFFFu) std::srand(_seed);
    _tilesCount = tileCountOf(_gridSize);
    _tilesOrder = shuffledOrder(_tilesCount);
}

void TurnOffTiles::update(float time) {
    const auto rows = static_cast<unsigned int>(rowsOf(_gridSize));
    // Guards the division and remainder by rows below.
    if (rows == 0) return;
    // The first part of the shuffled order is hidden: of 20 tiles at time 0.25, the first 5. The
    // order is fixed from the start on, so a hidden tile stays hidden while time grows, and
    // turnOnTile brings it back when time runs backwards.
    const uint64_t hidden = saturateToUInt64(static_cast<float>(_tilesCount) * time);
    for (unsigned int k = 0; k < _tilesOrder.size(); ++k) {
        const unsigned int tile = _tilesOrder[k];
        const Vec2 at(static_cast<float>(tile / rows), static_cast<float>(tile % rows));
        if (k < hidden) {
            turnOffTile(at);
        } else {
            turnOnTile(at);
        }
    }
}

// --- WavesTiles3D and JumpTiles3D -----------------------------------------------

WavesTiles3D* WavesTiles3D::create(float duration, const Size& gridSize, unsigned int waves, float amplitude) {
    return makeEffect<WavesTiles3D>(duration, gridSize, waves, amplitude);
}

bool WavesTiles3D::initWithDuration(float duration, const Size& gridSize, unsigned int waves, float amplitude) {
    GridAction::initWithDuration(duration, gridSize);
    _waves = waves;
    _amplitude = amplitude;
    // Set back to full strength here, so a clone starts at a rate of 1 whatever the rate of its
    // source.
    _amplitudeRate = 1.0f;
    return true;
}

WavesTiles3D* WavesTiles3D::clone() const { return create(_duration, _gridSize, _waves, _amplitude); }

void WavesTiles3D::update(float time) {
    const float n = static_cast<float>(_waves);
    eachTile(cellsToWalk(), [&](int, int, const Vec2& at) {
        TileQuad q = restTileAt(at);
        // The rest position shifts the phase: a tile whose x and y add up to 100 more than
        // another's runs 1 radian ahead. One z for all four corners keeps the tile flat, and the
        // wave shows as steps between tiles.
        const float z = std::sin(kPi * time * n * 2 + (q.bl.y + q.bl.x) * 0.01f) * _amplitude * _amplitudeRate;
        q.bl.z = z;
        q.br.z = z;
        q.tl.z = z;
        q.tr.z = z;
        setTileAt(at, q);
    });
}

JumpTiles3D* JumpTiles3D::create(float duration, const Size& gridSize, unsigned int numberOfJumps, float amplitude) {
    return makeEffect<JumpTiles3D>(duration, gridSize, numberOfJumps, amplitude);
}

bool JumpTiles3D::initWithDuration(float duration, const Size& gridSize, unsigned int numberOfJumps, float amplitude) {
    GridAction::initWithDuration(duration, gridSize);
    _jumps = numberOfJumps;
    _amplitude = amplitude;
    _amplitudeRate = 1.0f;
    return true;
}

JumpTiles3D* JumpTiles3D::clone() const { return create(_duration, _gridSize, _jumps, _amplitude); }

void JumpTiles3D::update(float time) {
    const float n = static_cast<float>(_jumps);
    const float up = std::sin(time * kPi * n * 2) * _amplitude * _amplitudeRate;
    // Half a turn further on, the sine has the opposite sign, so the two halves of the
    // checkerboard move against each other. With 2 jumps and an amplitude of 40 at time 0.125, up
    // is 40 and down is -40.
    const float down = std::sin(kPi * (time * n * 2 + 1)) * _amplitude * _amplitudeRate;
    eachTile(cellsToWalk(), [&](int i, int j, const Vec2& at) {
        TileQuad q = restTileAt(at);
        const float z = (i + j) % 2 == 0 ? up : down;
        q.bl.z += z;
        q.br.z += z;
        q.tl.z += z;
        q.tr.z += z;
        setTileAt(at, q);
    });
}

// --- SplitRows and SplitCols ----------------------------------------------------

SplitRows* SplitRows::create(float duration, unsigned int rows) { return makeEffect<SplitRows>(duration, rows); }

bool SplitRows::initWithDuration(float duration, unsigned int rows) {
    _rows = rows;
    // The grid is one column wide, so each tile is a full row of the picture.
    return GridAction::initWithDuration(duration, Size(1, static_cast<float>(rows)));
}

SplitRows* SplitRows::clone() const { return create(_duration, _rows); }

void SplitRows::startWithTarget(Node* target) {
    TiledGrid3DAction::startWithTarget(target);
    // Read once per start; a window resized during the effect does not change the distance.
    _winSize = Director::getInstance()->getWinSizeInPixels();
}

void SplitRows::update(float time) {
    for (int j = 0; j < rowsOf(cellsToWalk()); ++j) {
        const Vec2 at(0, static_cast<float>(j));
        TileQuad q = restTileAt(at);
        // Even rows go left and odd rows right. With a window 800 wide at time 0.25, row 0 has
        // moved by -200 and row 1 by 200.
        const float direction = j % 2 == 0 ? -1.0f : 1.0f;
        moveQuad(q, direction * _winSize.width * time, 0);
        setTileAt(at, q);
    }
}

SplitCols* SplitCols::create(float duration, unsigned int cols) { return makeEffect<SplitCols>(duration, cols); }

bool SplitCols::initWithDuration(float duration, unsigned int cols) {
    _cols = cols;
    // A single row of tiles, so each tile is a full column of the picture.
    return GridAction::initWithDuration(duration, Size(static_cast<float>(cols), 1));
}

SplitCols* SplitCols::clone() const { return create(_duration, _cols); }

void SplitCols::startWithTarget(Node* target) {
    TiledGrid3DAction::startWithTarget(target);
    _winSize = Director::getInstance()->getWinSizeInPixels();
}

void SplitCols::update(float time) {
    for (int i = 0; i < columnsOf(cellsToWalk()); ++i) {
        const Vec2 at(static_cast<float>(i), 0);
        TileQuad q = restTileAt(at);
        // Even columns go down and odd ones up, each by the window's height over the whole effect.
        const float direction = i % 2 == 0 ? -1.0f : 1.0f;
        moveQuad(q, 0, direction * _winSize.height * time);
        setTileAt(at, q);
    }
}

}  // namespace stage2d
