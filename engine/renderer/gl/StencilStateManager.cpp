/*
 * Implements nested clipping by giving each level one bit of the stencil buffer, chosen by a
 * counter that all managers share. The first step saves GL state and prepares the level's bit, the
 * second switches from marking to testing, and the third restores the stencil settings and steps
 * the counter back. One manager holds a single set of saved values, so it must finish all three
 * steps before it starts again. Inner levels save and restore the outer level's test, which lets
 * the outer content continue after them.
 */
#include "renderer/gl/StencilStateManager.h"

#include "foundation/base/Log.h"
#include "renderer/gl/GLEnvironment.h"
#include "renderer/gl/GLProgram.h"
#include "renderer/gl/GLProgramCache.h"
#include "renderer/gl/GLStateCache.h"
#include "renderer/gl/RenderState.h"

namespace stage2d {

namespace {

int g_layer = -1;

// glGetIntegerv writes signed integers, while masks and enums are passed back to GL as unsigned
// values.
GLuint queryUnsigned(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return static_cast<GLuint>(value);
}

}  // namespace

int StencilStateManager::currentLayer() { return g_layer; }

void StencilStateManager::drawFullScreenQuadClearStencil() {
    GLEnvironment& environment = glEnvironment();
    // With both matrices at identity, the corners from -1 to 1 are already clip coordinates and
    // span the viewport whatever the camera is.
    environment.pushIdentity(GLEnvironment::MatrixStack::ModelView);
    environment.pushIdentity(GLEnvironment::MatrixStack::Projection);

    GLProgramCache* cache = GLProgramCache::getInstance();
    GLProgram* program = cache ? cache->getGLProgram(GLProgram::SHADER_NAME_POSITION_U_COLOR) : nullptr;
    // Without the program nothing is drawn, but the pops below still run so that the matrix stacks
    // stay balanced.
    if (program) {
        const GLint colorLocation = program->getUniformLocation("u_color");
        program->use();
        program->setUniformsForBuiltins(Mat4::IDENTITY);
        const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        program->setUniformLocationWith4fv(colorLocation, white, 1);

        static const GLfloat vertices[] = {-1.0f, -1.0f, 1.0f, -1.0f, 1.0f, 1.0f, -1.0f, 1.0f};
        // With no array buffer bound, GL reads the vertex pointer as a client memory address
        // instead of a buffer offset.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        GL::enableVertexAttribs(1u << GLProgram::VERTEX_ATTRIB_POSITION);
        glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, 0, vertices);
        glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
        environment.addDrawnBatch(4);
    }

    environment.popMatrix(GLEnvironment::MatrixStack::Projection);
    environment.popMatrix(GLEnvironment::MatrixStack::ModelView);
}

void StencilStateManager::onBeforeVisit() {
    // Levels 0 to 7 are accepted. With eight active, g_layer is 7 and a ninth level is refused.
    if (g_layer + 1 >= kMaxStencilLayers) {
        // Out of stencil bits: this level would alias an outer level's bit and
        // break its clipping. Its shape is drawn nowhere (no colour, depth or
        // stencil writes) and its content only inside the outer levels.
        _refused = true;
        // The counter rises for a refused level too, because onAfterVisit lowers it in both cases.
        ++g_layer;
        log("StencilStateManager: clipping nested deeper than %d levels is not clipped", kMaxStencilLayers);
        glGetBooleanv(GL_COLOR_WRITEMASK, _currentColorWriteMask);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &_currentDepthWriteMask);
        _currentStencilWriteMask = queryUnsigned(GL_STENCIL_WRITEMASK);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glDepthMask(GL_FALSE);
        glStencilMask(0);
        return;
    }
    _refused = false;
    ++g_layer;
    const GLint maskLayer = 1 << g_layer;
    // Collects this level's bit and all lower ones. At g_layer 2, maskLayer is 4 and the result is
    // 4 | 3 = 7.
    _mask_layer_le = maskLayer | (maskLayer - 1);

    _currentStencilEnabled = glIsEnabled(GL_STENCIL_TEST);
    _currentStencilWriteMask = queryUnsigned(GL_STENCIL_WRITEMASK);
    _currentStencilFunc = queryUnsigned(GL_STENCIL_FUNC);
    _currentStencilRef = static_cast<GLint>(queryUnsigned(GL_STENCIL_REF));
    _currentStencilValueMask = queryUnsigned(GL_STENCIL_VALUE_MASK);
    _currentStencilFail = queryUnsigned(GL_STENCIL_FAIL);
    _currentStencilPassDepthFail = queryUnsigned(GL_STENCIL_PASS_DEPTH_FAIL);
    _currentStencilPassDepthPass = queryUnsigned(GL_STENCIL_PASS_DEPTH_PASS);

    glEnable(GL_STENCIL_TEST);
    // Limits stencil writes to this level's bit, so clearing and marking leave the outer levels'
    // bits intact.
    glStencilMask(static_cast<GLuint>(maskLayer));

    glGetBooleanv(GL_DEPTH_WRITEMASK, &_currentDepthWriteMask);
    glDepthMask(GL_FALSE);
    // The shared block has to follow the direct glDepthMask call, or a later bind would compare
    // against a stale value.
    if (RenderState::StateBlock::_defaultState) {
        RenderState::StateBlock::_defaultState->_depthWriteEnabled = false;
    }

    // Clear this level's bit everywhere (set it everywhere when inverted)...
    glStencilFunc(GL_NEVER, maskLayer, static_cast<GLuint>(maskLayer));
    // GL_NEVER makes each fragment fail, so only the first operation runs and no colour is
    // written. GL_REPLACE writes the reference value, which sets the bit, and GL_ZERO clears it.
    glStencilOp(!_inverted ? GL_ZERO : GL_REPLACE, GL_KEEP, GL_KEEP);
    drawFullScreenQuadClearStencil();

    // ...then let every pixel of the shape fail and mark (or unmark) it,
    // without touching colour.
    glStencilFunc(GL_NEVER, maskLayer, static_cast<GLuint>(maskLayer));
    glStencilOp(!_inverted ? GL_REPLACE : GL_ZERO, GL_KEEP, GL_KEEP);

    // The alpha test is enabled only after the full-screen quad, so it filters the shape alone.
    // Fragments at or below the threshold are dropped before the stencil operation and leave the
    // bit unchanged. A threshold of 1 or more skips the test.
    if (_alphaThreshold < 1.0f) {
        _currentAlphaTestEnabled = glIsEnabled(GL_ALPHA_TEST);
        _currentAlphaTestFunc = queryUnsigned(GL_ALPHA_TEST_FUNC);
        glGetFloatv(GL_ALPHA_TEST_REF, &_currentAlphaTestRef);
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_GREATER, _alphaThreshold);
    }
}

void StencilStateManager::onAfterDrawStencil() {
    if (_refused) {
        glColorMask(_currentColorWriteMask[0], _currentColorWriteMask[1], _currentColorWriteMask[2],
                    _currentColorWriteMask[3]);
        glDepthMask(_currentDepthWriteMask);
        glStencilMask(_currentStencilWriteMask);
        return;
    }
    // The saved alpha values are filled only under this same condition, so the threshold must not
    // change between the two steps.
    if (_alphaThreshold < 1.0f) {
        glAlphaFunc(_currentAlphaTestFunc, _currentAlphaTestRef);
        if (!_currentAlphaTestEnabled) {
            glDisable(GL_ALPHA_TEST);
        }
    }
    glDepthMask(_currentDepthWriteMask);
    if (RenderState::StateBlock::_defaultState) {
        RenderState::StateBlock::_defaultState->_depthWriteEnabled = _currentDepthWriteMask != 0;
    }
    // Content passes only where all the collected bits are set. With a mask of 7, a stored value
    // of 7 passes while 5 fails, because the level with bit 2 did not mark that pixel.
    glStencilFunc(GL_EQUAL, _mask_layer_le, static_cast<GLuint>(_mask_layer_le));
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

void StencilStateManager::onAfterVisit() {
    --g_layer;
    if (_refused) {
        return;
    }
    // For a nested level these values are the enclosing level's test, so the rest of the outer
    // content is clipped as before.
    glStencilFunc(_currentStencilFunc, _currentStencilRef, _currentStencilValueMask);
    glStencilOp(_currentStencilFail, _currentStencilPassDepthFail, _currentStencilPassDepthPass);
    glStencilMask(_currentStencilWriteMask);
    if (!_currentStencilEnabled) {
        glDisable(GL_STENCIL_TEST);
    }
}

}  // namespace stage2d
