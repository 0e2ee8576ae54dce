/*
 * Reads one frame entry of a sprite sheet's property list: where the frame lies in its texture
 * and, for entries with a mesh, the polygon to draw it with. Placement is a switch over the
 * sheet's format, since the formats spell the same facts with different keys. The mesh comes from
 * three texts of space-separated integers, whose lengths are compared by counting spaces, then
 * parsed, then checked index by index. Arrays are allocated after the last check, so a rejected
 * entry has nothing to free and leaves the caller's polygon untouched.
 */
#include "scene/sprite/internal/SpriteSheetEntry.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>

#include "foundation/math/GeometryStrings.h"
#include "renderer/core/Renderer.h"

namespace stage2d::sheet {
namespace {

const Value& valueOf(const ValueMap& map, const char* key) {
    // A missing key reads as this shared empty value, so callers can chain a conversion without
    // testing for presence. It is static because a reference to it is returned.
    static const Value none;
    const auto it = map.find(key);
    return it == map.end() ? none : it->second;
}

// The leading decimal integer of the piece, 0 when it has none; values beyond
// int saturate instead of overflowing.
int leadingInteger(const std::string& piece) {
    errno = 0;
    // strtol itself clamps to the range of long, so the two comparisons below are enough for
    // digits of any length. A piece such as 12.7 reads as 12, and one that starts with a letter as
    // 0.
    const long value = std::strtol(piece.c_str(), nullptr, 10);
    if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

// The pieces a list of that text has: one more than its spaces.
size_t pieceCount(const std::string& text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), ' ')) + 1;
}

// What one triangles command of the renderer holds at most; a 16-bit index
// reaches every one of those vertices.
constexpr size_t kMostVertices = Renderer::VBO_SIZE;
constexpr size_t kMostIndices = Renderer::INDEX_VBO_SIZE;
// buildFramePolygon narrows indices to unsigned short after checking them against the vertex
// count. With at most 65536 vertices the highest index is 65535, which still fits; a larger vertex
// buffer must fail to compile here.
static_assert(kMostVertices <= std::numeric_limits<unsigned short>::max() + size_t{1});

}  // namespace

bool readFramePlacement(const ValueMap& entry, int format, FramePlacement* placement) {
    // The format decides which keys are looked up. In an unknown format nothing is written to the
    // placement, so the caller's values stay as they were.
    switch (format) {
        case 0: {
            const float x = valueOf(entry, "x").asFloat();
            const float y = valueOf(entry, "y").asFloat();
            const float w = valueOf(entry, "width").asFloat();
            const float h = valueOf(entry, "height").asFloat();
            placement->rect = Rect(x, y, w, h);
            placement->rotated = false;
            placement->offset = Vec2(valueOf(entry, "offsetX").asFloat(), valueOf(entry, "offsetY").asFloat());
            // Some writers store the untrimmed size negated.
            const int ow = valueOf(entry, "originalWidth").asInt();
            const int oh = valueOf(entry, "originalHeight").asInt();
            placement->sourceSize = Size(static_cast<float>(ow < 0 ? -static_cast<long>(ow) : ow),
                                         static_cast<float>(oh < 0 ? -static_cast<long>(oh) : oh));
            return true;
        }
        case 1:
        case 2:
            placement->rect = RectFromString(valueOf(entry, "frame").asString());
            // Format 1 has no rotation: a "rotated" key in such an entry is ignored.
            placement->rotated = format == 2 && valueOf(entry, "rotated").asBool();
            placement->offset = PointFromString(valueOf(entry, "offset").asString());
            placement->sourceSize = SizeFromString(valueOf(entry, "sourceSize").asString());
            return true;
        case 3: {
            const Size size = SizeFromString(valueOf(entry, "spriteSize").asString());
            const Rect textureRect = RectFromString(valueOf(entry, "textureRect").asString());
            // The position comes from textureRect but the extent from spriteSize; the width and
            // height inside textureRect are not used.
            placement->rect = Rect(textureRect.origin.x, textureRect.origin.y, size.width, size.height);
            placement->rotated = valueOf(entry, "textureRotated").asBool();
            placement->offset = PointFromString(valueOf(entry, "spriteOffset").asString());
            placement->sourceSize = SizeFromString(valueOf(entry, "spriteSourceSize").asString());
            return true;
        }
        default:
            return false;
    }
}

std::vector<int> parseIntegerList(const std::string& text, size_t limit) {
    std::vector<int> values;
    size_t begin = 0;
    // The text "3 14  7" gives 3, 14, 0, 7: three spaces, four pieces, the same number pieceCount
    // reports. Empty text gives a single 0, and a limit of 0 gives an empty list.
    while (values.size() < limit) {
        const size_t space = text.find(' ', begin);
        values.push_back(
            leadingInteger(text.substr(begin, space == std::string::npos ? std::string::npos : space - begin)));
        if (space == std::string::npos) break;
        begin = space + 1;
    }
    return values;
}

FrameMesh buildFramePolygon(const ValueMap& entry, const Size& textureSize, const Size& sourceSize, float scaleFactor,
                            PolygonInfo* polygon, std::string* problem) {
    const std::string vertexText = valueOf(entry, "vertices").asString();
    const std::string uvText = valueOf(entry, "verticesUV").asString();
    const std::string indexText = valueOf(entry, "triangles").asString();
    const size_t coordinateCount = pieceCount(vertexText);
    const size_t uvCount = pieceCount(uvText);
    const size_t indexCount = pieceCount(indexText);
    // Coordinates are x, y pairs. Empty text counts as one piece, so an entry with no vertex text
    // is turned away here as odd.
    if (coordinateCount % 2 != 0) {
        *problem = "an odd number of vertex coordinates (" + std::to_string(coordinateCount) + ")";
        return FrameMesh::Malformed;
    }
    if (uvCount < coordinateCount) {
        *problem = std::to_string(uvCount) + " texture coordinates for " + std::to_string(coordinateCount) +
                   " vertex coordinates";
        return FrameMesh::Malformed;
    }
    const size_t vertCount = coordinateCount / 2;
    // This must come before parsing, so that an oversized list is not expanded into integers.
    // Eight coordinates make 4 vertices, and 6 indices make two triangles; 7 indices would be
    // undrawable.
    if (vertCount > kMostVertices || indexCount > kMostIndices || indexCount % 3 != 0) {
        *problem = std::to_string(vertCount) + " vertices and " + std::to_string(indexCount) + " indices";
        return FrameMesh::Undrawable;
    }
    const std::vector<int> vertices = parseIntegerList(vertexText);
    // Surplus texture coordinates are tolerated: reading stops at one per vertex coordinate, which
    // is all the loop below uses.
    const std::vector<int> uvs = parseIntegerList(uvText, coordinateCount);
    const std::vector<int> indices = parseIntegerList(indexText);
    for (int index : indices) {
        // The range is checked on the int, before the cast to unsigned short could wrap a bad
        // index into a valid one.
        if (index < 0 || static_cast<size_t>(index) >= vertCount) {
            *problem = "index " + std::to_string(index) + " outside its " + std::to_string(vertCount) + " vertices";
            return FrameMesh::Malformed;
        }
    }

    TrianglesCommand::Triangles triangles;
    triangles.verts = new V3F_C4B_T2F[vertCount];
    triangles.indices = new unsigned short[indices.size()];
    triangles.vertCount = static_cast<int>(vertCount);
    triangles.indexCount = static_cast<int>(indices.size());
    for (size_t k = 0; k < vertCount; ++k) {
        V3F_C4B_T2F& v = triangles.verts[k];
        // The sheet measures y downwards from the top of the untrimmed image, while the mesh has y
        // upwards, hence the flip. With a height of 100 and a scale factor of 2, the vertex (40,
        // 30) becomes (20, 35).
        v.vertices = Vec3(static_cast<float>(vertices[2 * k]) / scaleFactor,
                          (sourceSize.height - static_cast<float>(vertices[2 * k + 1])) / scaleFactor, 0.0f);
        v.colors = Color4B::WHITE;
        // Texture coordinates are pixels in the sheet and are divided by its size: 128 in a
        // texture 256 wide becomes 0.5. There is no flip here.
        v.texCoords = Tex2F(static_cast<float>(uvs[2 * k]) / textureSize.width,
                            static_cast<float>(uvs[2 * k + 1]) / textureSize.height);
    }
    for (size_t i = 0; i < indices.size(); ++i) triangles.indices[i] = static_cast<unsigned short>(indices[i]);

    // The old arrays must go before the pointers to them are overwritten. From here the polygon
    // owns the two new arrays.
    polygon->releaseVertsAndIndices();
    polygon->triangles = triangles;
    polygon->isVertsOwner = true;
    polygon->setRect(Rect(0.0f, 0.0f, sourceSize.width, sourceSize.height));
    return FrameMesh::Built;
}

}  // namespace stage2d::sheet
