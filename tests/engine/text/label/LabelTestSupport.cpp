/*
 * Sets up the drawing surface for the label tests and reads results back from it. A test calls
 * render, which clears the target and draws one node, then countPixels, which reads the same
 * pixels and sorts the matching ones by a rectangle. The colour predicates at the end serve as its
 * test.
 */
#include "engine/text/label/LabelTestSupport.h"

#include <vector>

#include "renderer/gl/GLStateCache.h"
#include "scene/node/Node.h"

namespace label_test {

using namespace stage2d;

void LabelGLTest::SetUp() {
    TextGLTest::SetUp();
    // One unit is one pixel, so a label placed at (10, 20) starts at that pixel.
    Mat4::createOrthographicOffCenter(0, kWidth, 0, kHeight, -1024, 1024, &_environment.projection);
    setGLEnvironment(&_environment);
    renderer = std::make_unique<Renderer>();
    renderer->initGLView();
    _target = std::make_unique<test::OffscreenTarget>(kWidth, kHeight);
}

void LabelGLTest::TearDown() {
    _target.reset();
    renderer.reset();
    // The environment is a member of this fixture and must not stay registered after it is gone.
    setGLEnvironment(nullptr);
    TextGLTest::TearDown();
}

void LabelGLTest::render(Node* node) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    GL::invalidateStateCache();
    node->visit(renderer.get(), Mat4::IDENTITY, Node::FLAGS_TRANSFORM_DIRTY);
    renderer->render();
    glFinish();
}

LabelGLTest::Count LabelGLTest::countPixels(const Rect& box, const std::function<bool(const Pixel&)>& test) const {
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    Count count;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // Rows run bottom up, as in the box: pixel (10, 20) starts at byte (20 * 160 + 10) * 4
            // = 12840.
            const uint8_t* p = &pixels[(static_cast<size_t>(y) * kWidth + x) * 4];
            if (!test(Pixel{p[0], p[1], p[2], p[3]})) continue;
            // Pixel centres inside the box count as inside.
            if (box.containsPoint(Vec2(x + 0.5f, y + 0.5f))) {
                ++count.inside;
            } else {
                ++count.outside;
            }
        }
    }
    return count;
}

// Faint antialiased edges above 24 count as lit against the black background.
bool isLit(const Pixel& p) { return p[0] > 24 || p[1] > 24 || p[2] > 24; }
bool isReddish(const Pixel& p) { return p[0] > 128 && p[1] < 48 && p[2] < 48; }
bool isBluish(const Pixel& p) { return p[2] > 128 && p[0] < 48 && p[1] < 48; }
bool isGreenish(const Pixel& p) { return p[1] > 128 && p[0] < 48 && p[2] < 48; }

}  // namespace label_test
