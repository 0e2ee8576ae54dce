// Labels against sizes that would ask for bitmaps of gigabytes: font and
// outline sizes past their limits are refused and the label keeps what it
// had; a line wider than the largest texture still shows, at its real size.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/text/label/LabelTestSupport.h"
#include "renderer/texture/TextureCapabilities.h"
#include "text/font/FontSizeLimits.h"
#include "text/label/Label.h"

namespace stage2d {
namespace {

using label_test::isLit;
using label_test::kMonoFont;

class LabelSizeLimitsTest : public label_test::LabelGLTest {};

// Each row of the table runs the same four sizes through one way of creating a label, so a limit
// enforced in only one of them fails here. SCOPED_TRACE names the row in the failure message.
TEST_F(LabelSizeLimitsTest, CreationRefusesFontAndOutlineSizesPastTheLimit) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The lambdas capture nothing, so they convert to plain function pointers. The first two leave
    // the outline out because their creators are called without one.
    const struct {
        const char* what;
        Label* (*make)(float size, int outline);
    } makers[] = {
        {"system font", [](float size, int) { return Label::createWithSystemFont("A", "Sans", size); }},
        {"TrueType", [](float size, int) { return Label::createWithTTF("A", kMonoFont, size); }},
        {"TrueType config",
         [](float size, int outline) {
             return Label::createWithTTF(TTFConfig(kMonoFont, size, GlyphCollection::DYNAMIC, nullptr, false, outline),
                                         "A");
         }},
    };
    for (const auto& maker : makers) {
        SCOPED_TRACE(maker.what);
        // The limit is inclusive: the largest allowed size still makes a label.
        EXPECT_NE(maker.make(kMaxFontSize, 0), nullptr);
        EXPECT_EQ(maker.make(100000.0f, 0), nullptr);
        // The next float above the limit, the smallest size that must fail; a check that rounded
        // or allowed some slack would let it through.
        EXPECT_EQ(maker.make(std::nextafter(kMaxFontSize, 2 * kMaxFontSize), 0), nullptr);
        // Every ordered comparison with NaN is false, so a bare "size > limit" test would accept
        // it.
        EXPECT_EQ(maker.make(nan, 0), nullptr);
    }
    // The font size stays at 20 here, so only the outline can cause a refusal.
    const auto outlined = [](int outline) {
        return Label::createWithTTF(TTFConfig(kMonoFont, 20, GlyphCollection::DYNAMIC, nullptr, false, outline), "A");
    };
    EXPECT_NE(outlined(kMaxOutlineSize), nullptr);
    EXPECT_EQ(outlined(kMaxOutlineSize + 1), nullptr);
    EXPECT_EQ(outlined(100000), nullptr);
}

// Covers the setters on a living label. Only setTTFConfig has its result checked; for the other
// setters the refusal shows in the getters read afterwards.
TEST_F(LabelSizeLimitsTest, ARefusedSizeLeavesTheLabelAsItWas) {
    Label* trueType = Label::createWithTTF("Hi", kMonoFont, 20);
    ASSERT_NE(trueType, nullptr);
    const Size size = trueType->getContentSize();
    FontAtlas* atlas = trueType->getFontAtlas();
    // Starting from the label's own configuration means the font size is the single difference,
    // and so the only reason to refuse it.
    TTFConfig huge = trueType->getTTFConfig();
    huge.fontSize = 100000;
    EXPECT_FALSE(trueType->setTTFConfig(huge));
    trueType->enableOutline(Color4B::RED, 100000);
    EXPECT_EQ(trueType->getLabelType(), Label::LabelType::TTF);
    // The same pointer as before, so the label did not switch to another atlas.
    EXPECT_EQ(trueType->getFontAtlas(), atlas);
    EXPECT_EQ(trueType->getTTFConfig().fontSize, 20);
    EXPECT_EQ(trueType->getTTFConfig().outlineSize, 0);
    EXPECT_EQ(trueType->getLabelEffectType(), LabelEffect::NORMAL);
    EXPECT_EQ(trueType->getString(), "Hi");
    EXPECT_EQ(trueType->getContentSize(), size);

    Label* system = Label::createWithSystemFont("Hi", "Sans", 20);
    ASSERT_NE(system, nullptr);
    system->setSystemFontSize(100000);
    EXPECT_EQ(system->getSystemFontSize(), 20);
    FontDefinition definition = system->getFontDefinition();
    definition._fontSize = 100000;
    system->setFontDefinition(definition);
    EXPECT_EQ(system->getSystemFontSize(), 20);
    // Bounds rather than an exact height, as system font metrics vary: above 0 means the text is
    // still laid out, below 100 means it is not laid out at the refused size.
    EXPECT_GT(system->getContentSize().height, 0);
    EXPECT_LT(system->getContentSize().height, 100);
}

// One line of about 30,000 pixels: more than any texture takes. The label
// wraps it at the widest texture instead of giving up (size 0 x 0, nothing
// drawn), and draws it.
TEST_F(LabelSizeLimitsTest, ALineWiderThanTheLargestTextureWrapsThereAndDraws) {
    std::string text;
    // 270 times ten letters is 2,700 characters, with no space or newline where a line could break
    // by itself.
    for (int i = 0; i < 270; ++i) text += "abcdefghij";
    Label* oneLine = Label::createWithSystemFont("abcdefghij", "Sans", 20);
    Label* label = Label::createWithSystemFont(text, "Sans", 20);
    ASSERT_NE(label, nullptr);
    const Size size = label->getContentSize();
    const float lineHeight = oneLine->getContentSize().height;
    EXPECT_GT(size.width, oneLine->getContentSize().width);
    EXPECT_LE(size.width, static_cast<float>(TextureCapabilities::current().maxTextureSize));
    // One line would measure about 1.0 line heights and two about 2.0, so passing 1.5 proves that
    // the text wrapped.
    EXPECT_GT(size.height, 1.5f * lineHeight);

    // Top left corner on top left corner: the label is far larger than the target, and this keeps
    // the start of its first line in view.
    label->setAnchorPoint(Vec2(0, 1));
    label->setPosition(0, kHeight);
    render(label);
    EXPECT_GT(countPixels(Rect(0, 0, kWidth, kHeight), isLit).inside, 100);
}

}  // namespace
}  // namespace stage2d
