/*
 * Remembers the GL state last asked for, drops requests that would change nothing and counts calls
 * that get through. The setters compare the wanted value with the shared g_state and record it
 * before calling GL. Texture binds funnel into bindTextureN, and blend changes go through
 * setBlending, which keeps RenderState's default block in step. Deleting an object also makes the
 * cache forget its name.
 */
#include "renderer/gl/GLStateCache.h"

#include "renderer/gl/GLEnvironment.h"
#include "renderer/gl/GLTexture.h"
#include "renderer/gl/RenderState.h"

namespace stage2d::GL {

namespace {

// -1 never equals a real value, so the first request after start or
// invalidation always reaches GL.
struct CachedState {
    GLint program = -1;
    GLint textures[kMaxCachedTextureUnits];
    GLint blendSource = -1;
    GLint blendDestination = -1;
    // Holds the enum, GL_TEXTURE0 plus the unit, not the bare index.
    GLint activeUnit = -1;
    // 0 matches GL's initial state, where no vertex array object is bound; the mask below likewise
    // starts with no attribute enabled.
    GLuint vao = 0;
    uint32_t attribFlags = 0;

    CachedState() { forgetTextures(); }
    void forgetTextures() {
        for (GLint& texture : textures) {
            texture = -1;
        }
    }
};

CachedState g_state;
StateCacheCounters g_counters;

// Blending as the pair asks, mirrored into the default state block.
void setBlending(GLenum source, GLenum destination) {
    RenderState::StateBlock* defaults = RenderState::StateBlock::_defaultState;
    if (source == GL_ONE && destination == GL_ZERO) {
        glDisable(GL_BLEND);
        ++g_counters.blendEnable;
        if (defaults) {
            defaults->_blendEnabled = false;
        }
        // glBlendFunc is not called for this pair, so the factors stay as they were, both in GL
        // and in the state block.
        return;
    }
    glEnable(GL_BLEND);
    glBlendFunc(source, destination);
    ++g_counters.blendEnable;
    ++g_counters.blendFunc;
    if (defaults) {
        defaults->_blendEnabled = true;
        defaults->_blendSrc = source;
        defaults->_blendDst = destination;
    }
}

}  // namespace

void useProgram(GLuint program) {
    if (static_cast<GLint>(program) != g_state.program) {
        g_state.program = static_cast<GLint>(program);
        glUseProgram(program);
        ++g_counters.useProgram;
    }
}

void deleteProgram(GLuint program) {
    if (static_cast<GLint>(program) == g_state.program) {
        // GL may hand out a deleted name again; a remembered one would make useProgram skip the
        // new program.
        g_state.program = -1;
    }
    glDeleteProgram(program);
}

void bindTexture2D(GLuint textureName) { bindTexture2DN(0, textureName); }

void bindTexture2D(const GLTexture* texture) {
    if (!texture) {
        return;
    }
    bindTexture2DN(0, texture->getName());
    const GLuint alpha = texture->getAlphaTextureName();
    if (alpha != 0) {
        bindTexture2DN(1, alpha);
    }
}

void bindTexture2DN(GLuint textureUnit, GLuint textureName) { bindTextureN(textureUnit, textureName, GL_TEXTURE_2D); }

void bindTextureN(GLuint textureUnit, GLuint textureName, GLenum textureType) {
    if (textureUnit < kMaxCachedTextureUnits) {
        if (g_state.textures[textureUnit] == static_cast<GLint>(textureName)) {
            // A hit returns before activeTexture, so the active unit can differ from textureUnit
            // afterwards.
            return;
        }
        g_state.textures[textureUnit] = static_cast<GLint>(textureName);
    }
    activeTexture(GL_TEXTURE0 + textureUnit);
    glBindTexture(textureType, textureName);
    ++g_counters.bindTexture;
}

void deleteTexture(GLuint textureName) {
    // One name can sit on several units, so the search goes on after a hit. GL unbinds a deleted
    // texture, and a reused name would otherwise look bound already.
    for (GLint& cached : g_state.textures) {
        if (cached == static_cast<GLint>(textureName)) {
            cached = -1;
        }
    }
    glDeleteTextures(1, &textureName);
}

void deleteTextureN(GLuint, GLuint textureName) { deleteTexture(textureName); }

void activeTexture(GLenum textureUnit) {
    if (static_cast<GLint>(textureUnit) != g_state.activeUnit) {
        g_state.activeUnit = static_cast<GLint>(textureUnit);
        glActiveTexture(textureUnit);
        ++g_counters.activeTexture;
    }
}

void blendFunc(GLenum source, GLenum destination) {
    if (static_cast<GLint>(source) == g_state.blendSource &&
        static_cast<GLint>(destination) == g_state.blendDestination) {
        return;
    }
    g_state.blendSource = static_cast<GLint>(source);
    g_state.blendDestination = static_cast<GLint>(destination);
    setBlending(source, destination);
}

void blendResetToCache() {
    // Nothing is compared here: GL is what may have drifted, so the cached pair is sent again
    // although it has not changed.
    glBlendEquation(GL_FUNC_ADD);
    setBlending(static_cast<GLenum>(g_state.blendSource), static_cast<GLenum>(g_state.blendDestination));
}

void bindVAO(GLuint vaoName) {
    if (!glEnvironment().supportsShareableVAO() || g_state.vao == vaoName) {
        return;
    }
    g_state.vao = vaoName;
    glBindVertexArray(vaoName);
    ++g_counters.bindVAO;
}

void enableVertexAttribs(uint32_t flags) {
    // Enabled arrays belong to the bound vertex array object and the mask describes object 0, so
    // that one is bound first.
    bindVAO(0);
    if (flags == g_state.attribFlags) {
        return;
    }
    // Going from mask 0x3 to 0x6 disables attribute 0, leaves 1 alone and enables 2: two GL calls.
    for (int i = 0; i < kMaxCachedVertexAttribs; ++i) {
        const uint32_t bit = 1u << i;
        const bool wanted = (flags & bit) != 0;
        if (wanted != ((g_state.attribFlags & bit) != 0)) {
            if (wanted) {
                glEnableVertexAttribArray(static_cast<GLuint>(i));
            } else {
                glDisableVertexAttribArray(static_cast<GLuint>(i));
            }
            ++g_counters.vertexAttribToggle;
        }
    }
    g_state.attribFlags = flags;
}

void disableVertexAttrib(GLuint index) {
    glDisableVertexAttribArray(index);
    ++g_counters.vertexAttribToggle;
    // An index of 32 or more would shift past the 32-bit mask, which is undefined, hence the range
    // check.
    if (index < static_cast<GLuint>(kMaxCachedVertexAttribs)) g_state.attribFlags &= ~(1u << index);
}

void invalidateStateCache() {
    glEnvironment().resetMatrixStacks();
    g_state.program = -1;
    g_state.forgetTextures();
    g_state.blendSource = -1;
    g_state.blendDestination = -1;
    g_state.vao = 0;
    g_state.attribFlags = 0;
}

void setProjectionMatrixDirty() {}

const StateCacheCounters& stateCacheCounters() { return g_counters; }

void resetStateCacheCounters() { g_counters = StateCacheCounters{}; }

}  // namespace stage2d::GL
