// What SideClipper hands the driver lies inside the sides of the clip volume
// and draws what the original triangles draw: the same points of the view
// covered, once each, with the same texture coordinates and depth there, and
// the same winding. What it may not clip, or has no room to, goes through as
// it came.
//
// The reference does not share the clipper's arithmetic: a point of the view
// is covered by a triangle when the ray through it meets the triangle in front
// of the eye, worked out from the corners' clip coordinates in double
// precision, and the attributes there are the triangle's own mix of its
// corners' (the perspective-correct interpolation).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/math/Mat4.h"
#include "renderer/core/SideClipper.h"

namespace stage2d {
namespace {

constexpr float kWidth = 960.0f;
constexpr float kHeight = 640.0f;

// A projection, with what the generators need to place points by their
// normalised device coordinates and their distance in front of the eye.
struct View {
    Mat4 projection;
    Mat4 inverse;
    bool perspective;
    double nearPlane;
    double farPlane;
    Vec3 eye;
    // The distance from the eye to the centre of the window's plane z = 0.
    double distance;
};

View orthographicView() {
    View view{{}, {}, false, -1024, 1024, {}, 1};
    Mat4::createOrthographicOffCenter(0, kWidth, 0, kHeight, -1024, 1024, &view.projection);
    view.inverse = view.projection.getInversed();
    return view;
}

View perspectiveView(const Vec3& eye, float farPlane) {
    const Vec3 centre(kWidth / 2, kHeight / 2, 0);
    View view{{}, {}, true, 10, farPlane, eye, eye.distance(centre)};
    Mat4 perspective, lookAt;
    Mat4::createPerspective(60, kWidth / kHeight, 10, farPlane, &perspective);
    Mat4::createLookAt(eye, centre, Vec3(0, 1, 0), &lookAt);
    view.projection = perspective * lookAt;
    view.inverse = view.projection.getInversed();
    return view;
}

// The director's 3D view: the plane z = 0 seen from where it nearly fills the
// window, so that a sprite touching an edge crosses the side by a sliver.
View defaultPerspectiveView() {
    const float zEye = kHeight / 1.1566f;
    return perspectiveView(Vec3(kWidth / 2, kHeight / 2, zEye), zEye + kHeight / 2);
}

// Low and to one side: w changes across the plane z = 0, part of which lies
// behind the eye.
View tiltedView() { return perspectiveView(Vec3(kWidth / 2 - 350, kHeight / 2 - 450, 380), 3000); }

using Clip = std::array<double, 4>;
using Triangle = std::array<Clip, 3>;
using Corners = std::array<V3F_C4B_T2F, 3>;

Clip clipOf(const Mat4& projection, const Vec3& p) {
    const float* m = projection.m;
    Clip c{};
    for (int row = 0; row < 4; ++row) {
        c[row] = double(m[row]) * p.x + double(m[4 + row]) * p.y + double(m[8 + row]) * p.z + double(m[12 + row]);
    }
    return c;
}

Triangle clipOf(const Mat4& projection, const Corners& corners) {
    return {clipOf(projection, corners[0].vertices), clipOf(projection, corners[1].vertices),
            clipOf(projection, corners[2].vertices)};
}

// How far outside the sides a point is, as a share of its w (negative inside).
double beyondSides(const Clip& c) { return (std::max(std::abs(c[0]), std::abs(c[1])) - c[3]) / std::abs(c[3]); }

// A vertex this close to a side is on it as far as the rounding of a float
// transform can tell: either answer is right for it.
constexpr double kOnSide = 1e-6;

// How a triangle lies under the point (x, y) of the view, in normalised
// device coordinates. The corner weights b whose mix projects to (x, y) solve
// sum b_i (x_i - x w_i) = sum b_i (y_i - y w_i) = 0, so they are proportional
// to the cross product k of those two vectors. Each k_i is linear in (x, y)
// and zero on the line of the edge facing corner i: k_i over its gradient is
// the distance from that line.
struct Sight {
    // The distance to the nearest edge's line: positive inside the triangle
    // (as seen from the eye, in front or behind), negative outside.
    double margin;
    // The corner weights summing to one, and the w of the point they mix:
    // negative when the ray meets the triangle behind the eye (not drawn).
    std::array<double, 3> weights;
    double w;
    bool covers(double tolerance) const { return margin > tolerance && w > 0; }
};

Sight sightOf(const Triangle& c, double x, double y) {
    std::array<double, 3> k{}, distance{};
    for (int i = 0; i < 3; ++i) {
        const Clip& a = c[(i + 1) % 3];
        const Clip& b = c[(i + 2) % 3];
        const double gx = b[3] * a[1] - a[3] * b[1];
        const double gy = b[0] * a[3] - a[0] * b[3];
        k[i] = a[0] * b[1] - b[0] * a[1] + x * gx + y * gy;
        const double gradient = std::hypot(gx, gy);
        distance[i] = gradient > 0 ? k[i] / gradient : std::copysign(std::numeric_limits<double>::infinity(), k[i]);
    }
    const double sum = k[0] + k[1] + k[2];
    Sight sight{-1.0, {}, 0.0};
    if (!(std::abs(sum) > 0)) {
        return sight;  // seen edge-on from here: covers nothing
    }
    sight.margin =
        std::max(std::min({distance[0], distance[1], distance[2]}), -std::max({distance[0], distance[1], distance[2]}));
    for (int i = 0; i < 3; ++i) {
        sight.weights[i] = k[i] / sum;
        sight.w += sight.weights[i] * c[i][3];
    }
    return sight;
}

// What a triangle carries to a point: texture coordinates, and the depth the
// depth test compares.
struct Attributes {
    double u, v, depth;
};

Attributes attributesOf(const Triangle& clip, const Corners& corners, const std::array<double, 3>& weights) {
    Attributes a{0, 0, 0};
    double z = 0, w = 0;
    for (int i = 0; i < 3; ++i) {
        a.u += weights[i] * corners[i].texCoords.u;
        a.v += weights[i] * corners[i].texCoords.v;
        z += weights[i] * clip[i][2];
        w += weights[i] * clip[i][3];
    }
    a.depth = z / w;
    return a;
}

Attributes attributesAt(const Triangle& clip, const Corners& corners, double x, double y) {
    return attributesOf(clip, corners, sightOf(clip, x, y).weights);
}

// Attributes off by what moving the point by `shift` would explain (with a
// floor for the rounding of the attributes themselves) count as the same:
// the clipper's new corners are rounded to floats. Returns the worst excess.
double attributeExcess(const Attributes& got, const Attributes& expected, const Triangle& clip, const Corners& corners,
                       double x, double y, double shift) {
    constexpr double kStep = 1e-5;
    constexpr double kFloor = 1e-6;
    const Attributes left = attributesAt(clip, corners, x - kStep, y);
    const Attributes right = attributesAt(clip, corners, x + kStep, y);
    const Attributes down = attributesAt(clip, corners, x, y - kStep);
    const Attributes up = attributesAt(clip, corners, x, y + kStep);
    auto allowed = [&](double Attributes::*field) {
        return kFloor +
               shift * std::hypot((right.*field - left.*field) / (2 * kStep), (up.*field - down.*field) / (2 * kStep));
    };
    double excess = -1;
    for (double Attributes::*field : {&Attributes::u, &Attributes::v, &Attributes::depth}) {
        excess = std::max(excess, std::abs(got.*field - expected.*field) - allowed(field));
    }
    return excess;
}

// Twice the signed area in normalised device coordinates (all w > 0).
double deviceArea(const Triangle& c) {
    const double ax = c[0][0] / c[0][3], ay = c[0][1] / c[0][3];
    const double bx = c[1][0] / c[1][3], by = c[1][1] / c[1][3];
    const double cx = c[2][0] / c[2][3], cy = c[2][1] / c[2][3];
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

// The orientation of a triangle in clip space (rows x, y, w): the sign of its
// device area wherever it is seen in front of the eye, also when a corner is
// behind it.
double clipOrientation(const Triangle& c) {
    return c[0][0] * (c[1][1] * c[2][3] - c[2][1] * c[1][3]) - c[1][0] * (c[0][1] * c[2][3] - c[2][1] * c[0][3]) +
           c[2][0] * (c[0][1] * c[1][3] - c[1][1] * c[0][3]);
}

bool sameVertex(const V3F_C4B_T2F& a, const V3F_C4B_T2F& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

// Points of the view a pixel centre could be at, all further from the border
// than the clipper's inset: a grid whose outer rows and columns lie at twice
// the inset from the border, and more points along that border and along the
// outermost pixel centres of a view 8,192 pixels across (which an inset that
// large would no longer cover).
std::vector<std::array<double, 2>> samplePoints() {
    const double edge = 1.0 - 2.0 * SideClipper::kInset;
    std::vector<std::array<double, 2>> points;
    constexpr int kGrid = 23;
    for (int i = 0; i < kGrid; ++i) {
        for (int j = 0; j < kGrid; ++j) {
            points.push_back({-edge + 2 * edge * i / (kGrid - 1), -edge + 2 * edge * j / (kGrid - 1)});
        }
    }
    constexpr int kAlong = 61;
    for (const double border : {edge, 1.0 - 1.0 / 8192}) {
        for (int i = 0; i < kAlong; ++i) {
            const double t = -border + 2 * border * (i + 0.37) / kAlong;
            points.push_back({t, border});
            points.push_back({t, -border});
            points.push_back({border, t});
            points.push_back({-border, t});
        }
    }
    return points;
}

// One triangle clipped as a batch of its own; the batch's vertices may be more
// than its three (a sprite's quad).
struct Outcome {
    std::string label;
    std::vector<V3F_C4B_T2F> before;
    std::array<GLushort, 3> triangle;
    std::vector<V3F_C4B_T2F> vertices;  // before, then what clip() appended
    std::vector<GLushort> indices;
    unsigned clipped = 0;

    Corners corners() const { return {before[triangle[0]], before[triangle[1]], before[triangle[2]]}; }
    std::size_t pieces() const { return indices.size() / 3; }
    Corners piece(std::size_t p) const {
        return {vertices[indices[3 * p]], vertices[indices[3 * p + 1]], vertices[indices[3 * p + 2]]};
    }
    // How far the corner furthest outside the sides is (negative: inside).
    double beyond(const Mat4& projection) const {
        double worst = -1;
        for (const Clip& c : clipOf(projection, corners())) worst = std::max(worst, beyondSides(c));
        return worst;
    }
};

Outcome clipAlone(SideClipper& clipper, const View& view, std::string label, const std::vector<V3F_C4B_T2F>& batch,
                  std::array<GLushort, 3> triangle) {
    Outcome outcome;
    outcome.label = std::move(label);
    outcome.before = batch;
    outcome.triangle = triangle;
    outcome.vertices = batch;
    outcome.vertices.resize(batch.size() + SideClipper::kMostCorners);
    outcome.indices.resize(SideClipper::kMostIndices);
    clipper.markVertices(view.projection, outcome.vertices.data(), batch.size());
    SideClipper::Output out{outcome.indices.data(),
                            SideClipper::kMostIndices,
                            0,
                            outcome.vertices.data(),
                            static_cast<unsigned>(outcome.vertices.size()),
                            static_cast<unsigned>(batch.size())};
    outcome.clipped = clipper.clip(triangle.data(), 3, true, 0, out);
    outcome.indices.resize(out.indexCount);
    outcome.vertices.resize(out.vertexCount);
    return outcome;
}

enum class Kind { Inside, OneSide, TwoSides, Corner, Across, Outside, Around, Anywhere, Behind, Count };

const char* kindName(Kind kind) {
    static const char* const names[] = {"inside",  "one side", "two sides", "corner",        "across",
                                        "outside", "around",   "anywhere",  "behind the eye"};
    return names[static_cast<int>(kind)];
}

// Random triangles and sprites' quads for a view. Corners are placed by their
// normalised device coordinates and, in perspective, their distance in front
// of the eye (negative: behind), from a third of the distance to the window's
// plane to beyond the far plane; orthographic views take a device depth in
// [-1.3, 1.3] instead. Some corners lie beyond the near or far plane, which
// the clipper leaves alone. (A few units from the eye, rounding a new corner
// to floats moves it by more than the inset, relative to its w; the near
// plane hides what is there.)
class Generator {
public:
    Generator(const View& view, unsigned seed) : _view(view), _random(seed) {}

    double uniform(double from, double to) { return std::uniform_real_distribution<double>(from, to)(_random); }
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(_random); }

    Color4B colour() {
        return Color4B(std::uint8_t(below(256)), std::uint8_t(below(256)), std::uint8_t(below(256)),
                       std::uint8_t(below(256)));
    }

    Vec3 worldAt(double x, double y, double depth) const {
        double z = depth;
        if (_view.perspective) {
            const double n = _view.nearPlane, f = _view.farPlane;
            z = (f + n) / (f - n) - 2 * f * n / ((f - n) * depth);
        }
        const float* m = _view.inverse.m;
        double p[4];
        for (int row = 0; row < 4; ++row) p[row] = m[row] * x + m[4 + row] * y + m[8 + row] * z + m[12 + row];
        return Vec3(float(p[0] / p[3]), float(p[1] / p[3]), float(p[2] / p[3]));
    }

    // Three corners placed as `kind` says (the sides named are those of +x
    // and +y before the whole is turned or mirrored at random), in random
    // order, of one colour.
    std::vector<V3F_C4B_T2F> triangle(Kind kind) {
        for (;;) {
            std::vector<V3F_C4B_T2F> corners = attempt(kind);
            if (kind != Kind::Behind || planeDistanceFromEye(corners) > _view.distance / 3) return corners;
        }
    }

    // A sprite's quad in the plane z = 0 (corners top-left, bottom-left,
    // top-right, bottom-right, drawn as 0 1 2 and 3 2 1), turned at random;
    // or, `onEdge`, upright with an edge on an edge of the window.
    std::vector<V3F_C4B_T2F> quad(bool onEdge) {
        double cx = uniform(-0.6 * kWidth, 1.6 * kWidth), cy = uniform(-0.6 * kHeight, 1.6 * kHeight);
        double halfWidth = uniform(5, 0.8 * kWidth), halfHeight = uniform(5, 0.8 * kHeight);
        double angle = uniform(0, 2 * std::numbers::pi);
        if (onEdge) {
            angle = 0;
            halfWidth = uniform(5, kWidth / 3);
            halfHeight = uniform(5, kHeight / 3);
            cx = uniform(0, kWidth);
            cy = uniform(0, kHeight);
            switch (below(4)) {
                case 0:
                    cx = halfWidth;
                    break;
                case 1:
                    cx = kWidth - halfWidth;
                    break;
                case 2:
                    cy = halfHeight;
                    break;
                default:
                    cy = kHeight - halfHeight;
                    break;
            }
        }
        const double c = std::cos(angle), s = std::sin(angle);
        const std::array<std::array<double, 2>, 4> offsets = {
            {{-halfWidth, halfHeight}, {-halfWidth, -halfHeight}, {halfWidth, halfHeight}, {halfWidth, -halfHeight}}};
        const std::array<Tex2F, 4> uv = {Tex2F(0, 0), Tex2F(0, 1), Tex2F(1, 0), Tex2F(1, 1)};
        const Color4B shared = colour();
        std::vector<V3F_C4B_T2F> corners(4);
        for (int i = 0; i < 4; ++i) {
            const double ox = offsets[i][0], oy = offsets[i][1];
            corners[i].vertices = Vec3(float(cx + c * ox - s * oy), float(cy + s * ox + c * oy), 0.0f);
            corners[i].colors = shared;
            corners[i].texCoords = uv[i];
        }
        return corners;
    }

private:
    std::vector<V3F_C4B_T2F> attempt(Kind kind) {
        auto in = [&] { return uniform(-0.95, 0.95); };
        auto out = [&] { return uniform(1.05, 4.0); };
        auto any = [&] { return uniform(-4.0, 4.0); };
        std::array<std::array<double, 2>, 3> p{};
        switch (kind) {
            case Kind::Inside:
                p = {{{in(), in()}, {in(), in()}, {in(), in()}}};
                break;
            case Kind::OneSide:
                p = {{{out(), in()}, {in(), in()}, {in(), in()}}};
                break;
            case Kind::TwoSides:
                p = {{{out(), in()}, {in(), out()}, {in(), in()}}};
                break;
            case Kind::Corner:
                p = {{{out(), out()}, {in(), in()}, {in(), in()}}};
                break;
            case Kind::Across:
                p = {{{out(), in()}, {-out(), in()}, {in(), in()}}};
                break;
            case Kind::Outside:
                p = {{{out(), any()}, {out(), any()}, {out(), any()}}};
                break;
            case Kind::Around: {
                // A circle around the view of radius 3 or more holds it. Far
                // larger ones (a hundred views across) make the new corners'
                // rounding to floats, relative to the view, exceed the inset.
                const double radius = uniform(3, 20), turn = uniform(0, 2 * std::numbers::pi);
                for (int i = 0; i < 3; ++i) {
                    const double angle = turn + i * 2 * std::numbers::pi / 3;
                    p[i] = {radius * std::cos(angle), radius * std::sin(angle)};
                }
                break;
            }
            case Kind::Anywhere:
            case Kind::Behind:
                p = {{{any(), any()}, {any(), any()}, {any(), any()}}};
                break;
            case Kind::Count:
                break;
        }
        // Behind the eye: the first corner, and the second half the time.
        const std::array<bool, 3> behind = {kind == Kind::Behind, kind == Kind::Behind && below(2) == 0, false};
        const bool swap = below(2) != 0, flipX = below(2) != 0, flipY = below(2) != 0;
        const Color4B shared = colour();
        std::vector<V3F_C4B_T2F> corners(3);
        for (int i = 0; i < 3; ++i) {
            double x = p[i][0], y = p[i][1];
            if (swap) std::swap(x, y);
            if (flipX) x = -x;
            if (flipY) y = -y;
            double depth = uniform(-1.3, 1.3);
            if (_view.perspective) {
                // Those inside the sides, never clipped, also nearer than the near plane.
                depth = uniform(kind == Kind::Inside ? 2 : _view.distance / 3, 1.3 * _view.farPlane);
                if (behind[i]) depth = -uniform(_view.distance / 3, _view.farPlane);
            }
            corners[i].vertices = worldAt(x, y, depth);
            corners[i].colors = shared;
            corners[i].texCoords = Tex2F(float(uniform(0, 1)), float(uniform(0, 1)));
        }
        std::shuffle(corners.begin(), corners.end(), _random);
        return corners;
    }

    // A triangle whose plane passes close to the eye is seen nearly edge-on
    // there, its new corners a few units from the eye where rounding them to
    // floats moves them further than the inset.
    double planeDistanceFromEye(const std::vector<V3F_C4B_T2F>& corners) const {
        const Vec3& a = corners[0].vertices;
        const Vec3 ab(a, corners[1].vertices), ac(a, corners[2].vertices);
        Vec3 normal;
        Vec3::cross(ab, ac, &normal);
        return std::abs(normal.dot(Vec3(a, _view.eye))) / normal.length();
    }

    const View& _view;
    std::mt19937 _random;
};

// The campaign of one view: per seed, triangles of each kind in turn (those
// reaching behind the eye only in perspective), sprites' quads anywhere and
// on the window's edges, each triangle clipped as a batch of its own.
std::vector<Outcome> campaign(const View& view) {
    auto clipper = std::make_unique<SideClipper>();
    std::vector<Outcome> outcomes;
    for (const unsigned seed : {101u, 202u, 303u}) {
        Generator generate(view, seed);
        for (int i = 0; i < 108; ++i) {
            const auto kind = static_cast<Kind>(i % static_cast<int>(Kind::Count));
            if (kind == Kind::Behind && !view.perspective) continue;
            std::ostringstream label;
            label << "seed " << seed << " triangle " << i << " (" << kindName(kind) << ")";
            outcomes.push_back(clipAlone(*clipper, view, label.str(), generate.triangle(kind), {0, 1, 2}));
        }
        for (int i = 0; i < 40; ++i) {
            const bool onEdge = i % 2 == 1;
            const std::vector<V3F_C4B_T2F> quad = generate.quad(onEdge);
            std::ostringstream label;
            label << "seed " << seed << " quad " << i << (onEdge ? " (on an edge)" : "");
            outcomes.push_back(clipAlone(*clipper, view, label.str() + " first", quad, {0, 1, 2}));
            outcomes.push_back(clipAlone(*clipper, view, label.str() + " second", quad, {3, 2, 1}));
        }
    }
    return outcomes;
}

// Collects a campaign's faults: how many, and the first few.
class Faults {
public:
    std::ostream& add() {
        ++_count;
        if (_count > kShown) return _discard;
        _text << "\n  ";
        return _text;
    }
    int count() const { return _count; }
    std::string text() const { return _text.str(); }

private:
    static constexpr int kShown = 12;
    int _count = 0;
    std::ostringstream _text;
    std::ostringstream _discard;
};

// Distances in device units. A point surely covered (or not) by the original
// lies further than kSure from its edges' lines; the pieces' corners are
// rounded to floats, and may move their edges by up to kSlack.
constexpr double kSure = 1e-5;
constexpr double kSlack = 1e-6;

struct ViewCase {
    const char* name;
    View (*make)();
};

void PrintTo(const ViewCase& c, std::ostream* out) { *out << c.name; }

class SideClipperCampaign : public ::testing::TestWithParam<ViewCase> {
protected:
    void SetUp() override {
        view = GetParam().make();
        outcomes = campaign(view);
    }
    View view;
    std::vector<Outcome> outcomes;
};

TEST_P(SideClipperCampaign, PiecesLieInsideTheSidesAndUseTheTrianglesOwnVerticesOrNewOnes) {
    Faults faults;
    int clipped = 0;
    for (const Outcome& o : outcomes) {
        const double beyond = o.beyond(view.projection);
        if ((beyond > kOnSide && o.clipped != 1) || (beyond < -kOnSide && o.clipped != 0)) {
            faults.add() << o.label << ": clip() returned " << o.clipped << ", the furthest corner beyond the sides by "
                         << beyond;
        }
        if (o.clipped == 0) continue;
        ++clipped;
        if (o.indices.size() % 3 != 0 || o.indices.size() > SideClipper::kMostIndices) {
            faults.add() << o.label << ": " << o.indices.size() << " indices";
            continue;
        }
        if (!std::equal(o.before.begin(), o.before.end(), o.vertices.begin(), sameVertex)) {
            faults.add() << o.label << ": the batch's own vertices changed";
        }
        std::vector<bool> used(o.vertices.size(), false);
        for (const GLushort index : o.indices) {
            const bool own = std::find(o.triangle.begin(), o.triangle.end(), index) != o.triangle.end();
            if (!own && index < o.before.size()) {
                faults.add() << o.label << ": uses vertex " << index << " of another triangle";
            } else if (index >= o.vertices.size()) {
                faults.add() << o.label << ": uses vertex " << index << " of " << o.vertices.size();
            } else {
                used[index] = true;
                const Clip c = clipOf(view.projection, o.vertices[index].vertices);
                if (beyondSides(c) > 0) {
                    faults.add() << o.label << ": vertex " << index << " at clip (" << c[0] << ", " << c[1] << ", w "
                                 << c[3] << ") is outside the sides by " << beyondSides(c);
                }
            }
        }
        for (std::size_t v = o.before.size(); v < o.vertices.size(); ++v) {
            if (!used[v]) faults.add() << o.label << ": appended vertex " << v << " is not drawn";
        }
    }
    EXPECT_EQ(faults.count(), 0) << faults.text();
    EXPECT_GT(clipped, static_cast<int>(outcomes.size()) / 3) << "of " << outcomes.size();
}

TEST_P(SideClipperCampaign, PiecesCoverTheViewWhereTheOriginalDoesAndOnlyOnce) {
    const std::vector<std::array<double, 2>> points = samplePoints();
    Faults faults;
    long coveredChecked = 0, uncoveredChecked = 0;
    for (const Outcome& o : outcomes) {
        if (o.clipped == 0) continue;
        const Triangle original = clipOf(view.projection, o.corners());
        std::vector<Triangle> pieces;
        for (std::size_t p = 0; p < o.pieces(); ++p) pieces.push_back(clipOf(view.projection, o.piece(p)));
        for (const auto& [x, y] : points) {
            const Sight seen = sightOf(original, x, y);
            const bool surelyCovered = seen.covers(kSure);
            const bool surelyNot = seen.margin < -kSure || (seen.margin > kSure && seen.w < 0);
            bool covered = false;
            int coveredSurely = 0;
            for (const Triangle& piece : pieces) {
                const Sight s = sightOf(piece, x, y);
                covered = covered || s.covers(-kSlack);
                coveredSurely += s.covers(kSlack) ? 1 : 0;
            }
            if (surelyCovered) {
                ++coveredChecked;
                if (!covered) faults.add() << o.label << ": (" << x << ", " << y << ") is no longer covered";
            }
            if (surelyNot) {
                ++uncoveredChecked;
                if (coveredSurely > 0) faults.add() << o.label << ": (" << x << ", " << y << ") is newly covered";
            }
            if (coveredSurely > 1) {
                faults.add() << o.label << ": (" << x << ", " << y << ") is covered by " << coveredSurely << " pieces";
            }
        }
    }
    EXPECT_EQ(faults.count(), 0) << faults.text();
    EXPECT_GT(coveredChecked, 10000);
    EXPECT_GT(uncoveredChecked, 10000);
}

// At covered points of the view, and at the new vertices themselves: the
// original's texture coordinates and depth there, and its colour.
TEST_P(SideClipperCampaign, PiecesCarryTheOriginalsTextureCoordinatesDepthAndColour) {
    const std::vector<std::array<double, 2>> points = samplePoints();
    Faults faults;
    long checked = 0;
    for (const Outcome& o : outcomes) {
        if (o.clipped == 0) continue;
        const Triangle original = clipOf(view.projection, o.corners());
        const Corners corners = o.corners();
        for (std::size_t v = o.before.size(); v < o.vertices.size(); ++v) {
            const V3F_C4B_T2F& made = o.vertices[v];
            const Clip c = clipOf(view.projection, made.vertices);
            const double x = c[0] / c[3], y = c[1] / c[3];
            const Sight seen = sightOf(original, x, y);
            if (!seen.covers(-kSlack)) {
                faults.add() << o.label << ": new vertex " << v << " lies off the triangle by " << -seen.margin
                             << " (w " << seen.w << ")";
                continue;
            }
            if (!(made.colors == corners[0].colors)) faults.add() << o.label << ": new vertex " << v << " recoloured";
            const Attributes expected = attributesOf(original, corners, seen.weights);
            const Attributes got{made.texCoords.u, made.texCoords.v, c[2] / c[3]};
            const double excess = attributeExcess(got, expected, original, corners, x, y, kSlack);
            if (excess > 0) faults.add() << o.label << ": new vertex " << v << " off by " << excess;
        }
        for (const auto& [x, y] : points) {
            const Sight seen = sightOf(original, x, y);
            if (!seen.covers(kSure)) continue;
            std::size_t best = 0;
            Sight bestSight{-2.0, {}, 0.0};
            for (std::size_t p = 0; p < o.pieces(); ++p) {
                const Sight s = sightOf(clipOf(view.projection, o.piece(p)), x, y);
                if (s.w > 0 && s.margin > bestSight.margin) {
                    best = p;
                    bestSight = s;
                }
            }
            if (bestSight.margin < -kSlack) continue;  // a coverage fault, which its own test reports
            ++checked;
            const Attributes got =
                attributesOf(clipOf(view.projection, o.piece(best)), o.piece(best), bestSight.weights);
            const Attributes expected = attributesOf(original, corners, seen.weights);
            const double excess = attributeExcess(got, expected, original, corners, x, y, kSlack);
            if (excess > 0) faults.add() << o.label << ": at (" << x << ", " << y << ") off by " << excess;
        }
    }
    EXPECT_EQ(faults.count(), 0) << faults.text();
    EXPECT_GT(checked, 10000);
}

TEST_P(SideClipperCampaign, PiecesTurnAsTheOriginalDid) {
    Faults faults;
    int checked = 0;
    for (const Outcome& o : outcomes) {
        if (o.clipped == 0) continue;
        const double orientation = clipOrientation(clipOf(view.projection, o.corners()));
        for (std::size_t p = 0; p < o.pieces(); ++p) {
            const double area = deviceArea(clipOf(view.projection, o.piece(p)));
            // A sliver of a millionth of a pixel (on a 1,000-pixel view)
            // covers no pixel centre, and rounding decides its sign.
            if (std::abs(area) < 1e-12) continue;
            ++checked;
            if ((area > 0) != (orientation > 0)) {
                faults.add() << o.label << ": piece " << p << " has device area " << area
                             << " against an orientation of " << orientation;
            }
        }
    }
    EXPECT_EQ(faults.count(), 0) << faults.text();
    EXPECT_GT(checked, 200);
}

// Untouched when wholly inside the sides (whatever the near and far planes
// say), gone when wholly outside one of them.
TEST_P(SideClipperCampaign, TrianglesInsideComeOutAsTheyWereAndTrianglesOutsideASideVanish) {
    Faults faults;
    int inside = 0, outside = 0;
    for (const Outcome& o : outcomes) {
        const Triangle original = clipOf(view.projection, o.corners());
        if (o.beyond(view.projection) < -kOnSide) {
            ++inside;
            if (o.clipped != 0 || o.vertices.size() != o.before.size() ||
                !std::equal(o.indices.begin(), o.indices.end(), o.triangle.begin(), o.triangle.end())) {
                faults.add() << o.label << ": changed although inside";
            }
            continue;
        }
        for (int axis = 0; axis < 2; ++axis) {
            for (const double sign : {1.0, -1.0}) {
                if (!std::all_of(original.begin(), original.end(),
                                 [&](const Clip& c) { return sign * c[axis] > c[3]; })) {
                    continue;
                }
                ++outside;
                if (!o.indices.empty() || o.vertices.size() != o.before.size()) {
                    faults.add() << o.label << ": " << o.indices.size() << " indices and "
                                 << o.vertices.size() - o.before.size() << " new vertices although outside";
                }
            }
        }
    }
    EXPECT_EQ(faults.count(), 0) << faults.text();
    EXPECT_GT(inside, 30);
    EXPECT_GT(outside, 30);
}

INSTANTIATE_TEST_SUITE_P(Views, SideClipperCampaign,
                         ::testing::Values(ViewCase{"Orthographic", &orthographicView},
                                           ViewCase{"DefaultPerspective", &defaultPerspectiveView},
                                           ViewCase{"Tilted", &tiltedView}),
                         [](const ::testing::TestParamInfo<ViewCase>& info) { return std::string(info.param.name); });

// A batch, its vertices and where clip() writes, each sized exactly (a write
// or read past the end shows under the address sanitizer).
struct Batch {
    std::vector<V3F_C4B_T2F> vertices;
    unsigned vertexCount = 0;
    std::vector<GLushort> input;
    std::vector<GLushort> output;
    unsigned outputCount = 0;
    unsigned reserved = 0;
    bool clippable = true;

    unsigned clip(SideClipper& clipper, const Mat4& projection) {
        clipper.markVertices(projection, vertices.data(), vertexCount);
        SideClipper::Output out{output.data(),   static_cast<unsigned>(output.size()),   outputCount,
                                vertices.data(), static_cast<unsigned>(vertices.size()), vertexCount};
        const unsigned clipped = clipper.clip(input.data(), input.size(), clippable, reserved, out);
        EXPECT_LE(out.indexCount + reserved, output.size());
        EXPECT_LE(out.vertexCount, vertices.size());
        outputCount = out.indexCount;
        vertexCount = out.vertexCount;
        return clipped;
    }
};

// A batch of sprites' quads and triangles of every kind, most crossing the sides.
Batch mixedBatch(const View& view, unsigned seed, int quads, int triangles) {
    Generator generate(view, seed);
    Batch batch;
    for (int i = 0; i < quads; ++i) {
        const auto base = static_cast<GLushort>(batch.vertices.size());
        for (const V3F_C4B_T2F& v : generate.quad(i % 3 == 0)) batch.vertices.push_back(v);
        for (const int k : {0, 1, 2, 3, 2, 1}) batch.input.push_back(static_cast<GLushort>(base + k));
    }
    for (int i = 0; i < triangles; ++i) {
        const auto base = static_cast<GLushort>(batch.vertices.size());
        for (const V3F_C4B_T2F& v : generate.triangle(static_cast<Kind>(1 + i % 7))) batch.vertices.push_back(v);
        for (const int k : {0, 1, 2}) batch.input.push_back(static_cast<GLushort>(base + k));
    }
    batch.vertexCount = static_cast<unsigned>(batch.vertices.size());
    return batch;
}

// The renderer clips batch after batch into one output: a batch comes out as
// its triangles would one by one, in order, after what was written before.
TEST(SideClipper, ABatchComesOutAsItsTrianglesWouldOneByOne) {
    const View view = defaultPerspectiveView();
    auto clipper = std::make_unique<SideClipper>();
    for (const unsigned seed : {7u, 8u, 9u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        Batch whole = mixedBatch(view, seed, 24, 24);
        const std::size_t given = whole.vertices.size();
        whole.vertices.resize(given + whole.input.size() / 3 * SideClipper::kMostCorners);
        whole.output.assign(5 + whole.input.size() / 3 * SideClipper::kMostIndices, 0xBEEF);
        whole.outputCount = 5;
        Batch oneByOne = whole;
        const unsigned clipped = whole.clip(*clipper, view.projection);

        unsigned clippedOneByOne = 0;
        const std::vector<GLushort> input = oneByOne.input;
        clipper->markVertices(view.projection, oneByOne.vertices.data(), oneByOne.vertexCount);
        SideClipper::Output out{
            oneByOne.output.data(),   static_cast<unsigned>(oneByOne.output.size()),   oneByOne.outputCount,
            oneByOne.vertices.data(), static_cast<unsigned>(oneByOne.vertices.size()), oneByOne.vertexCount};
        for (std::size_t at = 0; at < input.size(); at += 3) {
            clippedOneByOne += clipper->clip(input.data() + at, 3, true, 0, out);
        }
        EXPECT_GT(clipped, 20u);
        EXPECT_EQ(clipped, clippedOneByOne);
        ASSERT_EQ(whole.outputCount, out.indexCount);
        ASSERT_EQ(whole.vertexCount, out.vertexCount);
        EXPECT_EQ(whole.output, oneByOne.output);
        EXPECT_TRUE(std::equal(whole.vertices.begin(), whole.vertices.begin() + whole.vertexCount,
                               oneByOne.vertices.begin(), sameVertex));
        EXPECT_TRUE(
            std::all_of(whole.output.begin(), whole.output.begin() + 5, [](GLushort i) { return i == 0xBEEF; }));
    }
}

// Short of room for what clipping needs in the worst case, the renderer's
// output must still take every triangle: each comes out either as it was or
// as it would with room to spare, and all of it fits with `reserved` left.
TEST(SideClipper, ShortOfRoomTrianglesAreCopiedAndTheBatchStillFits) {
    const View view = defaultPerspectiveView();
    auto clipper = std::make_unique<SideClipper>();
    int mixed = 0;
    for (const unsigned seed : {21u, 22u, 23u, 24u}) {
        const Batch given = mixedBatch(view, seed, 4, 6);
        const std::size_t triangles = given.input.size() / 3;
        // Each triangle's pieces with room to spare, as vertices.
        std::vector<std::vector<V3F_C4B_T2F>> roomy;
        for (std::size_t t = 0; t < triangles; ++t) {
            const Outcome o = clipAlone(*clipper, view, "", given.vertices,
                                        {given.input[3 * t], given.input[3 * t + 1], given.input[3 * t + 2]});
            std::vector<V3F_C4B_T2F> pieces;
            for (const GLushort i : o.indices) pieces.push_back(o.vertices[i]);
            roomy.push_back(pieces);
        }
        std::mt19937 random(seed);
        for (int run = 0; run < 60; ++run) {
            Batch batch = given;
            batch.reserved = std::array<unsigned, 3>{0, 1, 7}[run % 3];
            const unsigned indexRoom = std::uniform_int_distribution<unsigned>(0, 40)(random);
            const unsigned vertexRoom = std::uniform_int_distribution<unsigned>(0, 24)(random);
            batch.outputCount = 2;
            batch.output.assign(2 + batch.input.size() + batch.reserved + indexRoom, 0xBEEF);
            batch.vertices.resize(batch.vertexCount + vertexRoom);
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", reserved " << batch.reserved << ", room for "
                                            << indexRoom << " more indices and " << vertexRoom << " vertices");
            const unsigned clipped = batch.clip(*clipper, view.projection);
            EXPECT_EQ(batch.output[0], 0xBEEF);
            EXPECT_EQ(batch.output[1], 0xBEEF);
            EXPECT_TRUE(std::equal(given.vertices.begin(), given.vertices.end(), batch.vertices.begin(), sameVertex));
            // Walk the output: a copy is the triangle's own three indices (a
            // clipped triangle's pieces always use a new vertex).
            std::size_t at = 2;
            unsigned seenClipped = 0;
            for (std::size_t t = 0; t < triangles; ++t) {
                const GLushort* own = &given.input[3 * t];
                if (at + 3 <= batch.outputCount && std::equal(own, own + 3, batch.output.begin() + long(at))) {
                    at += 3;
                    continue;
                }
                ++seenClipped;
                ASSERT_LE(at + roomy[t].size(), batch.outputCount) << "triangle " << t;
                for (std::size_t k = 0; k < roomy[t].size(); ++k) {
                    ASSERT_TRUE(sameVertex(batch.vertices[batch.output[at + k]], roomy[t][k]))
                        << "triangle " << t << " corner " << k;
                }
                at += roomy[t].size();
            }
            EXPECT_EQ(at, batch.outputCount);
            EXPECT_EQ(clipped, seenClipped);
            if (seenClipped > 0 && seenClipped < triangles) ++mixed;
        }
    }
    EXPECT_GT(mixed, 20);
}

// The point of the plane z = 0 the orthographic view shows at device point (x, y).
Vec3 orthographicPoint(double x, double y) {
    return Vec3(float((x + 1) * kWidth / 2), float((y + 1) * kHeight / 2), 0.0f);
}

V3F_C4B_T2F vertexAt(double x, double y, const Color4B& colour = Color4B(200, 100, 50, 255)) {
    V3F_C4B_T2F v;
    v.vertices = orthographicPoint(x, y);
    v.colors = colour;
    v.texCoords = Tex2F(float((x + 1) / 2), float((y + 1) / 2));
    return v;
}

// Cases where the driver clips the triangle: it comes out as it went in, no
// vertex is added and clip() counts nothing. The triangle is one the clipper
// takes when nothing is in the way (checked first).
TEST(SideClipper, TrianglesLeftToTheDriverAreCopiedUnchanged) {
    const View view = orthographicView();
    auto clipper = std::make_unique<SideClipper>();
    constexpr unsigned kWritten = 4;
    constexpr unsigned kReserved = 2;
    auto setUp = [&] {
        Batch batch;
        batch.vertices = {vertexAt(-0.5, -0.5), vertexAt(1.6, -0.1), vertexAt(0.1, 0.7)};
        batch.vertexCount = 3;
        batch.vertices.resize(3 + SideClipper::kMostCorners);
        batch.input = {0, 1, 2};
        batch.output.assign(kWritten + SideClipper::kMostIndices + kReserved, 0xBEEF);
        batch.outputCount = kWritten;
        batch.reserved = kReserved;
        return batch;
    };
    Batch free = setUp();
    ASSERT_EQ(free.clip(*clipper, view.projection), 1u);
    const unsigned indicesNeeded = free.outputCount - kWritten;
    const unsigned verticesNeeded = free.vertexCount - 3;
    ASSERT_GT(indicesNeeded, 3u);
    ASSERT_GT(verticesNeeded, 0u);

    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        std::function<void(Batch&)> change;
    } cases[] = {
        {"red differs at a corner", [](Batch& b) { b.vertices[0].colors.r ^= 1; }},
        {"green differs at a corner", [](Batch& b) { b.vertices[1].colors.g ^= 1; }},
        {"blue differs at a corner", [](Batch& b) { b.vertices[2].colors.b ^= 1; }},
        {"alpha differs at a corner", [](Batch& b) { b.vertices[1].colors.a ^= 1; }},
        {"the program is not clippable", [](Batch& b) { b.clippable = false; }},
        {"x is not a number at the corner outside", [&](Batch& b) { b.vertices[1].vertices.x = kNaN; }},
        {"y is infinite at a corner inside", [&](Batch& b) { b.vertices[0].vertices.y = kInfinity; }},
        {"z is minus infinity at a corner inside", [&](Batch& b) { b.vertices[2].vertices.z = -kInfinity; }},
        {"no room for a vertex", [](Batch& b) { b.vertices.resize(3); }},
        {"room for one vertex fewer than the pieces need",
         [&](Batch& b) { b.vertices.resize(3 + verticesNeeded - 1); }},
        {"room for the copy only once `reserved` is kept", [](Batch& b) { b.output.resize(kWritten + 3 + kReserved); }},
        {"room for one index fewer than the pieces and `reserved` need",
         [&](Batch& b) { b.output.resize(kWritten + indicesNeeded + kReserved - 1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Batch batch = setUp();
        c.change(batch);
        const std::vector<V3F_C4B_T2F> before(batch.vertices.begin(), batch.vertices.begin() + 3);
        EXPECT_EQ(batch.clip(*clipper, view.projection), 0u);
        EXPECT_EQ(batch.vertexCount, 3u);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), batch.vertices.begin(), sameVertex));
        ASSERT_EQ(batch.outputCount, kWritten + 3);
        EXPECT_EQ(std::vector<GLushort>(batch.output.begin(), batch.output.begin() + kWritten + 3),
                  (std::vector<GLushort>{0xBEEF, 0xBEEF, 0xBEEF, 0xBEEF, 0, 1, 2}));
    }
}

// What is left to the driver is decided triangle by triangle, in place.
TEST(SideClipper, InAMixedBatchOnlyTheTrianglesLeftToTheDriverAreCopied) {
    const View view = orthographicView();
    auto clipper = std::make_unique<SideClipper>();
    Batch batch;
    const Color4B other(200, 100, 51, 255);
    batch.vertices = {vertexAt(-0.5, -0.5), vertexAt(1.6, -0.1), vertexAt(0.1, 0.7),          // clipped
                      vertexAt(-0.6, 0.2),  vertexAt(-1.7, 0.3), vertexAt(-0.4, 0.5, other),  // two colours
                      vertexAt(0.2, -0.6),  vertexAt(0.3, -1.8), vertexAt(0.4, -0.2),         // not a number
                      vertexAt(0.5, 0.5),   vertexAt(1.5, 1.5),  vertexAt(0.6, 0.4)};         // clipped
    batch.vertices[8].vertices.x = std::numeric_limits<float>::quiet_NaN();
    batch.vertexCount = 12;
    batch.vertices.resize(12 + 2 * SideClipper::kMostCorners);
    batch.input = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    batch.output.assign(6 + 2 * SideClipper::kMostIndices, 0);
    EXPECT_EQ(batch.clip(*clipper, view.projection), 2u);
    const std::vector<GLushort> out(batch.output.begin(), batch.output.begin() + batch.outputCount);
    const std::vector<GLushort> copied = {3, 4, 5, 6, 7, 8};
    const auto found = std::search(out.begin(), out.end(), copied.begin(), copied.end());
    ASSERT_NE(found, out.end()) << "the middle two triangles are not copied in place";
    // The first triangle's pieces before them, the last one's after; each
    // piece uses a new vertex and the first or last triangle's own.
    for (std::size_t at = 0; at < out.size(); at += 3) {
        if (out.begin() + long(at) == found) {
            at += 3;
            continue;
        }
        const bool first = out.begin() + long(at) < found;
        for (std::size_t k = at; k < at + 3; ++k) {
            const GLushort i = out[k];
            EXPECT_TRUE(i >= 12 || (first ? i <= 2 : (i >= 9 && i <= 11))) << "index " << i << " at " << k;
        }
    }
    EXPECT_GT(found - out.begin(), 0);
    EXPECT_GT(out.end() - (found + 6), 0);
}

// The marks are computed four vertices at a time: a vertex outside is seen at
// any place in a batch of any length, and only that vertex. A triangle made
// of one vertex thrice vanishes when that vertex is outside and is copied
// when inside, which shows its mark.
TEST(SideClipper, MarksTheVerticesOutsideWhateverTheirPlaceAndTheBatchsLength) {
    const View view = orthographicView();
    auto clipper = std::make_unique<SideClipper>();
    // `vertices` holds the batch's `count` and room for the clipper's.
    auto outsideMarked = [&](std::vector<V3F_C4B_T2F>& vertices, std::size_t count, GLushort i) {
        std::vector<GLushort> output(SideClipper::kMostIndices);
        SideClipper::Output out{output.data(),   static_cast<unsigned>(output.size()),   0,
                                vertices.data(), static_cast<unsigned>(vertices.size()), static_cast<unsigned>(count)};
        const std::array<GLushort, 3> triangle = {i, i, i};
        clipper->clip(triangle.data(), 3, true, 0, out);
        return out.indexCount == 0;
    };
    for (std::size_t count = 1; count <= 9; ++count) {
        std::vector<V3F_C4B_T2F> vertices;
        for (std::size_t i = 0; i < count; ++i) vertices.push_back(vertexAt(-0.9 + 0.2 * double(i), 0.1 * double(i)));
        EXPECT_FALSE(clipper->markVertices(view.projection, vertices.data(), count)) << count << " inside";
        for (std::size_t outside = 0; outside < count; ++outside) {
            SCOPED_TRACE(testing::Message() << "vertex " << outside << " of " << count << " outside");
            std::vector<V3F_C4B_T2F> batch = vertices;
            batch[outside] = vertexAt(outside % 2 ? -1.5 : 0.3, outside % 2 ? 0.2 : 1.4);
            EXPECT_TRUE(clipper->markVertices(view.projection, batch.data(), count));
            batch.resize(count + SideClipper::kMostCorners);
            for (std::size_t i = 0; i < count; ++i) {
                EXPECT_EQ(outsideMarked(batch, count, static_cast<GLushort>(i)), i == outside) << "vertex " << i;
            }
        }
    }
    EXPECT_FALSE(clipper->markVertices(view.projection, nullptr, 0));
}

// Indices past the last whole triangle go through as they are, and nothing
// past the batch's end is read.
TEST(SideClipper, ATrailingPartialTriangleIsCopiedThrough) {
    const View view = orthographicView();
    auto clipper = std::make_unique<SideClipper>();
    const std::vector<V3F_C4B_T2F> vertices = {vertexAt(-0.5, -0.5), vertexAt(1.6, -0.1), vertexAt(0.1, 0.7),
                                               vertexAt(-0.2, 0.3), vertexAt(0.2, 1.7)};
    const std::vector<GLushort> indices = {0, 1, 2, 3, 4, 1, 4, 1};
    for (const std::size_t count : {1u, 2u, 4u, 5u, 7u, 8u}) {
        SCOPED_TRACE(testing::Message() << count << " indices");
        const std::size_t whole = count - count % 3;
        auto run = [&](std::size_t n) {
            Batch batch;
            batch.vertices = vertices;
            batch.vertexCount = static_cast<unsigned>(vertices.size());
            batch.vertices.resize(vertices.size() + 2 * SideClipper::kMostCorners);
            batch.input.assign(indices.begin(), indices.begin() + long(n));
            batch.output.assign(2 * SideClipper::kMostIndices + 2, 0);
            const unsigned clipped = batch.clip(*clipper, view.projection);
            return std::make_pair(clipped, batch);
        };
        const auto [clipped, batch] = run(count);
        const auto [wholeClipped, wholeBatch] = run(whole);
        EXPECT_EQ(clipped, wholeClipped);
        EXPECT_EQ(clipped, whole / 3);
        ASSERT_EQ(batch.outputCount, wholeBatch.outputCount + count % 3);
        EXPECT_TRUE(std::equal(wholeBatch.output.begin(), wholeBatch.output.begin() + wholeBatch.outputCount,
                               batch.output.begin()));
        EXPECT_TRUE(std::equal(indices.begin() + long(whole), indices.begin() + long(count),
                               batch.output.begin() + wholeBatch.outputCount));
        EXPECT_EQ(batch.vertexCount, wholeBatch.vertexCount);
    }
}

}  // namespace
}  // namespace stage2d
