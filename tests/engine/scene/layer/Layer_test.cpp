/*
 * Checks plain, coloured, gradient and multiplex layers, first through their getters and then by
 * the pixels they draw. The state tests share a fixture that relays the engine's log into a list,
 * so a refused call is recognised by its message as well as by the state it left alone. The pixel
 * tests draw a layer over black and read back five sample points. Layers come from create()
 * functions and belong to the autorelease pool, which the state fixture clears after each test,
 * before the Director goes.
 */
#include "scene/layer/Layer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../sprite/SpriteTestSupport.h"
#include "core/base/EventListenerTouch.h"
#include "renderer/core/Renderer.h"
#include "scene/layer/LayerColor.h"
#include "scene/layer/LayerGradient.h"
#include "scene/layer/LayerMultiplex.h"
#include "scene/node/Camera.h"
#include "scene/node/Scene.h"

namespace stage2d {
namespace {

class LayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Emptied before the relay is installed, so a message left by an earlier test cannot
        // satisfy logged().
        test::spriteLogLines().clear();
        setLogRelay([](const char* line) { test::spriteLogLines().emplace_back(line); });
    }
    void TearDown() override {
        // The relay goes first, so that messages from the destruction below are not recorded. The
        // pool is cleared while the Director still exists, because destroying nodes may need it.
        setLogRelay(nullptr);
        PoolManager::getInstance()->getCurrentPool()->clear();
        if (Director::hasInstance()) Director::getInstance()->release();
    }
    static bool logged(const std::string& part) {
        // A substring is enough, so a test can quote just the telling part of a message.
        for (const std::string& line : test::spriteLogLines())
            if (line.find(part) != std::string::npos) return true;
        return false;
    }
};

// The tolerance covers float rounding when a byte becomes a fraction, yet is far smaller than one
// byte step (1/255, about 0.004). The text in which names the failing check.
void expectColor(const Color4F& got, const Color4F& expected, const char* which) {
    EXPECT_NEAR(got.r, expected.r, 2e-6) << which;
    EXPECT_NEAR(got.g, expected.g, 2e-6) << which;
    EXPECT_NEAR(got.b, expected.b, 2e-6) << which;
    EXPECT_NEAR(got.a, expected.a, 2e-6) << which;
}

TEST_F(LayerTest, ALayerFillsTheWindowAboutItsCentreAndDescribesItself) {
    Layer* layer = Layer::create();
    EXPECT_EQ(layer->getContentSize(), Director::getInstance()->getWinSize());
    EXPECT_TRUE(layer->isIgnoreAnchorPointForPosition());
    EXPECT_EQ(layer->getAnchorPoint(), Vec2(0.5f, 0.5f));
    layer->setTag(7);
    EXPECT_EQ(layer->getDescription(), "<Layer | Tag = 7>");
    EXPECT_TRUE(layer->touchBegan(nullptr, nullptr));  // no script engine: the touch is claimed
}

TEST_F(LayerTest, InputSwitchesMakeReplaceAndRemoveTheirListeners) {
    Layer* layer = Layer::create();
    layer->setTouchEnabled(true);
    EXPECT_NE(dynamic_cast<EventListenerTouchAllAtOnce*>(layer->getTouchListener()), nullptr);
    // A change of mode while touch is enabled must swap the listener, since the two modes use
    // different listener classes.
    layer->setTouchMode(Layer::TouchMode::ONE_BY_ONE);
    auto* oneByOne = dynamic_cast<EventListenerTouchOneByOne*>(layer->getTouchListener());
    ASSERT_NE(oneByOne, nullptr);
    EXPECT_TRUE(oneByOne->isSwallowTouches());
    layer->setSwallowsTouches(false);
    // Fetched again rather than reusing the old pointer: changing the swallow setting may replace
    // the listener, and the earlier one may then be gone.
    oneByOne = dynamic_cast<EventListenerTouchOneByOne*>(layer->getTouchListener());
    ASSERT_NE(oneByOne, nullptr);
    EXPECT_FALSE(oneByOne->isSwallowTouches());
    layer->setTouchEnabled(false);
    EXPECT_EQ(layer->getTouchListener(), nullptr);

    layer->setKeyboardEnabled(true);
    EXPECT_NE(layer->getKeyboardListener(), nullptr);
    EXPECT_TRUE(layer->isKeypadEnabled());
    // The keypad and keyboard switches act on one listener, so turning the keypad off removes what
    // setKeyboardEnabled made.
    layer->setKeypadEnabled(false);
    EXPECT_EQ(layer->getKeyboardListener(), nullptr);
    layer->setAccelerometerEnabled(true);
    EXPECT_NE(layer->getAccelerationListener(), nullptr);
    layer->setAccelerometerEnabled(false);
    EXPECT_EQ(layer->getAccelerationListener(), nullptr);
}

TEST_F(LayerTest, AColourLayerTakesItsSizeColourAndOpacity) {
    // The bytes are multiples of 51, so the corner colours come out as round fractions: 51/255 =
    // 0.2, 102/255 = 0.4, 153/255 = 0.6 and 204/255 = 0.8.
    LayerColor* layer = LayerColor::create(Color4B(51, 102, 153, 204), 100, 50);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getContentSize(), Size(100, 50));
    EXPECT_EQ(layer->getColor(), Color3B(51, 102, 153));
    EXPECT_EQ(layer->getOpacity(), 204);
    EXPECT_EQ(layer->getBlendFunc(), BlendFunc::ALPHA_NON_PREMULTIPLIED);
    // Corners run bottom left, bottom right, top left, top right; the gradient test below uses the
    // same order.
    const Vec2* v = layer->getSquareVertices();
    EXPECT_EQ(v[0], Vec2(0, 0));
    EXPECT_EQ(v[1], Vec2(100, 0));
    EXPECT_EQ(v[2], Vec2(0, 50));
    EXPECT_EQ(v[3], Vec2(100, 50));
    for (int i = 0; i < 4; ++i) expectColor(layer->getSquareColors()[i], Color4F(0.2f, 0.4f, 0.6f, 0.8f), "corner");
    // Each change keeps the other dimension: 100 x 50 becomes 30 x 50, then 30 x 20, which moves
    // corner 3 to (30, 20).
    layer->changeWidth(30);
    EXPECT_EQ(layer->getContentSize(), Size(30, 50));
    layer->changeHeight(20);
    EXPECT_EQ(layer->getSquareVertices()[3], Vec2(30, 20));
    // Opacity reaches just the alpha of the corners. Their red, green and blue stay unscaled, as
    // the non-premultiplied blend function expects.
    layer->setOpacity(0);
    expectColor(layer->getSquareColors()[2], Color4F(0.2f, 0.4f, 0.6f, 0.0f), "after setOpacity");
    EXPECT_EQ(LayerColor::create(Color4B(1, 2, 3, 4))->getContentSize(), Director::getInstance()->getWinSize());
    // Without a colour the layer starts fully transparent.
    EXPECT_EQ(LayerColor::create()->getOpacity(), 0);
    EXPECT_EQ(layer->getDescription(), "<LayerColor | Tag = -1>");
}

TEST_F(LayerTest, GradientCornersFollowTheVectorAndTheInterpolation) {
    const Color4F start(1, 0, 0, 1);
    const Color4F end(0, 0, 1, 0.5f);
    const float mid = 0.5f;
    struct Case {
        Vec2 vector;
        bool compressed;
        float t[4];  // weight of the start colour at corners 0..3 (bl, br, tl, tr)
    };
    const float k = 1.0f / 1.4142135f;  // an uncompressed diagonal reaches sqrt(2)/2 of the way
    // In the fourth case k * sqrt(2) is 1, so the weights are 1, 0.5, 0.5 and 0 even without
    // compression. In the last, 0.5 * k is about 0.354, so the corners stop at 0.146 and 0.854: an
    // uncompressed gradient along an axis does not reach its pure end colours. The vector (2, 2)
    // shows that length does not matter, just direction.
    const Case cases[] = {
        {Vec2(0, -1), true, {0, 0, 1, 1}},     // start at the top
        {Vec2(1, 0), true, {1, 0, 1, 0}},      // start on the left
        {Vec2(2, 2), true, {1, mid, mid, 0}},  // diagonal: the extreme corners are exact
        {Vec2(1, 1), false, {mid + mid * k * 1.4142135f, mid, mid, mid - mid * k * 1.4142135f}},
        {Vec2(0, -1), false, {mid - mid * k, mid - mid * k, mid + mid * k, mid + mid * k}},
    };
    for (const Case& c : cases) {
        LayerGradient* layer = LayerGradient::create(Color4B(255, 0, 0, 255), Color4B(0, 0, 255, 128), c.vector);
        // Set after creation, so the setter itself has to recompute the corner colours.
        layer->setCompressedInterpolation(c.compressed);
        for (int i = 0; i < 4; ++i) {
            const float t = c.t[i];
            // The layer stores opacity as a byte, so the expected alpha is 128/255 = 0.50196.
            // Using end.a = 0.5 would miss by about 0.002, well beyond the tolerance of
            // expectColor. At weight 0.5 the blended alpha is 0.751.
            const float endAlpha = 128 / 255.0f;
            expectColor(
                layer->getSquareColors()[i],
                Color4F(end.r + (start.r - end.r) * t, 0, end.b + (start.b - end.b) * t, endAlpha + (1 - endAlpha) * t),
                ("vector " + std::to_string(c.vector.x) + "," + std::to_string(c.vector.y) + " corner " +
                 std::to_string(i))
                    .c_str());
        }
    }
    // With a zero vector there is no direction to blend along, and the corner keeps the plain
    // start colour. The start opacity of 40 is remembered but not applied: the corner's alpha
    // follows the layer's own opacity, 255.
    LayerGradient* flat = LayerGradient::create(Color4B(10, 20, 30, 40), Color4B(0, 0, 0, 0), Vec2::ZERO);
    EXPECT_EQ(flat->getStartOpacity(), 40);
    EXPECT_EQ(flat->getOpacity(), 255);
    expectColor(flat->getSquareColors()[0], Color4F(10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 1), "no direction");
    EXPECT_EQ(LayerGradient::create(Color4B(1, 2, 3, 4), Color4B(5, 6, 7, 8))->getVector(), Vec2(0, -1));
    flat->setTag(3);
    EXPECT_EQ(flat->getDescription(), "<LayerGradient | Tag = 3>");
}

TEST_F(LayerTest, AMultiplexShowsOneLayerAndNeverAReleasedOne) {
    // This list is separate from the one inside the multiplex, so emptying a place there leaves
    // layers.at(1) usable further down.
    Vector<Layer*> layers;
    for (int i = 0; i < 3; ++i) layers.pushBack(Layer::create());
    LayerMultiplex* multiplex = LayerMultiplex::createWithArray(layers);
    ASSERT_NE(multiplex, nullptr);
    // Gives null unless there is exactly one child, so a switch that left two layers attached
    // fails the checks as well.
    auto shown = [&]() { return multiplex->getChildrenCount() == 1 ? multiplex->getChildren().at(0) : nullptr; };
    EXPECT_EQ(shown(), layers.at(0));
    multiplex->switchTo(1);
    EXPECT_EQ(shown(), layers.at(1));
    EXPECT_EQ(layers.at(0)->getParent(), nullptr);

    // Leaving layer 1 for layer 2 lets layer 1 go; its place stays empty.
    Layer* released = layers.at(1);
    // The extra reference keeps the layer alive after the multiplex lets go, so that its count can
    // be read.
    released->retain();
    const int before = released->getReferenceCount();
    multiplex->switchToAndReleaseMe(2);
    EXPECT_EQ(shown(), layers.at(2));
    EXPECT_EQ(released->getReferenceCount(), before - 2);  // the list's and the child's references
    EXPECT_EQ(multiplex->getLayers()[1], nullptr);
    EXPECT_EQ(multiplex->getLayers().size(), 3u);
    released->release();

    // Switching back to the empty place, or outside the list, changes nothing.
    multiplex->switchTo(1);
    // The releasing variant must also refuse before it releases; otherwise the shown layer 2 would
    // be lost in exchange for an empty place.
    multiplex->switchToAndReleaseMe(1);
    multiplex->switchTo(3);
    multiplex->switchTo(-1);
    EXPECT_EQ(shown(), layers.at(2));
    EXPECT_EQ(multiplex->getEnabledLayer(), 2);
    EXPECT_TRUE(logged("LayerMultiplex::switchTo: the layer at index 1 was released"));
    // The count in the message includes the emptied place: the list still has 3 entries.
    EXPECT_TRUE(logged("LayerMultiplex::switchTo: index 3 is outside the 3 layers"));

    // Letting go of the shown layer by switching to itself leaves none shown.
    multiplex->switchToAndReleaseMe(2);
    EXPECT_EQ(multiplex->getChildrenCount(), 0);
    multiplex->switchTo(0);
    EXPECT_EQ(shown(), layers.at(0));
    EXPECT_EQ(multiplex->getDescription(), "<LayerMultiplex | Tag = -1, Layers = 3");

    // The null pointer ends the argument list and does not become a layer, hence a size of 2.
    LayerMultiplex* listed = LayerMultiplex::create(layers.at(1), layers.at(0), nullptr);
    EXPECT_EQ(listed->getLayers().size(), 2u);
    EXPECT_EQ(listed->getChildren().at(0), layers.at(1));
    listed->switchTo(1);  // layer 0 is shown by the other multiplex: not taken from there
    EXPECT_EQ(listed->getChildren().at(0), layers.at(1));
    EXPECT_EQ(layers.at(0)->getParent(), multiplex);
    // A null layer is ignored; it does not add an empty place to the list.
    multiplex->addLayer(nullptr);
    EXPECT_EQ(multiplex->getLayers().size(), 3u);
    EXPECT_EQ(LayerMultiplex::create()->getChildrenCount(), 0);
}

// A switch asked for by the exit handler of the layer a switch is taking
// away is refused: the outer switch shows the layer it was asked for, alone,
// and a layer it let go is let go once.
TEST_F(LayerTest, ASwitchFromTheLeavingLayersExitHandlerIsRefused) {
    // The four combinations cover both switch methods as the outer and as the inner call.
    struct Case {
        bool outerReleases;
        bool innerReleases;
    };
    for (const Case& c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
        SCOPED_TRACE(testing::Message() << "outer releases " << c.outerReleases << ", inner " << c.innerReleases);
        // Cleared for each case, or the message of an earlier case would satisfy the check for
        // this one.
        test::spriteLogLines().clear();
        Vector<Layer*> layers;
        for (int i = 0; i < 3; ++i) layers.pushBack(Layer::create());
        LayerMultiplex* multiplex = LayerMultiplex::createWithArray(layers);
        Scene* scene = Scene::create();
        scene->addChild(multiplex);
        // The scene is entered before any switch, so that layer 0 is running and has an exit to
        // handle when it is taken away.
        scene->onEnter();
        // The inner call asks for layer 2 while the outer asks for layer 1, so the layer left
        // showing tells which call won. The capture of c by reference holds because the handler is
        // removed within the same iteration.
        layers.at(0)->setOnExitCallback([&c, multiplex] {
            if (c.innerReleases) {
                multiplex->switchToAndReleaseMe(2);
            } else {
                multiplex->switchTo(2);
            }
        });
        if (c.outerReleases) {
            multiplex->switchToAndReleaseMe(1);
        } else {
            multiplex->switchTo(1);
        }
        ASSERT_EQ(multiplex->getChildrenCount(), 1);
        EXPECT_EQ(multiplex->getChildren().at(0), layers.at(1));
        EXPECT_EQ(multiplex->getEnabledLayer(), 1);
        EXPECT_EQ(layers.at(2)->getParent(), nullptr);
        // Place 0 is empty exactly when the outer call releases. A refused inner release must not
        // empty any place.
        EXPECT_EQ(multiplex->getLayers()[0] == nullptr, c.outerReleases);
        EXPECT_TRUE(logged(c.innerReleases ? "LayerMultiplex::switchToAndReleaseMe: called again from a handler"
                                           : "LayerMultiplex::switchTo: called again from a handler"));
        // Removed before the switches below: they can make layer 0 leave again, and the handler
        // would then ask for another switch.
        layers.at(0)->setOnExitCallback(nullptr);
        // Later switches read no freed layer.
        multiplex->switchTo(0);
        // If the outer call released layer 0, the switch before this one found an empty place and
        // left layer 1 shown; otherwise it brought layer 0 back. Both paths must end on layer 2.
        multiplex->switchTo(2);
        EXPECT_EQ(multiplex->getChildren().at(0), layers.at(2));
        scene->onExit();
    }
}

// --- pixels -------------------------------------------------------------------------------

class LayerPixelTest : public test::ScenePixelTest {
protected:
    // Draws the layer over black; reads the bottom, middle and top rows at
    // x = 8, then the left and right columns at y = 8.
    std::array<test::Pixel, 5> probe(Layer* layer) {
        renderOnBlack(layer);
        // Results 0 to 4 are bottom, middle, top, left and right; the tests below index them by
        // these numbers.
        return {test::OffscreenTarget::pixel(8, 0), test::OffscreenTarget::pixel(8, 8),
                test::OffscreenTarget::pixel(8, 15), test::OffscreenTarget::pixel(0, 8),
                test::OffscreenTarget::pixel(15, 8)};
    }
};

TEST_F(LayerPixelTest, AColourLayerCoversItsAreaBlendedByItsOpacity) {
    // Half the view's height, so the bottom sample lies inside the layer and the top sample
    // outside it.
    LayerColor* layer = LayerColor::create(Color4B(255, 0, 0, 255), kView, kView / 2);
    const auto rows = probe(layer);
    EXPECT_EQ(rows[0], (test::Pixel{255, 0, 0, 255}));
    EXPECT_EQ(rows[2], (test::Pixel{0, 0, 0, 255}));  // above its height
    LayerColor* half = LayerColor::create(Color4B(0, 255, 0, 128), kView, kView);
    const auto blended = probe(half);
    // Green at alpha 128 over black gives 255 * 128/255 = 128; the margin of 1 allows for rounding
    // in the blend.
    EXPECT_NEAR(blended[1][1], 128, 1);
    EXPECT_EQ(blended[1][0], 0);
}

TEST_F(LayerPixelTest, AGradientRunsFromItsStartColourAtTheTopToItsEndColourAtTheBottom) {
    LayerGradient* layer = LayerGradient::create(Color4B(255, 0, 0, 255), Color4B(0, 0, 255, 255));
    // Sized to the view so that the probed edge rows are also the ends of the gradient.
    layer->setContentSize(Size(kView, kView));
    auto rows = probe(layer);
    // The centre of the top of 16 rows lies at 15.5/16 of the height, so red is about 247. An
    // uncompressed gradient would stop near 0.854 * 255 = 218, so this limit also shows that
    // compression is on by default.
    EXPECT_GT(rows[2][0], 230);  // top row: nearly the start colour
    EXPECT_LT(rows[2][2], 25);
    EXPECT_LT(rows[0][0], 25);  // bottom row: nearly the end colour
    EXPECT_GT(rows[0][2], 230);
    EXPECT_NEAR(rows[1][0], 128, 10);  // the middle: half way
    EXPECT_NEAR(rows[1][2], 128, 10);
    // Sideways and compressed: the left column is the start colour, the right the end.
    layer->setVector(Vec2(1, 0));
    // The layer has to be drawn again for the new vector to show in the samples.
    rows = probe(layer);
    EXPECT_GT(rows[3][0], 230);
    EXPECT_LT(rows[3][2], 25);
    EXPECT_GT(rows[4][2], 230);
    EXPECT_LT(rows[4][0], 25);
}

}  // namespace
}  // namespace stage2d
