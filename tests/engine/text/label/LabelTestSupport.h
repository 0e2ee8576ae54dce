#pragma once

// Shared by the label tests: a GL fixture that draws into an off-screen target
// through a real renderer with an orthographic projection of the target's size,
// and pixel counts over the result.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/text/TextTestSupport.h"
#include "foundation/math/Rect.h"
#include "renderer/core/Renderer.h"
#include "renderer/gl/GLEnvironment.h"

namespace stage2d {
class Node;
}

namespace label_test {

using Pixel = std::array<uint8_t, 4>;

inline const std::string kMonoFont = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

class LabelGLTest : public text_test::TextGLTest {
protected:
    static constexpr int kWidth = 160;
    static constexpr int kHeight = 80;

    void SetUp() override;
    void TearDown() override;

    // Clears the target to opaque black, visits the node and renders.
    void render(stage2d::Node* node);
    // Pixels of the last render for which `test` holds, inside and outside a
    // rectangle of target coordinates (origin bottom left).
    struct Count {
        int inside = 0;
        int outside = 0;
    };
    Count countPixels(const stage2d::Rect& box, const std::function<bool(const Pixel&)>& test) const;

    std::unique_ptr<stage2d::Renderer> renderer;

private:
    struct OrthoEnvironment : stage2d::GLEnvironment {
        stage2d::Mat4 projection;
        stage2d::Mat4 projectionMatrix(std::size_t) const override { return projection; }
    };
    OrthoEnvironment _environment;
    std::unique_ptr<stage2d::test::OffscreenTarget> _target;
};

// Colour tests for pixel counts.
bool isLit(const Pixel& p);
bool isReddish(const Pixel& p);
bool isBluish(const Pixel& p);
bool isGreenish(const Pixel& p);

}  // namespace label_test
