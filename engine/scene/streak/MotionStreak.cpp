/*
 * Keeps a ribbon of points that follow a moving head and draws it as a textured strip.
 * Initialisation sizes parallel arrays for the largest number of points; update then ages the
 * points, closes the gaps left by faded ones, appends the head and refreshes the strip's vertices,
 * colours and texture coordinates in place. Nothing is appended until a position has been set or
 * the starting position is marked as initialised. Drawing needs two points and takes one of two
 * routes: indexed triangles the renderer can batch, or a custom command that issues the strip
 * itself when the program was changed or the strip is too big.
 */
#include "scene/streak/MotionStreak.h"

#include <cmath>

#include "foundation/base/Log.h"
#include "foundation/base/NumberConversions.h"
#include "foundation/math/PolylineStrip.h"
#include "renderer/core/Renderer.h"
#include "renderer/gl/GLProgram.h"
#include "renderer/gl/GLProgramState.h"
#include "renderer/gl/GLStateCache.h"
#include "renderer/image/Image.h"
#include "renderer/texture/Texture2D.h"
#include "renderer/texture/TextureCache.h"
#include "scene/director/Director.h"

namespace stage2d {

namespace {

const char* const kWhiteTextureKey = "/streak_1x1_white_image";

// What a streak without a texture of its own draws with.
Texture2D* whiteTexture() {
    TextureCache* cache = Director::getInstance()->getTextureCache();
    // The texture is looked up by key on each call and no pointer is kept here, so if the cache
    // has dropped it, the next call makes it again. White leaves the vertex colours unchanged when
    // multiplied with them.
    if (Texture2D* texture = cache->getTextureForKey(kWhiteTextureKey)) return texture;
    unsigned char pixel[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    auto* image = new Image();
    Texture2D* texture = nullptr;
    if (image->initWithRawData(pixel, sizeof(pixel), 1, 1, 8, false))
        texture = cache->addImage(image, kWhiteTextureKey);
    image->release();
    return texture;
}

// Shared by both create functions: init is a callable that runs the matching initWithFade. A
// streak that fails is deleted outright, as it has not yet been handed to the autorelease pool.
template <typename Init>
MotionStreak* made(Init init) {
    auto* streak = new MotionStreak();
    if (!init(streak)) {
        delete streak;
        return nullptr;
    }
    streak->autorelease();
    return streak;
}

}  // namespace

MotionStreak* MotionStreak::create(float fade, float minSeg, float stroke, const Color3B& color,
                                   const std::string& path) {
    return made([&](MotionStreak* s) { return s->initWithFade(fade, minSeg, stroke, color, path); });
}

MotionStreak* MotionStreak::create(float fade, float minSeg, float stroke, const Color3B& color, Texture2D* texture) {
    return made([&](MotionStreak* s) { return s->initWithFade(fade, minSeg, stroke, color, texture); });
}

MotionStreak::~MotionStreak() {
    if (_texture) _texture->release();
    if (_initialProgramState) _initialProgramState->release();
}

bool MotionStreak::initWithFade(float fade, float minSeg, float stroke, const Color3B& color, const std::string& path) {
    // An empty path skips the cache and gives a null texture, which is allowed: drawing then falls
    // back to the white one.
    Texture2D* texture = path.empty() ? nullptr : Director::getInstance()->getTextureCache()->addImage(path);
    return initWithFade(fade, minSeg, stroke, color, texture);
}

bool MotionStreak::initWithFade(float fade, float minSeg, float stroke, const Color3B& color, Texture2D* texture) {
    // A fade that is not a positive time has no capacity to derive (0 gives
    // two points, a negative one an underflowed count).
    if (!(fade > 0) || !std::isfinite(fade)) {
        log("MotionStreak: the fade time %g is not a positive number of seconds", static_cast<double>(fade));
        return false;
    }
    // The base class's setter is named explicitly because the override moves the ribbon's head and
    // would mark the starting position as set.
    Node::setPosition(Vec2::ZERO);
    setAnchorPoint(Vec2::ZERO);
    setIgnoreAnchorPointForPosition(true);
    _startingPositionInitialized = false;
    _positionR = Vec2::ZERO;
    _fastMode = true;
    // A segment length of -1 asks for a fifth of the stroke. The value is then squared, so update
    // can compare squared distances without a root: a stroke of 10 gives 2, stored as 4.
    _minSeg = (minSeg == -1.0f) ? stroke / 5.0f : minSeg;
    _minSeg *= _minSeg;
    _stroke = stroke;
    // A point's state runs from 1 down to 0 over the fade time, so a second costs 1 / fade of it:
    // with a fade of 0.5, a frame of 0.1 seconds takes off 0.2.
    _fadeDelta = 1.0f / fade;

    const float interval = Director::getInstance()->getAnimationInterval();
    const float rate = interval > 0 ? 1.0f / interval : 60.0f;
    // One point a frame for the length of the fade, plus two. At 60 frames a second a fade of 0.5
    // gives 32 points. The sum is done in double and capped before the conversion, so a huge fade
    // cannot overflow the count; at that rate the cap is reached at about 1092 seconds.
    const double points = std::floor(static_cast<double>(fade) * static_cast<double>(rate)) + 2;
    _maxPoints = points >= kMaxPoints ? kMaxPoints : static_cast<uint32_t>(truncateToInt64(points));

    _pointCount = 0;
    _previousPointCount = 0;
    // The arrays run in parallel: point i owns state i, position i, strip vertices and texture
    // coordinates 2i and 2i + 1, and the eight colour bytes from 8i (two RGBA values). Code that
    // moves a point has to keep them in step.
    _pointState.assign(_maxPoints, 0.0f);
    _pointVertexes.assign(_maxPoints, Vec2::ZERO);
    _vertices.assign(static_cast<size_t>(_maxPoints) * 2, Vec2::ZERO);
    _texCoords.assign(static_cast<size_t>(_maxPoints) * 2, Tex2F());
    _colorPointer.assign(static_cast<size_t>(_maxPoints) * 8, 0);
    _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    setGLProgramState(
        GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR, texture));
    GLProgramState* initial = getGLProgramState();
    // The new state is retained before the old one is released, because a second initialisation
    // may get the same object back.
    if (initial) initial->retain();
    if (_initialProgramState) _initialProgramState->release();
    _initialProgramState = initial;
    // A strip of n points is 2n - 2 triangles over 2n vertices: (i, i + 1, i + 2).
    // Commands queued before (a script drew the streak by hand, then made it
    // again) point into the old arrays: they go once those are drawn.
    Renderer::releaseAfterQueuedCommands(
        [vertices = std::move(_triangleVertices), indices = std::move(_triangleIndices)] {});
    _triangleVertices.assign(static_cast<size_t>(_maxPoints) * 2, V3F_C4B_T2F());
    _triangleIndices.clear();
    // drawsAsTriangles reads _maxPoints and _initialProgramState, so both must be set by now. It
    // also bounds the vertex count by the renderer's buffer, which keeps the indices within 16
    // bits. For 32 points this writes 62 triangles, 186 indices.
    if (_maxPoints >= 2 && drawsAsTriangles()) {
        _triangleIndices.reserve((static_cast<size_t>(_maxPoints) * 2 - 2) * 3);
        for (uint32_t i = 0; i + 2 < _maxPoints * 2; ++i) {
            for (uint32_t k = 0; k < 3; ++k) _triangleIndices.push_back(static_cast<unsigned short>(i + k));
        }
    }
    setTexture(texture);
    setColor(color);
    scheduleUpdate();
    return true;
}

void MotionStreak::setTexture(Texture2D* texture) {
    // Setting the same texture again returns early and leaves the reference count alone. Otherwise
    // the new texture is retained before the old one is let go.
    if (texture == _texture) return;
    if (texture) texture->retain();
    if (_texture) _texture->release();
    _texture = texture;
}

void MotionStreak::tintWithColor(const Color3B& color) {
    setColor(color);
    // Both vertices of each live point are recoloured; the alpha byte is skipped, since it holds
    // the point's age.
    for (uint32_t i = 0; i < _pointCount * 2; ++i) {
        uint8_t* rgba = &_colorPointer[static_cast<size_t>(i) * 4];
        rgba[0] = color.r;
        rgba[1] = color.g;
        rgba[2] = color.b;
    }
}

void MotionStreak::setPosition(const Vec2& position) {
    // This flag lets update start: without it the ribbon would begin at the origin and streak
    // across to the first real position.
    _startingPositionInitialized = true;
    _positionR = position;
}

void MotionStreak::setPosition(float x, float y) { setPosition(Vec2(x, y)); }

void MotionStreak::getPosition(float* x, float* y) const {
    *x = _positionR.x;
    *y = _positionR.y;
}

void MotionStreak::setPositionX(float x) {
    // Setting one coordinate is enough to start the ribbon; the other keeps its last value, zero
    // after initialisation.
    _startingPositionInitialized = true;
    _positionR.x = x;
}

void MotionStreak::setPositionY(float y) {
    _startingPositionInitialized = true;
    _positionR.y = y;
}

Vec3 MotionStreak::getPosition3D() const { return Vec3(_positionR.x, _positionR.y, getPositionZ()); }

void MotionStreak::update(float delta) {
    if (!_startingPositionInitialized || _maxPoints == 0) return;
    // Turns seconds into a share of the fade time, the unit of the point states.
    delta *= _fadeDelta;

    // Counts the points dropped so far in this pass. Survivors move down by that many places, so
    // the arrays stay dense and in order from oldest to newest: if point 0 has faded, point 1
    // lands in slot 0. Going forwards is what makes this work in place, as the target slot has
    // already been read.
    uint32_t mov = 0;
    for (uint32_t i = 0; i < _pointCount; ++i) {
        _pointState[i] -= delta;
        if (_pointState[i] <= 0) {
            ++mov;
            continue;
        }
        const uint32_t n = i - mov;
        if (mov > 0) {
            _pointState[n] = _pointState[i];
            _pointVertexes[n] = _pointVertexes[i];
            _vertices[n * 2] = _vertices[i * 2];
            _vertices[n * 2 + 1] = _vertices[i * 2 + 1];
            // Three bytes are copied for each vertex; the fourth, alpha, is written below from the
            // new age.
            for (int k = 0; k < 3; ++k) {
                _colorPointer[n * 8 + k] = _colorPointer[i * 8 + k];
                _colorPointer[n * 8 + 4 + k] = _colorPointer[i * 8 + 4 + k];
            }
        }
        // A state of 0.5 gives 127.5, cut to 127. The same alpha goes to both vertices, so the
        // ribbon fades along its length and not across it.
        const auto alpha = saturateTo<uint8_t>(truncateToInt32(_pointState[n] * 255.0f));
        _colorPointer[n * 8 + 3] = alpha;
        _colorPointer[n * 8 + 7] = alpha;
    }
    _pointCount -= mov;

    bool append = _pointCount < _maxPoints;
    if (append && _pointCount > 0) {
        // Both limits are on squared distances. With 4 stored, the head must be at least 2 units
        // from the last point and about 2.83 (the root of 8) from the one before it, which also
        // holds back a head that doubles back. When the buffer is full, nothing is added until a
        // point fades.
        const bool tooNearLast = _positionR.distanceSquared(_pointVertexes[_pointCount - 1]) < _minSeg;
        const bool tooNearBefore =
            _pointCount > 1 && _positionR.distanceSquared(_pointVertexes[_pointCount - 2]) < _minSeg * 2;
        append = !tooNearLast && !tooNearBefore;
    }
    if (append) {
        const uint32_t c = _pointCount;
        _pointVertexes[c] = _positionR;
        _pointState[c] = 1.0f;
        // The colour is taken when the point is born, so a later setColor leaves the older part of
        // the ribbon as it was.
        const Color3B& color = getDisplayedColor();
        for (int half = 0; half < 2; ++half) {
            uint8_t* rgba = &_colorPointer[c * 8 + half * 4];
            rgba[0] = color.r;
            rgba[1] = color.g;
            rgba[2] = color.b;
            rgba[3] = 255;
        }
        if (c > 0 && _fastMode) {
            // Fast mode computes strip vertices for the new point alone and leaves earlier ones as
            // they are. The second point is the exception: the first had no neighbour to take a
            // direction from, so both are computed together.
            if (c > 1) {
                polylineToStrip(_pointVertexes.data(), _stroke, _vertices.data(), c, 1);
            } else {
                polylineToStrip(_pointVertexes.data(), _stroke, _vertices.data(), 0, 2);
            }
        }
        ++_pointCount;
    }
    // Without fast mode the strip is rebuilt from all the points each frame, so older vertices
    // follow the changes in their neighbours, at a cost that grows with the ribbon's length.
    if (!_fastMode) polylineToStrip(_pointVertexes.data(), _stroke, _vertices.data(), 0, _pointCount);

    // The coordinates depend on the number of points and nothing else, so they are rewritten when
    // that changes. Four points get 0, 0.25, 0.5 and 0.75 along the length, with 0 at the oldest.
    if (_pointCount != 0 && _previousPointCount != _pointCount) {
        const float texDelta = 1.0f / static_cast<float>(_pointCount);
        for (uint32_t i = 0; i < _pointCount; ++i) {
            _texCoords[i * 2] = Tex2F(0, texDelta * static_cast<float>(i));
            _texCoords[i * 2 + 1] = Tex2F(1, texDelta * static_cast<float>(i));
        }
        _previousPointCount = _pointCount;
    }
}

void MotionStreak::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    if (_pointCount <= 1 || renderer == nullptr) return;
    if (drawsAsTriangles() && !_triangleIndices.empty()) {
        queueTriangles(renderer, transform, flags);
        return;
    }
    _customCommand.init(_globalZOrder, transform, flags);
    // The function runs later, when the renderer reaches the command, so the transform is captured
    // by value; the streak itself must still exist then.
    _customCommand.func = [this, renderer, transform]() { drawStrip(renderer, transform); };
    renderer->addCommand(&_customCommand);
}

bool MotionStreak::drawsAsTriangles() const {
    const uint64_t vertices = uint64_t(_maxPoints) * 2;
    // The sizes are judged by the ribbon's capacity, not its present length, so the route does not
    // flip as the ribbon grows and shrinks.
    return _initialProgramState != nullptr && getGLProgramState() == _initialProgramState &&
           vertices <= uint64_t(Renderer::VBO_SIZE) && (vertices - 2) * 3 <= uint64_t(Renderer::INDEX_VBO_SIZE);
}

// The same triangles the strip draws, handed to the renderer in the streak's own
// coordinates: it moves them by the transform and draws streaks that share a
// texture and blend function together.
void MotionStreak::queueTriangles(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    Texture2D* texture = _texture ? _texture : whiteTexture();
    if (texture == nullptr) return;
    // A program without the model-view-projection step is used, because the renderer has already
    // moved the vertices by the transform.
    GLProgramState* state =
        GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP, texture);
    if (state == nullptr) return;
    const uint32_t count = _pointCount * 2;
    for (uint32_t i = 0; i < count; ++i) {
        V3F_C4B_T2F& v = _triangleVertices[i];
        v.vertices = Vec3(_vertices[i].x, _vertices[i].y, 0);
        const uint8_t* rgba = &_colorPointer[static_cast<size_t>(i) * 4];
        v.colors = Color4B(rgba[0], rgba[1], rgba[2], rgba[3]);
        v.texCoords = _texCoords[i];
    }
    TrianglesCommand::Triangles triangles;
    // The command points into these members instead of copying them, so they must stay in place
    // until it is drawn; that is why they are sized once, at initialisation.
    triangles.verts = _triangleVertices.data();
    triangles.indices = _triangleIndices.data();
    triangles.vertCount = static_cast<int>(count);
    // The index pattern is the same for any length, so a shorter ribbon uses the front part of it:
    // 3 points are 6 vertices, 4 triangles, 12 indices.
    triangles.indexCount = static_cast<int>((count - 2) * 3);
    _trianglesCommand.init(_globalZOrder, texture, state, _blendFunc, triangles, transform, flags);
    renderer->addCommand(&_trianglesCommand);
}

void MotionStreak::drawStrip(Renderer* renderer, const Mat4& transform) {
    GLProgram* program = getGLProgram();
    // The count is tested again because reset may have emptied the ribbon between queueing and
    // drawing.
    if (program == nullptr || _pointCount <= 1) return;
    program->use();
    program->setUniformsForBuiltins(transform);
    GL::blendFunc(_blendFunc.src, _blendFunc.dst);
    GL::bindVAO(0);
    GL::enableVertexAttribs((1u << GLProgram::VERTEX_ATTRIB_POSITION) | (1u << GLProgram::VERTEX_ATTRIB_COLOR) |
                            (1u << GLProgram::VERTEX_ATTRIB_TEX_COORD));
    GL::bindTexture2D(_texture ? _texture : whiteTexture());
    // With no buffer bound, the pointers below are read as addresses in client memory, not as
    // offsets into a buffer.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, 0, _vertices.data());
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, 0, _texCoords.data());
    // The colour bytes are normalised, so 255 reaches the shader as 1.0.
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, _colorPointer.data());
    const auto count = static_cast<GLsizei>(_pointCount * 2);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, count);
    renderer->addDrawnBatches(1);
    renderer->addDrawnVertices(count);
}

}  // namespace stage2d
