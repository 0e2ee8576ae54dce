/*
 * Holds the stand-alone answers and one pointer to the environment in force. The pointer starts at
 * a static default object and is never null, so glEnvironment can return a reference unchecked.
 */
#include "renderer/gl/GLEnvironment.h"

namespace stage2d {

Mat4 GLEnvironment::projectionMatrix(std::size_t) const { return Mat4(); }
std::size_t GLEnvironment::projectionStackCount() const { return 1; }
Mat4 GLEnvironment::modelViewMatrix() const { return Mat4(); }
void GLEnvironment::pushIdentity(MatrixStack) {}
void GLEnvironment::popMatrix(MatrixStack) {}
void GLEnvironment::resetMatrixStacks() {}
unsigned int GLEnvironment::frameCount() const { return 0; }
float GLEnvironment::animationInterval() const { return 1.0f / 60.0f; }
void GLEnvironment::addDrawnBatch(std::size_t) {}
void GLEnvironment::addCustomListener(EventListenerCustom*, int) {}
void GLEnvironment::removeCustomListener(EventListenerCustom*) {}
bool GLEnvironment::supportsShareableVAO() const { return true; }
int GLEnvironment::maxDirectionalLightsInShader() const { return 1; }
int GLEnvironment::maxPointLightsInShader() const { return 1; }
int GLEnvironment::maxSpotLightsInShader() const { return 1; }

namespace {
GLEnvironment g_defaultEnvironment;
GLEnvironment* g_environment = &g_defaultEnvironment;
}  // namespace

// Only the pointer is kept: an installed environment must be replaced, for instance by passing
// null, before it is destroyed, or the next glEnvironment call would reach a dead object.
void setGLEnvironment(GLEnvironment* environment) { g_environment = environment ? environment : &g_defaultEnvironment; }

GLEnvironment& glEnvironment() { return *g_environment; }

}  // namespace stage2d
