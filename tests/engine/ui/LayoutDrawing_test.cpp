// What layouts draw: backgrounds and scissor clipping, read back from an
// offscreen target the size of the view.
#include "UiTestSupport.h"

#include "support/ScratchFolder.h"
#include "ui/layout/Layout.h"
#include "ui/sprite/Scale9Sprite.h"

namespace stage2d {
namespace {

using test::Pixel;
using ui::Layout;
using ui::Scale9Sprite;

class LayoutDrawingTest : public test::UiPixelTest {
protected:
    Layout* colourLayout(Node* parent, Rect box, Color3B colour) {
        Layout* layout = Layout::create();
        layout->setPosition(box.origin);
        layout->setContentSize(box.size);
        layout->setBackGroundColorType(Layout::BackGroundColorType::SOLID);
        layout->setBackGroundColor(colour);
        parent->addChild(layout);
        return layout;
    }
};

TEST_F(LayoutDrawingTest, SolidAndGradientBackgrounds) {
    Layout* solid = colourLayout(scene, Rect(100, 100, 100, 100), Color3B(255, 0, 0));
    Layout* gradient = colourLayout(scene, Rect(300, 100, 100, 100), Color3B(0, 0, 0));
    gradient->setBackGroundColorType(Layout::BackGroundColorType::GRADIENT);
    gradient->setBackGroundColor(Color3B(0, 0, 255), Color3B(0, 255, 0));  // top blue, bottom green
    render();
    EXPECT_EQ(at(150, 150), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(at(96, 150), (Pixel{0, 0, 0, 255}));  // clear of the edge: the perspective camera rounds
    const Pixel top = at(350, 195);
    const Pixel bottom = at(350, 105);
    EXPECT_GT(top[2], 230);
    EXPECT_LT(top[1], 25);
    EXPECT_GT(bottom[1], 230);
    EXPECT_LT(bottom[2], 25);
    EXPECT_EQ(gradient->getProtectedChildren().size(), 1u);  // the solid layer went

    solid->setBackGroundColorOpacity(0);
    render();
    EXPECT_EQ(at(150, 150), (Pixel{0, 0, 0, 255}));
}

TEST_F(LayoutDrawingTest, ImageBackgroundsAtTheirSizeOrStretched) {
    test::ScratchFolder folder;
    const std::string red = test::writePng(folder.file("red.png"), 4, 4, std::vector<Pixel>(16, Pixel{255, 0, 0, 255}));
    Layout* layout = Layout::create();
    layout->setPosition(Vec2(600, 100));
    layout->setContentSize(Size(100, 100));
    layout->setBackGroundImage(red);
    scene->addChild(layout);
    EXPECT_EQ(layout->getBackGroundImageTextureSize(), Size(4, 4));
    render();
    EXPECT_EQ(at(650, 150), (Pixel{255, 0, 0, 255}));  // centred, 4 x 4
    EXPECT_EQ(at(640, 150), (Pixel{0, 0, 0, 255}));

    layout->setBackGroundImageScale9Enabled(true);
    render();
    EXPECT_EQ(at(605, 105), (Pixel{255, 0, 0, 255}));  // stretched over the layout
    EXPECT_EQ(at(595, 105), (Pixel{0, 0, 0, 255}));

    layout->removeBackGroundImage();
    EXPECT_EQ(layout->getBackGroundImage(), nullptr);
    EXPECT_EQ(layout->getBackGroundImageFileName(), "");
    render();
    EXPECT_EQ(at(650, 150), (Pixel{0, 0, 0, 255}));
}

// A background layer's or image's exit handler sets another background
// while the old one is taken away: the handler's background stands, shown
// once and kept by the layout.
TEST_F(LayoutDrawingTest, ABackgroundSetByTheOldBackgroundsExitHandlerStands) {
    test::ScratchFolder folder;
    const std::string red = test::writePng(folder.file("red.png"), 4, 4, std::vector<Pixel>(16, Pixel{255, 0, 0, 255}));
    Layout* layout = colourLayout(scene, Rect(100, 100, 100, 100), Color3B(255, 0, 0));
    Node* solid = layout->getProtectedChildren().at(0);
    solid->setOnExitCallback([layout] { layout->setBackGroundColorType(Layout::BackGroundColorType::GRADIENT); });
    layout->setBackGroundColorType(Layout::BackGroundColorType::NONE);
    EXPECT_EQ(layout->getBackGroundColorType(), Layout::BackGroundColorType::GRADIENT);
    ASSERT_EQ(layout->getProtectedChildren().size(), 1u);  // the gradient only
    EXPECT_NE(layout->getProtectedChildren().at(0), solid);

    layout->setBackGroundColorType(Layout::BackGroundColorType::NONE);
    layout->setBackGroundImage(red);
    Scale9Sprite* image = layout->getBackGroundImage();
    ASSERT_NE(image, nullptr);
    image->setOnExitCallback([layout, red] { layout->setBackGroundImage(red); });
    layout->removeBackGroundImage();
    ASSERT_NE(layout->getBackGroundImage(), nullptr);
    EXPECT_NE(layout->getBackGroundImage(), image);
    EXPECT_EQ(layout->getBackGroundImage()->getParent(), layout);
    EXPECT_EQ(layout->getBackGroundImageFileName(), red);
    EXPECT_EQ(layout->getProtectedChildren().size(), 1u);
}

TEST_F(LayoutDrawingTest, ANinePatchDrawsWithoutItsMarkers) {
    // 6 x 6: a one-pixel marker border (black marks on the top row and left
    // column for the stretchable middle) around a red 4 x 4 image. The black
    // marks lie on the top and left edges: those edges must show red.
    std::vector<Pixel> pixels(36, Pixel{0, 0, 0, 0});
    for (int y = 1; y < 5; ++y) {
        for (int x = 1; x < 5; ++x) pixels[static_cast<size_t>(y * 6 + x)] = Pixel{255, 0, 0, 255};
    }
    for (int i = 2; i < 4; ++i) {
        pixels[static_cast<size_t>(i)] = Pixel{0, 0, 0, 255};
        pixels[static_cast<size_t>(i * 6)] = Pixel{0, 0, 0, 255};
    }
    test::ScratchFolder folder;
    const std::string patch = test::writePng(folder.file("button.9.png"), 6, 6, pixels);
    ui::Scale9Sprite* sprite = ui::Scale9Sprite::create(patch);
    ASSERT_NE(sprite, nullptr);
    sprite->setPreferredSize(Size(100, 100));
    sprite->setPosition(Vec2(300, 300));
    scene->addChild(sprite);
    render();
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{300, 347}, {253, 300}, {300, 300}}) {
        EXPECT_EQ(at(x, y), (Pixel{255, 0, 0, 255})) << x << ", " << y;
    }
}

TEST_F(LayoutDrawingTest, NestedScissorLayoutsDrawOnlyTheirIntersectionAndRestoreTheBox) {
    // outer (100..300)^2 clips; inner is offset by (150, 150) inside it and 200 wide,
    // so it reaches (250..450)^2 and is cut to (250..300)^2. A green square after
    // the inner layout (still inside the outer one) shows the outer box is back.
    Layout* outer = Layout::create();
    outer->setPosition(Vec2(100, 100));
    outer->setContentSize(Size(200, 200));
    outer->setClippingEnabled(true);
    outer->setClippingType(Layout::ClippingType::SCISSOR);
    scene->addChild(outer);
    Layout* inner = colourLayout(outer, Rect(150, 150, 200, 200), Color3B(255, 0, 0));
    inner->setClippingEnabled(true);
    inner->setClippingType(Layout::ClippingType::SCISSOR);
    Layout* after = colourLayout(outer, Rect(-50, -50, 100, 100), Color3B(0, 255, 0));
    after->setLocalZOrder(1);
    Layout* outside = colourLayout(scene, Rect(500, 500, 50, 50), Color3B(0, 0, 255));
    outside->setLocalZOrder(1);

    render();
    EXPECT_EQ(at(275, 275), (Pixel{255, 0, 0, 255}));  // inside both
    EXPECT_EQ(at(320, 275), (Pixel{0, 0, 0, 255}));    // inside the inner one only
    EXPECT_EQ(at(240, 240), (Pixel{0, 0, 0, 255}));    // inside the outer one only
    EXPECT_EQ(at(120, 120), (Pixel{0, 255, 0, 255}));  // outer box restored after the inner one
    EXPECT_EQ(at(90, 90), (Pixel{0, 0, 0, 255}));      // the green square is still clipped
    EXPECT_EQ(at(525, 525), (Pixel{0, 0, 255, 255}));  // scissor off again after the outer one
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_TRUE(test::noGLError());
}

TEST_F(LayoutDrawingTest, NestedStencilLayoutsDrawOnlyTheirIntersection) {
    // As the scissor case, through the stencil buffer (the default clipping type).
    Layout* outer = Layout::create();
    outer->setPosition(Vec2(100, 100));
    outer->setContentSize(Size(200, 200));
    outer->setClippingEnabled(true);
    ASSERT_EQ(outer->getClippingType(), Layout::ClippingType::STENCIL);
    scene->addChild(outer);
    Layout* inner = colourLayout(outer, Rect(150, 150, 200, 200), Color3B(255, 0, 0));
    inner->setClippingEnabled(true);
    Layout* after = colourLayout(outer, Rect(-50, -50, 100, 100), Color3B(0, 255, 0));
    after->setLocalZOrder(1);
    Layout* outside = colourLayout(scene, Rect(500, 500, 50, 50), Color3B(0, 0, 255));
    outside->setLocalZOrder(1);

    render();
    EXPECT_EQ(at(275, 275), (Pixel{255, 0, 0, 255}));  // inside both
    EXPECT_EQ(at(320, 275), (Pixel{0, 0, 0, 255}));    // inside the inner one only
    EXPECT_EQ(at(240, 240), (Pixel{0, 0, 0, 255}));    // inside the outer one only
    EXPECT_EQ(at(120, 120), (Pixel{0, 255, 0, 255}));  // the outer level still clips after the inner one
    EXPECT_EQ(at(90, 90), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(at(525, 525), (Pixel{0, 0, 255, 255}));  // nothing clips after the outer one
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
    EXPECT_TRUE(test::noGLError());

    // Switching to the scissor box drops the stencil; the drawing is the same.
    outer->setClippingType(Layout::ClippingType::SCISSOR);
    render();
    EXPECT_EQ(at(275, 275), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(at(90, 90), (Pixel{0, 0, 0, 255}));
}

TEST_F(LayoutDrawingTest, ClippingRectanglesAreCutToTheParentAndNeverNegative) {
    Layout* outer = Layout::create();
    outer->setContentSize(Size(100, 100));
    outer->setClippingEnabled(true);
    scene->addChild(outer);
    Layout* inner = Layout::create();
    inner->setPosition(Vec2(200, 10));  // wholly right of the parent
    inner->setContentSize(Size(50, 50));
    inner->setClippingEnabled(true);
    outer->addChild(inner);
    EXPECT_EQ(inner->getClippingRect().size.width, 0);

    // Flipped, the box spans to the left of the origin with a positive size.
    Layout* flipped = Layout::create();
    flipped->setPosition(Vec2(400, 300));
    flipped->setContentSize(Size(100, 50));
    flipped->setFlippedX(true);
    flipped->setClippingEnabled(true);
    flipped->setClippingType(Layout::ClippingType::SCISSOR);
    scene->addChild(flipped);
    const Rect box = flipped->getClippingRect();
    EXPECT_TRUE(box.equals(Rect(300, 300, 100, 50))) << box.origin.x << " " << box.size.width;
    colourLayout(flipped, Rect(0, 0, 100, 50), Color3B(255, 0, 0));
    render();
    EXPECT_EQ(at(350, 325), (Pixel{255, 0, 0, 255}));
    EXPECT_TRUE(test::noGLError());
}

TEST_F(LayoutDrawingTest, TheClippingParentIsSearchedAgainEachTime) {
    Layout* first = Layout::create();
    first->setContentSize(Size(100, 100));
    first->setClippingEnabled(true);
    scene->addChild(first);
    Layout* inner = Layout::create();
    inner->setContentSize(Size(300, 300));
    inner->setClippingEnabled(true);
    inner->retain();
    first->addChild(inner);
    EXPECT_EQ(inner->getClippingRect().size.width, 100);

    // Moved under a wider clipping parent, then the old one is freed.
    first->removeChild(inner);
    scene->removeChild(first);
    PoolManager::getInstance()->getCurrentPool()->clear();
    Layout* second = Layout::create();
    second->setContentSize(Size(200, 200));
    second->setClippingEnabled(true);
    scene->addChild(second);
    second->addChild(inner);
    inner->release();
    EXPECT_EQ(inner->getClippingRect().size.width, 200);  // read the freed first parent before
}

}  // namespace
}  // namespace stage2d
