/*
 * Prepares the background of a camera's pass by drawing instead of calling glClear, which keeps
 * the fill inside the current viewport. The depth brush draws a full quad that writes depth, and
 * the colour brush is the same quad with colour writes turned on. The sky-box brush draws a cube
 * around the camera from a cube texture, using its own buffers and program state. The program
 * state sits in the base class, whose destructor gives back the reference a subclass took. The
 * depth quad puts the depth test, function and write mask back afterwards, while the sky box
 * leaves its GL changes in place and records them in the default state block.
 */
#include "scene/node/CameraBackgroundBrush.h"

#include "foundation/base/AutoreleasedOrNull.h"
#include "renderer/core/Renderer.h"
#include "renderer/gl/GLEnvironment.h"
#include "renderer/gl/GLProgram.h"
#include "renderer/gl/GLProgramCache.h"
#include "renderer/gl/GLProgramState.h"
#include "renderer/gl/GLStateCache.h"
#include "renderer/gl/RenderState.h"
#include "renderer/texture/TextureCube.h"
#include "scene/director/Director.h"
#include "scene/node/Camera.h"

#include <epoxy/gl.h>

#include <new>

namespace stage2d {

CameraBackgroundBrush::~CameraBackgroundBrush() {
    if (_glProgramState) _glProgramState->release();
}

CameraBackgroundBrush* CameraBackgroundBrush::createNoneBrush() {
    auto* brush = new (std::nothrow) CameraBackgroundBrush();
    return autoreleasedOrNull(brush, brush && brush->init());
}

CameraBackgroundDepthBrush* CameraBackgroundBrush::createDepthBrush(float depth) {
    return CameraBackgroundDepthBrush::create(depth);
}

CameraBackgroundColorBrush* CameraBackgroundBrush::createColorBrush(const Color4F& color, float depth) {
    return CameraBackgroundColorBrush::create(color, depth);
}

// --- depth brush ---------------------------------------------------------------------

CameraBackgroundDepthBrush* CameraBackgroundDepthBrush::create(float depth) {
    auto* brush = new (std::nothrow) CameraBackgroundDepthBrush();
    if (brush && brush->init()) {
        brush->_depth = depth;
        brush->autorelease();
        return brush;
    }
    // The brush has not been autoreleased at this point and nothing else holds it, so it is
    // deleted directly; deleting null does nothing.
    delete brush;
    return nullptr;
}

bool CameraBackgroundDepthBrush::init() {
    // Corners run top left, bottom left, top right, bottom right and reach from -1 to 1, the whole
    // of clip space, so no camera matrix is involved. Each holds position, opaque black and
    // texture coordinates. z stays 0, since the depth to write is passed as a uniform.
    _quad[0] = {-1, 1, 0, 0, 0, 0, 255, 0, 1};
    _quad[1] = {-1, -1, 0, 0, 0, 0, 255, 0, 0};
    _quad[2] = {1, 1, 0, 0, 0, 0, 255, 1, 1};
    _quad[3] = {1, -1, 0, 0, 0, 0, 255, 1, 0};
    return true;
}

// True when the quad would only write the far depth over a depth buffer that already holds it, so
// that the draw can be left out. A colour brush has pixels to write and gets false, as does a
// depth such as 0.5. The plain member tests come first, so the GL queries run only when the answer
// still depends on them.
bool CameraBackgroundDepthBrush::rewritesClearedDepth() const {
    // Only the far plane under the usual depth range: its window depth is
    // exactly 1, where other depths and ranges go through rounding.
    if (_clearColor || _depth != 1.0f) return false;
    Renderer* renderer = Director::getInstance()->getRenderer();
    if (!renderer) return false;
    // An offset moves the quad off the far plane.
    if (glIsEnabled(GL_POLYGON_OFFSET_FILL)) return false;
    GLfloat range[2] = {0, 1};
    glGetFloatv(GL_DEPTH_RANGE, range);
    return range[0] == 0.0f && range[1] == 1.0f && renderer->holdsClearedDepth(1.0f);
}

void CameraBackgroundDepthBrush::drawBackground(Camera*) {
    // The shared program state needs a GL context, and every camera makes a
    // depth brush, also where no context exists (nodes built without GL): it
    // is taken on the first draw instead.
    if (!_glProgramState) {
        _glProgramState = GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_CAMERA_CLEAR);
        if (!_glProgramState) return;
        _glProgramState->retain();
    }
    // A plain depth brush must not touch the picture, so its colour writes are masked off. The
    // stencil mask of 0 likewise keeps the stencil buffer as it is.
    const GLboolean colourMask = _clearColor ? GL_TRUE : GL_FALSE;
    glColorMask(colourMask, colourMask, colourMask, colourMask);
    glStencilMask(0);

    const GLboolean depthTestWasOn = glIsEnabled(GL_DEPTH_TEST);
    GLint oldDepthFunction = GL_LESS;
    glGetIntegerv(GL_DEPTH_FUNC, &oldDepthFunction);
    GLboolean oldDepthWrite = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &oldDepthWrite);
    // GL writes no depth while the depth test is off, so the test is turned on, and GL_ALWAYS lets
    // each fragment pass whatever depth was there.
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);

    _glProgramState->setUniformFloat("depth", _depth);
    _glProgramState->apply(Mat4());

    // The vertices are read straight from _quad in client memory. With a buffer bound, GL would
    // take these pointers as offsets into it, so the vertex array and both buffer bindings are
    // cleared first.
    GL::bindVAO(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    GL::enableVertexAttribs((1u << GLProgram::VERTEX_ATTRIB_POSITION) | (1u << GLProgram::VERTEX_ATTRIB_COLOR) |
                            (1u << GLProgram::VERTEX_ATTRIB_TEX_COORD));
    const auto* base = reinterpret_cast<const char*>(_quad);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, sizeof(QuadVertex),
                          base + offsetof(QuadVertex, x));
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(QuadVertex),
                          base + offsetof(QuadVertex, r));
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, sizeof(QuadVertex),
                          base + offsetof(QuadVertex, u));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    // Only the draw is left out when it would rewrite what is there: the state
    // set around it stays as it was, later draws may rely on it.
    if (!rewritesClearedDepth()) {
        // Two triangles share the edge from bottom left to top right, and both wind
        // counter-clockwise.
        static const GLushort indices[6] = {0, 1, 2, 3, 2, 1};
        glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, indices);
    }

    // The depth state goes back to what was read above, so a caller that had the test or depth
    // writes off finds them off again.
    if (!depthTestWasOn) glDisable(GL_DEPTH_TEST);
    glDepthFunc(static_cast<GLenum>(oldDepthFunction));
    if (!oldDepthWrite) glDepthMask(GL_FALSE);
    glStencilMask(0xFFFFF);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// --- colour brush --------------------------------------------------------------------

CameraBackgroundColorBrush* CameraBackgroundColorBrush::create(const Color4F& color, float depth) {
    auto* brush = new (std::nothrow) CameraBackgroundColorBrush();
    if (brush && brush->init()) {
        brush->setColor(color);
        brush->setDepth(depth);
        brush->autorelease();
        return brush;
    }
    delete brush;
    return nullptr;
}

bool CameraBackgroundColorBrush::init() {
    CameraBackgroundDepthBrush::init();
    // This one flag is the difference from the depth brush: it opens the colour mask in
    // drawBackground and stops the draw from being skipped.
    _clearColor = true;
    return true;
}

void CameraBackgroundColorBrush::setColor(const Color4F& color) {
    const Color4B bytes(color);
    // All four corners get the same colour, so interpolation across the quad gives a flat fill.
    for (QuadVertex& vertex : _quad) {
        vertex.r = bytes.r;
        vertex.g = bytes.g;
        vertex.b = bytes.b;
        vertex.a = bytes.a;
    }
}

// --- sky-box brush -------------------------------------------------------------------

CameraBackgroundBrush* CameraBackgroundBrush::createSkyboxBrush(
    const std::string& positiveX, const std::string& negativeX, const std::string& positiveY,
    const std::string& negativeY, const std::string& positiveZ, const std::string& negativeZ) {
    return CameraBackgroundSkyBoxBrush::create(positiveX, negativeX, positiveY, negativeY, positiveZ, negativeZ);
}

CameraBackgroundSkyBoxBrush* CameraBackgroundSkyBoxBrush::create(
    const std::string& positiveX, const std::string& negativeX, const std::string& positiveY,
    const std::string& negativeY, const std::string& positiveZ, const std::string& negativeZ) {
    TextureCube* texture = TextureCube::create(positiveX, negativeX, positiveY, negativeY, positiveZ, negativeZ);
    if (!texture) return nullptr;
    // Clamping keeps filtering at the border of a face from wrapping round to its opposite side,
    // which would show as seams.
    texture->setTexParameters({GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE});
    auto* brush = new (std::nothrow) CameraBackgroundSkyBoxBrush();
    if (brush && brush->init()) {
        brush->autorelease();
        // This has to follow init: setTexture hands the texture to the program state, which init
        // creates.
        brush->setTexture(texture);
        return brush;
    }
    delete brush;
    return nullptr;
}

CameraBackgroundSkyBoxBrush* CameraBackgroundSkyBoxBrush::create() {
    auto* brush = new (std::nothrow) CameraBackgroundSkyBoxBrush();
    return autoreleasedOrNull(brush, brush && brush->init());
}

CameraBackgroundSkyBoxBrush::~CameraBackgroundSkyBoxBrush() {
    if (_texture) _texture->release();
    // Deleting these names needs the GL context they were made in to be current. Names still 0
    // were never made and are skipped.
    if (_vertexBuffer) glDeleteBuffers(1, &_vertexBuffer);
    if (_indexBuffer) glDeleteBuffers(1, &_indexBuffer);
    if (_vao && glEnvironment().supportsShareableVAO()) {
        GL::bindVAO(0);
        glDeleteVertexArrays(1, &_vao);
    }
}

bool CameraBackgroundSkyBoxBrush::init() {
    GLProgram* program = GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_3D_SKYBOX);
    if (!program) return false;
    // Its own state, not the shared one: the texture and rotation are this brush's.
    _glProgramState = GLProgramState::create(program);
    if (!_glProgramState) return false;
    _glProgramState->retain();
    // The null pointer means offset 0 in the vertex buffer. It is set before initBuffer, which
    // stores the attribute layout in the vertex array.
    _glProgramState->setVertexAttribPointer(GLProgram::ATTRIBUTE_NAME_POSITION, 3, GL_FLOAT, GL_FALSE, sizeof(Vec3),
                                            nullptr);
    initBuffer();
    return true;
}

// Builds the cube's buffers and, where supported, a vertex array that remembers them. Earlier
// objects are deleted first, so calling it again replaces them. Without vertex arrays,
// drawBackground binds the buffers and sets the attribute itself for each draw.
void CameraBackgroundSkyBoxBrush::initBuffer() {
    if (_vertexBuffer) glDeleteBuffers(1, &_vertexBuffer);
    if (_indexBuffer) glDeleteBuffers(1, &_indexBuffer);
    _vertexBuffer = _indexBuffer = 0;
    const bool useVAO = glEnvironment().supportsShareableVAO();
    if (useVAO) {
        if (_vao) {
            GL::bindVAO(0);
            glDeleteVertexArrays(1, &_vao);
        }
        glGenVertexArrays(1, &_vao);
        GL::bindVAO(_vao);
    }
    static const Vec3 corners[8] = {{1, -1, 1},  {1, 1, 1},  {-1, 1, 1},  {-1, -1, 1},
                                    {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}};
    glGenBuffers(1, &_vertexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, _vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
    // Six faces of two triangles each, 36 indices over 8 shared corners. The triangles wind
    // counter-clockwise as seen from the centre, so the back-face culling in drawBackground keeps
    // the inner sides. The first, 2, 1, 0, lies on the z = 1 face and its normal points to -z,
    // towards the centre.
    static const uint8_t indices[36] = {2, 1, 0, 3, 2, 0, 1, 5, 4, 1, 4, 0, 4, 5, 6, 4, 6, 7,
                                        7, 6, 2, 7, 2, 3, 2, 6, 5, 2, 5, 1, 3, 0, 4, 3, 4, 7};
    glGenBuffers(1, &_indexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);
    if (useVAO) {
        glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_POSITION);
        _glProgramState->applyAttributes(false);
        // The vertex array is unbound before the index buffer below. The index binding belongs to
        // the bound vertex array, so the other order would take the indices out of it.
        GL::bindVAO(0);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void CameraBackgroundSkyBoxBrush::setTexture(TextureCube* texture) {
    // Retaining first keeps a texture alive that is set a second time.
    if (texture) texture->retain();
    if (_texture) _texture->release();
    _texture = texture;
    if (_texture && _glProgramState) _glProgramState->setUniformTexture("u_Env", _texture);
}

void CameraBackgroundSkyBoxBrush::drawBackground(Camera* camera) {
    if (!_actived || !camera || !_glProgramState) return;
    Mat4 cameraModelMat = camera->getNodeToWorldTransform();
    // Dropping the translation leaves only the camera's turning and scale, so the sky turns with
    // the view but never comes nearer as the camera moves.
    cameraModelMat.m[12] = cameraModelMat.m[13] = cameraModelMat.m[14] = 0;
    _glProgramState->setUniformVec4("u_color", Vec4(1, 1, 1, 1));
    _glProgramState->setUniformMat4("u_cameraRot", cameraModelMat);
    _glProgramState->apply(Mat4());

    // The shared default state block mirrors GL: record what changes here.
    RenderState::StateBlock* defaults = RenderState::StateBlock::_defaultState;
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    // Each covered pixel is drawn and gets the sky's depth, whatever an earlier camera left in the
    // buffer.
    glDepthFunc(GL_ALWAYS);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);
    if (defaults) {
        defaults->setDepthTest(true);
        defaults->setDepthWrite(true);
        defaults->setDepthFunction(GL_ALWAYS);
        defaults->setCullFace(true);
        defaults->setCullFaceSide(GL_BACK);
        defaults->setBlend(false);
    }

    const bool useVAO = glEnvironment().supportsShareableVAO();
    if (useVAO) {
        // The vertex array brings the index buffer and the attribute with it, so nothing more is
        // bound here.
        GL::bindVAO(_vao);
    } else {
        GL::enableVertexAttribs(1u << GLProgram::VERTEX_ATTRIB_POSITION);
        glBindBuffer(GL_ARRAY_BUFFER, _vertexBuffer);
        glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, sizeof(Vec3), nullptr);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _indexBuffer);
    }
    // The indices are single bytes and start at offset 0 of the bound index buffer.
    glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_BYTE, nullptr);
    if (useVAO) {
        GL::bindVAO(0);
    } else {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    if (Renderer* renderer = Director::getInstance()->getRenderer()) {
        renderer->addDrawnBatches(1);
        // Counts the 8 shared corners, not the 36 indices.
        renderer->addDrawnVertices(8);
    }
}

}  // namespace stage2d
