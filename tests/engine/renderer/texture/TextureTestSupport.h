#pragma once

#include <array>
#include <vector>

#include "engine/renderer/image/ImageTestSupport.h"
#include "renderer/gl/GLStateCache.h"
#include "renderer/texture/Texture2D.h"
#include "support/GLContext.h"

namespace texture_test {

using Rgba = std::array<uint8_t, 4>;

// GL texture tests: a current context, a fresh state cache and the
// capabilities GL reports, so the supported-format branches run for real.
class TextureTest : public stage2d::test::GLContextTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Draws the texture over a width x height target with a trivial program
    // (nearest filtering) and reads every pixel back, bottom row first, which
    // is the texture's first row.
    std::vector<Rgba> drawAndRead(const stage2d::Texture2D& texture, int width, int height);

private:
    stage2d::TextureCapabilities _saved;
};

// A texture released at the end of the scope.
struct TextureHolder {
    stage2d::Texture2D* texture = new stage2d::Texture2D;
    ~TextureHolder() { texture->release(); }
    stage2d::Texture2D* operator->() const { return texture; }
};

}  // namespace texture_test
