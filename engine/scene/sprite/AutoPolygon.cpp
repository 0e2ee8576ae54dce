/*
 * Turns the opaque part of an image into a textured triangle mesh that follows its outline. The
 * constructor loads the pixels; generateTriangles then finds a first opaque pixel, walks its
 * outline, drops points that add little, grows the outline, cuts it to the rectangle, triangulates
 * it and computes texture coordinates. One outline is walked, so separate islands get none of
 * their own. Pixel coordinates count downwards from the image's top, while outline points are in
 * points, relative to the rectangle and counting upwards from its bottom. A step given too few
 * points logs and passes an empty result on.
 */
#include "scene/sprite/AutoPolygon.h"

#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "foundation/base/Log.h"
#include "foundation/base/NumberConversions.h"
#include "renderer/image/Image.h"
#include "renderer/texture/ContentScaleFactor.h"
#include "scene/sprite/PolygonTriangulation.h"

namespace stage2d {
namespace {

// Clipper works in integers: outline points are scaled by this before the
// offset and divided by it afterwards.
constexpr double kClipperScale = 10.0;

// One move of the outline walk between neighbouring pixel corners; the default value means no move
// yet.
struct Step {
    int dx = 0;
    int dy = 0;
    bool operator==(const Step&) const = default;
};
constexpr Step kUp{0, -1};
constexpr Step kDown{0, 1};
constexpr Step kLeft{-1, 0};
constexpr Step kRight{1, 0};

// The first node in depth-first order that is not a hole; null when none.
const ClipperLib::PolyNode* firstOuterNode(const ClipperLib::PolyTree& tree) {
    const ClipperLib::PolyNode* node = tree.GetFirst();
    while (node && node->IsHole()) node = node->GetNext();
    return node;
}

}  // namespace

// The pixels are taken over when the file loads, is RGBA8888 and holds four bytes per pixel. The
// product is computed in ssize_t rather than int.
AutoPolygon::AutoPolygon(const std::string& filename)
    : _image(new Image()), _filename(filename), _scaleFactor(contentScaleFactor()) {
    // Outside RGBA8888 the alpha byte the trace reads would not exist.
    if (_image->initWithImageFile(filename) && _image->getRenderFormat() == PixelFormat::RGBA8888 &&
        _image->getDataLen() >= ssize_t{4} * _image->getWidth() * _image->getHeight()) {
        _data = _image->getData();
        _width = static_cast<unsigned int>(_image->getWidth());
        _height = static_cast<unsigned int>(_image->getHeight());
    }
}

AutoPolygon::~AutoPolygon() { delete _image; }

uint8_t AutoPolygon::alphaAt(int x, int y) const {
    // Pixels outside the image are transparent: a caller's rectangle may
    // reach past it.
    if (x < 0 || y < 0 || static_cast<unsigned int>(x) >= _width || static_cast<unsigned int>(y) >= _height) return 0;
    // Four bytes per pixel with alpha last: in an image 10 wide, pixel (2, 1) has its alpha at (1
    // * 10 + 2) * 4 + 3 = 51.
    return _data[(static_cast<size_t>(y) * _width + static_cast<size_t>(x)) * 4 + 3];
}

// Converts points to pixels: at scale 2, (5, 10, 20, 30) becomes (10, 20, 40, 60). Rect::ZERO
// stands for the whole image.
Rect AutoPolygon::getRealRect(const Rect& rect) const {
    if (rect.equals(Rect::ZERO)) return Rect(0.0f, 0.0f, static_cast<float>(_width), static_cast<float>(_height));
    return Rect(rect.origin.x * _scaleFactor, rect.origin.y * _scaleFactor, rect.size.width * _scaleFactor,
                rect.size.height * _scaleFactor);
}

// Scans row by row from the top and returns the pixel's lower-left corner, hence y + 1: pixel (3,
// 0) gives (3, 1). That corner lies on the outline, because the scan has already ruled out the
// pixel to the left. An alpha equal to the threshold counts as transparent.
bool AutoPolygon::findFirstNonTransparentPixel(const Rect& rect, float threshold, Vec2* found) const {
    // Only the part of the rectangle inside the image can hold an opaque pixel.
    const float right = std::min(rect.origin.x + rect.size.width, static_cast<float>(_width));
    const float bottom = std::min(rect.origin.y + rect.size.height, static_cast<float>(_height));
    const int left = std::max(0, saturateToInt32(rect.origin.x));
    for (int y = std::max(0, saturateToInt32(rect.origin.y)); y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            if (alphaAt(x, y) > threshold) {
                *found = Vec2(static_cast<float>(x), static_cast<float>(y + 1));
                return true;
            }
        }
    }
    return false;
}

// (x, y) is a corner shared by four pixels, and each opaque one adds its bit: 1 upper left, 2
// upper right, 4 lower left, 8 lower right. With just pixel (5, 5) opaque, corner (5, 6) gives 2
// and corner (6, 6) gives 1. Pixels outside the inner rectangle count as transparent, which closes
// the outline along its border.
unsigned int AutoPolygon::getSquareValue(int x, int y, const Rect& rect, float threshold) const {
    // The inner rectangle leaves out the last row and column of rect.
    const float innerRight = rect.origin.x + rect.size.width - 2.0f;
    const float innerBottom = rect.origin.y + rect.size.height - 2.0f;
    const auto opaque = [&](int px, int py) {
        return px >= rect.origin.x && px <= innerRight && py >= rect.origin.y && py <= innerBottom &&
               alphaAt(px, py) > threshold;
    };
    unsigned int value = 0;
    if (opaque(x - 1, y - 1)) value += 1;
    if (opaque(x, y - 1)) value += 2;
    if (opaque(x - 1, y)) value += 4;
    if (opaque(x, y)) value += 8;
    return value;
}

// Walks from corner to corner with the opaque pixels on the left until it is back at the start. A
// lone pixel (5, 5) is walked from (5, 6) right to (6, 6), up to (6, 5), left to (5, 5) and down
// to the start, giving four points.
std::vector<Vec2> AutoPolygon::marchSquare(const Rect& rect, const Vec2& start, float threshold) const {
    const int startX = saturateToInt32(start.x);
    const int startY = saturateToInt32(start.y);
    int curX = startX, curY = startY;
    Step previous;
    // Saddle corners (values 9 and 6) are passed twice; the second pass takes
    // the other turn.
    std::unordered_set<int64_t> saddles9, saddles6;
    // Returns false on the first visit to a corner and true on the second, which forgets it again.
    const auto toggle = [](std::unordered_set<int64_t>& set, int64_t index) {
        if (set.erase(index) != 0) return true;
        set.insert(index);
        return false;
    };
    // An outline passes each pixel edge of the rectangle at most once; a walk
    // longer than that has left the outline and would never come back.
    const double maxSteps = 4.0 * (std::fabs(rect.size.width) + 2.0) * (std::fabs(rect.size.height) + 2.0);
    std::vector<Vec2> points;
    for (double steps = 0; steps < maxSteps; ++steps) {
        // Numbers a corner for the saddle sets. The right border, x = _width, shares its number
        // with x = 0 of the next row, but a saddle has opaque pixels on both sides and so lies on
        // neither.
        const int64_t index = int64_t{curX} + int64_t{curY} * int64_t{_width};
        Step step;
        switch (getSquareValue(curX, curY, rect, threshold)) {
            case 1:
            case 5:
            case 13:
                step = kUp;
                break;
            case 8:
            case 10:
            case 11:
                step = kDown;
                break;
            case 4:
            case 12:
            case 14:
                step = kLeft;
                break;
            case 2:
            case 3:
            case 7:
                step = kRight;
                break;
            case 9:
                step = toggle(saddles9, index) ? kDown : kUp;
                break;
            case 6:
                step = toggle(saddles6, index) ? kLeft : kRight;
                break;
            default:  // 0 and 15 are not on an outline: keep going
                // At the start corner previous is still the zero step, so a start with value 0
                // ends the walk at once with one point.
                step = previous;
                break;
        }
        curX += step.dx;
        curY += step.dy;
        // Flips y and makes the point relative to the rectangle: for a 100 x 50 pixel rectangle at
        // the origin and scale 2, corner (10, 10) becomes (5, 20).
        const Vec2 point((static_cast<float>(curX) - rect.origin.x) / _scaleFactor,
                         (rect.size.height - static_cast<float>(curY) + rect.origin.y) / _scaleFactor);
        // A straight run keeps only its end point.
        if (step == previous && !points.empty()) {
            points.back() = point;
        } else {
            points.push_back(point);
        }
        previous = step;
        if (curX == startX && curY == startY) break;
    }
    return points;
}

std::vector<Vec2> AutoPolygon::trace(const Rect& rect, float threshold) const {
    Vec2 first;
    if (!findFirstNonTransparentPixel(rect, threshold, &first)) return {};
    return marchSquare(rect, first, threshold);
}

// Distance from p to the infinite line through start and end. The vertical case has to come first,
// as the slope would divide by zero.
float AutoPolygon::perpendicularDistance(const Vec2& p, const Vec2& start, const Vec2& end) {
    if (start.x == end.x) return std::fabs(p.x - end.x);
    if (start.y == end.y) return std::fabs(p.y - end.y);
    const float slope = (end.y - start.y) / (end.x - start.x);
    const float intercept = start.y - slope * start.x;
    return std::fabs(slope * p.x - p.y + intercept) / std::sqrt(slope * slope + 1.0f);
}

// Ramer-Douglas-Peucker: the inner point farthest from the line between a range's ends is kept if
// it is more than optimization away, and both halves are examined in turn; otherwise the inner
// points go. For (0, 0), (2, 1), (4, 0) the middle lies 1 away, so it stays at 0.5 and goes at 2.
std::vector<Vec2> AutoPolygon::rdp(const std::vector<Vec2>& points, float optimization) {
    if (points.size() < 3) return points;
    // The recursive splits run from an explicit stack, so a long outline
    // cannot exhaust the call stack; each split keeps its farthest point.
    std::vector<bool> keep(points.size(), false);
    keep.front() = keep.back() = true;
    std::vector<std::pair<size_t, size_t>> ranges{{0, points.size() - 1}};
    while (!ranges.empty()) {
        const auto [first, last] = ranges.back();
        ranges.pop_back();
        if (last - first < 2) continue;
        size_t index = 0;
        float dmax = 0.0f;
        for (size_t i = first + 1; i < last; ++i) {
            const float d = perpendicularDistance(points[i], points[first], points[last]);
            if (d > dmax) {
                index = i;
                dmax = d;
            }
        }
        // index 0: every inner point on the line, nothing to split at.
        if (index == 0 || !(dmax > optimization)) continue;
        keep[index] = true;
        ranges.push_back({index, last});
        ranges.push_back({first, index});
    }
    std::vector<Vec2> result;
    for (size_t i = 0; i < points.size(); ++i) {
        if (keep[i]) result.push_back(points[i]);
    }
    return result;
}

std::vector<Vec2> AutoPolygon::reduce(const std::vector<Vec2>& points, const Rect& rect, float epsilon) const {
    const size_t size = points.size();
    if (size < 3) {
        log("AUTOPOLYGON: cannot reduce points for %s that has less than 3 points in input, e: %f", _filename.c_str(),
            static_cast<double>(epsilon));
        return {};
    }
    // A plain shape such as a full rectangle, with four corners, passes through here unreduced.
    if (size < 9) {
        log("AUTOPOLYGON: cannot reduce points for %s e: %f", _filename.c_str(), static_cast<double>(epsilon));
        return points;
    }
    // Limits epsilon to half the shorter side in points: 40 x 20 pixels at scale 2 give a bound of
    // 5. A negative side makes the bound negative, and the limits swap because std::clamp needs
    // the lower one first.
    const float bound = std::min(rect.size.width, rect.size.height) / _scaleFactor / 2.0f;
    const float ep = bound >= 0.0f ? std::clamp(epsilon, 0.0f, bound) : std::clamp(epsilon, bound, 0.0f);
    std::vector<Vec2> result = rdp(points, ep);
    // The walk's start and end merge when they lie close on the same column.
    const Vec2 first = result.front();
    const Vec2 last = result.back();
    if (last.y > first.y && last.distance(first) < ep * 0.5f) {
        result.front().y = last.y;
        result.pop_back();
    }
    return result;
}

// Grows the outline by epsilon, which can win back what reduce cut off, then cuts it to the
// rectangle. Epsilon is used as the caller gave it, not as reduce limited it.
std::vector<Vec2> AutoPolygon::expand(const std::vector<Vec2>& points, const Rect& rect, float epsilon) const {
    if (points.size() < 3) {
        log("AUTOPOLYGON: cannot expand points for %s with less than 3 points, e: %f", _filename.c_str(),
            static_cast<double>(epsilon));
        return {};
    }
    ClipperLib::Path subject;
    subject.reserve(points.size());
    for (const Vec2& p : points) {
        subject.emplace_back(truncateToInt64(p.x * kClipperScale), truncateToInt64(p.y * kClipperScale));
    }
    ClipperLib::ClipperOffset offset(2.0, 0.25);
    offset.AddPath(subject, ClipperLib::jtMiter, ClipperLib::etClosedPolygon);
    ClipperLib::PolyTree grown;
    offset.Execute(grown, epsilon * kClipperScale);
    const ClipperLib::PolyNode* outer = firstOuterNode(grown);
    if (!outer) {
        log("AUTOPOLYGON: Clipper failed to expand the points");
        return points;
    }

    // The points are relative to the rectangle, so the clip shape starts at (0, 0) wherever the
    // rectangle lies in the image; 100 pixels at scale 2 are 500 Clipper units.
    const ClipperLib::cInt w = truncateToInt64(rect.size.width / _scaleFactor * kClipperScale);
    const ClipperLib::cInt h = truncateToInt64(rect.size.height / _scaleFactor * kClipperScale);
    const ClipperLib::Path clipRect{{0, 0}, {w, 0}, {w, h}, {0, h}};
    ClipperLib::Clipper clipper;
    // Strictly simple output has no vertex touching another part of the outline, which suits the
    // simple-polygon triangulation that follows.
    clipper.StrictlySimple(true);
    // Just the outer contour goes on, so holes inside it are dropped.
    clipper.AddPath(outer->Contour, ClipperLib::ptSubject, true);
    clipper.AddPath(clipRect, ClipperLib::ptClip, true);
    ClipperLib::PolyTree clipped;
    clipper.Execute(ClipperLib::ctIntersection, clipped, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
    const ClipperLib::PolyNode* inside = firstOuterNode(clipped);
    // Nothing left inside the rectangle: the input stands, as when the offset fails.
    if (!inside) return points;

    std::vector<Vec2> result;
    result.reserve(inside->Contour.size());
    for (const ClipperLib::IntPoint& p : inside->Contour) {
        result.emplace_back(static_cast<float>(static_cast<double>(p.X) / kClipperScale),
                            static_cast<float>(static_cast<double>(p.Y) / kClipperScale));
    }
    return result;
}

// The two arrays of the result are allocated here and pass to the receiver; the failure returns
// come before the allocation.
TrianglesCommand::Triangles AutoPolygon::triangulate(const std::vector<Vec2>& points) const {
    if (points.size() < 3) {
        log("AUTOPOLYGON: cannot triangulate %s with less than 3 points", _filename.c_str());
        return {};
    }
    std::vector<OutlinePoint> outline;
    outline.reserve(points.size());
    for (const Vec2& p : points) outline.push_back({p.x, p.y});
    const std::vector<OutlineTriangle> triangles = triangulateSimplePolygon(outline);

    // Vertices are shared by position (exact single-precision equality), in
    // the order the triangles first reach them.
    std::vector<V3F_C4B_T2F> verts;
    std::vector<unsigned short> indices;
    indices.reserve(triangles.size() * 3);
    std::unordered_map<uint64_t, unsigned short> byPosition;
    for (const OutlineTriangle& triangle : triangles) {
        for (uint32_t corner : triangle) {
            const Vec3 position(points[corner].x, points[corner].y, 0.0f);
            uint32_t xBits, yBits;
            std::memcpy(&xBits, &position.x, sizeof xBits);
            std::memcpy(&yBits, &position.y, sizeof yBits);
            // The bit patterns of both coordinates form one 64-bit key, so a corner shared by
            // triangles gets a single vertex: a quad of two triangles has 4 vertices and 6
            // indices. The 0 is a placeholder until the index is known.
            const auto [slot, added] = byPosition.try_emplace((uint64_t{xBits} << 32) | yBits, 0);
            if (added) {
                // Checked before adding: index 65535 still fits, so 65536 vertices are accepted
                // and one more is refused.
                if (verts.size() > 0xFFFF) {
                    log("AUTOPOLYGON: cannot triangulate %s: more vertices than 16-bit indices reach",
                        _filename.c_str());
                    return {};
                }
                slot->second = static_cast<unsigned short>(verts.size());
                verts.push_back(V3F_C4B_T2F{position, Color4B::WHITE, Tex2F(0.0f, 0.0f)});
            }
            indices.push_back(slot->second);
        }
    }

    TrianglesCommand::Triangles result;
    result.verts = new V3F_C4B_T2F[verts.size()];
    result.indices = new unsigned short[indices.size()];
    std::copy(verts.begin(), verts.end(), result.verts);
    std::copy(indices.begin(), indices.end(), result.indices);
    result.vertCount = static_cast<int>(verts.size());
    result.indexCount = static_cast<int>(indices.size());
    return result;
}

// Undoes the flip and shift of marchSquare: with the rectangle and scale of its example, vertex
// (5, 20) gives u = 10 / width and v = (50 - 40) / height. The divisors are the whole image's
// size, since the coordinates address the image and not the rectangle.
void AutoPolygon::calculateUV(const Rect& rect, V3F_C4B_T2F* verts, ssize_t count) const {
    const float width = static_cast<float>(_width);
    const float height = static_cast<float>(_height);
    for (ssize_t i = 0; i < count; ++i) {
        V3F_C4B_T2F& v = verts[i];
        v.texCoords.u = (v.vertices.x * _scaleFactor + rect.origin.x) / width;
        v.texCoords.v = (rect.origin.y + rect.size.height - v.vertices.y * _scaleFactor) / height;
    }
}

// Takes rect and epsilon in points and threshold on the 0 to 255 scale of the alpha byte; the
// rectangle stored in the result is in pixels.
PolygonInfo AutoPolygon::generateTriangles(const Rect& rect, float epsilon, float threshold) {
    const Rect realRect = getRealRect(rect);
    std::vector<Vec2> points = trace(realRect, threshold);
    points = reduce(points, realRect, epsilon);
    points = expand(points, realRect, epsilon);
    const TrianglesCommand::Triangles triangles = triangulate(points);
    calculateUV(realRect, triangles.verts, triangles.vertCount);

    PolygonInfo info;
    info.triangles = triangles;
    // Marks the info as owner of the arrays that triangulate allocated.
    info.isVertsOwner = true;
    info.setFilename(_filename);
    info.setRect(realRect);
    return info;
}

PolygonInfo AutoPolygon::generatePolygon(const std::string& filename, const Rect& rect, float epsilon,
                                         float threshold) {
    AutoPolygon generator(filename);
    return generator.generateTriangles(rect, epsilon, threshold);
}

}  // namespace stage2d
