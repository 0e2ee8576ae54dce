/*
 * Turns shape calls into vertices kept on the node and hands them to the renderer as draw
 * commands. A shape method computes its points, packs them with a colour and texture coordinates,
 * and passes them to append, which grows a CPU buffer through ensureCapacity and marks it dirty.
 * draw queues a command for a non-empty buffer; its callback puts a shader program in use, and
 * drawBuffer then uploads the vertices if they changed and issues the GL call. The callbacks read
 * the node's members when they run, so the node has to stay alive until then.
 */
#include "scene/draw/DrawNode.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

#include "foundation/base/Log.h"
#include "renderer/core/Renderer.h"
#include "renderer/gl/GLProgram.h"
#include "renderer/gl/GLProgramCache.h"
#include "renderer/gl/GLProgramState.h"
#include "renderer/gl/GLStateCache.h"
#include "scene/draw/internal/CurvePoints.h"

namespace stage2d {

namespace {

constexpr float kTwoPi = 6.2831855f;
// Two position floats (8 bytes), four colour bytes (4) and two texture floats (8) make 20. It
// serves both as the allocation unit and as the GL stride.
constexpr std::size_t kVertexBytes = sizeof(V2F_C4B_T2F);
static_assert(kVertexBytes == 20, "the vertex layout the shaders read");

// Packs one vertex. The texture coordinates carry no image position here: points put their size in
// x, and dots, segments and borders put an offset from their centre line or centre in both. The
// default of zero suits shapes that need neither.
V2F_C4B_T2F vertex(const Vec2& position, const Color4B& colour, const Vec2& texCoords = Vec2::ZERO) {
    V2F_C4B_T2F v;
    v.vertices = position;
    v.colors = colour;
    v.texCoords = Tex2F(texCoords.x, texCoords.y);
    return v;
}

// The point-size attribute of the point program and the length attribute of
// the line and triangle program are not among the fixed attribute names, so
// their location is whatever the linker chose: ask the program.
GLint texCoordLocation(GLProgram* program) {
    // GL reports -1 for an attribute the linked program does not have, so the standard name is
    // tried next. The result can still be -1, and drawBuffer then leaves the attribute out.
    const GLint location = program->getAttribLocation("a_texcoord");
    return location >= 0 ? location : program->getAttribLocation(GLProgram::ATTRIBUTE_NAME_TEX_COORD);
}

}  // namespace

// Allocates nothing and makes no GL object; the buffers start null with capacity 0 and grow at the
// first append. The width is kept twice so that clear can undo setLineWidth.
DrawNode::DrawNode(float lineWidth) : _lineWidth(lineWidth), _defaultLineWidth(lineWidth) {}

DrawNode::~DrawNode() {
    // The blocks come from realloc, so they go back through free, which accepts null for a buffer
    // that never grew.
    std::free(_buffer);
    std::free(_bufferGLPoint);
    std::free(_bufferGLLine);
    // A zero name means the buffer was never generated. Skipping it lets a node that never reached
    // init or a draw be destroyed without a GL call.
    const GLuint buffers[] = {_vbo, _vboGLPoint, _vboGLLine};
    for (GLuint name : buffers) {
        if (name) glDeleteBuffers(1, &name);
    }
}

DrawNode* DrawNode::create(float defaultLineWidth) {
    // A failed allocation gives null instead of throwing; the init is then skipped and the delete
    // below does nothing.
    auto* node = new (std::nothrow) DrawNode(defaultLineWidth);
    bool initialised = false;
    try {
        initialised = node && node->init();
    } catch (...) {
        delete node;  // an init that throws (no GL context) leaves nothing behind
        throw;
    }
    if (initialised) {
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

std::optional<std::size_t> DrawNode::grownCapacity(std::size_t capacity, std::size_t count, std::size_t more) {
    constexpr std::size_t kMaxVertices = std::numeric_limits<std::size_t>::max() / kVertexBytes;
    // Testing more on its own first keeps kMaxVertices - more from wrapping around, and the second
    // test then bounds count + more without computing a sum that could overflow.
    if (more > kMaxVertices || count > kMaxVertices - more) return std::nullopt;
    if (capacity >= count + more) return capacity;
    // Growing by the larger of the two at least doubles the capacity, which keeps repeated small
    // appends cheap. With capacity 512, count 510 and more 6, the need is 516 and the result 1024;
    // with capacity 64, count 0 and more 100, it is 164.
    const std::size_t growth = std::max(more, capacity);
    if (capacity > kMaxVertices - growth) {
        // Doubling would overflow; the exact need still fits.
        return count + more;
    }
    return capacity + growth;
}

// Buffer is a set of references passed by value, so the assignments below change the node's own
// members. On failure, data, capacity and count keep their old values and the shapes already
// stored can still be drawn.
bool DrawNode::ensureCapacity(Buffer buffer, std::size_t more) {
    const std::optional<std::size_t> capacity = grownCapacity(buffer.capacity, buffer.count, more);
    if (!capacity) {
        log("DrawNode: %zu more vertices after %zu do not fit in memory; nothing drawn", more, buffer.count);
        return false;
    }
    if (*capacity == buffer.capacity) return true;
    // The result goes to a separate pointer because a failed realloc leaves the old block
    // allocated; assigning null over buffer.data would leak it. A null buffer.data makes this a
    // plain allocation. Success may move the block, so pointers from the vertex getters do not
    // survive an append.
    void* grown = std::realloc(buffer.data, *capacity * kVertexBytes);
    if (!grown) {
        log("DrawNode: no memory for %zu vertices; nothing drawn", *capacity);
        return false;
    }
    buffer.data = static_cast<V2F_C4B_T2F*>(grown);
    buffer.capacity = *capacity;
    return true;
}

// The vertices of one call go in together or not at all, so a shape that appends once is never
// stored in part. An empty set returns before the dirty flag is touched and causes no upload.
void DrawNode::append(Buffer buffer, const V2F_C4B_T2F* vertices, std::size_t count) {
    if (count == 0 || !ensureCapacity(buffer, count)) return;
    std::copy(vertices, vertices + count, buffer.data + buffer.count);
    buffer.count += count;
    buffer.dirty = true;
}

bool DrawNode::init() {
    _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    setGLProgramState(
        GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_POSITION_LENGTH_TEXTURE_COLOR));
    // Starting room for common use, to spare the first shapes a series of reallocations. A failure
    // here is only logged, since append asks for room again.
    ensureCapacity(triangles(), 512);
    ensureCapacity(lines(), 256);
    ensureCapacity(points(), 64);
    // Buffers are made here and filled at the first draw, which uploads the
    // whole capacity anyway.
    glGenBuffers(1, &_vbo);
    glGenBuffers(1, &_vboGLLine);
    glGenBuffers(1, &_vboGLPoint);
    _dirty = _dirtyGLPoint = _dirtyGLLine = true;
    return true;
}

// --- points and lines ------------------------------------------------------------

void DrawNode::drawPoint(const Vec2& position, float pointSize, const Color4F& color) {
    // The size travels in the x texture coordinate of the vertex, so points of different sizes can
    // share one buffer and one draw call.
    const V2F_C4B_T2F v = vertex(position, Color4B(color), Vec2(pointSize, 0));
    append(points(), &v, 1);
}

void DrawNode::drawPoints(const Vec2* positions, unsigned int count, const Color4F& color) {
    drawPoints(positions, count, 1.0f, color);
}

void DrawNode::drawPoints(const Vec2* positions, unsigned int count, float pointSize, const Color4F& color) {
    if (!positions || count == 0) return;
    const Color4B colour(color);
    // Collected first and appended once, so the buffer grows at most one time and either all
    // points are stored or none.
    std::vector<V2F_C4B_T2F> vertices;
    vertices.reserve(count);
    for (unsigned int i = 0; i < count; ++i) vertices.push_back(vertex(positions[i], colour, Vec2(pointSize, 0)));
    append(points(), vertices.data(), vertices.size());
}

void DrawNode::drawLine(const Vec2& origin, const Vec2& destination, const Color4F& color) {
    const Color4B colour(color);
    const V2F_C4B_T2F vertices[] = {vertex(origin, colour), vertex(destination, colour)};
    append(lines(), vertices, 2);
}

void DrawNode::drawRect(const Vec2& origin, const Vec2& destination, const Color4F& color) {
    drawRect(origin, Vec2(destination.x, origin.y), destination, Vec2(origin.x, destination.y), color);
}

void DrawNode::drawRect(const Vec2& p1, const Vec2& p2, const Vec2& p3, const Vec2& p4, const Color4F& color) {
    // Each side is an independent pair of vertices, eight in total, because the line buffer is
    // drawn as GL_LINES and has no connected strips.
    drawLine(p1, p2, color);
    drawLine(p2, p3, color);
    drawLine(p3, p4, color);
    drawLine(p4, p1, color);
}

// Expands a path into separate segments, so each inner point is stored twice. Four points give 3
// segments and 6 vertices when open, 4 segments and 8 vertices when closed.
void DrawNode::drawPoly(const Vec2* points, unsigned int count, bool closePolygon, const Color4F& color) {
    if (!points || count == 0) return;
    const Color4B colour(color);
    std::vector<V2F_C4B_T2F> vertices;
    vertices.reserve(2 * static_cast<std::size_t>(count));
    // Writing i + 1 < count instead of i < count - 1 avoids unsigned wrap-around. A single point
    // yields no segment here, and an open path of one point appends nothing.
    for (unsigned int i = 0; i + 1 < count; ++i) {
        vertices.push_back(vertex(points[i], colour));
        vertices.push_back(vertex(points[i + 1], colour));
    }
    if (closePolygon) {
        vertices.push_back(vertex(points[count - 1], colour));
        vertices.push_back(vertex(points[0], colour));
    }
    append(lines(), vertices.data(), vertices.size());
}

void DrawNode::drawCircle(const Vec2& center, float radius, float angle, unsigned int segments, bool drawLineToCenter,
                          float scaleX, float scaleY, const Color4F& color) {
    std::vector<Vec2> points = curves::circle(center, radius, angle, segments, scaleX, scaleY);
    if (points.empty()) return;
    // The centre becomes the last point of a closed path, so the outline runs from the last circle
    // point to the centre and back to the first point.
    if (drawLineToCenter) points.push_back(center);
    drawPoly(points.data(), static_cast<unsigned int>(points.size()), true, color);
}

void DrawNode::drawCircle(const Vec2& center, float radius, float angle, unsigned int segments, bool drawLineToCenter,
                          const Color4F& color) {
    drawCircle(center, radius, angle, segments, drawLineToCenter, 1.0f, 1.0f, color);
}

void DrawNode::drawQuadBezier(const Vec2& origin, const Vec2& control, const Vec2& destination, unsigned int segments,
                              const Color4F& color) {
    const std::vector<Vec2> points = curves::quadBezier(origin, control, destination, segments);
    // An empty curve needs no check here, as drawPoly returns on a null pointer or a count of
    // zero.
    drawPoly(points.data(), static_cast<unsigned int>(points.size()), false, color);
}

void DrawNode::drawCubicBezier(const Vec2& origin, const Vec2& control1, const Vec2& control2, const Vec2& destination,
                               unsigned int segments, const Color4F& color) {
    const std::vector<Vec2> points = curves::cubicBezier(origin, control1, control2, destination, segments);
    drawPoly(points.data(), static_cast<unsigned int>(points.size()), false, color);
}

void DrawNode::drawCardinalSpline(const std::vector<Vec2>& controlPoints, float tension, unsigned int segments,
                                  const Color4F& color) {
    const std::vector<Vec2> points = curves::cardinalSpline(controlPoints, tension, segments);
    drawPoly(points.data(), static_cast<unsigned int>(points.size()), false, color);
}

void DrawNode::drawCatmullRom(const std::vector<Vec2>& points, unsigned int segments, const Color4F& color) {
    // A Catmull-Rom spline is the cardinal spline with tension 0.5.
    drawCardinalSpline(points, 0.5f, segments, color);
}

// --- filled shapes -------------------------------------------------------------------

void DrawNode::drawDot(const Vec2& position, float radius, const Color4F& color) {
    const Color4B colour(color);
    // The texture coordinates span -1 to 1 across the square, so their length is 0 at the centre,
    // 1 on the circle of the given radius and about 1.41 at the corners. The shader can tell from
    // that length where the round edge lies.
    const V2F_C4B_T2F a = vertex(Vec2(position.x - radius, position.y - radius), colour, Vec2(-1, -1));
    const V2F_C4B_T2F b = vertex(Vec2(position.x - radius, position.y + radius), colour, Vec2(-1, 1));
    const V2F_C4B_T2F c = vertex(Vec2(position.x + radius, position.y + radius), colour, Vec2(1, 1));
    const V2F_C4B_T2F d = vertex(Vec2(position.x + radius, position.y - radius), colour, Vec2(1, -1));
    // Two triangles that share the diagonal from a to c.
    const V2F_C4B_T2F vertices[] = {a, b, c, a, c, d};
    append(triangles(), vertices, 6);
}

void DrawNode::drawSegment(const Vec2& from, const Vec2& to, float radius, const Color4F& color) {
    const Color4B colour(color);
    // The direction from start to end turned by 90 degrees, then scaled to length 1, so that the
    // offsets below depend on radius alone.
    Vec2 n = Vec2(-(to.y - from.y), to.x - from.x);
    n.normalize();
    // A second quarter turn makes t point from the end back towards the start. For a segment from
    // (0,0) to (10,0), n is (0,1) and t is (-1,0).
    const Vec2 t(-n.y, n.x);
    const Vec2 nw = n * radius;
    const Vec2 tw = t * radius;
    // q0 to q3 bound the cap at the end, q2 to q5 the body, and q4 to q7 the cap at the start. In
    // the same example with radius 2, q0 is (12,-2), q3 is (10,2), q4 is (0,-2) and q7 is (-2,2).
    const Vec2 q0 = to - (nw + tw);
    const Vec2 q1 = to + (nw - tw);
    const Vec2 q2 = to - nw;
    const Vec2 q3 = to + nw;
    const Vec2 q4 = from - nw;
    const Vec2 q5 = from + nw;
    const Vec2 q6 = from - (nw - tw);
    const Vec2 q7 = from + (nw + tw);
    // Six triangles, two for each of the three quads. In the body the coordinates vary only along
    // n, so their length measures the distance from the axis; in the caps t is added, so it
    // measures the distance from the end point and the ends can be round.
    const V2F_C4B_T2F vertices[] = {
        vertex(q0, colour, -(n + t)), vertex(q1, colour, n - t), vertex(q2, colour, -n), vertex(q3, colour, n),
        vertex(q1, colour, n - t),    vertex(q2, colour, -n),    vertex(q3, colour, n),  vertex(q4, colour, -n),
        vertex(q2, colour, -n),       vertex(q3, colour, n),     vertex(q4, colour, -n), vertex(q5, colour, n),
        vertex(q6, colour, t - n),    vertex(q4, colour, -n),    vertex(q5, colour, n),  vertex(q6, colour, t - n),
        vertex(q7, colour, n + t),    vertex(q5, colour, n),
    };
    append(triangles(), vertices, 18);
}

void DrawNode::drawPolygon(const Vec2* verts, int count, const Color4F& fillColor, float borderWidth,
                           const Color4F& borderColor) {
    // Two points are accepted: they have no area to fill, but a border can still be drawn around
    // the line between them.
    if (!verts || count < 2) return;
    const auto n = static_cast<std::size_t>(count);
    const bool outline = borderWidth > 0.0f && borderColor.a > 0.0f;
    const Color4B fill(fillColor);
    std::vector<V2F_C4B_T2F> vertices;
    // The fill takes n - 2 triangles and the border two per edge, together 3n - 2. A bordered
    // square needs 10 triangles, or 30 vertices; without a border it needs 6 vertices.
    vertices.reserve(outline ? 3 * (3 * n - 2) : 3 * (n - 2));
    // The fan fills a convex outline exactly; in a concave one, triangles from the first vertex
    // can reach outside it. The test i + 2 < n avoids the unsigned subtraction.
    for (std::size_t i = 0; i + 2 < n; ++i) {
        vertices.push_back(vertex(verts[0], fill));
        vertices.push_back(vertex(verts[i + 1], fill));
        vertices.push_back(vertex(verts[i + 2], fill));
    }
    if (outline) {
        struct Extrude {
            Vec2 offset;
            Vec2 normal;
        };
        // Corner offsets are computed for all vertices first, because each edge needs the offset
        // at both of its ends.
        std::vector<Extrude> extrude(n);
        for (std::size_t i = 0; i < n; ++i) {
            // Adding n before subtracting 1 keeps the index from wrapping below zero: at i = 0 it
            // gives the last vertex.
            const Vec2& v0 = verts[(i + n - 1) % n];
            const Vec2& v1 = verts[i];
            const Vec2& v2 = verts[(i + 1) % n];
            const Vec2 m1 = (v1 - v0).getPerp().getNormalized();
            const Vec2 m2 = (v2 - v1).getPerp().getNormalized();
            // The mitre is the vector whose projection on both edge normals is 1, which keeps the
            // border equally wide on both edges. For normals (1,0) and (0,1) the dot product is 0,
            // the denominator 1 and the offset (1,1). On a straight run the denominator is 2 and
            // the offset is the shared normal.
            const float denominator = Vec2::dot(m1, m2) + 1.0f;
            // Where the outline turns back on itself (180 degrees) the mitre is
            // endless; the edge's own normal keeps the border finite there.
            const Vec2 offset = std::fabs(denominator) < 1e-6f ? m1 : (m1 + m2) * (1.0f / denominator);
            extrude[i] = {offset, m2};
        }
        const Color4B border(borderColor);
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t j = (i + 1) % n;
            const Vec2& v0 = verts[i];
            const Vec2& v1 = verts[j];
            const Vec2 normal = extrude[i].normal;
            // Which side is really the inside depends on the winding of the vertices. Since the
            // border extends equally to both sides, either winding covers the same area.
            const Vec2 inner0 = v0 - extrude[i].offset * borderWidth;
            const Vec2 inner1 = v1 - extrude[j].offset * borderWidth;
            const Vec2 outer0 = v0 + extrude[i].offset * borderWidth;
            const Vec2 outer1 = v1 + extrude[j].offset * borderWidth;
            // The coordinates go from -normal to normal across the border, so their length is 1 at
            // both edges and 0 along the outline. These triangles follow the fill in the buffer
            // and are therefore drawn over it.
            vertices.push_back(vertex(inner0, border, -normal));
            vertices.push_back(vertex(inner1, border, -normal));
            vertices.push_back(vertex(outer1, border, normal));
            vertices.push_back(vertex(inner0, border, -normal));
            vertices.push_back(vertex(outer0, border, normal));
            vertices.push_back(vertex(outer1, border, normal));
        }
    }
    append(triangles(), vertices.data(), vertices.size());
}

void DrawNode::drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color) {
    const Vec2 corners[] = {origin, Vec2(destination.x, origin.y), destination, Vec2(origin.x, destination.y)};
    // A border width of zero switches the outline off, leaving the two fill triangles.
    drawPolygon(corners, 4, color, 0.0f, Color4F(0, 0, 0, 0));
}

void DrawNode::drawSolidPoly(const Vec2* points, unsigned int count, const Color4F& color) {
    // drawPolygon takes an int, and a larger count would not survive the conversion. Null and very
    // short lists are left to its own check.
    if (count > static_cast<unsigned int>(std::numeric_limits<int>::max())) return;
    drawPolygon(points, static_cast<int>(count), color, 0.0f, Color4F(0, 0, 0, 0));
}

void DrawNode::drawSolidCircle(const Vec2& center, float radius, float angle, unsigned int segments, float scaleX,
                               float scaleY, const Color4F& color) {
    // The same bound as the outlined curves: a count such as -1 from a script
    // would ask for tens of gigabytes of points.
    if (!curves::acceptsSegments(segments)) return;
    // Angles are in radians. The first point is not repeated at the end, since a fan needs no
    // closing vertex.
    const float coefficient = kTwoPi / static_cast<float>(segments);
    std::vector<Vec2> points(segments);
    for (unsigned int i = 0; i < segments; ++i) {
        const float a = coefficient * static_cast<float>(i) + angle;
        // The scale is applied before the centre is added, so it stretches the circle without
        // moving it. With radius 10, 4 segments, angle 0, unit scale and centre (0,0), the points
        // are about (10,0), (0,10), (-10,0) and (0,-10), which fill as two triangles.
        points[i] = Vec2(std::cos(a) * radius * scaleX + center.x, std::sin(a) * radius * scaleY + center.y);
    }
    drawSolidPoly(points.data(), segments, color);
}

void DrawNode::drawSolidCircle(const Vec2& center, float radius, float angle, unsigned int segments,
                               const Color4F& color) {
    drawSolidCircle(center, radius, angle, segments, 1.0f, 1.0f, color);
}

void DrawNode::drawTriangle(const Vec2& p1, const Vec2& p2, const Vec2& p3, const Color4F& color) {
    const Color4B colour(color);
    const V2F_C4B_T2F vertices[] = {vertex(p1, colour), vertex(p2, colour), vertex(p3, colour)};
    append(triangles(), vertices, 3);
}

void DrawNode::clear() {
    // Only the counts drop to zero; the capacities stay true for the blocks that are kept, so
    // refilling needs no new allocation. With zero counts, draw queues nothing.
    _bufferCount = _bufferCountGLPoint = _bufferCountGLLine = 0;
    _dirty = _dirtyGLPoint = _dirtyGLLine = true;
    _lineWidth = _defaultLineWidth;
}

// --- drawing ---------------------------------------------------------------------------

void DrawNode::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    // Kept for drawBuffer, which reports its batch and vertex counts there when the callbacks run.
    _renderer = renderer;
    if (_bufferCount) {
        _customCommand.init(_globalZOrder, transform, flags);
        // The transform is captured by value because the argument need not live until the command
        // runs. The vertices are not captured: the callback reads the buffer and count as they are
        // at that time.
        _customCommand.func = [this, transform, flags] { onDraw(transform, flags); };
        renderer->addCommand(&_customCommand);
    }
    if (_bufferCountGLPoint) {
        _customCommandGLPoint.init(_globalZOrder, transform, flags);
        _customCommandGLPoint.func = [this, transform, flags] { onDrawGLPoint(transform, flags); };
        renderer->addCommand(&_customCommandGLPoint);
    }
    if (_bufferCountGLLine) {
        _customCommandGLLine.init(_globalZOrder, transform, flags);
        _customCommandGLLine.func = [this, transform, flags] { onDrawGLLine(transform, flags); };
        renderer->addCommand(&_customCommandGLLine);
    }
}

// Uploads and draws one buffer. The program must already be in use, because the uniform and
// attribute set-up below applies to the current program state; each caller takes care of that
// first.
void DrawNode::drawBuffer(GLProgram* program, GLuint& vbo, const V2F_C4B_T2F* data, std::size_t capacity,
                          std::size_t count, bool& dirty, GLenum mode) {
    if (!program || count == 0) return;
    if (!vbo) {
        // A node made by the constructor alone (scripts' "new") has had no init.
        glGenBuffers(1, &vbo);
        dirty = true;
    }
    // Opacity is applied by a uniform, so fading the node does not change the stored vertices or
    // force an upload. An opacity of 51 gives 0.2.
    program->setUniformLocationWith1f(program->getUniformLocation("u_alpha"),
                                      static_cast<float>(_displayedOpacity) / 255.0f);
    GL::blendFunc(_blendFunc.src, _blendFunc.dst);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    if (dirty) {
        // Sends the whole capacity, of which only the first count vertices are drawn. GL copies
        // the data during the call, so the CPU block may be moved or refilled afterwards.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity * kVertexBytes), data, GL_STREAM_DRAW);
        dirty = false;
    }
    // With no vertex array object bound, the pointers set below cannot overwrite the attribute
    // set-up that another object recorded.
    GL::bindVAO(0);
    const GLint texCoords = texCoordLocation(program);
    uint32_t attributes = (1u << GLProgram::VERTEX_ATTRIB_POSITION) | (1u << GLProgram::VERTEX_ATTRIB_COLOR);
    // Tested first because a location of -1 cannot be used as a shift count.
    if (texCoords >= 0) attributes |= 1u << static_cast<unsigned>(texCoords);
    GL::enableVertexAttribs(attributes);
    // With a vertex buffer bound, the last argument is a byte offset into it and not an address,
    // so the buffer has to stay bound until the pointers are set.
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, kVertexBytes,
                          reinterpret_cast<const void*>(offsetof(V2F_C4B_T2F, vertices)));
    // GL_TRUE maps the bytes 0 to 255 to 0.0 to 1.0 for the shader.
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, kVertexBytes,
                          reinterpret_cast<const void*>(offsetof(V2F_C4B_T2F, colors)));
    if (texCoords >= 0) {
        glVertexAttribPointer(static_cast<GLuint>(texCoords), 2, GL_FLOAT, GL_FALSE, kVertexBytes,
                              reinterpret_cast<const void*>(offsetof(V2F_C4B_T2F, texCoords)));
    }
    // The width is read at draw time, so one value applies to all lines in the buffer, including
    // those added before setLineWidth was called.
    if (mode == GL_LINES) glLineWidth(_lineWidth);
    glDrawArrays(mode, 0, static_cast<GLsizei>(count));
    // Left bound, the buffer would make a later client-memory pointer be read as an offset.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (_renderer) {
        _renderer->addDrawnBatches(1);
        _renderer->addDrawnVertices(static_cast<ssize_t>(count));
    }
}

void DrawNode::onDraw(const Mat4& transform, uint32_t) {
    GLProgramState* state = getGLProgramState();
    // A node that never ran init may have no program state, so the default is fetched on demand.
    if (!state) {
        setGLProgramState(
            GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_POSITION_LENGTH_TEXTURE_COLOR));
        state = getGLProgramState();
        if (!state) return;
    }
    // Triangles use the node's own program state, so a custom shader set on the node affects them;
    // lines and points take fixed programs from the cache.
    state->apply(transform);
    drawBuffer(state->getGLProgram(), _vbo, _buffer, _bufferCapacity, _bufferCount, _dirty, GL_TRIANGLES);
}

void DrawNode::onDrawGLLine(const Mat4& transform, uint32_t) {
    GLProgram* program =
        GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_LENGTH_TEXTURE_COLOR);
    if (!program) return;
    // Binding comes before setting uniforms, here and in the point callback, since GL sets a
    // uniform on the program in use.
    program->use();
    program->setUniformsForBuiltins(transform);
    drawBuffer(program, _vboGLLine, _bufferGLLine, _bufferCapacityGLLine, _bufferCountGLLine, _dirtyGLLine, GL_LINES);
}

void DrawNode::onDrawGLPoint(const Mat4& transform, uint32_t) {
    // Points need their own program, one that reads the texture coordinate as the point size.
    GLProgram* program =
        GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_COLOR_TEXASPOINTSIZE);
    if (!program) return;
    program->use();
    program->setUniformsForBuiltins(transform);
    drawBuffer(program, _vboGLPoint, _bufferGLPoint, _bufferCapacityGLPoint, _bufferCountGLPoint, _dirtyGLPoint,
               GL_POINTS);
}

}  // namespace stage2d
