#include "scene/node/CameraBackgroundBrush.h"

#include "renderer/gl/GLProgram.h"
#include "renderer/gl/GLProgramState.h"
#include "renderer/gl/GLStateCache.h"

#include <epoxy/gl.h>

#include <new>

namespace stage2d {

CameraBackgroundBrush::~CameraBackgroundBrush() {
    if (_glProgramState) _glProgramState->release();
}

CameraBackgroundBrush* CameraBackgroundBrush::createNoneBrush() {
    auto* brush = new (std::nothrow) CameraBackgroundBrush();
    if (brush && brush->init()) {
        brush->autorelease();
        return brush;
    }
    delete brush;
    return nullptr;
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
    delete brush;
    return nullptr;
}

bool CameraBackgroundDepthBrush::init() {
    _quad[0] = {-1, 1, 0, 0, 0, 0, 255, 0, 1};
    _quad[1] = {-1, -1, 0, 0, 0, 0, 255, 0, 0};
    _quad[2] = {1, 1, 0, 0, 0, 0, 255, 1, 1};
    _quad[3] = {1, -1, 0, 0, 0, 0, 255, 1, 0};
    return true;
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
    const GLboolean colourMask = _clearColor ? GL_TRUE : GL_FALSE;
    glColorMask(colourMask, colourMask, colourMask, colourMask);
    glStencilMask(0);

    const GLboolean depthTestWasOn = glIsEnabled(GL_DEPTH_TEST);
    GLint oldDepthFunction = GL_LESS;
    glGetIntegerv(GL_DEPTH_FUNC, &oldDepthFunction);
    GLboolean oldDepthWrite = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &oldDepthWrite);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);

    _glProgramState->setUniformFloat("depth", _depth);
    _glProgramState->apply(Mat4());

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
    static const GLushort indices[6] = {0, 1, 2, 3, 2, 1};
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, indices);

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
    _clearColor = true;
    return true;
}

void CameraBackgroundColorBrush::setColor(const Color4F& color) {
    const Color4B bytes(color);
    for (QuadVertex& vertex : _quad) {
        vertex.r = bytes.r;
        vertex.g = bytes.g;
        vertex.b = bytes.b;
        vertex.a = bytes.a;
    }
}

}  // namespace stage2d
