// Nine-slice sprites: insets, modes, the gray state and what they draw.
#include "UiTestSupport.h"

#include "engine/scene/sprite/SpriteTestSupport.h"
#include "renderer/gl/GLProgramState.h"
#include "scene/sprite/SpriteBatchNode.h"
#include "scene/sprite/SpriteFrame.h"
#include "ui/sprite/Scale9Sprite.h"

namespace stage2d {
namespace {

using test::Pixel;
using ui::Scale9Sprite;

// 90 x 90: red corners, green edges, a blue centre (thirds).
Texture2D* thirdsTexture() {
    std::vector<Pixel> pixels;
    for (int y = 0; y < 90; ++y) {
        for (int x = 0; x < 90; ++x) {
            const int column = x / 30, row = y / 30;
            const bool corner = column != 1 && row != 1;
            const bool centre = column == 1 && row == 1;
            pixels.push_back(centre ? Pixel{0, 0, 255, 255} : corner ? Pixel{255, 0, 0, 255} : Pixel{0, 255, 0, 255});
        }
    }
    return test::makeTexture(90, 90, pixels);
}

Scale9Sprite* thirds(const Rect& insets = Rect::ZERO) {
    SpriteFrame* frame = SpriteFrame::createWithTexture(thirdsTexture(), Rect(0, 0, 90, 90));
    return Scale9Sprite::createWithSpriteFrame(frame, insets);
}

class Scale9SpriteTest : public test::UiPixelTest {};

// The centre rectangle goes through normalised coordinates: equal to a few ulps.
void expectRect(const Rect& actual, const Rect& expected) {
    EXPECT_NEAR(actual.origin.x, expected.origin.x, 1e-4) << "x";
    EXPECT_NEAR(actual.origin.y, expected.origin.y, 1e-4) << "y";
    EXPECT_NEAR(actual.size.width, expected.size.width, 1e-4) << "width";
    EXPECT_NEAR(actual.size.height, expected.size.height, 1e-4) << "height";
}

TEST_F(Scale9SpriteTest, ZeroInsetsSliceAtThirdsAndWideInsetsAreCut) {
    Scale9Sprite* sprite = thirds();
    EXPECT_EQ(sprite->getInsetLeft(), 30);
    EXPECT_EQ(sprite->getInsetRight(), 30);
    EXPECT_EQ(sprite->getInsetTop(), 30);
    EXPECT_EQ(sprite->getInsetBottom(), 30);
    expectRect(sprite->getCapInsets(), Rect(30, 30, 30, 30));
    EXPECT_EQ(sprite->getRenderMode(), Sprite::RenderMode::SLICE9);

    sprite->setCapInsets(Rect(10, 20, 200, 30));
    expectRect(sprite->getCapInsets(), Rect(10, 20, 1, 30));
    sprite->setCapInsets(Rect(100, 20, 200, 30));
    expectRect(sprite->getCapInsets(), Rect(0, 20, 1, 30));
}

TEST_F(Scale9SpriteTest, InsetsPastATrimmedImageKeepTheCentreInsideIt) {
    // A 30 x 30 trimmed image in the middle of a 90 x 90 untrimmed one: insets
    // that begin at 70 lie past its right and bottom edges.
    SpriteFrame* frame =
        SpriteFrame::createWithTexture(thirdsTexture(), Rect(30, 30, 30, 30), false, Vec2::ZERO, Size(90, 90));
    Scale9Sprite* sprite = Scale9Sprite::createWithSpriteFrame(frame, Rect(70, 70, 10, 10));
    const Rect centre = sprite->getCapInsets();
    EXPECT_GE(centre.size.width, 0);  // -10 before
    EXPECT_GE(centre.size.height, 0);
    EXPECT_LE(centre.origin.x + centre.size.width, 30);
    EXPECT_LE(centre.origin.y + centre.size.height, 30);
}

TEST_F(Scale9SpriteTest, SimpleModeStoresInsetsAndSliceModeAppliesThem) {
    Scale9Sprite* sprite = thirds();
    sprite->setRenderingType(Scale9Sprite::RenderingType::SIMPLE);
    EXPECT_EQ(sprite->getRenderMode(), Sprite::RenderMode::QUAD);
    sprite->setInsetLeft(10);
    EXPECT_EQ(sprite->getInsetLeft(), 10);
    expectRect(sprite->getCapInsets(), Rect(0, 0, 90, 90));
    sprite->setRenderingType(Scale9Sprite::RenderingType::SLICE);
    expectRect(sprite->getCapInsets(), Rect(10, 30, 50, 30));
    EXPECT_TRUE(sprite->isScale9Enabled());
}

TEST_F(Scale9SpriteTest, GrayStateSwitchesTheProgramOnce) {
    Scale9Sprite* sprite = thirds();
    sprite->setState(Scale9Sprite::State::GRAY);
    GLProgramState* gray = sprite->getGLProgramState();
    sprite->setGLProgramState(nullptr);
    sprite->setState(Scale9Sprite::State::GRAY);  // unchanged: nothing happens
    EXPECT_EQ(sprite->getGLProgramState(), nullptr);
    sprite->setState(Scale9Sprite::State::NORMAL);
    EXPECT_NE(sprite->getGLProgramState(), gray);
}

TEST_F(Scale9SpriteTest, CornersKeepTheirSizeWhenStretched) {
    Scale9Sprite* sprite = thirds();
    sprite->setPreferredSize(Size(200, 60));
    sprite->setPosition(Vec2(300, 300));  // spans 200..400 x 270..330
    scene->addChild(sprite);
    Scale9Sprite* gray = thirds();
    gray->setPreferredSize(Size(90, 90));
    gray->setPosition(Vec2(600, 300));
    gray->setState(Scale9Sprite::State::GRAY);
    scene->addChild(gray);
    render();
    EXPECT_EQ(at(215, 315), (Pixel{255, 0, 0, 255}));  // top-left corner, 30 wide
    EXPECT_EQ(at(235, 315), (Pixel{0, 255, 0, 255}));  // the top edge starts at 30
    EXPECT_EQ(at(365, 315), (Pixel{0, 255, 0, 255}));  // and stretches to 170
    EXPECT_EQ(at(385, 285), (Pixel{255, 0, 0, 255}));  // bottom-right corner
    // Gray: the three channels equal.
    const Pixel centre = at(600, 300);
    EXPECT_EQ(centre[0], centre[1]);
    EXPECT_EQ(centre[1], centre[2]);
    EXPECT_GT(centre[2], 0);
}

// A sprite from a batch node's texture: the same nine slices as one made from
// a frame of that texture, drawn stretched; an update switches texture and
// rectangle; without a batch node nothing is made or changed.
TEST_F(Scale9SpriteTest, BatchNodeInitialisersAndUpdatesUseTheBatchNodesTexture) {
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(thirdsTexture());
    auto* sprite = new Scale9Sprite();
    sprite->autorelease();
    ASSERT_TRUE(sprite->initWithSpriteBatchNode(batch, Rect(0, 0, 90, 90), Rect::ZERO));
    EXPECT_EQ(sprite->getTexture(), batch->getTexture());
    EXPECT_EQ(sprite->getOriginalSize(), Size(90, 90));
    expectRect(sprite->getCapInsets(), Rect(30, 30, 30, 30));
    EXPECT_FALSE(sprite->isTextureRectRotated());

    auto* turned = new Scale9Sprite();
    turned->autorelease();
    ASSERT_TRUE(turned->initWithSpriteBatchNode(batch, Rect(0, 0, 60, 30), true, Rect(10, 5, 40, 20)));
    EXPECT_TRUE(turned->isTextureRectRotated());
    expectRect(turned->getCapInsets(), Rect(10, 5, 40, 20));

    auto* none = new Scale9Sprite();
    none->autorelease();
    EXPECT_FALSE(none->initWithSpriteBatchNode(nullptr, Rect(0, 0, 10, 10), Rect::ZERO));

    sprite->setPreferredSize(Size(200, 60));
    sprite->setPosition(Vec2(300, 300));  // spans 200..400 x 270..330
    scene->addChild(sprite);
    render();
    EXPECT_EQ(at(215, 315), (Pixel{255, 0, 0, 255}));  // top-left corner, 30 wide
    EXPECT_EQ(at(235, 315), (Pixel{0, 255, 0, 255}));  // the top edge starts at 30
    EXPECT_EQ(at(385, 285), (Pixel{255, 0, 0, 255}));  // bottom-right corner

    // The update shows the centre third of another batch's texture, uniformly blue.
    SpriteBatchNode* other = SpriteBatchNode::createWithTexture(thirdsTexture());
    EXPECT_FALSE(sprite->updateWithSpriteBatchNode(nullptr, Rect(30, 30, 30, 30), false, Rect::ZERO));
    EXPECT_EQ(sprite->getTexture(), batch->getTexture());
    ASSERT_TRUE(sprite->updateWithSpriteBatchNode(other, Rect(30, 30, 30, 30), false, Rect(10, 10, 10, 10)));
    EXPECT_EQ(sprite->getTexture(), other->getTexture());
    EXPECT_EQ(sprite->getOriginalSize(), Size(30, 30));
    expectRect(sprite->getCapInsets(), Rect(10, 10, 10, 10));
    sprite->setPreferredSize(Size(200, 60));
    render();
    EXPECT_EQ(at(205, 325), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(at(300, 300), (Pixel{0, 0, 255, 255}));
}

}  // namespace
}  // namespace stage2d
