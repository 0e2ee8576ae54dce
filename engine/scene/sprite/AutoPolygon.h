#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/math/Rect.h"
#include "foundation/math/Vec2.h"
#include "renderer/commands/TrianglesCommand.h"
#include "scene/sprite/PolygonInfo.h"

namespace stage2d {

class Image;

// Makes a polygon mesh from an image: the outline of the pixels whose alpha
// exceeds a threshold is traced, simplified, grown by a margin, clipped to the
// image and triangulated, so that a sprite with large transparent areas covers
// fewer pixels than its rectangle.
//
// Made on the stack for one generation: construction loads the image (an image
// that cannot be loaded has size 0 and traces nothing), destruction frees it.
// Outline points are in points (pixels over the content scale factor read at
// construction), y up from the rectangle's bottom-left corner. Main thread.
class AutoPolygon {
public:
    explicit AutoPolygon(const std::string& filename);
    ~AutoPolygon();
    AutoPolygon(const AutoPolygon&) = delete;
    AutoPolygon& operator=(const AutoPolygon&) = delete;

    // rect in points (the zero rectangle: the whole image); epsilon is the
    // simplification tolerance and the margin, in points; a pixel is opaque
    // when its alpha (0..255) exceeds threshold. The mesh owns its buffers;
    // it is empty when no pixel is opaque.
    PolygonInfo generateTriangles(const Rect& rect = Rect::ZERO, float epsilon = 2.0f, float threshold = 0.05f);
    static PolygonInfo generatePolygon(const std::string& filename, const Rect& rect = Rect::ZERO, float epsilon = 2.0f,
                                       float threshold = 0.05f);

    // The steps of a generation, in the order generateTriangles runs them.

    // The rectangle in image pixels.
    Rect getRealRect(const Rect& rect) const;
    // The outline's corners; none when no pixel of rect is opaque.
    std::vector<Vec2> trace(const Rect& rect, float threshold) const;
    // The first opaque pixel row by row, as (x, y + 1); false when none.
    bool findFirstNonTransparentPixel(const Rect& rect, float threshold, Vec2* found) const;
    // Walks the outline from start (a corner with opaque pixels beside it).
    std::vector<Vec2> marchSquare(const Rect& rect, const Vec2& start, float threshold) const;
    // 1, 2, 4 and 8 for the opaque pixels up-left, up-right, down-left and
    // down-right of the corner (x, y), inside rect less its last row and column.
    unsigned int getSquareValue(int x, int y, const Rect& rect, float threshold) const;
    // Ramer-Douglas-Peucker with epsilon clamped to half the rectangle's
    // shorter side; fewer than 9 points are not simplified.
    std::vector<Vec2> reduce(const std::vector<Vec2>& points, const Rect& rect, float epsilon) const;
    // Grows the outline by epsilon (miter joins) and clips it to the rectangle.
    std::vector<Vec2> expand(const std::vector<Vec2>& points, const Rect& rect, float epsilon) const;
    // Owned buffers of exactly the mesh's size; vertices are shared between
    // triangles, colour opaque white, texture coordinates (0, 0).
    TrianglesCommand::Triangles triangulate(const std::vector<Vec2>& points) const;
    // Texture coordinates of the vertices from their positions.
    void calculateUV(const Rect& rect, V3F_C4B_T2F* verts, ssize_t count) const;

    static std::vector<Vec2> rdp(const std::vector<Vec2>& points, float optimization);
    static float perpendicularDistance(const Vec2& p, const Vec2& start, const Vec2& end);

private:
    uint8_t alphaAt(int x, int y) const;

    Image* _image = nullptr;
    const unsigned char* _data = nullptr;
    std::string _filename;
    unsigned int _width = 0;
    unsigned int _height = 0;
    float _scaleFactor = 1.0f;
};

}  // namespace stage2d
