// The older label classes: the bitmap-font wrapper mirrors its inner label's
// size after each change, the system-font wrapper when it is next visited or
// asked; both forward to one inner Label.
#include <gtest/gtest.h>

#include "engine/text/label/LabelTestSupport.h"
#include "scene/sprite/Sprite.h"
#include "support/ScratchFolder.h"
#include "text/label/Label.h"
#include "text/label/LabelBMFont.h"
#include "text/label/LabelTTF.h"

namespace stage2d {
namespace {

class LabelWrapperTest : public label_test::LabelGLTest {
protected:
    // A 32-point bitmap font with A, B and the space on a white page; A then
    // B kerns by -3.
    std::string writeFont() {
        text_test::writePng(folder.file("page.png"), 128, 64);
        return folder.write("font.fnt",
                            "info face=\"Test\" size=32 bold=0 padding=0,0,0,0 spacing=1,1\n"
                            "common lineHeight=40 base=30 scaleW=128 scaleH=64 pages=1\n"
                            "page id=0 file=\"page.png\"\n"
                            "chars count=3\n"
                            "char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=10 page=0 chnl=15\n"
                            "char id=65 x=0 y=0 width=20 height=30 xoffset=0 yoffset=5 xadvance=22 page=0 chnl=15\n"
                            "char id=66 x=30 y=0 width=20 height=30 xoffset=0 yoffset=5 xadvance=22 page=0 chnl=15\n"
                            "kernings count=1\n"
                            "kerning first=65 second=66 amount=-3\n");
    }
    test::ScratchFolder folder;
};

TEST_F(LabelWrapperTest, BitmapFontWrapperFollowsItsInnerLabelsSize) {
    const std::string font = writeFont();
    LabelBMFont* label = LabelBMFont::create("AB", font);
    ASSERT_NE(label, nullptr);
    Label* inner = label->getInnerLabel();
    EXPECT_EQ(inner->getLabelType(), Label::LabelType::BMFONT);
    EXPECT_EQ(inner->getBMFontSize(), 32.0f);
    // The pair's kerning applies between its own two letters, once.
    EXPECT_EQ(label->getContentSize(), Size(41, 40));
    EXPECT_EQ(inner->getLetterLayouts()[1].positionX - inner->getLetterLayouts()[0].positionX, 19.0f);
    label->setString("BA");
    EXPECT_EQ(label->getContentSize(), Size(44, 40));
    label->setString("ABAB A");
    EXPECT_EQ(label->getContentSize(), Size(22 * 5 + 10 - 2 * 3, 40));
    // A wrap width of two letters: "AB", "AB " and "A".
    label->setWidth(50);
    EXPECT_EQ(label->getContentSize(), Size(51, 120));
    label->setColor(Color3B(1, 2, 3));
    EXPECT_EQ(inner->getColor(), Color3B(1, 2, 3));
    EXPECT_EQ(label->getColor(), Color3B::WHITE);
    EXPECT_EQ(label->getDescription(), "<LabelBMFont | Tag = -1, Label = 'ABAB A'>");
    // A tag is a letter index here, not a child's tag.
    Node* letter = label->getChildByTag(1);
    ASSERT_NE(letter, nullptr);
    EXPECT_EQ(letter, label->getLetter(1));
    EXPECT_EQ(letter->getParent(), inner);

    // A font size scales advances, line height and glyphs by size over the
    // file's own size.
    Label* scaled = Label::createWithBMFont(folder.file("font.fnt"), "BA");
    ASSERT_NE(scaled, nullptr);
    scaled->setBMFontSize(64);
    EXPECT_EQ(scaled->getContentSize(), Size(88, 80));
    EXPECT_EQ(scaled->getLineHeight(), 80.0f);

    EXPECT_EQ(LabelBMFont::create("AB", folder.file("missing.fnt")), nullptr);
    // A bad file resets the inner label and the name is kept.
    label->setFntFile(folder.file("missing.fnt"));
    EXPECT_EQ(label->getFntFile(), folder.file("missing.fnt"));
    EXPECT_EQ(inner->getLabelType(), Label::LabelType::STRING_TEXTURE);
}

TEST_F(LabelWrapperTest, ABitmapFontLabelDrawsItsGlyphCells) {
    LabelBMFont* label = LabelBMFont::create("BA", writeFont());
    ASSERT_NE(label, nullptr);
    label->setAnchorPoint(Vec2::ZERO);
    label->setPosition(10, 10);
    render(label);
    // Two 20 x 30 white glyph cells, 5 points below the top of a 40-point line.
    const auto lit = countPixels(Rect(10, 15, 44, 30), label_test::isLit);
    EXPECT_EQ(lit.inside, 2 * 20 * 30);
    EXPECT_EQ(lit.outside, 0);
}

TEST_F(LabelWrapperTest, SystemFontWrapperCopiesItsSizeWhenVisitedOrAsked) {
    LabelTTF* label = LabelTTF::create("Hello", "Sans", 20);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getHorizontalAlignment(), TextHAlignment::CENTER);
    EXPECT_TRUE(label->isSizeDirty());
    render(label);
    EXPECT_FALSE(label->isSizeDirty());
    const Size size = label->getContentSize();
    EXPECT_GT(size.width, 0);
    EXPECT_EQ(size, label->getInnerLabel()->getContentSize());

    label->setString("Hello, longer text");
    EXPECT_TRUE(label->isSizeDirty());
    EXPECT_GT(label->getContentSize().width, size.width);
    // The fill colour is no size change.
    render(label);
    label->setFontFillColor(Color3B(255, 0, 0));
    EXPECT_FALSE(label->isSizeDirty());
    EXPECT_EQ(label->getInnerLabel()->getTextColor(), Color4B(255, 0, 0, 255));

    label->setFlippedX(true);
    EXPECT_EQ(label->getInnerLabel()->getScaleX(), -1.0f);
    EXPECT_EQ(label->getScaleX(), 1.0f);
}

TEST_F(LabelWrapperTest, DisablingTheShadowOrTheStrokeSwitchesEveryEffectOff) {
    for (bool viaStroke : {false, true}) {
        SCOPED_TRACE(viaStroke ? "disableStroke" : "disableShadow");
        LabelTTF* label = LabelTTF::create("Hi", "Sans", 20);
        Label* inner = label->getInnerLabel();
        label->enableShadow(Size(2, -2), 0.5f, 1);
        EXPECT_TRUE(inner->isShadowEnabled());
        EXPECT_EQ(inner->getShadowColor().a, 127.0f / 255.0f);
        label->enableStroke(Color3B(0, 0, 255), 2);
        EXPECT_EQ(inner->getOutlineSize(), 2);
        inner->enableBold();
        inner->enableItalics();
        viaStroke ? label->disableStroke() : label->disableShadow();
        EXPECT_FALSE(inner->isShadowEnabled());
        EXPECT_FALSE(inner->isBold());
        EXPECT_EQ(inner->getRotationSkewX(), 0.0f);
        EXPECT_EQ(inner->getLabelEffectType(), LabelEffect::NORMAL);
    }
}

TEST_F(LabelWrapperTest, TextDefinitionsGoInAndComeOut) {
    LabelTTF* fresh = LabelTTF::create();
    const FontDefinition& initial = fresh->getTextDefinition();
    EXPECT_EQ(initial._fontName, "Helvetica");
    EXPECT_EQ(initial._fontSize, 12);
    EXPECT_EQ(initial._fontFillColor, Color3B::WHITE);
    EXPECT_EQ(initial._fontAlpha, 255);

    FontDefinition definition;
    definition._fontName = "Serif";
    definition._fontSize = 30;
    definition._alignment = TextHAlignment::RIGHT;
    definition._fontFillColor = Color3B(10, 20, 30);
    definition._shadow._shadowEnabled = true;
    definition._shadow._shadowOpacity = 1.0f;
    definition._shadow._shadowOffset = Size(3, -3);
    LabelTTF* label = LabelTTF::createWithFontDefinition("x", definition);
    EXPECT_EQ(label->getFontName(), "Serif");
    EXPECT_EQ(label->getFontSize(), 30);
    EXPECT_EQ(label->getHorizontalAlignment(), TextHAlignment::RIGHT);
    EXPECT_TRUE(label->getInnerLabel()->isShadowEnabled());
    EXPECT_EQ(label->getTextDefinition()._fontFillColor, Color3B(10, 20, 30));
    EXPECT_EQ(label->getDescription(), "<LabelTTF | FontName = Serif, FontSize = 30.000000, Label = 'x'>");
}

}  // namespace
}  // namespace stage2d
