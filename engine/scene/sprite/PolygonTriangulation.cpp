#include "scene/sprite/PolygonTriangulation.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace stage2d {
namespace {

// Twice the signed area of a, b, c: positive when they turn left.
double orient(const OutlinePoint& a, const OutlinePoint& b, const OutlinePoint& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

bool samePoint(const OutlinePoint& a, const OutlinePoint& b) { return a.x == b.x && a.y == b.y; }

// True when d lies inside the circle through the counter-clockwise a, b, c by
// more than rounding: a tolerance relative to the terms keeps four points on
// one circle (every rectangle) from flipping back and forth.
bool insideCircumcircle(const OutlinePoint& a, const OutlinePoint& b, const OutlinePoint& c, const OutlinePoint& d) {
    const double adx = a.x - d.x, ady = a.y - d.y;
    const double bdx = b.x - d.x, bdy = b.y - d.y;
    const double cdx = c.x - d.x, cdy = c.y - d.y;
    const double al = adx * adx + ady * ady;
    const double bl = bdx * bdx + bdy * bdy;
    const double cl = cdx * cdx + cdy * cdy;
    const double t1 = al * (bdx * cdy - cdx * bdy);
    const double t2 = bl * (cdx * ady - adx * cdy);
    const double t3 = cl * (adx * bdy - bdx * ady);
    const double scale = std::fabs(t1) + std::fabs(t2) + std::fabs(t3);
    return t1 + t2 + t3 > scale * 1e-12;
}

// Ear clipping over a ring of distinct consecutive points, counter-clockwise.
class EarClipper {
public:
    EarClipper(const std::vector<OutlinePoint>& points, std::vector<uint32_t> ring)
        : _points(points), _ring(std::move(ring)), _prev(_ring.size()), _next(_ring.size()) {
        const size_t n = _ring.size();
        for (size_t i = 0; i < n; ++i) {
            _prev[i] = (i + n - 1) % n;
            _next[i] = (i + 1) % n;
        }
    }

    std::vector<OutlineTriangle> run() {
        std::vector<OutlineTriangle> triangles;
        triangles.reserve(_ring.size());
        size_t remaining = _ring.size();
        size_t cur = 0;
        size_t triedSinceClip = 0;
        while (remaining > 3) {
            if (isEar(cur)) {
                emit(cur, triangles);
                cur = unlink(cur);
                --remaining;
                triedSinceClip = 0;
                continue;
            }
            cur = _next[cur];
            if (++triedSinceClip >= remaining) {
                cur = unstick(cur, triangles);
                --remaining;
                triedSinceClip = 0;
            }
        }
        if (orient(at(_prev[cur]), at(cur), at(_next[cur])) > 0.0) emit(cur, triangles);
        return triangles;
    }

private:
    const OutlinePoint& at(size_t slot) const { return _points[_ring[slot]]; }

    bool isEar(size_t slot) const {
        const size_t pa = _prev[slot], pc = _next[slot];
        const OutlinePoint& a = at(pa);
        const OutlinePoint& b = at(slot);
        const OutlinePoint& c = at(pc);
        if (orient(a, b, c) <= 0.0) return false;
        // No other vertex may lie in the ear or on its border: the cut a-c
        // would cross or touch the outline there.
        for (size_t s = _next[pc]; s != pa; s = _next[s]) {
            const OutlinePoint& p = at(s);
            if (samePoint(p, a) || samePoint(p, b) || samePoint(p, c)) continue;
            if (orient(a, b, p) >= 0.0 && orient(b, c, p) >= 0.0 && orient(c, a, p) >= 0.0) return false;
        }
        return true;
    }

    void emit(size_t slot, std::vector<OutlineTriangle>& out) const {
        out.push_back({_ring[_prev[slot]], _ring[slot], _ring[_next[slot]]});
    }

    // Removes the slot from the ring; returns its predecessor, whose corner
    // changed and is the next candidate.
    size_t unlink(size_t slot) {
        const size_t p = _prev[slot], n = _next[slot];
        _next[p] = n;
        _prev[n] = p;
        return p;
    }

    // No ear in a whole turn: a straight-line or zero-width corner is dropped
    // (it encloses nothing). Only an outline that crosses itself gets here
    // without one; its most convex corner is cut so the walk still ends.
    size_t unstick(size_t start, std::vector<OutlineTriangle>& out) {
        size_t flattest = start, mostConvex = start;
        double flattestTurn = INFINITY, mostConvexTurn = -INFINITY;
        size_t s = start;
        do {
            const double turn = orient(at(_prev[s]), at(s), at(_next[s]));
            if (std::fabs(turn) < flattestTurn && turn <= 0.0) {
                flattestTurn = std::fabs(turn);
                flattest = s;
            }
            if (turn > mostConvexTurn) {
                mostConvexTurn = turn;
                mostConvex = s;
            }
            s = _next[s];
        } while (s != start);
        if (flattestTurn == 0.0) return unlink(flattest);
        if (mostConvexTurn > 0.0) emit(mostConvex, out);
        return unlink(mostConvexTurn > 0.0 ? mostConvex : flattest);
    }

    const std::vector<OutlinePoint>& _points;
    std::vector<uint32_t> _ring;
    std::vector<size_t> _prev;
    std::vector<size_t> _next;
};

uint64_t edgeKey(uint32_t a, uint32_t b) { return a < b ? (uint64_t{a} << 32) | b : (uint64_t{b} << 32) | a; }

// Lawson's flips: every inner edge whose opposite corner lies inside the
// other triangle's circumcircle is replaced by the other diagonal, until none
// is left. Only edges shared by exactly two triangles are inner edges.
class DelaunayFlipper {
public:
    DelaunayFlipper(const std::vector<OutlinePoint>& points, std::vector<OutlineTriangle>& triangles)
        : _points(points), _triangles(triangles) {
        _edges.reserve(triangles.size() * 3);
        for (uint32_t t = 0; t < triangles.size(); ++t) {
            for (int k = 0; k < 3; ++k) addTriangleToEdge(triangles[t][k], triangles[t][(k + 1) % 3], t);
        }
        for (const auto& [key, edge] : _edges) {
            if (edge.count == 2) _pending.push_back(key);
        }
    }

    void run() {
        while (!_pending.empty()) {
            const uint64_t key = _pending.back();
            _pending.pop_back();
            const auto found = _edges.find(key);
            if (found == _edges.end() || found->second.count != 2) continue;
            flipIfNeeded(found->second.triangle[0], found->second.triangle[1], key);
        }
    }

private:
    struct EdgeUse {
        uint32_t triangle[2] = {0, 0};
        int count = 0;
    };

    void addTriangleToEdge(uint32_t a, uint32_t b, uint32_t t) {
        EdgeUse& use = _edges[edgeKey(a, b)];
        if (use.count < 2) use.triangle[use.count] = t;
        ++use.count;  // more than two: a crossing outline; never flipped
    }

    void moveEdge(uint32_t a, uint32_t b, uint32_t from, uint32_t to) {
        EdgeUse& use = _edges[edgeKey(a, b)];
        for (uint32_t& t : use.triangle) {
            if (t == from) {
                t = to;
                return;
            }
        }
    }

    // Rotates the triangle so that it starts with the edge of `key`.
    static OutlineTriangle rotatedToEdge(const OutlineTriangle& t, uint64_t key) {
        for (int k = 0; k < 3; ++k) {
            if (edgeKey(t[k], t[(k + 1) % 3]) == key) return {t[k], t[(k + 1) % 3], t[(k + 2) % 3]};
        }
        return t;
    }

    void flipIfNeeded(uint32_t t1, uint32_t t2, uint64_t key) {
        const OutlineTriangle first = rotatedToEdge(_triangles[t1], key);   // a, b, c
        const OutlineTriangle second = rotatedToEdge(_triangles[t2], key);  // b, a, d
        const uint32_t a = first[0], b = first[1], c = first[2], d = second[2];
        if (second[0] != b || second[1] != a) return;  // same direction twice: not a proper pair
        const OutlinePoint &pa = _points[a], &pb = _points[b], &pc = _points[c], &pd = _points[d];
        if (!insideCircumcircle(pa, pb, pc, pd)) return;
        if (orient(pa, pd, pc) <= 0.0 || orient(pd, pb, pc) <= 0.0) return;  // the quad is not convex
        _triangles[t1] = {a, d, c};
        _triangles[t2] = {d, b, c};
        _edges.erase(key);
        _edges[edgeKey(c, d)] = EdgeUse{{t1, t2}, 2};
        moveEdge(b, c, t1, t2);
        moveEdge(a, d, t2, t1);
        for (uint64_t next : {edgeKey(a, d), edgeKey(d, b), edgeKey(b, c), edgeKey(c, a)}) _pending.push_back(next);
    }

    const std::vector<OutlinePoint>& _points;
    std::vector<OutlineTriangle>& _triangles;
    std::unordered_map<uint64_t, EdgeUse> _edges;
    std::vector<uint64_t> _pending;
};

}  // namespace

std::vector<OutlineTriangle> triangulateSimplePolygon(const std::vector<OutlinePoint>& outline) {
    std::vector<uint32_t> ring;
    ring.reserve(outline.size());
    for (uint32_t i = 0; i < outline.size(); ++i) {
        if (ring.empty() || !samePoint(outline[ring.back()], outline[i])) ring.push_back(i);
    }
    while (ring.size() > 1 && samePoint(outline[ring.front()], outline[ring.back()])) ring.pop_back();
    if (ring.size() < 3) return {};

    double twiceArea = 0.0;
    for (size_t i = 0; i < ring.size(); ++i) {
        const OutlinePoint& p = outline[ring[i]];
        const OutlinePoint& q = outline[ring[(i + 1) % ring.size()]];
        twiceArea += p.x * q.y - q.x * p.y;
    }
    if (twiceArea == 0.0) return {};
    if (twiceArea < 0.0) std::reverse(ring.begin(), ring.end());

    std::vector<OutlineTriangle> triangles = EarClipper(outline, std::move(ring)).run();
    DelaunayFlipper(outline, triangles).run();
    return triangles;
}

}  // namespace stage2d
