/*
 * Checks that capturing a node gives an image of its size times the scale, independent of where
 * the node stands, and null when no whole pixel would be left. The tests use plain red layers, so
 * any uncovered or shifted part shows up in the sampled pixels.
 */
#include "scene/rendertexture/NodeCapture.h"

#include <gtest/gtest.h>

#include "../DirectorRendererTest.h"
#include "scene/layer/LayerColor.h"

namespace stage2d {
namespace {

using test::Pixel;

class NodeCaptureTest : public test::DirectorRendererTest {};

TEST_F(NodeCaptureTest, ALayerIsCapturedWholeAtItsScaleWhereverItStands) {
    for (float scale : {1.0f, 2.0f}) {
        LayerColor* layer = LayerColor::create(Color4B(255, 0, 0, 255), 20, 10);
        // Far outside the 16 x 16 target, so a capture that kept this offset would miss the layer.
        layer->setPosition(Vec2(300, -50));
        Image* image = utils::captureNode(layer, scale);
        ASSERT_NE(image, nullptr) << scale;
        EXPECT_EQ(image->getWidth(), static_cast<int>(20 * scale));
        EXPECT_EQ(image->getHeight(), static_cast<int>(10 * scale));
        for (const auto& [x, row] : {std::pair{0, 0}, std::pair{image->getWidth() - 1, image->getHeight() - 1},
                                     std::pair{image->getWidth() / 2, image->getHeight() / 2}}) {
            EXPECT_EQ(imagePixel(image, x, row), (Pixel{255, 0, 0, 255})) << scale << " at " << x << ", " << row;
        }
        EXPECT_EQ(layer->getPosition(), Vec2(300, -50)) << "the position is given back";
        // The caller owns the returned image and has to release it.
        image->release();
    }
    EXPECT_TRUE(test::noGLError());
}

TEST_F(NodeCaptureTest, NothingToCaptureGivesNull) {
    struct Case {
        const char* what;
        Size size;
        float scale;
    };
    // Sizes are cut to whole pixels after scaling: 20 x 10 at 0.01 gives 0.2 x 0.1, thus 0 x 0.
    for (const Case& c : {Case{"a width that truncates to 0", Size(0.5f, 10), 1}, Case{"no height", Size(10, 0), 1},
                          Case{"scale 0", Size(20, 10), 0}, Case{"a negative scale", Size(20, 10), -1},
                          Case{"a scale that leaves no pixel", Size(20, 10), 0.01f}}) {
        LayerColor* layer = LayerColor::create(Color4B(255, 0, 0, 255), c.size.width, c.size.height);
        EXPECT_EQ(utils::captureNode(layer, c.scale), nullptr) << c.what;
    }
    EXPECT_EQ(utils::captureNode(nullptr, 1), nullptr);
}

}  // namespace
}  // namespace stage2d
