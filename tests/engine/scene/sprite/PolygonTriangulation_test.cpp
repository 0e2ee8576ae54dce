/*
 * Checks triangulateSimplePolygon by properties instead of fixed triangle lists, since one outline
 * can have several correct answers. The result holds indices into the outline passed in, so the
 * helpers look corners up there and work with doubled areas, whose sign gives the winding. Named
 * shapes and seeded random outlines are tested for exact tiling, a separate case checks the choice
 * of inner edges, and the last ones feed in outlines that have no proper tiling.
 */
#include "scene/sprite/PolygonTriangulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace stage2d {
namespace {

// Shoelace sum, with the modulo closing the outline: positive when the corners run
// counter-clockwise, negative when clockwise. The 4 x 4 square gives 32.
double twiceSignedArea(const std::vector<OutlinePoint>& outline) {
    double sum = 0.0;
    for (size_t i = 0; i < outline.size(); ++i) {
        const OutlinePoint& p = outline[i];
        const OutlinePoint& q = outline[(i + 1) % outline.size()];
        sum += p.x * q.y - q.x * p.y;
    }
    return sum;
}

// Cross product of two sides: positive for a counter-clockwise triangle, zero for a flat one.
double twiceArea(const std::vector<OutlinePoint>& points, const OutlineTriangle& t) {
    const OutlinePoint &a = points[t[0]], &b = points[t[1]], &c = points[t[2]];
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Even-odd test against the outline.
bool insideOutline(const std::vector<OutlinePoint>& outline, double x, double y) {
    bool inside = false;
    for (size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++) {
        const OutlinePoint &a = outline[i], &b = outline[j];
        // Counts the edges crossed by a ray going right from the point. Comparing with > on both
        // ends makes a corner at the ray's height count consistently, and it skips horizontal
        // edges, so the division never has a zero divisor.
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) inside = !inside;
    }
    return inside;
}

struct Shape {
    const char* name;
    std::vector<OutlinePoint> outline;
};

std::vector<OutlinePoint> star(int spikes) {
    std::vector<OutlinePoint> points;
    for (int i = 0; i < spikes * 2; ++i) {
        // The angle rises from 0 to just short of a full turn, so the outline is
        // counter-clockwise; even points are tips at radius 10, odd ones notches at radius 4.
        const double angle = M_PI * i / spikes;
        const double radius = i % 2 == 0 ? 10.0 : 4.0;
        points.push_back({radius * std::cos(angle), radius * std::sin(angle)});
    }
    return points;
}

// A comb: teeth pointing up from a bar, the classic trap for a triangulation
// that cuts across a concave outline.
std::vector<OutlinePoint> comb(int teeth) {
    std::vector<OutlinePoint> points{{0, 0}, {teeth * 2.0 - 1.0, 0}};
    // Teeth go from right to left to keep the outline counter-clockwise. For two teeth the top
    // reads (3, 5), (2.5, 5), (2, 5), (1.5, 1), (1, 5), (0.5, 5), (0, 5); the middle point of each
    // tooth lies on a straight run.
    for (int t = teeth - 1; t >= 0; --t) {
        points.push_back({t * 2.0 + 1.0, 5});
        points.push_back({t * 2.0 + 0.5, 5});
        points.push_back({t * 2.0, 5});
        if (t > 0) points.push_back({t * 2.0 - 0.5, 1});
    }
    return points;
}

std::vector<Shape> shapes() {
    // The doubled signed area is -12 here, yet the triangles must still come out
    // counter-clockwise.
    std::vector<OutlinePoint> clockwiseL{{0, 0}, {0, 4}, {1, 4}, {1, 1}, {3, 1}, {3, 0}};
    return {
        {"square", {{0, 0}, {4, 0}, {4, 4}, {0, 4}}},
        {"clockwise L", clockwiseL},
        {"straight runs and a repeated point", {{0, 0}, {1, 0}, {2, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}}},
        {"star", star(7)},
        {"comb", comb(6)},
        {"outline of an opaque blob", {{0, 1}, {7, 1}, {7, 8}, {0, 8}, {0, 7}}},
    };
}

TEST(PolygonTriangulation, TrianglesTileTheOutlineExactly) {
    for (const Shape& shape : shapes()) {
        SCOPED_TRACE(shape.name);
        const std::vector<OutlineTriangle> triangles = triangulateSimplePolygon(shape.outline);
        ASSERT_FALSE(triangles.empty());
        double sum = 0.0;
        std::map<std::pair<uint32_t, uint32_t>, int> directedEdges;
        for (const OutlineTriangle& t : triangles) {
            // Stops the test before a bad index is used to read the outline.
            for (uint32_t index : t) ASSERT_LT(index, shape.outline.size());
            const double area = twiceArea(shape.outline, t);
            EXPECT_GT(area, 0.0) << "every triangle counter-clockwise and not flat";
            sum += area;
            const OutlinePoint &a = shape.outline[t[0]], &b = shape.outline[t[1]], &c = shape.outline[t[2]];
            // The centroid of a triangle that is not flat lies strictly inside it, so for a
            // correct triangle it cannot fall on the outline, where the even-odd test is
            // ambiguous.
            EXPECT_TRUE(insideOutline(shape.outline, (a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3))
                << "a triangle outside the outline";
            // Two counter-clockwise triangles on either side of an inner edge walk it in opposite
            // directions. The same direction twice means both lie on the same side and overlap.
            for (int k = 0; k < 3; ++k) ++directedEdges[{t[k], t[(k + 1) % 3]}];
        }
        // Inside and no overlap: together they cover exactly the outline's area.
        EXPECT_NEAR(sum, std::fabs(twiceSignedArea(shape.outline)), 1e-9);
        for (const auto& [edge, count] : directedEdges) {
            EXPECT_EQ(count, 1) << "edge " << edge.first << "-" << edge.second << " used twice in one direction";
        }
    }
}

TEST(PolygonTriangulation, InnerEdgesAreDelaunay) {
    // A flat convex outline: a fan from any one corner has slivers whose
    // circumcircles swallow neighbouring corners.
    std::vector<OutlinePoint> outline;
    for (int i = 0; i < 24; ++i) {
        const double angle = 2.0 * M_PI * i / 24;
        outline.push_back({20.0 * std::cos(angle), 3.0 * std::sin(angle)});
    }
    for (const auto& points : {outline, comb(5), star(9)}) {
        const std::vector<OutlineTriangle> triangles = triangulateSimplePolygon(points);
        // Keyed by directed edge, so looking up the reversed pair finds the neighbour across it.
        // This relies on no direction being used twice; a second entry would overwrite the first.
        std::map<std::pair<uint32_t, uint32_t>, std::pair<size_t, uint32_t>> opposite;  // edge -> triangle, corner
        for (size_t t = 0; t < triangles.size(); ++t) {
            for (int k = 0; k < 3; ++k)
                opposite[{triangles[t][k], triangles[t][(k + 1) % 3]}] = {t, triangles[t][(k + 2) % 3]};
        }
        for (const auto& [edge, mine] : opposite) {
            const auto other = opposite.find({edge.second, edge.first});
            if (other == opposite.end()) continue;  // an outline edge
            const OutlineTriangle& t = triangles[mine.first];
            const OutlinePoint &a = points[t[0]], &b = points[t[1]], &c = points[t[2]];
            const OutlinePoint& d = points[other->second.second];
            const double adx = a.x - d.x, ady = a.y - d.y, bdx = b.x - d.x, bdy = b.y - d.y, cdx = c.x - d.x,
                         cdy = c.y - d.y;
            // In-circle determinant with coordinates taken relative to d: positive when d lies
            // inside the circle through the counter-clockwise a, b, c. For (0, 0), (1, 0), (0, 1)
            // and d at (0.5, 0.5) it is 0.5.
            const double det = (adx * adx + ady * ady) * (bdx * cdy - cdx * bdy) +
                               (bdx * bdx + bdy * bdy) * (cdx * ady - adx * cdy) +
                               (cdx * cdx + cdy * cdy) * (adx * bdy - bdx * ady);
            // A corner strictly inside is allowed only where the flip would
            // leave the outline (a concave quad).
            if (det > 1e-6) {
                const auto turn = [](const OutlinePoint& p, const OutlinePoint& q, const OutlinePoint& r) {
                    return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
                };
                const OutlinePoint& from = points[edge.first];
                const OutlinePoint& to = points[edge.second];
                const OutlinePoint& apex = points[mine.second];
                // A flip would replace the pair with the triangles from, d, apex and d, to, apex.
                // If both turn counter-clockwise the quad is convex, so the flip was possible and
                // the edge should not have survived.
                EXPECT_FALSE(turn(from, d, apex) > 0 && turn(d, to, apex) > 0)
                    << "edge " << edge.first << "-" << edge.second << " should have been flipped";
            }
        }
    }
}

TEST(PolygonTriangulation, RandomStarShapedOutlinesAreTiled) {
    // Corners at rising angles around the origin always make a simple
    // outline; repeated corners and straight runs come with the random radii.
    for (unsigned seed = 0; seed < 300; ++seed) {
        // One generator per outline, so the seed in a failure message is enough to rebuild that
        // outline alone.
        std::mt19937 rng(seed);
        // Gives 3 to 62 corners, and the radii below run from 1 to 20. Three corners are 120
        // degrees apart, so the origin stays inside even the smallest outline.
        const int corners = 3 + static_cast<int>(rng() % 60);
        std::vector<OutlinePoint> outline;
        for (int i = 0; i < corners; ++i) {
            const double angle = 2.0 * M_PI * i / corners;
            const double radius = 1.0 + rng() % 20;
            outline.push_back({radius * std::cos(angle), radius * std::sin(angle)});
            if (rng() % 8 == 0) outline.push_back(outline.back());
        }
        double sum = 0.0;
        for (const OutlineTriangle& t : triangulateSimplePolygon(outline)) {
            const double area = twiceArea(outline, t);
            ASSERT_GT(area, 0.0) << "seed " << seed;
            sum += area;
        }
        // No absolute value is needed, as rising angles make the outline counter-clockwise. The
        // tolerance scales with the sum; if no triangles came back, both would be zero and the
        // positive area would fail the check.
        EXPECT_NEAR(sum, twiceSignedArea(outline), 1e-9 * sum) << "seed " << seed;
    }
}

TEST(PolygonTriangulation, DegenerateOutlinesGiveNoTriangles) {
    // Too few distinct corners or no area at all: the answer must be an empty list, not flat
    // triangles.
    const std::vector<std::pair<const char*, std::vector<OutlinePoint>>> cases{
        {"empty", {}},
        {"two points", {{0, 0}, {1, 1}}},
        {"three copies of one point", {{2, 2}, {2, 2}, {2, 2}}},
        {"a straight line", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
    };
    for (const auto& [name, outline] : cases) {
        EXPECT_TRUE(triangulateSimplePolygon(outline).empty()) << name;
    }
}

TEST(PolygonTriangulation, CrossingOutlineStillEnds) {
    // A bow tie crosses itself: no exact tiling exists, but the walk must end
    // with valid indices and no flat triangles.
    const std::vector<OutlinePoint> bowTie{{0, 0}, {4, 4}, {4, 0}, {0, 4}, {-1, 2}};
    for (const OutlineTriangle& t : triangulateSimplePolygon(bowTie)) {
        for (uint32_t index : t) EXPECT_LT(index, bowTie.size());
        // Only flatness is ruled out here; winding is left open, unlike in the tests of simple
        // outlines.
        EXPECT_NE(twiceArea(bowTie, t), 0.0);
    }
}

}  // namespace
}  // namespace stage2d
