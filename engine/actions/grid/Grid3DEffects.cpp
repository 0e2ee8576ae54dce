/*
 * Deforms a node's grid by moving its vertices as a function of time. An update typically reads
 * each vertex with restVertexAt, displaces it and stores it with setVertexAt; the displacement
 * follows from the current time as a whole, not from a step since the last frame. Most effects
 * visit the full grid through eachVertex, while Liquid walks the interior itself and the flips
 * handle four corners. Effects with an amplitude multiply it by _amplitudeRate, which their init
 * resets to 1.
 */
#include "actions/grid/Grid3DEffects.h"

#include <algorithm>
#include <cmath>

#include "actions/grid/internal/EffectSupport.h"
#include "foundation/base/NumberConversions.h"
#include "scene/grid/Grid3D.h"
#include "scene/grid/NodeGrid.h"

namespace stage2d {

using grid_effects::kPi;
using grid_effects::makeEffect;
using grid_effects::shake;

namespace {

// Every vertex of a W x H grid, column by column.
template <typename Change>
void eachVertex(const Size& gridSize, Change change) {
    const int columns = saturateToInt32(gridSize.width);
    const int rows = saturateToInt32(gridSize.height);
    // No cells (no grid): not even the corner vertex.
    if (columns < 1 || rows < 1) return;
    // The bounds are inclusive because a grid has one more vertex than cells in each direction: 2
    // x 1 cells give 3 columns of 2, six vertices.
    for (int i = 0; i <= columns; ++i) {
        for (int j = 0; j <= rows; ++j) {
            change(Vec2(static_cast<float>(i), static_cast<float>(j)));
        }
    }
}

}  // namespace

// --- Waves3D -------------------------------------------------------------------

Waves3D* Waves3D::create(float duration, const Size& gridSize, unsigned int waves, float amplitude) {
    return makeEffect<Waves3D>(duration, gridSize, waves, amplitude);
}

bool Waves3D::initWithDuration(float duration, const Size& gridSize, unsigned int waves, float amplitude) {
    GridAction::initWithDuration(duration, gridSize);
    _waves = waves;
    _amplitude = amplitude;
    _amplitudeRate = 1.0f;
    return true;
}

Waves3D* Waves3D::clone() const { return create(_duration, _gridSize, _waves, _amplitude); }

void Waves3D::update(float time) {
    const float n = static_cast<float>(_waves);
    eachVertex(cellsToWalk(), [&](const Vec2& at) {
        Vec3 v = restVertexAt(at);
        // Time 0..1 runs through _waves full periods, and the position adds a phase of 0.01
        // radians per unit of x + y. The surface is therefore not flat at time 0: a vertex with x
        // + y = 157 already stands at almost full amplitude.
        v.z += std::sin(kPi * time * n * 2 + (v.y + v.x) * 0.01f) * _amplitude * _amplitudeRate;
        setVertexAt(at, v);
    });
}

// --- FlipX3D and FlipY3D --------------------------------------------------------

FlipX3D* FlipX3D::create(float duration) { return makeEffect<FlipX3D>(duration); }

bool FlipX3D::initWithDuration(float duration) { return initWithSize(Size(1, 1), duration); }

bool FlipX3D::initWithSize(const Size& gridSize, float duration) {
    // flipAlong moves only the four corners of a single cell, so any other size is refused before
    // the base is initialised.
    if (gridSize.width != 1 || gridSize.height != 1) return false;
    return GridAction::initWithDuration(duration, gridSize);
}

FlipX3D* FlipX3D::clone() const {
    auto* copy = new (std::nothrow) FlipX3D();
    return copy ? autoreleasedOrNull(copy, copy->initWithSize(_gridSize, _duration)) : nullptr;
}

void FlipX3D::update(float time) { flipAlong(time, &Vec3::x); }

// The member pointer chooses the axis, which lets FlipX3D and FlipY3D share one calculation.
// Vertices are still addressed by corner, hence the separate alongX test below.
void FlipX3D::flipAlong(float time, float Vec3::*along) {
    float angle = kPi * time;
    // Taken at the full angle, so the lift rises until half time and returns to 0. The cosine
    // below uses half the angle and falls steadily from 1 to 0, which carries the sides across.
    const float mz = std::sin(angle);
    angle = angle / 2.0f;
    const float cosine = std::cos(angle);

    const Vec3 v0 = restVertexAt(Vec2(1, 1));
    const Vec3 v1 = restVertexAt(Vec2(0, 0));
    const bool upperLeads = v0.*along > v1.*along;
    const float edge = upperLeads ? v0.*along : v1.*along;
    // With an edge of 100 at time 0.5 the cosine is about 0.707, so shift is about 29.3 and dz is
    // 25.
    const float shift = edge - edge * cosine;
    const float dz = std::fabs(std::floor(edge * mz / 4.0f));

    // The two corners on the side the turn starts from (0 along the axis when
    // the upper corner leads, else 1) go to the shift and rise; the other two
    // come back by it and sink.
    const float turningSide = upperLeads ? 0.0f : 1.0f;
    const bool alongX = along == &Vec3::x;
    for (const Vec2& corner : {Vec2(0, 0), Vec2(0, 1), Vec2(1, 0), Vec2(1, 1)}) {
        Vec3 v = restVertexAt(corner);
        if ((alongX ? corner.x : corner.y) == turningSide) {
            // Assigned, not added: this side travels from 0 to the edge while the other goes from
            // the edge to 0. In the example above they stand at 29.3 and 70.7, and at time 1 they
            // have changed places.
            v.*along = shift;
            v.z += dz;
        } else {
            v.*along -= shift;
            v.z -= dz;
        }
        setVertexAt(corner, v);
    }
}

FlipY3D* FlipY3D::create(float duration) { return makeEffect<FlipY3D>(duration); }

FlipY3D* FlipY3D::clone() const {
    auto* copy = new (std::nothrow) FlipY3D();
    return copy ? autoreleasedOrNull(copy, copy->initWithSize(_gridSize, _duration)) : nullptr;
}

void FlipY3D::update(float time) { flipAlong(time, &Vec3::y); }

// --- Lens3D ---------------------------------------------------------------------

Lens3D* Lens3D::create(float duration, const Size& gridSize, const Vec2& position, float radius) {
    return makeEffect<Lens3D>(duration, gridSize, position, radius);
}

bool Lens3D::initWithDuration(float duration, const Size& gridSize, const Vec2& position, float radius) {
    GridAction::initWithDuration(duration, gridSize);
    // Gives setPosition a known value to compare with. If the requested position is also (-1, -1)
    // it returns early, but the value is then already right and _dirty is set below.
    _position = Vec2(-1, -1);
    setPosition(position);
    _radius = radius;
    _lensEffect = 0.7f;
    _concave = false;
    _dirty = true;
    return true;
}

void Lens3D::setPosition(const Vec2& position) {
    if (position.equals(_position)) return;
    _position = position;
    _dirty = true;
}

Lens3D* Lens3D::clone() const { return create(_duration, _gridSize, _position, _radius); }

void Lens3D::update(float time) {
    (void)time;
    // The shape does not depend on time, so it is computed once and left in the grid. Whatever
    // changes an input of the shape must set _dirty, or the change will not show.
    if (!_dirty) return;
    eachVertex(cellsToWalk(), [&](const Vec2& at) {
        Vec3 v = restVertexAt(at);
        Vec2 d = _position - Vec2(v.x, v.y);
        const float r = d.length();
        // A radius of 0 or less never passes, since r is not negative, so the division below
        // always has a positive divisor.
        if (r < _radius) {
            float p = (_radius - r) / _radius;
            // Keeps the logarithm below finite, as log(0) is minus infinity.
            if (p == 0.0f) p = 0.001f;
            // This is p to the power _lensEffect, times the radius. With radius 100, r = 50 and an
            // effect of 0.7 it is about 61.6, and z then moves by about 43.1.
            const float newRadius = std::exp(std::log(p) * _lensEffect) * _radius;
            // A vertex exactly at the centre has no direction to normalise, so it keeps its place.
            if (r > 0) {
                d.normalize();
                const Vec2 moved = d * newRadius;
                v.z += (_concave ? -1.0f : 1.0f) * moved.length() * _lensEffect;
            }
        }
        setVertexAt(at, v);
    });
    _dirty = false;
}

// --- Ripple3D -------------------------------------------------------------------

Ripple3D* Ripple3D::create(float duration, const Size& gridSize, const Vec2& position, float radius, unsigned int waves,
                           float amplitude) {
    return makeEffect<Ripple3D>(duration, gridSize, position, radius, waves, amplitude);
}

bool Ripple3D::initWithDuration(float duration, const Size& gridSize, const Vec2& position, float radius,
                                unsigned int waves, float amplitude) {
    GridAction::initWithDuration(duration, gridSize);
    _position = position;
    _radius = radius;
    _waves = waves;
    _amplitude = amplitude;
    _amplitudeRate = 1.0f;
    return true;
}

Ripple3D* Ripple3D::clone() const { return create(_duration, _gridSize, _position, _radius, _waves, _amplitude); }

void Ripple3D::update(float time) {
    const float n = static_cast<float>(_waves);
    eachVertex(cellsToWalk(), [&](const Vec2& at) {
        Vec3 v = restVertexAt(at);
        const float r = (_position - Vec2(v.x, v.y)).length();
        if (r < _radius) {
            const float q = _radius - r;
            // The squared falloff brings the wave down to 0 at the rim, so it joins the still part
            // without a step. With radius 100 and r = 50 the rate is 0.25.
            const float rate = std::pow(q / _radius, 2.0f);
            // The phase grows with q, the distance inwards from the rim, as well as with time, so
            // the crests travel outwards.
            v.z += std::sin(kPi * time * n * 2 + q * 0.1f) * _amplitude * _amplitudeRate * rate;
        }
        setVertexAt(at, v);
    });
}

// --- Shaky3D --------------------------------------------------------------------

Shaky3D* Shaky3D::create(float duration, const Size& gridSize, int range, bool shakeZ) {
    return makeEffect<Shaky3D>(duration, gridSize, range, shakeZ);
}

bool Shaky3D::initWithDuration(float duration, const Size& gridSize, int range, bool shakeZ) {
    GridAction::initWithDuration(duration, gridSize);
    _range = range;
    _shakeZ = shakeZ;
    return true;
}

Shaky3D* Shaky3D::clone() const { return create(_duration, _gridSize, _range, _shakeZ); }

void Shaky3D::update(float time) {
    (void)time;
    eachVertex(cellsToWalk(), [&](const Vec2& at) {
        Vec3 v = restVertexAt(at);
        // A range of 0 skips shake altogether and stores the vertices undisplaced. Otherwise each
        // axis draws its own value, so the directions are independent.
        if (_range != 0) {
            v.x += shake(_range);
            v.y += shake(_range);
            if (_shakeZ) v.z += shake(_range);
        }
        setVertexAt(at, v);
    });
}

// --- Liquid ---------------------------------------------------------------------

Liquid* Liquid::create(float duration, const Size& gridSize, unsigned int waves, float amplitude) {
    return makeEffect<Liquid>(duration, gridSize, waves, amplitude);
}

bool Liquid::initWithDuration(float duration, const Size& gridSize, unsigned int waves, float amplitude) {
    GridAction::initWithDuration(duration, gridSize);
    _waves = waves;
    _amplitude = amplitude;
    _amplitudeRate = 1.0f;
    return true;
}

Liquid* Liquid::clone() const { return create(_duration, _gridSize, _waves, _amplitude); }

void Liquid::update(float time) {
    const float n = static_cast<float>(_waves);
    const Size cells = cellsToWalk();
    const int columns = saturateToInt32(cells.width);
    const int rows = saturateToInt32(cells.height);
    // Starts at 1 and stops before the last index, so the border vertices are not touched: 4 x 3
    // cells move 3 * 2 = 6 vertices. An empty grid runs no iteration and needs no separate check.
    for (int i = 1; i < columns; ++i) {
        for (int j = 1; j < rows; ++j) {
            const Vec2 at(static_cast<float>(i), static_cast<float>(j));
            Vec3 v = restVertexAt(at);
            v.x = v.x + std::sin(kPi * time * n * 2 + v.x * 0.01f) * _amplitude * _amplitudeRate;
            v.y = v.y + std::sin(kPi * time * n * 2 + v.y * 0.01f) * _amplitude * _amplitudeRate;
            setVertexAt(at, v);
        }
    }
}

// --- Waves ----------------------------------------------------------------------

Waves* Waves::create(float duration, const Size& gridSize, unsigned int waves, float amplitude, bool horizontal,
                     bool vertical) {
    return makeEffect<Waves>(duration, gridSize, waves, amplitude, horizontal, vertical);
}

bool Waves::initWithDuration(float duration, const Size& gridSize, unsigned int waves, float amplitude, bool horizontal,
                             bool vertical) {
    GridAction::initWithDuration(duration, gridSize);
    _waves = waves;
    _amplitude = amplitude;
    _amplitudeRate = 1.0f;
    _horizontal = horizontal;
    _vertical = vertical;
    return true;
}

Waves* Waves::clone() const { return create(_duration, _gridSize, _waves, _amplitude, _horizontal, _vertical); }

void Waves::update(float time) {
    const float n = static_cast<float>(_waves);
    eachVertex(cellsToWalk(), [&](const Vec2& at) {
        Vec3 v = restVertexAt(at);
        if (_vertical) v.x = v.x + std::sin(kPi * time * n * 2 + v.y * 0.01f) * _amplitude * _amplitudeRate;
        // With both flags set this reads the x already displaced by the line above, so swapping
        // the two lines would change the shape.
        if (_horizontal) v.y = v.y + std::sin(kPi * time * n * 2 + v.x * 0.01f) * _amplitude * _amplitudeRate;
        setVertexAt(at, v);
    });
}

// --- Twirl ----------------------------------------------------------------------

Twirl* Twirl::create(float duration, const Size& gridSize, const Vec2& position, unsigned int twirls, float amplitude) {
    return makeEffect<Twirl>(duration, gridSize, position, twirls, amplitude);
}

bool Twirl::initWithDuration(float duration, const Size& gridSize, const Vec2& position, unsigned int twirls,
                             float amplitude) {
    GridAction::initWithDuration(duration, gridSize);
    _position = position;
    _twirls = twirls;
    _amplitude = amplitude;
    _amplitudeRate = 1.0f;
    return true;
}

Twirl* Twirl::clone() const { return create(_duration, _gridSize, _position, _twirls, _amplitude); }

void Twirl::update(float time) {
    const Vec2 c = _position;
    const float n = static_cast<float>(_twirls);
    eachVertex(cellsToWalk(), [&](const Vec2& at) {
        Vec3 v = restVertexAt(at);
        // Measured in cells from the middle of the grid, and used only for the strength of the
        // turn. The rotation itself is about _position, in vertex coordinates.
        const Vec2 fromMiddle(at.x - _gridSize.width / 2.0f, at.y - _gridSize.height / 2.0f);
        const float r = fromMiddle.length();
        const float amp = 0.1f * _amplitude * _amplitudeRate;
        // cos(pi / 2 + x) equals -sin(x), so the angle is 0 at time 0 and swings to both sides.
        // With r = 5, one twirl, amplitude and rate 1, time 0.25 gives -0.5 radians.
        const float a = r * std::cos(kPi / 2.0f + time * kPi * n * 2) * amp;
        // Both offsets are saved first because the new y needs the old x.
        const float dx = v.x - c.x;
        const float dy = v.y - c.y;
        v.x = c.x + std::cos(a) * dx + std::sin(a) * dy;
        v.y = c.y + std::cos(a) * dy - std::sin(a) * dx;
        setVertexAt(at, v);
    });
}

// --- PageTurn3D -----------------------------------------------------------------

PageTurn3D* PageTurn3D::create(float duration, const Size& gridSize) {
    auto* effect = new (std::nothrow) PageTurn3D();
    return effect ? autoreleasedOrNull(effect, effect->GridAction::initWithDuration(duration, gridSize)) : nullptr;
}

GridBase* PageTurn3D::getGrid() {
    // Without a grid node the grid is created over the zero rectangle. The result may be null,
    // which is passed on to the caller.
    Grid3D* grid = Grid3D::create(_gridSize, gridNode() ? gridNode()->getGridRect() : Rect::ZERO);
    if (grid) grid->setNeedDepthTestForBlit(true);
    return grid;
}

PageTurn3D* PageTurn3D::clone() const { return create(_duration, _gridSize); }

void PageTurn3D::update(float time) {
    // The cone's apex height ay stays at -100 until time 0.25 and then drops quadratically,
    // reaching -381.25 at time 1.
    const float tt = std::max(0.0f, time - 0.25f);
    const float deltaAy = tt * tt * 500;
    const float ay = -100 - deltaAy;
    const float deltaTheta = std::sqrt(time);
    // theta falls from pi / 2 to pi / 4 at time 0.25, where both formulas agree, and climbs back
    // to pi / 2. Over 0..1 sinTheta thus stays at about 0.707 or more, which the division for beta
    // relies on.
    const float theta = deltaTheta > 0.5f ? kPi / 2.0f * deltaTheta : kPi / 2.0f * (1 - deltaTheta);
    // Goes from a full turn at time 0 to half a turn at time 1, which mirrors x and lays the page
    // on the other side.
    const auto rotateByYAxis = static_cast<float>((2 - time) * M_PI);
    const float sinTheta = std::sin(theta);
    const float cosTheta = std::cos(theta);
    const float originX = getGridRect().origin.x;

    eachVertex(cellsToWalk(), [&](const Vec2& at) {
        Vec3 p = restVertexAt(at);
        // The curl is computed relative to the left edge of the grid; the origin is added back
        // before the vertex is stored.
        p.x -= originX;
        // Distance from the apex at (0, ay). As ay is never above -100, R is at least 100 for
        // vertices with y of 0 or more, so dividing by it is defined.
        const float R = std::sqrt(p.x * p.x + (p.y - ay) * (p.y - ay));
        const float r = R * sinTheta;
        const float alpha = std::asin(p.x / R);
        const float beta = alpha / sinTheta;
        const float cosBeta = std::cos(beta);
        p.x = static_cast<double>(beta) <= M_PI ? r * std::sin(beta) : 0.0f;
        // At time 0 sinTheta is 1, so beta equals alpha and r equals R, and x and y come out as
        // they went in: the page starts flat.
        p.y = R + ay - (r * (1 - cosBeta) * sinTheta);
        p.z = r * (1 - cosBeta) * cosTheta;
        p.x = p.z * std::sin(rotateByYAxis) + p.x * std::cos(rotateByYAxis);
        p.z = (p.z * std::cos(rotateByYAxis) - p.x * std::sin(rotateByYAxis)) / 7;
        // Keeps every vertex at a height of at least 0.5, including those of the flat page at the
        // start.
        if (p.z < 0.5f) p.z = 0.5f;
        p.x += originX;
        setVertexAt(at, p);
    });
}

}  // namespace stage2d
