#pragma once

#include <epoxy/gl.h>

#include "foundation/base/Ref.h"

namespace stage2d {

class Texture2D;

// Redirects drawing into a texture through a frame buffer object of its own:
// a grid captures its node's subtree between beginCapture and endCapture.
// Main thread only, with the GL context current.
class Grabber : public Ref {
public:
    Grabber();
    ~Grabber() override;

    // Attaches the texture as the colour target; false (with a log line) when
    // the frame buffer is incomplete with it, so nothing is ever drawn into a
    // target that cannot take it. The caller's frame buffer stays bound.
    bool attachTexture(Texture2D* texture);
    // Binds the frame buffer and clears it to transparent black, remembering
    // the binding and clear colour it replaced.
    void beginCapture(Texture2D* texture);
    // Gives back the frame buffer and clear colour beginCapture replaced.
    void endCapture(Texture2D* texture);

    GLuint getFrameBuffer() const { return _frameBuffer; }

private:
    GLuint _frameBuffer = 0;
    GLint _previousFrameBuffer = 0;
    GLfloat _previousClearColor[4] = {0, 0, 0, 0};
};

}  // namespace stage2d
