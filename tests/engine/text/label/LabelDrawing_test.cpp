// Label drawing on a real GL context: pixels read back from an off-screen
// target show the text colour inside the label's box and nothing outside, and
// the outline and shadow effects in their own colours.
#include <gtest/gtest.h>

#include "engine/text/label/LabelTestSupport.h"
#include "scene/draw/DrawNode.h"
#include "text/label/Label.h"

namespace stage2d {
namespace {

using label_test::isBluish;
using label_test::isGreenish;
using label_test::isLit;
using label_test::isReddish;
using label_test::Pixel;
using text_test::kCjkFont;
using text_test::kLatinFont;

// Each test places a label, renders it and counts the pixels that match a colour test, split into
// those inside and those outside the label's box. The minimum counts are lower bounds, not exact
// glyph areas, while the zero counts are strict.
class LabelDrawingTest : public label_test::LabelGLTest {
protected:
    // A label anchored at its bottom-left corner at (x, y).
    static Label* place(Label* label, float x, float y) {
        // With the anchor at zero, the position is the box's bottom-left corner, which box()
        // depends on.
        label->setAnchorPoint(Vec2::ZERO);
        label->setPosition(x, y);
        return label;
    }
    // Reads the size and position anew on each call, so it follows a label whose content has
    // changed. It holds only for labels that went through place(), as it ignores the anchor.
    static Rect box(Label* label) {
        const Size size = label->getContentSize();
        return Rect(label->getPosition().x, label->getPosition().y, size.width, size.height);
    }
};

TEST_F(LabelDrawingTest, ARedLabelOnBlackHasRedPixelsInsideItsBoxAndNoneOutside) {
    struct Case {
        const char* what;
        const char* font;
        const char* text;
    };
    for (const Case& c : {Case{"latin", kLatinFont.c_str(), "HIX"}, Case{"chinese", kCjkFont.c_str(), "楚河漢界"}}) {
        SCOPED_TRACE(c.what);
        Label* label = place(Label::createWithTTF(c.text, c.font, 28), 10, 12);
        label->setTextColor(Color4B(255, 0, 0, 255));
        render(label);
        const auto red = countPixels(box(label), isReddish);
        const auto lit = countPixels(box(label), isLit);
        EXPECT_GT(red.inside, 60);
        // Counts lit pixels of any colour, not just red ones, so a stray pixel outside the box
        // fails whatever its colour.
        EXPECT_EQ(lit.outside, 0);
        // Nothing but red (and its anti-aliased edges) is drawn.
        EXPECT_EQ(countPixels(box(label), [](const Pixel& p) { return p[1] > 24 || p[2] > 24; }).inside, 0);
    }
}

TEST_F(LabelDrawingTest, TheNodeColourTintsTheText) {
    Label* label = place(Label::createWithTTF("HIX", kLatinFont, 28), 10, 12);
    // The text colour is left at its default, so the tint alone must remove the red from every
    // letter.
    label->setColor(Color3B(0, 0, 255));
    render(label);
    EXPECT_GT(countPixels(box(label), isBluish).inside, 60);
    EXPECT_EQ(countPixels(box(label), isReddish).inside, 0);
}

TEST_F(LabelDrawingTest, OutlineAndShadowDrawInTheirColoursAndGoWhenDisabled) {
    // At y 20 a shadow shifted 6 down starts at 14, so there is still room for it below the box.
    Label* label = place(Label::createWithTTF("HIX", kLatinFont, 28), 10, 20);
    label->setTextColor(Color4B(255, 0, 0, 255));
    label->enableOutline(Color4B(0, 0, 255, 255), 2);
    EXPECT_EQ(label->getLabelEffectType(), LabelEffect::OUTLINE);
    render(label);
    // Both colours have to be present: an outline that covered the letters, or replaced their
    // fill, would fail the red count.
    EXPECT_GT(countPixels(box(label), isBluish).inside, 30);
    EXPECT_GT(countPixels(box(label), isReddish).inside, 30);

    // The outline goes before the shadow is added, so the second half judges the shadow without
    // it.
    label->disableEffect(LabelEffect::OUTLINE);
    EXPECT_EQ(label->getLabelEffectType(), LabelEffect::NORMAL);
    label->enableShadow(Color4B(0, 255, 0, 255), Size(6, -6));
    render(label);
    // The shadow lies down and to the right, partly outside the box.
    const auto green = countPixels(box(label), isGreenish);
    // Outside the box no letter can cover the shadow, so green there can come only from the offset
    // copy.
    EXPECT_GT(green.outside, 10);
    EXPECT_GT(countPixels(box(label), isReddish).inside, 30);

    label->disableEffect(LabelEffect::SHADOW);
    render(label);
    // Inside plus outside is the whole target, so a single green pixel left anywhere fails.
    EXPECT_EQ(countPixels(box(label), isGreenish).inside + countPixels(box(label), isGreenish).outside, 0);
}

TEST_F(LabelDrawingTest, GlowSurroundsTheTextInItsColour) {
    // The glow fades out from the letters' edges: green rules there, dimly.
    auto glowing = [](const Pixel& p) { return p[1] > 24 && p[1] > p[0] && p[2] < 24; };
    Label* label = place(Label::createWithTTF("HIX", kLatinFont, 28), 10, 20);
    label->setTextColor(Color4B(255, 0, 0, 255));
    render(label);
    // A baseline without the glow: the edges of red letters carry no green and must not match. A
    // pixel of (40, 60, 0) would match, one of (100, 60, 0) would not, as its red is stronger.
    EXPECT_EQ(countPixels(box(label), glowing).inside, 0);
    label->enableGlow(Color4B(0, 255, 0, 255));
    render(label);
    EXPECT_GT(countPixels(box(label), glowing).inside, 100);
    EXPECT_GT(countPixels(box(label), isReddish).inside, 30);
    label->disableEffect(LabelEffect::GLOW);
    render(label);
    EXPECT_EQ(countPixels(box(label), glowing).inside, 0);
    // Taking the glow away must leave the letters themselves drawn in their own colour.
    EXPECT_GT(countPixels(box(label), isReddish).inside, 30);
}

TEST_F(LabelDrawingTest, DisablingEverythingLeavesAnUprightPlainLabel) {
    Label* label = place(Label::createWithTTF("HIX", kLatinFont, 28), 10, 20);
    label->enableItalics();
    label->enableUnderline();
    label->enableBold();
    label->enableGlow(Color4B(0, 255, 0, 255));
    EXPECT_EQ(label->getLabelEffectType(), LabelEffect::GLOW);
    EXPECT_TRUE(label->getTTFConfig().distanceFieldEnabled);
    EXPECT_EQ(label->getAdditionalKerning(), 1.0f);
    // Bold widens the kerning by 1, and a second call must not add to it: the value stays 1 and
    // does not become 2.
    label->enableBold();
    EXPECT_EQ(label->getAdditionalKerning(), 1.0f);

    // Called without an argument, it has to undo all the effects enabled above in one step; the
    // checks below go through their separate traces.
    label->disableEffect();
    EXPECT_EQ(label->getRotationSkewX(), 0.0f);
    EXPECT_FALSE(label->isUnderlined());
    EXPECT_FALSE(label->isBold());
    EXPECT_FALSE(label->isShadowEnabled());
    EXPECT_EQ(label->getAdditionalKerning(), 0.0f);
    EXPECT_EQ(label->getLabelEffectType(), LabelEffect::NORMAL);
    // The distance-field atlas stays.
    EXPECT_TRUE(label->getTTFConfig().distanceFieldEnabled);
    // Flags alone would not show a label that no longer draws, so the plain text is rendered once
    // more from the distance-field atlas that was kept.
    render(label);
    EXPECT_GT(countPixels(box(label), isLit).inside, 60);
}

TEST_F(LabelDrawingTest, AnUnderlineIsDrawnBelowTheText) {
    Label* label = place(Label::createWithTTF("HIX", kLatinFont, 28), 10, 20);
    render(label);
    // Has to be measured before the underline is enabled, as it is the baseline for the comparison
    // below.
    const int plain = countPixels(box(label), isLit).inside;
    label->enableUnderline();
    render(label);
    const int underlined = countPixels(box(label), isLit).inside;
    // A line one pixel high could add at most about one pixel per unit of width, so the underline
    // must be thicker than that to pass.
    EXPECT_GT(underlined, plain + static_cast<int>(label->getContentSize().width));
}

TEST_F(LabelDrawingTest, UnderlineAndStrikethroughAreLinesOfADrawNodeChildInTheDisplayedColour) {
    Label* label = place(Label::createWithTTF("HIX", kLatinFont, 28), 10, 20);
    label->enableUnderline();
    DrawNode* lines = label->getUnderlineNode();
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(lines->getParent(), label);
    EXPECT_EQ(lines->getLocalZOrder(), 100000);
    // The line is read from the node's vertices and not from pixels, so the content has to be
    // brought up to date first, as no render does it here.
    label->updateContent();
    // Two vertices make one segment, for the label's single line of text.
    ASSERT_EQ(lines->getLineVertexCount(), 2u);
    const float charHeight = label->getContentSize().height;
    EXPECT_EQ(lines->getLineVertices()[0].vertices.y, 0.0f) << "an underline sits at the bottom of the line";
    EXPECT_NEAR(lines->getLineWidth(), charHeight / 6.0f, 1e-4);
    EXPECT_EQ(lines->getLineVertices()[0].colors, Color4B(255, 255, 255, 255));

    label->setColor(Color3B(0, 0, 255));
    label->enableStrikethrough();
    label->updateContent();
    ASSERT_EQ(lines->getLineVertexCount(), 2u) << "the lines are drawn again, not added";
    EXPECT_EQ(lines->getLineVertices()[0].colors, Color4B(0, 0, 255, 255));
    // Strikethrough moves the segment from the bottom to the middle: at a height of 36, y goes
    // from 0 to 18.
    EXPECT_NEAR(lines->getLineVertices()[0].vertices.y, charHeight / 2.0f, 1e-4);

    // Underline and strikethrough share one node, so disabling the strikethrough takes the child
    // away even though the underline was enabled too. The lines pointer must not be used after
    // this.
    label->disableEffect(LabelEffect::STRIKETHROUGH);
    EXPECT_EQ(label->getUnderlineNode(), nullptr);
    EXPECT_TRUE(label->getChildren().empty());
}

// The system resolves the family name, so the glyphs can differ between machines; the checks
// therefore use only a lower bound and the box the label itself reports.
TEST_F(LabelDrawingTest, ASystemFontLabelDrawsItsTextureInsideItsBox) {
    Label* label = place(Label::createWithSystemFont("HIX", "Sans", 24), 10, 12);
    label->setTextColor(Color4B(255, 0, 0, 255));
    render(label);
    EXPECT_GT(label->getContentSize().width, 0);
    EXPECT_GT(countPixels(box(label), isReddish).inside, 40);
    EXPECT_EQ(countPixels(box(label), isLit).outside, 0);
}

}  // namespace
}  // namespace stage2d
