// The atlas node's grid arithmetic and its colour rules for premultiplied and
// straight alpha, on real textures.
#include <gtest/gtest.h>

#include <vector>

#include "foundation/base/AutoreleasePool.h"
#include "renderer/gl/GLStateCache.h"
#include "renderer/image/Image.h"
#include "renderer/texture/Texture2D.h"
#include "renderer/core/Configuration.h"
#include "scene/node/AtlasNode.h"
#include "support/GLContext.h"
#include "support/ScratchFolder.h"

namespace stage2d {
namespace {

class AtlasNodeTest : public test::GLContextTest {
protected:
    void SetUp() override {
        GLContextTest::SetUp();
        // Both calls follow the base set-up because they depend on it: the cached GL state may no
        // longer match the context, and gathering GPU information needs a current one.
        GL::invalidateStateCache();
        Configuration::getInstance()->gatherGPUInfo();
    }
    void TearDown() override { PoolManager::getInstance()->getCurrentPool()->clear(); }

    // A half-transparent RGBA image file (loaded premultiplied).
    std::string writeSheet(int width, int height) {
        // Every byte is 128, alpha included, so the sheet has real transparency and the
        // premultiplied rule applies to it.
        std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4, 128);
        auto* image = new Image();
        EXPECT_TRUE(image->initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), width, height, 8));
        const std::string path = folder.file("sheet.png");
        EXPECT_TRUE(image->saveToFile(path, false));
        image->release();
        return path;
    }

    test::ScratchFolder folder;
};

TEST_F(AtlasNodeTest, CellsPerRowAndColumnAreTruncatedFromTheTextureSize) {
    const std::string sheet = writeSheet(256, 64);
    struct Case {
        int tileWidth, tileHeight, perRow, perColumn;
    };
    // On the 256 x 64 sheet, 256/24 = 10.67 is cut to 10 cells. A tile 65 high gives 64/65 = 0
    // rows, and the node is still created.
    for (const Case& c : {Case{16, 32, 16, 2}, Case{24, 32, 10, 2}, Case{256, 65, 1, 0}}) {
        AtlasNode* node = AtlasNode::create(sheet, c.tileWidth, c.tileHeight, 4);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->getItemsPerRow(), c.perRow);
        EXPECT_EQ(node->getItemsPerColumn(), c.perColumn);
        EXPECT_EQ(node->getQuadsToDraw(), 4);
    }
    // A texture that cannot be loaded makes create() return null rather than a node without a
    // texture.
    EXPECT_EQ(AtlasNode::create(folder.file("missing.png"), 16, 16, 1), nullptr);
}

TEST_F(AtlasNodeTest, PremultipliedTexturesScaleTheColourByTheOpacity) {
    AtlasNode* node = AtlasNode::create(writeSheet(64, 64), 16, 16, 1);
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(node->getTexture()->hasPremultipliedAlpha());
    EXPECT_TRUE(node->isOpacityModifyRGB());
    EXPECT_EQ(node->getBlendFunc(), BlendFunc::ALPHA_PREMULTIPLIED);
    node->setOpacity(128);
    node->setColor(Color3B(200, 100, 50));
    // The displayed colour is scaled by 128/255 and truncated: 200 gives 100.4, 100 gives 50.2 and
    // 50 gives 25.1. getColor() still reports the unscaled colour that was set.
    EXPECT_EQ(node->getDisplayedColor(), Color3B(100, 50, 25));
    EXPECT_EQ(node->getColor(), Color3B(200, 100, 50));
    // Switching the rule off keeps the colour the node shows as its own.
    node->setOpacityModifyRGB(false);
    EXPECT_EQ(node->getColor(), Color3B(200, 100, 50));
    EXPECT_EQ(node->getDisplayedColor(), Color3B(200, 100, 50));
}

}  // namespace
}  // namespace stage2d
