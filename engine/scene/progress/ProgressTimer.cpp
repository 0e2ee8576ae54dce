/*
 * Draws a sprite partly, as a pie swept round a midpoint or as a bar, by building its own vertices
 * from the sprite's quad. The shape is worked out in a unit square, with (0, 0) at the bottom
 * left, and vertexAt turns each point into a position, texture coordinate and colour. A changed
 * percentage rebuilds the vertices through updateProgress; draw queues a command, and
 * drawVertexData sends them to GL when the renderer runs it. Type and direction decide both the
 * vertex layout and the draw calls, so the two must change together.
 */
#include "scene/progress/ProgressTimer.h"

#include <algorithm>
#include <limits>

#include "renderer/core/Renderer.h"
#include "renderer/gl/GLProgram.h"
#include "renderer/gl/GLProgramState.h"
#include "renderer/gl/GLStateCache.h"
#include "renderer/texture/Texture2D.h"
#include "scene/sprite/Sprite.h"

namespace stage2d {

namespace {

constexpr float kTwoPi = 6.2831855f;

Vec2 lerp(const Vec2& from, const Vec2& to, float f) { return from + (to - from) * f; }

}  // namespace

ProgressTimer* ProgressTimer::create(Sprite* sprite) {
    auto* timer = new ProgressTimer();
    if (!timer->initWithSprite(sprite)) {
        delete timer;
        return nullptr;
    }
    timer->autorelease();
    return timer;
}

ProgressTimer::~ProgressTimer() {
    if (_sprite) _sprite->release();
}

bool ProgressTimer::initWithSprite(Sprite* sprite) {
    setPercentage(0.0f);
    _vertexData.clear();
    setAnchorPoint(Vec2(0.5f, 0.5f));
    _type = Type::RADIAL;
    _reverseDirection = false;
    setMidpoint(Vec2(0.5f, 0.5f));
    _barChangeRate = Vec2(1, 1);
    // Builds no vertices, because the list was cleared above; the sprite only gives its size here.
    setSprite(sprite);
    setGLProgramState(GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR,
                                                                   sprite ? sprite->getTexture() : nullptr));
    return true;
}

void ProgressTimer::setPercentage(float percentage) {
    // Compares the value before clamping: at 100 percent another 100 returns early, while 150 is
    // clamped to 100 and still rebuilds the vertices.
    if (_percentage == percentage) return;
    _percentage = std::clamp(percentage, 0.0f, 100.0f);
    updateProgress();
}

void ProgressTimer::setMidpoint(const Vec2& midpoint) {
    // Kept inside the unit square, which the edge search in updateRadial relies on. The vertices
    // are not rebuilt here; the next update uses the new point.
    _midpoint = Vec2(std::clamp(midpoint.x, 0.0f, 1.0f), std::clamp(midpoint.y, 0.0f, 1.0f));
}

void ProgressTimer::setType(Type type) {
    if (type == _type) return;
    // A fan's vertices make no sense as a strip, so the old ones are dropped. Nothing is drawn
    // until updateProgress runs again, for example at the next changed percentage.
    _vertexData.clear();
    _type = type;
}

void ProgressTimer::setReverseDirection(bool reverse) {
    if (reverse == _reverseDirection) return;
    _reverseDirection = reverse;
    _vertexData.clear();
}

void ProgressTimer::setSprite(Sprite* sprite) {
    if (sprite == _sprite) return;
    // Retained before the old sprite is released, in case that release lets go of the last other
    // hold on the new one.
    if (sprite) sprite->retain();
    if (_sprite) _sprite->release();
    _sprite = sprite;
    setContentSize(sprite ? sprite->getContentSize() : Size::ZERO);
    // Rebuilds only what was there before. Without a new sprite the list stays empty, as
    // updateProgress then returns at once.
    if (!_vertexData.empty()) {
        _vertexData.clear();
        updateProgress();
    }
}

void ProgressTimer::setColor(const Color3B& color) {
    // The colour is kept in the sprite and not in this node, so without a sprite it is dropped.
    // Opacity works the same way.
    if (!_sprite) return;
    _sprite->setColor(color);
    updateColor();
}

const Color3B& ProgressTimer::getColor() const { return _sprite ? _sprite->getColor() : Node::getColor(); }

void ProgressTimer::setOpacity(uint8_t opacity) {
    if (!_sprite) return;
    _sprite->setOpacity(opacity);
    updateColor();
}

uint8_t ProgressTimer::getOpacity() const { return _sprite ? _sprite->getOpacity() : Node::getOpacity(); }

void ProgressTimer::updateColor() {
    if (!_sprite) return;
    // One corner's colour serves for all vertices, as in vertexAt, so a tint that differs from
    // corner to corner is not shown.
    const Color4B colour = _sprite->getQuad().tl.colors;
    for (V2F_C4B_T2F& vertex : _vertexData) vertex.colors = colour;
}

V2F_C4B_T2F ProgressTimer::vertexAt(const Vec2& alpha) const {
    V2F_C4B_T2F vertex;
    if (!_sprite) return vertex;
    const V3F_C4B_T2F_Quad& quad = _sprite->getQuad();
    // A picture stored turned in its sheet has its texture axes swapped.
    const Vec2 a = _sprite->isTextureRectRotated() ? Vec2(alpha.y, alpha.x) : alpha;
    const Tex2F& tMin = quad.bl.texCoords;
    const Tex2F& tMax = quad.tr.texCoords;
    // Blends between the bottom-left and top-right corners of the quad. For a turned picture alpha
    // (0.25, 1) reads the texture at (1, 0.25), while the position below still uses alpha as
    // given: on a quad from x 0 to 200 it lies at x 50.
    vertex.texCoords = Tex2F(tMin.u * (1 - a.x) + tMax.u * a.x, tMin.v * (1 - a.y) + tMax.v * a.y);
    const Vec3& pMin = quad.bl.vertices;
    const Vec3& pMax = quad.tr.vertices;
    vertex.vertices = Vec2(pMin.x * (1 - alpha.x) + pMax.x * alpha.x, pMin.y * (1 - alpha.y) + pMax.y * alpha.y);
    vertex.colors = quad.tl.colors;
    return vertex;
}

// The unit square's corners in sweep order, clockwise from the top-right
// (counter-clockwise from the top-left when reversed).
Vec2 ProgressTimer::boundaryPoint(int index) const {
    static constexpr Vec2 kForward[4] = {{1, 1}, {1, 0}, {0, 0}, {0, 1}};
    static constexpr Vec2 kReverse[4] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
    if (index < 0 || index > 3) return Vec2(0, 0);
    return _reverseDirection ? kReverse[index] : kForward[index];
}

void ProgressTimer::updateProgress() {
    if (!_sprite) return;
    if (_type == Type::RADIAL) {
        updateRadial();
    } else if (_type == Type::BAR) {
        updateBar();
    }
}

// A triangle fan around the midpoint: from the top edge's middle through the
// corners passed so far to the point where the hand meets the edge.
void ProgressTimer::updateRadial() {
    const float alpha = _percentage / 100.0f;
    // The forward sweep takes the rest of the full turn, because rotateByAngle turns
    // counter-clockwise: 25 percent gives 270 degrees, so the hand points right, a quarter turn
    // clockwise from the top.
    const float angle = kTwoPi * (_reverseDirection ? alpha : 1.0f - alpha);
    const Vec2 topMid(_midpoint.x, 1.0f);
    const Vec2 handEnd = topMid.rotateByAngle(_midpoint, angle);

    Vec2 hit = topMid;
    int index = 0;
    // At 0 and 100 percent the hand points at the same spot, so the search could not tell them
    // apart. Full takes all four corners; empty leaves index 0 and a triangle without area.
    if (alpha == 1.0f) {
        index = 4;
    } else if (alpha != 0.0f) {
        float minT = std::numeric_limits<float>::max();
        // Edge i runs from corner i to corner i - 1; the top edge is split at
        // its middle into edge 0 (its second half) and edge 4 (its first).
        for (int i = 0; i <= 4; ++i) {
            Vec2 a = boundaryPoint(i % 4);
            Vec2 b = boundaryPoint((i + 3) % 4);
            if (i == 0) b = lerp(a, b, 1.0f - _midpoint.x);
            if (i == 4) a = lerp(a, b, 1.0f - _midpoint.x);
            float s = 0.0f, t = 0.0f;
            if (!Vec2::isLineIntersect(a, b, _midpoint, handEnd, &s, &t)) continue;
            // The intersection is one of endless lines. Both halves of the top edge lie on the
            // same line and would give the same t, so only s tells which half was met.
            if ((i == 0 || i == 4) && !(s >= 0.0f && s <= 1.0f)) continue;
            // A negative t lies behind the midpoint. Of the others the smallest is the edge met
            // first, since the midpoint is inside the square. It may exceed 1: with a centred
            // midpoint the hand is 0.5 long, but a corner is about 0.71 away.
            if (t >= 0.0f && t < minT) {
                minT = t;
                index = i;
            }
        }
        hit = _midpoint + (handEnd - _midpoint) * minT;
    }

    // At most seven records: rewriting them all keeps the fan consistent
    // with a midpoint or a sprite quad that changed since the last update.
    _vertexData.resize(static_cast<size_t>(index + 3));
    // At 40 percent, forward and centred, the hand meets the bottom edge, so index is 2 and the
    // fan has five vertices: midpoint, top middle, (1, 1), (1, 0) and the hit at about (0.86, 0).
    _vertexData[0] = vertexAt(_midpoint);
    _vertexData[1] = vertexAt(topMid);
    for (int i = 0; i < index; ++i) _vertexData[static_cast<size_t>(i + 2)] = vertexAt(boundaryPoint(i));
    _vertexData.back() = vertexAt(hit);
}

// One strip for the part shown (normal), or two strips for the parts beside
// it (reversed).
void ProgressTimer::updateBar() {
    const float alpha = _percentage / 100.0f;
    // Half the shown size per axis. A rate of 1 follows the percentage and a rate of 0 keeps the
    // axis full: at 40 percent with rate (1, 0) this is (0.2, 0.5), and a centred midpoint shows x
    // 0.3 to 0.7 at full height.
    const Vec2 offset =
        Vec2((1 - _barChangeRate.x) + alpha * _barChangeRate.x, (1 - _barChangeRate.y) + alpha * _barChangeRate.y) *
        0.5f;
    Vec2 min = _midpoint - offset;
    Vec2 max = _midpoint + offset;
    // Slide the shown rectangle back inside the unit square, axis by axis.
    if (min.x < 0) {
        // Moves the far side by the same amount, so the size is kept: with midpoint x 0 the range
        // -0.2 to 0.2 becomes 0 to 0.4, and the bar grows from the left. For rates from 0 to 1 the
        // size is at most 1, so this cannot push the far side out.
        max.x += -min.x;
        min.x = 0;
    }
    if (max.x > 1) {
        min.x -= max.x - 1;
        max.x = 1;
    }
    if (min.y < 0) {
        max.y += -min.y;
        min.y = 0;
    }
    if (max.y > 1) {
        min.y -= max.y - 1;
        max.y = 1;
    }

    if (!_reverseDirection) {
        _vertexData.resize(4);
        _vertexData[0] = vertexAt(Vec2(min.x, max.y));
        _vertexData[1] = vertexAt(Vec2(min.x, min.y));
        _vertexData[2] = vertexAt(Vec2(max.x, max.y));
        _vertexData[3] = vertexAt(Vec2(max.x, min.y));
    } else {
        _vertexData.resize(8);
        // The first four vertices run from the left edge to min.x and the last four from max.x to
        // the right edge. With 0.3 to 0.7 cut out, 0 to 0.3 and 0.7 to 1 are drawn.
        _vertexData[0] = vertexAt(Vec2(0, 1));
        _vertexData[1] = vertexAt(Vec2(0, 0));
        _vertexData[2] = vertexAt(Vec2(min.x, max.y));
        _vertexData[3] = vertexAt(Vec2(min.x, min.y));
        _vertexData[4] = vertexAt(Vec2(max.x, max.y));
        _vertexData[5] = vertexAt(Vec2(max.x, min.y));
        _vertexData[6] = vertexAt(Vec2(1, 1));
        _vertexData[7] = vertexAt(Vec2(1, 0));
    }
}

void ProgressTimer::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    if (_vertexData.empty() || !_sprite || !renderer) return;
    _customCommand.init(_globalZOrder, transform, flags);
    // Runs later, when the renderer works through its queue, so the transform is copied and
    // drawVertexData tests the sprite and vertices again. This node must still exist by then.
    _customCommand.func = [this, renderer, transform]() { drawVertexData(renderer, transform); };
    renderer->addCommand(&_customCommand);
}

void ProgressTimer::drawVertexData(Renderer* renderer, const Mat4& transform) {
    GLProgram* program = getGLProgram();
    if (!program || !_sprite || _vertexData.empty()) return;
    program->use();
    program->setUniformsForBuiltins(transform);
    const BlendFunc& blend = _sprite->getBlendFunc();
    GL::blendFunc(blend.src, blend.dst);
    GL::bindVAO(0);
    GL::enableVertexAttribs((1u << GLProgram::VERTEX_ATTRIB_POSITION) | (1u << GLProgram::VERTEX_ATTRIB_COLOR) |
                            (1u << GLProgram::VERTEX_ATTRIB_TEX_COORD));
    GL::bindTexture2D(_sprite->getTexture());
    // With no buffer bound, the pointers below are read as addresses in _vertexData; with one
    // bound they would count as offsets into it. The binding is taken at each
    // glVertexAttribPointer call, so this has to come first.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    constexpr GLsizei stride = sizeof(V2F_C4B_T2F);
    const V2F_C4B_T2F* data = _vertexData.data();
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, stride, &data->vertices);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, stride, &data->texCoords);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, &data->colors);
    const auto count = static_cast<GLsizei>(_vertexData.size());
    if (_type != Type::RADIAL && _type != Type::BAR) return;
    if (_type == Type::RADIAL) {
        glDrawArrays(GL_TRIANGLE_FAN, 0, count);
        renderer->addDrawnBatches(1);
    } else if (!_reverseDirection) {
        glDrawArrays(GL_TRIANGLE_STRIP, 0, count);
        renderer->addDrawnBatches(1);
    } else {
        // Two separate strips of four vertices: a single strip of eight would also fill the gap
        // between them.
        glDrawArrays(GL_TRIANGLE_STRIP, 0, count / 2);
        glDrawArrays(GL_TRIANGLE_STRIP, 4, count / 2);
        renderer->addDrawnBatches(2);
    }
    renderer->addDrawnVertices(count);
}

}  // namespace stage2d
