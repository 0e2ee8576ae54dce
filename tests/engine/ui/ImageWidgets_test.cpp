// Image views, loading bars and sliders.
#include "UiTestSupport.h"

#include "scene/sprite/Sprite.h"
#include "support/ScratchFolder.h"
#include "ui/image/ImageView.h"
#include "ui/image/LoadingBar.h"
#include "ui/slider/Slider.h"
#include "ui/sprite/Scale9Sprite.h"

namespace stage2d {
namespace {

using test::Pixel;
using ui::ImageView;
using ui::LoadingBar;
using ui::Slider;

// Checks how image views, loading bars and sliders size, crop and place their images. The fixture
// writes opaque white PNG files of a chosen size into a scratch folder, so the expected numbers
// follow from the image's width and height. Where a result depends on a fitted renderer, the test
// adds the widget to the scene and calls visit by hand before checking. The slider tests also send
// touches through the scene and read back the percent and the reported events.
class ImageWidgetsTest : public test::UiSceneTest {
protected:
    std::string image(const std::string& name, int width, int height) {
        return test::writePng(folder.file(name), width, height,
                              std::vector<Pixel>(static_cast<size_t>(width * height), Pixel{255, 255, 255, 255}));
    }
    test::ScratchFolder folder;
};

TEST_F(ImageWidgetsTest, ImageViewsTakeTheirImageSizeUnlessSliced) {
    ImageView* view = ImageView::create(image("a.png", 30, 20));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getContentSize(), Size(30, 20));
    // An empty name is ignored, so the view keeps the file it already shows.
    view->loadTexture("");
    EXPECT_EQ(view->getRenderFile().file, folder.file("a.png"));

    // Slicing stops the view from following its image size, which lets the 100 x 50 set next
    // stand.
    view->setScale9Enabled(true);
    EXPECT_FALSE(view->isIgnoreContentAdaptWithSize());
    view->setContentSize(Size(100, 50));
    // Insets are restricted per axis against the 30 x 20 image: 100 is too wide, so x becomes the
    // middle (15) with width 1, while 4 fits the height and stays.
    view->setCapInsets(Rect(2, 2, 100, 4));
    EXPECT_TRUE(view->getCapInsets().equals(Rect(15, 2, 1, 4)));

    auto* copy = dynamic_cast<ImageView*>(view->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getDescription(), "ImageView");
    EXPECT_EQ(copy->getRenderFile().file, "");
    EXPECT_TRUE(copy->isScale9Enabled());

    ImageView* fresh = ImageView::create();
    // Must come before the load: with adaptation off, loading still records the image size as the
    // custom size.
    fresh->ignoreContentAdaptWithSize(false);
    fresh->loadTexture(image("b.png", 12, 6));
    EXPECT_EQ(fresh->getCustomSize(), Size(12, 6));
}

TEST_F(ImageWidgetsTest, LoadingBarsCropTheirImageToThePercent) {
    LoadingBar* bar = LoadingBar::create(image("bar.png", 200, 20), 100);
    ASSERT_NE(bar, nullptr);
    bar->setPercent(150);
    EXPECT_EQ(bar->getPercent(), 100);
    bar->setPercent(-5);
    EXPECT_EQ(bar->getPercent(), 0);
    // A quarter of the 200 point image, cut from its left edge.
    bar->setPercent(25);
    EXPECT_EQ(bar->getBarRenderer()->getTextureRect().size.width, 50);
    EXPECT_EQ(bar->getBarRenderer()->getTextureRect().origin.x, 0);

    // The image is mirrored and pinned by its right middle at (200, 10), so the bar now grows from
    // the right.
    bar->setDirection(LoadingBar::Direction::RIGHT);
    EXPECT_TRUE(bar->getBarRenderer()->isFlippedX());
    EXPECT_EQ(bar->getBarRenderer()->getAnchorPoint(), Vec2(1, 0.5f));
    EXPECT_EQ(bar->getBarRenderer()->getPosition(), Vec2(200, 10));

    // A sliced bar is resized instead of cropped: 40% of 300 gives 120.
    bar->setScale9Enabled(true);
    bar->setContentSize(Size(300, 20));
    bar->setPercent(40);
    scene->addChild(bar);
    bar->visit(director->getRenderer(), Mat4::IDENTITY, 0);  // adapts the renderer
    EXPECT_EQ(bar->getBarRenderer()->getPreferredSize(), Size(120, 20));

    auto* copy = dynamic_cast<LoadingBar*>(bar->clone());
    EXPECT_EQ(copy->getRenderFile().file, folder.file("bar.png"));
    EXPECT_EQ(copy->getRenderFile().type, 0);
}

TEST_F(ImageWidgetsTest, SliderTouchesMoveTheBall) {
    Slider* slider = Slider::create(image("track.png", 300, 20), image("ball.png", 10, 10));
    ASSERT_NE(slider, nullptr);
    slider->setPosition(Vec2(250, 100));  // spans 100..400
    scene->addChild(slider);
    slider->visit(director->getRenderer(), Mat4::IDENTITY, 0);  // fits the bar: length 300
    std::vector<Slider::EventType> events;
    std::vector<int> widgetValues;
    // Both listeners refer to locals, so the slider must not report anything after this test's
    // body ends.
    slider->addEventListener([&events](Ref*, Slider::EventType type) { events.push_back(type); });
    slider->addWidgetEventListener([&widgetValues](Ref*, int value) { widgetValues.push_back(value); });

    // The track starts at x 100 and is 300 long: (175 - 100) / 300 = 25%. Moves past either end
    // clamp to 100 and 0.
    touchBegin(175, 100);
    EXPECT_EQ(slider->getPercent(), 25);
    touchMove(900, 100);
    EXPECT_EQ(slider->getPercent(), 100);
    touchMove(0, 100);
    EXPECT_EQ(slider->getPercent(), 0);
    touchEnd(0, 100);
    using E = Slider::EventType;
    EXPECT_EQ(events,
              (std::vector<E>{E::BALL_DOWN, E::PERCENT_CHANGED, E::PERCENT_CHANGED, E::PERCENT_CHANGED, E::BALL_UP}));
    // One widget report per slider event. Its value is 0 even while the percent is 25 or 100, so
    // it does not carry the percent.
    EXPECT_EQ(widgetValues, std::vector<int>(5, 0));

    // Outside the bar and the ball: not taken.
    events.clear();
    tap(250, 150);
    EXPECT_TRUE(events.empty());

    slider->setMaxPercent(10);
    slider->ignoreContentAdaptWithSize(false);
    slider->setContentSize(Size(200, 20));
    // Refits the bar to 200 before the ball is placed: 5 of 10 is half, so x 100.
    slider->visit(director->getRenderer(), Mat4::IDENTITY, 0);
    slider->setPercent(5);
    EXPECT_EQ(slider->getSlidBallRenderer()->getPosition().x, 100);
}

TEST_F(ImageWidgetsTest, ASliderRefusesAZeroMaximumAndAnUnfittedBarReadsZero) {
    Slider* slider = Slider::create(image("track.png", 300, 20), image("ball.png", 10, 10));
    slider->setMaxPercent(0);  // every percent divided by it before
    slider->setMaxPercent(-3);
    EXPECT_EQ(slider->getMaxPercent(), 100);
    slider->setPercent(50);
    EXPECT_EQ(slider->getPercent(), 50);

    // Touched before any visit fitted the bar: its length is 0 (an infinite
    // percent turned into an integer before).
    slider->setPosition(Vec2(250, 100));
    scene->addChild(slider);
    touchBegin(150, 85);  // on the bar, still drawn around the slider's origin
    EXPECT_EQ(slider->getPercent(), 0);
    touchEnd(150, 85);
}

TEST_F(ImageWidgetsTest, ClonedSlidersClampBeforeTakingTheMaximum) {
    Slider* slider = Slider::create(image("track.png", 300, 20), image("ball.png", 10, 10));
    // The source allows 500. The clone receives the percent while its maximum is still 100, which
    // cuts it to 100, and only then takes the maximum of 1000.
    slider->setMaxPercent(1000);
    slider->setPercent(500);
    auto* copy = dynamic_cast<Slider*>(slider->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getPercent(), 100);
    EXPECT_EQ(copy->getMaxPercent(), 1000);
}

}  // namespace
}  // namespace stage2d
