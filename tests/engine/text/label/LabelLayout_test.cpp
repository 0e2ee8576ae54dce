// Label layout: line breaking by word and by character, alignment offsets,
// clipping under the overflow modes and shrinking. Widths come from the font's
// own advances (a monospaced font, so one advance measures every letter).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/text/label/LabelTestSupport.h"
#include "renderer/atlas/TextureAtlas.h"
#include "renderer/image/Image.h"
#include "renderer/texture/Texture2D.h"
#include "support/ScratchFolder.h"
#include "text/font/FontAtlas.h"
#include "text/label/Label.h"

namespace stage2d {
namespace {

using label_test::kMonoFont;
using text_test::kCjkFont;

class LabelLayoutTest : public label_test::LabelGLTest {
protected:
    // A 20-point monospaced label with its letters prepared.
    Label* monoLabel(const std::string& text) {
        Label* label = Label::createWithTTF(text, kMonoFont, 20);
        EXPECT_NE(label, nullptr);
        label->getContentSize();
        FontLetterDefinition a;
        EXPECT_TRUE(label->getFontAtlas()->getLetterDefinition(U'a', a));
        advance = static_cast<float>(a.xAdvance);
        return label;
    }

    // The line index of every letter, as digits ('-' for characters not drawn).
    static std::string lines(Label* label) {
        label->getContentSize();
        std::string out;
        const auto& letters = label->getLetterLayouts();
        for (int i = 0; i < label->getStringLength(); ++i) {
            out += letters[i].valid ? static_cast<char>('0' + letters[i].lineIndex) : '-';
        }
        return out;
    }

    static ssize_t quadCount(Label* label) {
        label->getContentSize();
        ssize_t quads = 0;
        for (TextureAtlas* page : label->getPageAtlases()) quads += page->getTotalQuads();
        return quads;
    }

    float advance = 0;
};

TEST_F(LabelLayoutTest, LinesBreakAsTheWrapRulesSay) {
    struct Case {
        const char* what;
        const char* text;
        bool breakWithoutSpace;
        bool wrap;
        const char* expected;
    };
    // The wrap width holds three and a half letters.
    const Case cases[] = {
        {"a word that does not fit moves whole; the space stays behind", "ab cd", false, true, "00011"},
        {"a word that starts a line is cut at the wrap width", "abcdefg", false, true, "0001112"},
        {"a long word after a short one moves, then is cut", "ab abcdefg", false, true, "0001112223"},
        {"by character every letter may break", "abcd ef", true, true, "0001112"},
        {"by word the same text breaks before the word", "abcd ef", false, true, "0001122"},
        {"without wrapping only newlines make lines", "abcdefg", false, false, "0000000"},
        {"two newlines make an empty line", "a\n\nb", false, true, "0--2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Label* label = monoLabel(c.text);
        label->setMaxLineWidth(3.5f * advance);
        label->setLineBreakWithoutSpace(c.breakWithoutSpace);
        label->enableWrap(c.wrap);
        EXPECT_EQ(lines(label), c.expected);
    }
}

TEST_F(LabelLayoutTest, LineWidthsCountTheTrailingSpaceAndEmptyLines) {
    Label* label = monoLabel("ab cd");
    label->setMaxLineWidth(3.5f * advance);
    label->getContentSize();
    ASSERT_EQ(label->getLineWidths().size(), 2u);
    EXPECT_FLOAT_EQ(label->getLineWidths()[0], 3 * advance);
    EXPECT_FLOAT_EQ(label->getLineWidths()[1], 2 * advance);

    Label* empty = monoLabel("a\n\nb\n");
    EXPECT_EQ(empty->getStringNumLines(), 4);
    const std::vector<float> expected{advance, 0, advance, 0};
    EXPECT_EQ(empty->getLineWidths(), expected);
    EXPECT_FLOAT_EQ(empty->getContentSize().height, 4 * empty->getLineHeight());
}

TEST_F(LabelLayoutTest, LineHeightSpacingAndResizeHeightSetTheBlockHeight) {
    Label* label = monoLabel("a\na\na");
    const float lineHeight = label->getLineHeight();
    label->setLineSpacing(5);
    EXPECT_FLOAT_EQ(label->getContentSize().height, 3 * lineHeight + 2 * 5);
    label->setLineHeight(10);
    EXPECT_FLOAT_EQ(label->getContentSize().height, 3 * 10 + 2 * 5);
    // The second line starts one line height and the spacing below the first.
    const auto& letters = label->getLetterLayouts();
    EXPECT_FLOAT_EQ(letters[0].positionY - letters[2].positionY, 15);

    // Resizing by height keeps the width, wraps, and grows with the text.
    Label* resized = monoLabel("ab cd ef");
    resized->setDimensions(3.5f * advance, 10);
    resized->setOverflow(Label::Overflow::RESIZE_HEIGHT);
    EXPECT_EQ(lines(resized), "00011122");
    EXPECT_FLOAT_EQ(resized->getContentSize().width, 3.5f * advance);
    EXPECT_FLOAT_EQ(resized->getContentSize().height, 3 * resized->getLineHeight());
}

TEST_F(LabelLayoutTest, ChineseBreaksBetweenAnyTwoCharactersWhenWrappingByWord) {
    Label* label = Label::createWithTTF("楚河漢界帥", kCjkFont, 20);
    ASSERT_NE(label, nullptr);
    label->getContentSize();
    FontLetterDefinition first;
    ASSERT_TRUE(label->getFontAtlas()->getLetterDefinition(U'楚', first));
    label->setMaxLineWidth(2.5f * first.xAdvance);
    EXPECT_EQ(lines(label), "00112");
}

TEST_F(LabelLayoutTest, ABackspaceKeepsThePenForTheNextLetter) {
    Label* label = monoLabel("a\bbc");
    label->getContentSize();
    const auto& letters = label->getLetterLayouts();
    EXPECT_FALSE(letters[1].valid);
    // b does not advance: c lands where b was.
    EXPECT_FLOAT_EQ(letters[3].positionX - letters[2].positionX, 0.0f);
    EXPECT_FLOAT_EQ(letters[2].positionX - letters[0].positionX, advance);
}

TEST_F(LabelLayoutTest, AlignmentPlacesLinesAndTheBlockInTheBox) {
    using H = TextHAlignment;
    using V = TextVAlignment;
    // Numbers that name no alignment (a script's) lay out as left and top.
    for (H h : {H::LEFT, H::CENTER, H::RIGHT, H(-1), H(7)}) {
        for (V v : {V::TOP, V::CENTER, V::BOTTOM, V(9)}) {
            SCOPED_TRACE(testing::Message() << "h " << int(h) << " v " << int(v));
            Label* label = monoLabel("ab\nabcd");
            label->setDimensions(200, 100);
            label->setAlignment(h, v);
            label->getContentSize();
            const float textHeight = label->getTextHeight();
            EXPECT_FLOAT_EQ(textHeight, 2 * label->getLineHeight());
            const float free0 = 200 - 2 * advance;
            const float free1 = 200 - 4 * advance;
            const float factor = h == H::CENTER ? 0.5f : h == H::RIGHT ? 1.0f : 0.0f;
            ASSERT_EQ(label->getLineOffsetsX().size(), 2u);
            EXPECT_FLOAT_EQ(label->getLineOffsetsX()[0], free0 * factor);
            EXPECT_FLOAT_EQ(label->getLineOffsetsX()[1], free1 * factor);
            const float top = v == V::CENTER ? (100 + textHeight) / 2 : v == V::BOTTOM ? textHeight : 100.0f;
            EXPECT_FLOAT_EQ(label->getTextOffsetY(), top);
        }
    }
}

TEST_F(LabelLayoutTest, AFixedHeightClipsGlyphsAtTheBottomUnderEveryMode) {
    for (auto overflow : {Label::Overflow::NONE, Label::Overflow::CLAMP}) {
        Label* label = monoLabel("a\nb\nc");
        label->setOverflow(overflow);
        label->setDimensions(100, 1.5f * label->getLineHeight());
        label->getContentSize();
        // c lies wholly below the box; b is cut.
        ASSERT_EQ(quadCount(label), 2);
        const V3F_C4B_T2F_Quad* quads = label->getPageAtlases()[0]->getQuads();
        const float heightA = quads[0].tl.vertices.y - quads[0].bl.vertices.y;
        const float heightB = quads[1].tl.vertices.y - quads[1].bl.vertices.y;
        EXPECT_LT(heightB, heightA);
        EXPECT_GE(quads[1].bl.vertices.y, -0.01f);
    }
}

TEST_F(LabelLayoutTest, ClampDropsLettersWhoseCentreLeavesAFixedWidth) {
    Label* label = monoLabel("abcdef");
    label->enableWrap(false);
    label->setDimensions(2.2f * advance, 0);
    EXPECT_EQ(quadCount(label), 6);
    label->setOverflow(Label::Overflow::CLAMP);
    EXPECT_EQ(quadCount(label), 2);
}

TEST_F(LabelLayoutTest, ShrinkLowersTheFontSizeUntilTheTextFits) {
    Label* label = Label::createWithTTF("ab", kMonoFont, 40);
    ASSERT_NE(label, nullptr);
    label->setOverflow(Label::Overflow::SHRINK);
    label->setDimensions(100, 20);
    label->getContentSize();
    EXPECT_LT(label->getTTFConfig().fontSize, 40);
    EXPECT_LE(label->getTextHeight(), 20);
    // One step up would not have fitted.
    Label* larger = Label::createWithTTF("ab", kMonoFont, label->getTTFConfig().fontSize + 1);
    ASSERT_NE(larger, nullptr);
    EXPECT_GT(larger->getContentSize().height, 20);
}

TEST_F(LabelLayoutTest, ShrinkStopsAtOnePointForTextThatNeverFits) {
    Label* label = Label::createWithTTF("ab", kMonoFont, 12);
    ASSERT_NE(label, nullptr);
    label->setOverflow(Label::Overflow::SHRINK);
    label->setDimensions(100, 0.25f);
    label->getContentSize();
    // The text keeps a size instead of shrinking to nothing.
    EXPECT_EQ(label->getTTFConfig().fontSize, Label::kMinShrinkFontSize);
    EXPECT_NE(label->getFontAtlas(), nullptr);
    EXPECT_TRUE(label->getLetterLayouts()[0].valid);
}

// A shrink halves the range of sizes instead of walking it a point at a time:
// a label of hundreds of points tries about as many sizes as halvings of its
// size (twice: for the height, then the width), each a layout of the whole
// text, and finds the size a walk would: the largest whole number of points
// below its size at which the text fits.
TEST_F(LabelLayoutTest, ShrinkTriesAboutLog2OfTheSizeAndFindsTheLargestFit) {
    std::string words;
    for (int i = 0; i < 60; ++i) words += "shrink ";
    struct Case {
        const char* what;
        std::string text;
        float size;
        Size box;
        bool fits;  // at some size of at least one point
    };
    const Case cases[] = {
        {"two letters on one line", "ab", 300.0f, Size(100, 20), true},
        {"words wrapped in a box", words, 300.0f, Size(200, 100), true},
        {"a size with a fraction of a point", "ab", 40.5f, Size(100, 20), true},
        {"too wide for the box", "abcdefgh", 250.0f, Size(30, 200), true},
        {"never fits", "ab", 300.0f, Size(100, 0.25f), false},
    };
    const auto shrunk = [](const Case& c, float size) {
        Label* label = Label::createWithTTF(c.text, kMonoFont, size);
        EXPECT_NE(label, nullptr);
        label->setOverflow(Label::Overflow::SHRINK);
        label->setDimensions(c.box.width, c.box.height);
        label->getContentSize();
        return label->getTTFConfig().fontSize;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int trials = 0;
        Label::setShrinkTrialObserver([&](float) { ++trials; });
        const float found = shrunk(c, c.size);
        Label::setShrinkTrialObserver(nullptr);
        EXPECT_GT(trials, 0);
        // One search for the height, and one more for the width when the
        // size that fits the height is still too wide.
        EXPECT_LE(trials, 2 * (static_cast<int>(std::ceil(std::log2(c.size))) + 1));
        if (!c.fits) {
            EXPECT_EQ(found, Label::kMinShrinkFontSize);
            continue;
        }
        EXPECT_LT(found, c.size);
        EXPECT_EQ(found, c.size - std::floor(c.size - found));  // whole points below the size
        EXPECT_EQ(shrunk(c, found), found);                     // it fits
        EXPECT_LT(shrunk(c, found + 1.0f), found + 1.0f);       // one point more does not
    }
}

// A character map has one size: a shrinking label that becomes one leaves the
// shrink, whichever form makes it one (a shrink re-laid the label at the same
// size, which asked for the shrink again until the stack ran out).
TEST_F(LabelLayoutTest, AShrinkingLabelTurnedIntoACharacterMapLeavesTheShrink) {
    test::ScratchFolder folder;
    const std::string image = folder.file("map.png");
    text_test::writePng(image, 64, 32);
    auto* picture = new Image();
    ASSERT_TRUE(picture->initWithImageFile(image));
    auto* texture = new Texture2D();
    ASSERT_TRUE(texture->initWithImage(picture));
    picture->release();
    struct Form {
        const char* name;
        std::function<bool(Label*)> setCharMap;
    };
    const Form forms[] = {
        {"image file", [&](Label* label) { return label->setCharMap(image, 16, 16, '0'); }},
        {"texture", [&](Label* label) { return label->setCharMap(texture, 16, 16, '0'); }},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        Label* label = Label::createWithTTF("0123 4567", kMonoFont, 40);
        ASSERT_NE(label, nullptr);
        label->setOverflow(Label::Overflow::SHRINK);
        label->setDimensions(20, 5);
        label->getContentSize();
        ASSERT_TRUE(form.setCharMap(label));
        EXPECT_EQ(label->getOverflow(), Label::Overflow::NONE);
        label->getContentSize();
        EXPECT_EQ(label->getLabelType(), Label::LabelType::CHARMAP);
        EXPECT_TRUE(label->getLetterLayouts()[0].valid);
    }
    texture->release();
}

}  // namespace
}  // namespace stage2d
