#pragma once

#include <epoxy/gl.h>

#include "foundation/base/Ref.h"

namespace stage2d {

// The part of a texture object that the GL layer reads: its GL name and, for
// textures whose alpha lives in a second texture, that texture's name. The
// texture classes derive from it, so program states, render states and the
// state cache can hold textures without knowing how they are loaded.
class GLTexture : public Ref {
public:
    virtual GLuint getName() const = 0;
    // 0 when the texture carries its own alpha.
    virtual GLuint getAlphaTextureName() const { return 0; }
};

}  // namespace stage2d
