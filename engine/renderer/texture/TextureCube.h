#pragma once

#include <array>
#include <string>

#include "renderer/texture/Texture2D.h"

namespace stage2d {

// A cube-map texture made from six image files, one per face, in the order
// +X, -X, +Y, -Y, +Z, -Z. Only the GL name, the face paths and the texture
// parameters matter; the 2D fields of the base are not set.
//
// Faces must decode to RGBA8888 or RGB888 pictures: a face that is missing,
// fails to decode, comes in another layout or is refused by GL fails the
// whole cube, which keeps no GL object. Main thread only.
class TextureCube : public Texture2D {
public:
    // Null when a face fails.
    static TextureCube* create(const std::string& positiveX, const std::string& negativeX, const std::string& positiveY,
                               const std::string& negativeY, const std::string& positiveZ,
                               const std::string& negativeZ);

    bool init(const std::string& positiveX, const std::string& negativeX, const std::string& positiveY,
              const std::string& negativeY, const std::string& positiveZ, const std::string& negativeZ);
    // Binds the cube map on unit 0, sets the four parameters, unbinds it.
    void setTexParameters(const TexParams& params);
    // A fresh GL object from the same files (after the context was recreated).
    bool reloadTexture();

    const std::array<std::string, 6>& getFacePaths() const { return _imgPath; }

private:
    std::array<std::string, 6> _imgPath;
};

}  // namespace stage2d
