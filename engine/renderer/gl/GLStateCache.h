#pragma once

#include <cstdint>

#include <epoxy/gl.h>

namespace stage2d {

class GLTexture;

// The GL state the engine last set: program, texture per unit, active unit,
// blend function, vertex array object and enabled generic attributes. Each
// setter reaches GL only when the requested value differs from the cached one.
// The cache knows only what went through it: code that calls GL directly must
// leave the state as the cache believes it is, or invalidate the cache.
// Process-wide, main thread only.
namespace GL {

// Units the texture cache tracks (0 to 15); binds on higher units always reach GL.
constexpr int kMaxCachedTextureUnits = 16;
// Generic attributes the enable mask covers.
constexpr int kMaxCachedVertexAttribs = 16;

void useProgram(GLuint program);
// Forgets the program when it is the cached one, then deletes it.
void deleteProgram(GLuint program);

void bindTexture2D(GLuint textureName);
// The texture's name on unit 0 and, when it has one, its alpha texture on unit 1.
void bindTexture2D(const GLTexture* texture);
void bindTexture2DN(GLuint textureUnit, GLuint textureName);
// As bindTexture2DN with another target (cube maps); the cache is per unit.
void bindTextureN(GLuint textureUnit, GLuint textureName, GLenum textureType);
// Every unit that caches the name forgets it, then the texture is deleted.
void deleteTexture(GLuint textureName);
void deleteTextureN(GLuint textureUnit, GLuint textureName);
void activeTexture(GLenum textureUnit);

// GL_ONE, GL_ZERO disables blending; every other pair enables it. The default
// state block of the render state mirrors the result.
void blendFunc(GLenum source, GLenum destination);
// GL_FUNC_ADD and the cached pair again (after code that changed blending behind
// the cache's back).
void blendResetToCache();

void bindVAO(GLuint vaoName);
// Bit i enables generic attribute i; only changed bits reach GL.
void enableVertexAttribs(uint32_t flags);
// Switches generic attribute `index` off now, for an attribute that cannot be
// fed this draw; the cached mask follows, so the next enableVertexAttribs that
// wants it turns it on again.
void disableVertexAttrib(GLuint index);

// Resets the director's matrix stacks and every cached value but the active
// unit, so the next request of each kind reaches GL.
void invalidateStateCache();
// Kept for callers of the older API; the projection is read when it is needed.
void setProjectionMatrixDirty();

// How many calls of each kind reached GL since the last reset: the measure of
// what the cache saved, read by tests and benchmarks.
struct StateCacheCounters {
    unsigned useProgram = 0;
    unsigned bindTexture = 0;
    unsigned activeTexture = 0;
    unsigned blendFunc = 0;
    unsigned blendEnable = 0;
    unsigned bindVAO = 0;
    unsigned vertexAttribToggle = 0;
};
const StateCacheCounters& stateCacheCounters();
void resetStateCacheCounters();

}  // namespace GL
}  // namespace stage2d
