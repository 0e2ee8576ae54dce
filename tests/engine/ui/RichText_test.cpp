// Rich text: elements and settings, the line layout (natural size and wrapped,
// by word and by character, Latin and Chinese), markup, links, and what it
// draws.
#include "UiTestSupport.h"

#include "foundation/base/Log.h"
#include "platform/desktop/Application.h"
#include "platform/desktop/Device.h"
#include "renderer/texture/Texture2D.h"

#include "scene/sprite/Sprite.h"
#include "support/CapturedLog.h"
#include "support/ScratchFolder.h"
#include "text/label/Label.h"
#include "ui/richtext/ListenerComponent.h"
#include "ui/richtext/RichText.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace stage2d {
namespace {

using test::Pixel;
using ui::ListenerComponent;
using ui::RichElement;
using ui::RichElementCustomNode;
using ui::RichElementImage;
using ui::RichElementNewLine;
using ui::RichElementText;
using ui::RichText;

const std::string kMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
const std::string kCjk = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

// One laid-out renderer: its text when it is a label, and where it sits.
struct Piece {
    std::string text;
    Vec2 position;
    Size size;
    Node* node;
};

std::vector<Piece> piecesOf(RichText* richText) {
    richText->formatText();
    std::vector<Piece> pieces;
    for (Node* child : richText->getProtectedChildren()) {
        auto* label = dynamic_cast<Label*>(child);
        pieces.push_back(
            {label ? label->getString() : std::string("<node>"), child->getPosition(), child->getContentSize(), child});
    }
    return pieces;
}

std::vector<std::string> textsOf(RichText* richText) {
    std::vector<std::string> texts;
    for (const Piece& piece : piecesOf(richText)) texts.push_back(piece.text);
    return texts;
}

float widthOf(const std::string& text, const std::string& font = kMono, float size = 20) {
    return Label::createWithTTF(text, font, size)->getContentSize().width;
}

RichElementText* run(const std::string& text, const std::string& font = kMono, float size = 20, uint32_t flags = 0) {
    return RichElementText::create(0, Color3B::WHITE, 255, text, font, size, flags);
}

Node* box(float width, float height) {
    Node* node = Node::create();
    node->setContentSize(Size(width, height));
    return node;
}

// A widget that wraps at `width` (and is `height` high).
RichText* wrapped(float width, float height = 400, RichText::WrapMode mode = RichText::WRAP_PER_WORD) {
    RichText* richText = RichText::create();
    richText->ignoreContentAdaptWithSize(false);
    richText->setContentSize(Size(width, height));
    richText->setWrapMode(mode);
    return richText;
}

class RichTextTest : public test::UiSceneTest {};

TEST_F(RichTextTest, ColourStringsReadThreeSixOrEightDigitsAfterAnyFirstCharacter) {
    const struct {
        const char* text;
        Color3B colour;
    } cases[] = {
        {"#fff", Color3B(255, 255, 255)},
        {"#0000FF", Color3B(0, 0, 255)},
        {"#12345678", Color3B(18, 52, 86)},
        {"red", Color3B::WHITE},
        {"", Color3B::WHITE},
        {"x00ff00", Color3B(0, 255, 0)},
        {"#1aF", Color3B(17, 170, 255)},
        {"#12345", Color3B::WHITE},
    };
    for (const auto& c : cases) EXPECT_EQ(RichText::color3BWithString(c.text), c.colour) << c.text;
    EXPECT_EQ(RichText::stringWithColor3B(Color3B(1, 2, 255)), "#0102ff");
    EXPECT_EQ(RichText::stringWithColor4B(Color4B(1, 2, 255, 16)), "#0102ff10");
}

TEST_F(RichTextTest, SettingsStartAtTheirDefaultsAndGetDefaultsReturnsThem) {
    RichText* richText = RichText::create();
    ValueMap defaults = richText->getDefaults();
    EXPECT_EQ(defaults.size(), 10u);
    EXPECT_EQ(defaults[RichText::KEY_FONT_FACE].asString(), "Verdana");
    EXPECT_EQ(defaults[RichText::KEY_FONT_SIZE].asFloat(), 12.0f);
    EXPECT_EQ(defaults[RichText::KEY_ANCHOR_FONT_COLOR_STRING].asString(), "#0000FF");
    EXPECT_EQ(defaults[RichText::KEY_ANCHOR_TEXT_LINE].asString(), "VALUE_TEXT_LINE_NONE");

    // Known keys are converted to their setting's type; others are ignored.
    ValueMap given;
    given[RichText::KEY_FONT_SIZE] = Value("20.5");
    given[RichText::KEY_ANCHOR_TEXT_BOLD] = Value(1);
    given[RichText::KEY_WRAP_MODE] = Value(1.7);
    given[RichText::KEY_ANCHOR_TEXT_OUTLINE_SIZE] = Value("3");
    given["KEY_SOMETHING_ELSE"] = Value(1);
    richText->setDefaults(given);
    defaults = richText->getDefaults();
    EXPECT_EQ(defaults.count("KEY_SOMETHING_ELSE"), 0u);
    EXPECT_EQ(defaults[RichText::KEY_FONT_SIZE].getType(), Value::Type::FLOAT);
    EXPECT_EQ(richText->getFontSize(), 20.5f);
    EXPECT_TRUE(richText->isAnchorTextBoldEnabled());
    EXPECT_EQ(richText->getWrapMode(), RichText::WRAP_PER_CHAR);
    EXPECT_EQ(richText->getAnchorTextOutlineSize(), 3);
    EXPECT_EQ(richText->getFontFace(), "Verdana");  // absent from the map: kept
}

TEST_F(RichTextTest, AnchorLineAndEffectSwitchesHoldOneValueEach) {
    RichText* richText = RichText::create();
    richText->setAnchorTextUnderline(true);
    richText->setAnchorTextDel(false);  // not the current line: nothing
    EXPECT_TRUE(richText->isAnchorTextUnderlineEnabled());
    richText->setAnchorTextDel(true);
    richText->setAnchorTextUnderline(true);
    EXPECT_TRUE(richText->isAnchorTextUnderlineEnabled());
    EXPECT_FALSE(richText->isAnchorTextDelEnabled());

    // Effect parameters absent: their defaults.
    EXPECT_EQ(richText->getAnchorTextOutlineSize(), -1);
    EXPECT_EQ(richText->getAnchorTextShadowOffset(), Size(2, -2));
    EXPECT_EQ(richText->getAnchorTextGlowColor3B(), Color3B(0, 0, 0));

    richText->setAnchorTextShadow(true, Color3B(1, 2, 3), Size(4, 5), 6);
    richText->setAnchorTextOutline(true, Color3B(9, 9, 9), 4);
    richText->setAnchorTextOutline(false);  // the current style: off, parameters overwritten
    EXPECT_FALSE(richText->isAnchorTextOutlineEnabled());
    EXPECT_EQ(richText->getAnchorTextOutlineColor3B(), Color3B::WHITE);
    EXPECT_EQ(richText->getAnchorTextOutlineSize(), -1);
    richText->setAnchorTextShadow(true, Color3B(1, 2, 3), Size(4, 5), 6);
    richText->setAnchorTextGlow(false, Color3B(7, 8, 9));  // not current: the shadow stays
    EXPECT_TRUE(richText->isAnchorTextShadowEnabled());
    EXPECT_EQ(richText->getAnchorTextShadowColor3B(), Color3B(1, 2, 3));
    EXPECT_EQ(richText->getAnchorTextShadowOffset(), Size(4, 5));
    EXPECT_EQ(richText->getAnchorTextShadowBlurRadius(), 6);
    EXPECT_EQ(richText->getAnchorTextGlowColor3B(), Color3B(7, 8, 9));
}

TEST_F(RichTextTest, ElementListIgnoresIndicesOutsideIt) {
    RichText* richText = RichText::create();
    RichElementText* a = run("a");
    RichElementText* b = run("b");
    richText->pushBackElement(a);
    richText->formatText();
    EXPECT_FALSE(richText->isFormatDirty());

    for (int index : {-1, 2, 100}) richText->insertElement(b, index);
    for (int index : {-1, 1, 100}) richText->removeElement(index);
    richText->pushBackElement(nullptr);
    richText->insertElement(nullptr, 0);
    EXPECT_EQ(richText->getElements().size(), 1u);
    EXPECT_FALSE(richText->isFormatDirty());

    richText->removeElement(b);  // not held: nothing removed, laid out again anyway
    EXPECT_EQ(richText->getElements().size(), 1u);
    EXPECT_TRUE(richText->isFormatDirty());

    richText->insertElement(b, 0);
    richText->insertElement(run("c"), 2);
    EXPECT_EQ(textsOf(richText), (std::vector<std::string>{"b", "a", "c"}));
    richText->removeElement(1);
    EXPECT_EQ(textsOf(richText), (std::vector<std::string>{"b", "c"}));

    // The wrap mode marks the layout only when it changes.
    richText->setWrapMode(RichText::WRAP_PER_WORD);
    EXPECT_FALSE(richText->isFormatDirty());
    richText->setWrapMode(RichText::WRAP_PER_CHAR);
    EXPECT_TRUE(richText->isFormatDirty());
}

TEST_F(RichTextTest, NaturalSizeBreaksOnlyAtNewLinesAndTakesTheContentSize) {
    RichText* richText = RichText::create();
    richText->formatText();
    EXPECT_EQ(richText->getContentSize(), Size::ZERO);

    richText->pushBackElement(run("first line", kMono, 20));
    richText->pushBackElement(RichElementNewLine::create(0, Color3B::WHITE, 255));
    richText->pushBackElement(run("second", kMono, 30));
    const std::vector<Piece> pieces = piecesOf(richText);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].position, Vec2(0, 0));
    EXPECT_EQ(pieces[1].position, Vec2(0, -pieces[0].size.height));
    EXPECT_FLOAT_EQ(richText->getContentSize().width, pieces[0].size.width + pieces[1].size.width);
    EXPECT_FLOAT_EQ(richText->getContentSize().height, pieces[0].size.height + pieces[1].size.height);
}

TEST_F(RichTextTest, WordWrapEndsTheLineAtTheLastWordThatFitsAndDropsTheSpace) {
    const float first = widthOf("hello");
    const float whole = widthOf("hello world");
    RichText* richText = wrapped((first + whole) / 2);
    richText->pushBackElement(run("hello world"));
    const std::vector<Piece> pieces = piecesOf(richText);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].text, "hello");
    EXPECT_EQ(pieces[1].text, "world");
    EXPECT_EQ(pieces[0].position.x, 0);
    EXPECT_EQ(pieces[1].position.x, 0);
    EXPECT_LT(pieces[1].position.y, pieces[0].position.y);
}

TEST_F(RichTextTest, WrappedRunsSplitByWordOrCharacterAndAlwaysProgress) {
    const float em = widthOf("a");  // one character of the monospaced font
    const struct {
        const char* name;
        RichText::WrapMode mode;
        float widthInCharacters;
        std::vector<std::string> runs;
        std::vector<std::string> pieces;
    } cases[] = {
        {"a long word on a fresh line overflows it; the empty rest starts a line",
         RichText::WRAP_PER_WORD,
         4.5f,
         {"abcdefghij"},
         {"abcdefghij", ""}},
        {"the same word after other content first moves down",
         RichText::WRAP_PER_WORD,
         4.5f,
         {"ab", "cdefghij"},
         {"ab", "cdefghij", ""}},
        {"words and punctuation", RichText::WRAP_PER_WORD, 9.5f, {"one two three"}, {"one two", "three"}},
        {"a break that is no space begins the rest", RichText::WRAP_PER_WORD, 5.5f, {"ab-cdef"}, {"ab", "-cdef"}},
        {"nothing fits before the only break: one character, then the word",
         RichText::WRAP_PER_WORD,
         3.5f,
         {"(abcdefg"},
         {"(", "abcdefg", ""}},
        {"by character: cut at the last character that fits",
         RichText::WRAP_PER_CHAR,
         4.5f,
         {"abcdefghij"},
         {"abcd", "efgh", "ij"}},
        {"by character: a space at the cut is dropped", RichText::WRAP_PER_CHAR, 4.5f, {"abcd efgh"}, {"abcd", "efgh"}},
        {"by character: a character wider than the line still goes, one a line",
         RichText::WRAP_PER_CHAR,
         0.5f,
         {"abc"},
         {"a", "b", "c", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RichText* richText = wrapped(c.widthInCharacters * em, 400, c.mode);
        for (const std::string& text : c.runs) richText->pushBackElement(run(text));
        EXPECT_EQ(textsOf(richText), c.pieces);
    }
}

// A width that is no number or infinite cannot be wrapped against: the run
// stays whole on one line. A zero width still places every character once,
// at least one a line. (A NaN width used to start new lines forever.)
TEST_F(RichTextTest, WidthsThatAreNoNumberLayOutWithoutWrappingAndZeroStillProgresses) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::string text = "abcdefgh";
    const struct {
        float width;
        RichText::WrapMode mode;
        size_t pieces;
    } cases[] = {
        {nan, RichText::WRAP_PER_CHAR, 1},  {nan, RichText::WRAP_PER_WORD, 1},  {inf, RichText::WRAP_PER_CHAR, 1},
        {-inf, RichText::WRAP_PER_CHAR, 1}, {-inf, RichText::WRAP_PER_WORD, 1}, {0, RichText::WRAP_PER_CHAR, 8},
        {0, RichText::WRAP_PER_WORD, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width << ", mode " << c.mode);
        RichText* richText = wrapped(c.width, 400, c.mode);
        richText->pushBackElement(run(text));
        std::string joined;
        size_t nonEmpty = 0;
        for (const std::string& piece : textsOf(richText)) {
            joined += piece;
            nonEmpty += piece.empty() ? 0 : 1;
        }
        EXPECT_EQ(joined, text);
        EXPECT_EQ(nonEmpty, c.pieces);
    }
}

// A run of system-font text wider than the largest texture the GPU takes
// still measures its real width, so the layout splits it into lines that fit
// and every character is drawn once. (It used to measure 0 x 0, count as
// fitting and draw nothing.)
TEST_F(RichTextTest, ARunWiderThanTheLargestTextureIsSplitIntoLinesThatFit) {
    std::string text;  // about 30,000 pixels
    for (int i = 0; i < 170; ++i) text += "abcdefghij";
    RichText* richText = wrapped(3000, 400, RichText::WRAP_PER_CHAR);
    richText->pushBackElement(run(text, "Sans", 30));
    const std::vector<Piece> pieces = piecesOf(richText);
    ASSERT_GT(pieces.size(), 5u);
    std::string joined;
    for (const Piece& piece : pieces) {
        joined += piece.text;
        EXPECT_GT(piece.size.width, 0) << piece.text;
        EXPECT_LE(piece.size.width, 3000) << piece.text;
        EXPECT_GT(piece.size.height, 0) << piece.text;
    }
    EXPECT_EQ(joined, text);
    // One piece a line, each line below the one before.
    for (size_t i = 1; i < pieces.size(); ++i) EXPECT_LT(pieces[i].position.y, pieces[i - 1].position.y) << i;
}

std::string g_richTextLog;

// A long run of system-font text is split by measuring pieces with the font's
// metrics: no bitmap of the whole run (or of any piece wider than a line) is
// drawn, so none is refused, and each line still ends where the longest piece
// that fits ends: one more word (or character) would not fit. (Every line used
// to draw the whole rest of the run, far past the largest bitmap: one refusal
// a line and time that grew with the square of the run.)
TEST_F(RichTextTest, ALongRunIsSplitByMeasuringAndBreaksWhereTheLongestPieceFits) {
    static const char* const words[] = {"rich", "text", "wraps", "a", "long", "paragraph", "of", "words"};
    std::string text;
    for (int i = 0; text.size() < 700; ++i) text += std::string(i ? " " : "") + words[i % 8];
    const float width = 500;
    const auto widthOf = [](const std::string& piece) {
        return Label::createWithSystemFont(piece, "Sans", 20)->getContentSize().width;
    };
    const int savedSide = Device::getMaxTextBitmapSide();
    Device::setMaxTextBitmapSide(4096);  // the whole run is wider than this
    const FontDefinition sans = Label::createWithSystemFont("", "Sans", 20)->getFontDefinition();
    ASSERT_GT(Texture2D::getStringSize(text.c_str(), sans).width, 4096);
    for (RichText::WrapMode mode : {RichText::WRAP_PER_WORD, RichText::WRAP_PER_CHAR}) {
        SCOPED_TRACE(mode);
        RichText* richText = wrapped(width, 400, mode);
        richText->pushBackElement(run(text, "Sans", 20));
        g_richTextLog.clear();
        setLogRelay([](const char* line) { g_richTextLog += line; });
        const std::vector<std::string> pieces = textsOf(richText);
        setLogRelay(nullptr);
        EXPECT_EQ(g_richTextLog, "");
        ASSERT_GT(pieces.size(), 5u);
        size_t end = 0;  // where the piece ends in the text
        for (size_t i = 0; i < pieces.size(); ++i) {
            const size_t begin = text.compare(end, 1, " ") == 0 && i > 0 ? end + 1 : end;
            ASSERT_EQ(text.compare(begin, pieces[i].size(), pieces[i]), 0) << i << ": " << pieces[i];
            end = begin + pieces[i].size();
            EXPECT_LE(widthOf(pieces[i]), width) << pieces[i];
            if (i + 1 == pieces.size()) break;
            // The piece with the next word (or character) that the line did not take.
            const size_t longer =
                mode == RichText::WRAP_PER_WORD ? std::min(text.find(' ', end + 1), text.size()) : end + 1;
            EXPECT_GT(widthOf(text.substr(begin, longer - begin)), width) << pieces[i];
        }
        EXPECT_EQ(end, text.size());
    }
    Device::setMaxTextBitmapSide(savedSide);
}

TEST_F(RichTextTest, AnEmptyRunAfterAnOverflowingNodeIsNotSplit) {
    for (RichText::WrapMode mode : {RichText::WRAP_PER_WORD, RichText::WRAP_PER_CHAR}) {
        RichText* richText = wrapped(100, 400, mode);
        richText->pushBackElement(RichElementCustomNode::create(0, Color3B::WHITE, 255, box(150, 10)));
        richText->pushBackElement(run(""));
        richText->pushBackElement(run("ab"));
        // The wide node goes to a line of its own; the empty run stays on it
        // (nothing to split), the next run starts a new line.
        EXPECT_EQ(textsOf(richText), (std::vector<std::string>{"<node>", "", "ab"}));
    }
}

// A node that already has a parent cannot become a renderer: it stays where it
// is, in both layouts, and the node the widget placed before is given back.
TEST_F(RichTextTest, ACustomNodeInAnotherTreeIsLeftWhereItIs) {
    for (bool natural : {true, false}) {
        Node* elsewhere = box(10, 10);
        scene->addChild(elsewhere);
        RichText* richText = natural ? RichText::create() : wrapped(100);
        richText->pushBackElement(RichElementCustomNode::create(0, Color3B::WHITE, 255, elsewhere));
        Node* own = box(10, 10);
        richText->pushBackElement(RichElementCustomNode::create(0, Color3B::WHITE, 255, own));
        EXPECT_EQ(textsOf(richText), (std::vector<std::string>{"<node>"}));
        EXPECT_EQ(elsewhere->getParent(), scene);
        EXPECT_EQ(own->getParent(), richText);
        richText->removeElement(1);
        richText->formatText();
        EXPECT_EQ(own->getParent(), nullptr);
        elsewhere->removeFromParent();
    }
}

// A custom node's enter handler (its renderer being placed) or exit handler
// (the old layout being taken away) that pushes an element and asks for a
// layout: the layout under way goes on alone and places each renderer once;
// what the handler pushed is laid out by the next one.
TEST_F(RichTextTest, ALayoutAskedForByARenderersHandlerIsRefusedAndTheChangeWaits) {
    for (bool fromExit : {false, true}) {
        for (bool natural : {true, false}) {
            SCOPED_TRACE(testing::Message() << (fromExit ? "exit" : "enter") << (natural ? ", natural" : ", wrapped"));
            RichText* richText = natural ? RichText::create() : wrapped(400);
            scene->addChild(richText);
            Node* custom = box(10, 10);
            richText->pushBackElement(run("a"));
            richText->pushBackElement(RichElementCustomNode::create(0, Color3B::WHITE, 255, custom));
            richText->pushBackElement(run("b"));
            bool asked = false;
            const auto relayout = [&] {
                if (asked) return;
                asked = true;
                richText->pushBackElement(run("c"));
                richText->formatText();
            };
            test::CapturedLog log;
            if (fromExit) {
                ASSERT_EQ(textsOf(richText), (std::vector<std::string>{"a", "<node>", "b"}));
                custom->setOnExitCallback(relayout);
                richText->pushBackElement(run("d"));
                // Pushed before the layout read the elements: laid out at once.
                EXPECT_EQ(textsOf(richText), (std::vector<std::string>{"a", "<node>", "b", "d", "c"}));
            } else {
                custom->setOnEnterCallback(relayout);
                EXPECT_EQ(textsOf(richText), (std::vector<std::string>{"a", "<node>", "b"}));
                EXPECT_TRUE(richText->isFormatDirty());
                EXPECT_EQ(textsOf(richText), (std::vector<std::string>{"a", "<node>", "b", "c"}));
            }
            EXPECT_TRUE(asked);
            EXPECT_FALSE(richText->isFormatDirty());
            EXPECT_EQ(log.count("RichText::formatText: called again from a handler"), 1);
            EXPECT_EQ(custom->getParent(), richText);
            EXPECT_TRUE(custom->isRunning());
            richText->removeFromParent();
        }
    }
}

// Latin and Chinese mixed, wrapped narrow: every character is placed exactly
// once, in order; only a white space where a line broke is dropped.
TEST_F(RichTextTest, ChineseParagraphKeepsEveryCharacterOnceByCharacterAndByWord) {
    const std::string paragraph =
        "Rich text 富文本排版测试，每一个字符都只出现一次。Latin words and 中文混排 in one run, "
        "标点符号（括号）与数字 12345 也一样。";
    for (RichText::WrapMode mode : {RichText::WRAP_PER_CHAR, RichText::WRAP_PER_WORD}) {
        SCOPED_TRACE(mode == RichText::WRAP_PER_CHAR ? "by character" : "by word");
        const float width = 150;
        RichText* richText = wrapped(width, 600, mode);
        richText->pushBackElement(run(paragraph, kCjk, 16));
        const std::vector<Piece> pieces = piecesOf(richText);
        ASSERT_GT(pieces.size(), 4u);
        size_t cursor = 0;
        for (const Piece& piece : pieces) {
            ASSERT_EQ(paragraph.compare(cursor, piece.text.size(), piece.text), 0)
                << "piece \"" << piece.text << "\" at byte " << cursor;
            cursor += piece.text.size();
            if (cursor < paragraph.size() && paragraph[cursor] == ' ') ++cursor;  // dropped at the break
            EXPECT_LE(piece.position.x + piece.size.width, width + 0.01f) << piece.text;
        }
        EXPECT_EQ(cursor, paragraph.size());
    }
}

TEST_F(RichTextTest, VerticalSpaceLiesAboveEveryLine) {
    RichText* richText = wrapped(100, 100);
    richText->setVerticalSpace(5);
    richText->pushBackElement(RichElementCustomNode::create(0, Color3B::WHITE, 255, box(10, 20)));
    richText->pushBackElement(RichElementNewLine::create(0, Color3B::WHITE, 255));
    richText->pushBackElement(RichElementCustomNode::create(0, Color3B::WHITE, 255, box(10, 30)));
    std::vector<Piece> pieces = piecesOf(richText);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].position, Vec2(0, 75));
    EXPECT_EQ(pieces[1].position, Vec2(0, 40));
    EXPECT_EQ(richText->getContentSize(), Size(100, 100));

    // The space alone does not lay out again; the next change does.
    richText->setVerticalSpace(0);
    EXPECT_EQ(piecesOf(richText)[0].position, Vec2(0, 75));
    richText->pushBackElement(run(""));
    EXPECT_EQ(piecesOf(richText)[0].position, Vec2(0, 80));
}

TEST_F(RichTextTest, ImagesTakeTheElementStyleOnlyAtNaturalSize) {
    test::ScratchFolder folder;
    const std::string green =
        test::writePng(folder.file("green.png"), 20, 10, std::vector<Pixel>(200, Pixel{0, 255, 0, 255}));
    auto image = [&](int width) {
        RichElementImage* element = RichElementImage::create(0, Color3B(255, 0, 0), 128, green, "https://a.example");
        element->setWidth(width);
        return element;
    };

    RichText* natural = RichText::create();
    natural->pushBackElement(image(40));
    natural->pushBackElement(image(-1));
    std::vector<Piece> pieces = piecesOf(natural);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].size, Size(40, 10));
    EXPECT_EQ(pieces[0].node->getScaleX(), 2.0f);
    EXPECT_EQ(pieces[0].node->getColor(), Color3B(255, 0, 0));
    EXPECT_EQ(pieces[0].node->getOpacity(), 128);
    EXPECT_NE(pieces[0].node->getComponent(ListenerComponent::COMPONENT_NAME), nullptr);
    EXPECT_EQ(pieces[1].node->getComponent(ListenerComponent::COMPONENT_NAME), nullptr);
    EXPECT_EQ(natural->getContentSize(), Size(60, 10));

    RichText* wrappedText = wrapped(50);
    wrappedText->pushBackElement(image(-1));
    wrappedText->pushBackElement(image(40));  // wider than what is left: a line of its own
    pieces = piecesOf(wrappedText);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].node->getColor(), Color3B::WHITE);
    EXPECT_EQ(pieces[0].node->getOpacity(), 255);
    EXPECT_NE(pieces[0].node->getComponent(ListenerComponent::COMPONENT_NAME), nullptr);
    EXPECT_EQ(pieces[1].position.x, 0);
    EXPECT_LT(pieces[1].position.y, pieces[0].position.y);
}

// --- markup ----------------------------------------------------------------------------

const RichElementText& textAt(RichText* richText, size_t index) {
    return static_cast<const RichElementText&>(*richText->getElements().at(index));
}

TEST_F(RichTextTest, MarkupStylesResolveFromTheOpenTags) {
    RichText* plain = RichText::createWithXML("plain");
    ASSERT_NE(plain, nullptr);
    ASSERT_EQ(plain->getElements().size(), 1u);
    EXPECT_EQ(textAt(plain, 0).getFontName(), "Verdana");
    EXPECT_EQ(textAt(plain, 0).getFontSize(), 12.0f);
    EXPECT_EQ(textAt(plain, 0).getColor(), Color3B::WHITE);

    RichText* nested = RichText::createWithXML("<i>a<b>b</b>c</i><big><small>d</small></big>");
    ASSERT_NE(nested, nullptr);
    ASSERT_EQ(nested->getElements().size(), 4u);
    EXPECT_EQ(textAt(nested, 0).getFlags(), RichElementText::ITALICS_FLAG);
    EXPECT_EQ(textAt(nested, 1).getFlags(), RichElementText::ITALICS_FLAG | RichElementText::BOLD_FLAG);
    EXPECT_EQ(textAt(nested, 2).getFlags(), RichElementText::ITALICS_FLAG);
    EXPECT_EQ(textAt(nested, 3).getFontSize(), 12.0f);  // 12 x 1.25 x 0.8

    ValueMap settings;
    settings[RichText::KEY_FONT_COLOR_STRING] = Value("#00ff00");
    RichText* links = RichText::createWithXML(
        "<a href='https://x.example'>link</a><b><a>no href</a>still bold</b><outline color='#ff0000'>o</outline>",
        settings);
    ASSERT_NE(links, nullptr);
    ASSERT_EQ(links->getElements().size(), 4u);
    EXPECT_EQ(textAt(links, 0).getColor(), Color3B(0, 0, 255));
    EXPECT_EQ(textAt(links, 0).getFlags(), RichElementText::URL_FLAG);
    EXPECT_EQ(textAt(links, 0).getUrl(), "https://x.example");
    EXPECT_EQ(textAt(links, 1).getFlags(), RichElementText::BOLD_FLAG);
    EXPECT_EQ(textAt(links, 2).getFlags(), RichElementText::BOLD_FLAG);
    EXPECT_EQ(textAt(links, 2).getColor(), Color3B(0, 255, 0));
    EXPECT_EQ(textAt(links, 3).getFlags(), RichElementText::OUTLINE_FLAG);
    EXPECT_EQ(textAt(links, 3).getOutlineSize(), -1);
    EXPECT_EQ(textAt(links, 3).getOutlineColor(), Color3B(255, 0, 0));

    RichText* underlined = RichText::create();
    underlined->setAnchorTextUnderline(true);
    ASSERT_TRUE(underlined->initWithXML("<a href='mailto:a@b.example'>u</a>"));
    EXPECT_EQ(textAt(underlined, 0).getFlags(), RichElementText::URL_FLAG | RichElementText::UNDERLINE_FLAG);
}

TEST_F(RichTextTest, MarkupElementTagsAddImagesAndLineBreaks) {
    RichText* richText = RichText::createWithXML(
        "<font color='#ff0000'><img src='a.png' width='40'/><br/></font><img src=''/><img height='-3' src='b.png'/>");
    ASSERT_NE(richText, nullptr);
    ASSERT_EQ(richText->getElements().size(), 3u);
    const auto& image = static_cast<const RichElementImage&>(*richText->getElements().at(0));
    EXPECT_TRUE(image.equalType(RichElement::Type::IMAGE));
    EXPECT_EQ(image.getWidth(), 40);
    EXPECT_EQ(image.getHeight(), -1);
    EXPECT_EQ(image.getColor(), Color3B(255, 0, 0));
    EXPECT_TRUE(richText->getElements().at(1)->equalType(RichElement::Type::NEWLINE));
    EXPECT_EQ(richText->getElements().at(1)->getColor(), Color3B(255, 0, 0));
    EXPECT_EQ(static_cast<const RichElementImage&>(*richText->getElements().at(2)).getHeight(), -1);
}

// White space alone between two tags is text like any other: the words on
// either side must not run together. Inside a tag, a comment or an attribute
// value nothing changes.
TEST_F(RichTextTest, MarkupKeepsWhiteSpaceBetweenTags) {
    const struct {
        std::string xml;
        std::vector<std::string> texts;
    } cases[] = {
        {"<font color='#ff0000'>How many</font> <b>legs</b>", {"How many", " ", "legs"}},
        {"<b>a</b>\n\t <i>b</i>", {"a", "\n\t ", "b"}},
        {" <b>x</b> ", {" ", "x", " "}},
        {"<br/> <img src='a.png'/> ", {"<newline>", " ", "<image>", " "}},
        {"<a href='x> <y'>link</a>  <b >z</b>", {"link", "  ", "z"}},
        {"<b>a</b><!-- <i> --> <b>b</b>", {"a", " ", "b"}},
        {"<b>a</b> c <i>d</i>", {"a", " c ", "d"}},
        {"<b>a</b><i>b</i>", {"a", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        RichText* richText = RichText::createWithXML(c.xml);
        ASSERT_NE(richText, nullptr);
        std::vector<std::string> texts;
        for (const RichElement* element : richText->getElements()) {
            if (element->equalType(RichElement::Type::TEXT)) {
                texts.push_back(static_cast<const RichElementText*>(element)->getText());
            } else {
                texts.push_back(element->equalType(RichElement::Type::NEWLINE) ? "<newline>" : "<image>");
            }
        }
        EXPECT_EQ(texts, c.texts);
    }
    // The space takes the style of the tags around it, not of its neighbours.
    RichText* styled = RichText::createWithXML("<u>How many</u> <b>legs</b>");
    ASSERT_NE(styled, nullptr);
    ASSERT_EQ(styled->getElements().size(), 3u);
    EXPECT_EQ(textAt(styled, 1).getFlags(), 0u);
    EXPECT_EQ(textAt(styled, 1).getColor(), Color3B::WHITE);
    RichText* link = RichText::createWithXML("<a href='x> <y'>link</a>");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(textAt(link, 0).getUrl(), "x> <y");
}

TEST_F(RichTextTest, MarkupThatLeavesATagOpenIsRefused) {
    EXPECT_EQ(RichText::createWithXML("<b>open"), nullptr);
    EXPECT_EQ(RichText::createWithXML("a < b"), nullptr);
}

// Markup is read by descending into each open element: nesting is refused
// past 256 elements (the wrapper tag counts), known tags or not, instead of
// overflowing the stack. Siblings do not add up.
std::size_t charactersIn(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }));
}

// However much text the elements hold (one huge run, many runs, markup nested
// deep, wrapped or at natural size), one layout lays out at most its bound of
// characters, from the start, and says once that the rest is left out; text
// within the bound is laid out whole, silently.
TEST_F(RichTextTest, TheTextLaidOutStopsAtTheCharacterBound) {
    const std::size_t bound = RichText::kMaxLaidOutCharacters;
    // 100,000 characters, some of two bytes; no white space, which a line
    // break would drop.
    std::string words;
    while (charactersIn(words) < 100000) words += "rich-t\xc3\xa9xt,";
    const auto oneRun = [&](RichText* richText, const std::string& text) {
        richText->pushBackElement(run(text));
        return richText;
    };
    const auto manyRuns = [&](RichText* richText, const std::string& text) {
        // 100 words a run, cut between characters.
        const std::size_t unit = std::string("rich-t\xc3\xa9xt,").size();
        for (std::size_t at = 0; at < text.size(); at += 100 * unit) {
            richText->pushBackElement(run(text.substr(at, 100 * unit)));
        }
        return richText;
    };
    const auto nestedMarkup = [&](RichText*, const std::string& text) {
        std::string xml;
        for (int i = 0; i < 250; ++i) xml += i % 2 ? "<i>" : "<b>";
        xml += text;
        for (int i = 249; i >= 0; --i) xml += i % 2 ? "</i>" : "</b>";
        RichText* richText = RichText::create();
        ValueMap defaults;
        defaults[RichText::KEY_FONT_FACE] = kMono;
        EXPECT_TRUE(richText->initWithXML(xml, defaults, nullptr));
        return richText;
    };
    struct Case {
        const char* what;
        std::function<RichText*(RichText*, const std::string&)> fill;
        bool wrap;
    };
    const Case cases[] = {
        {"one run at natural size", oneRun, false},
        {"one run wrapped", oneRun, true},
        {"many runs wrapped", manyRuns, true},
        {"markup nested 250 deep", nestedMarkup, false},
    };
    for (const Case& c : cases) {
        for (const std::string& text : {words, words.substr(0, 20000)}) {
            SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(charactersIn(text)) + " characters");
            const bool past = charactersIn(text) > bound;
            RichText* richText =
                c.fill(c.wrap ? wrapped(2000, 400, RichText::WRAP_PER_CHAR) : RichText::create(), text);
            test::CapturedLog log;
            std::string joined;
            for (const std::string& piece : textsOf(richText)) joined += piece;
            EXPECT_EQ(charactersIn(joined), past ? bound : charactersIn(text));
            EXPECT_EQ(text.compare(0, joined.size(), joined), 0);
            EXPECT_EQ(log.count("not laid out"), past ? 1 : 0);
        }
    }
}

// The bitmaps of system-font pieces stop at their bound too: text at a large
// size, wrapped into hundreds of lines a megabyte or two each, is laid out
// only as far as the bitmaps of its lines fit in the bound, from its start.
TEST_F(RichTextTest, SystemFontBitmapsStopAtTheirBound) {
    std::string text;
    while (text.size() < 3000) text += "abcdefghij";
    RichText* richText = wrapped(2000, 400, RichText::WRAP_PER_CHAR);
    richText->pushBackElement(run(text, "Sans", 200));
    test::CapturedLog log;
    const std::vector<Piece> pieces = piecesOf(richText);
    double bytes = 0;
    std::string joined;
    for (const Piece& piece : pieces) {
        bytes += std::ceil(piece.size.width) * std::ceil(piece.size.height) * 4.0;
        joined += piece.text;
    }
    EXPECT_LE(bytes, static_cast<double>(RichText::kMaxTextBitmapBytes));
    EXPECT_GT(bytes, static_cast<double>(RichText::kMaxTextBitmapBytes) * 0.9);
    EXPECT_LT(joined.size(), text.size());
    EXPECT_EQ(text.compare(0, joined.size(), joined), 0);
    EXPECT_EQ(log.count("not laid out"), 1);
}

TEST_F(RichTextTest, MarkupNestedPastTheLimitIsRefused) {
    const auto nested = [](const std::string& tag, int depth) {
        std::string xml;
        for (int i = 0; i < depth; ++i) xml += "<" + tag + ">";
        xml += "deep";
        for (int i = 0; i < depth; ++i) xml += "</" + tag + ">";
        return xml;
    };
    std::string siblings;
    for (int i = 0; i < 1000; ++i) siblings += "<x/><b>s</b>";
    const struct {
        std::string name;
        std::string xml;
        bool accepted;
    } cases[] = {
        {"255 bold tags inside the wrapper", nested("b", 255), true},
        {"256 bold tags", nested("b", 256), false},
        {"30,000 bold tags", nested("b", 30000), false},
        {"30,000 unknown tags", nested("x", 30000), false},
        {"siblings, then 255 deep", siblings + nested("i", 255), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RichText* richText = RichText::create();
        EXPECT_EQ(richText->initWithXML(c.xml, ValueMap(), nullptr), c.accepted);
        if (c.accepted) {
            const auto& elements = richText->getElements();
            ASSERT_FALSE(elements.empty());
            EXPECT_EQ(textAt(richText, elements.size() - 1).getText(), "deep");
        }
    }
}

// The wrapper tag carries the settings: any face, size or colour text must
// come through as it was, not break the document.
TEST_F(RichTextTest, WrapperTagSettingsAreEscaped) {
    for (const std::string face : {"a \"quoted\" face", "Fish & Chips", "<font>", "it's"}) {
        ValueMap settings;
        settings[RichText::KEY_FONT_FACE] = Value(face);
        settings[RichText::KEY_FONT_COLOR_STRING] = Value("\"&<");
        RichText* richText = RichText::createWithXML("text", settings);
        ASSERT_NE(richText, nullptr) << face;
        ASSERT_EQ(richText->getElements().size(), 1u);
        EXPECT_EQ(textAt(richText, 0).getFontName(), face);
        EXPECT_EQ(textAt(richText, 0).getText(), "text");
    }
}

TEST_F(RichTextTest, CustomTagsLastUntilRemovedButBuiltInNamesAreRestored) {
    RichText::setTagHandler("shout", true, [](const ValueMap& attributes) {
        ValueMap style;
        style[RichText::KEY_FONT_SIZE] = Value(attributes.count("size") ? attributes.at("size").asString() : "30");
        return std::make_pair(style, static_cast<RichElement*>(nullptr));
    });
    RichText::setTagHandler("b", true, [](const ValueMap&) {
        ValueMap style;
        style[RichText::KEY_TEXT_ITALIC] = Value(true);
        return std::make_pair(style, static_cast<RichElement*>(nullptr));
    });
    for (int round = 0; round < 2; ++round) {
        RichText* richText = RichText::createWithXML("<shout size='40'>a</shout><b>b</b>");
        ASSERT_NE(richText, nullptr);
        EXPECT_EQ(textAt(richText, 0).getFontSize(), 40.0f);
        EXPECT_EQ(textAt(richText, 1).getFlags(), RichElementText::BOLD_FLAG);
    }
    RichText::removeTagHandler("shout");
    RichText* richText = RichText::createWithXML("<shout>a</shout>");
    ASSERT_NE(richText, nullptr);
    EXPECT_EQ(textAt(richText, 0).getFontSize(), 12.0f);
}

// --- links -----------------------------------------------------------------------------

TEST_F(RichTextTest, AnchorsCallTheUrlHandlerOncePerTouchEndingOnThem) {
    std::vector<std::string> opened;
    RichText* richText = RichText::createWithXML(
        "<font face='" + kMono + "' size='30'>plain <a href='https://x.example'>link</a></font>", ValueMap(),
        [&](const std::string& url) { opened.push_back(url); });
    ASSERT_NE(richText, nullptr);
    richText->setPosition(Vec2(300, 300));
    scene->addChild(richText);
    const std::vector<Piece> pieces = piecesOf(richText);
    ASSERT_EQ(pieces.size(), 2u);
    ASSERT_EQ(pieces[1].text, "link");
    const Vec2 onLink = pieces[1].node->convertToWorldSpace(Vec2(pieces[1].size.width / 2, pieces[1].size.height / 2));
    const Vec2 onPlain = pieces[0].node->convertToWorldSpace(Vec2(5, pieces[0].size.height / 2));

    tap(onPlain.x, onPlain.y);
    EXPECT_TRUE(opened.empty());
    tap(onLink.x, onLink.y);
    EXPECT_EQ(opened, (std::vector<std::string>{"https://x.example"}));

    opened.clear();
    intptr_t ids[2] = {1, 2};
    float xs[2] = {onLink.x, onLink.x + 2};
    float ys[2] = {test::UiDesignView::kHeight - onLink.y, test::UiDesignView::kHeight - onLink.y};
    view->handleTouchesBegin(2, ids, xs, ys);
    view->handleTouchesEnd(2, ids, xs, ys);
    EXPECT_EQ(opened.size(), 2u);
}

// A handler that removes the widget takes the anchor and its listener with it
// while the touches are being delivered.
TEST_F(RichTextTest, AHandlerMayRemoveTheWidgetItWasCalledFrom) {
    RichText* richText = nullptr;
    int calls = 0;
    richText =
        RichText::createWithXML("<font face='" + kMono + "' size='30'><a href='https://x.example'>link</a></font>",
                                ValueMap(), [&](const std::string&) {
                                    ++calls;
                                    if (richText) richText->removeFromParent();
                                    richText = nullptr;
                                });
    ASSERT_NE(richText, nullptr);
    richText->setPosition(Vec2(300, 300));
    const size_t childrenBefore = scene->getChildren().size();
    scene->addChild(richText);
    const std::vector<Piece> pieces = piecesOf(richText);
    ASSERT_EQ(pieces.size(), 1u);
    const Vec2 onLink = pieces[0].node->convertToWorldSpace(Vec2(pieces[0].size.width / 2, pieces[0].size.height / 2));
    PoolManager::getInstance()->getCurrentPool()->clear();  // the scene is the last owner
    // Two touches end together: the second is tested after the first removed everything.
    intptr_t ids[2] = {1, 2};
    float xs[2] = {onLink.x, onLink.x + 1};
    float ys[2] = {test::UiDesignView::kHeight - onLink.y, test::UiDesignView::kHeight - onLink.y};
    view->handleTouchesBegin(2, ids, xs, ys);
    view->handleTouchesEnd(2, ids, xs, ys);
    EXPECT_EQ(calls, 1);  // the second touch finds the anchor gone
    EXPECT_EQ(richText, nullptr);
    EXPECT_EQ(scene->getChildren().size(), childrenBefore);
}

// The application's opener, recorded instead of handed to the desktop.
class RecordingApplication : public Application {
public:
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
    bool openURL(const std::string& url) override {
        opened.push_back(url);
        return true;
    }
    std::vector<std::string> opened;
};

TEST_F(RichTextTest, OpenUrlGoesToTheHandlerOrElseToTheApplication) {
    RecordingApplication application;
    std::vector<std::string> handled;
    RichText* richText = RichText::create();
    richText->openUrl("https://a.example");
    richText->setUrlHandler([&](const std::string& url) { handled.push_back(url); });
    richText->openUrl("https://b.example");
    richText->setUrlHandler(nullptr);  // the default again
    richText->openUrl("mailto:c@d.example");
    EXPECT_EQ(application.opened, (std::vector<std::string>{"https://a.example", "mailto:c@d.example"}));
    EXPECT_EQ(handled, (std::vector<std::string>{"https://b.example"}));
}

// --- drawing ---------------------------------------------------------------------------

class RichTextPixelTest : public test::UiPixelTest {
protected:
    // Pixels inside the node's box whose channel passes the test.
    template <typename Test>
    int countIn(Node* node, const Test& test) {
        const Rect box = RectApplyTransform(Rect(Vec2::ZERO, node->getContentSize()), node->getNodeToWorldTransform());
        int count = 0;
        for (int y = static_cast<int>(box.getMinY()); y < static_cast<int>(box.getMaxY()); ++y) {
            for (int x = static_cast<int>(box.getMinX()); x < static_cast<int>(box.getMaxX()); ++x) {
                if (test(at(x, y))) ++count;
            }
        }
        return count;
    }
};

TEST_F(RichTextPixelTest, DrawsColouredBoldTextAndImages) {
    test::ScratchFolder folder;
    const std::string green =
        test::writePng(folder.file("green.png"), 8, 8, std::vector<Pixel>(64, Pixel{0, 255, 0, 255}));
    const std::string font = "<font face='" + kMono + "' size='32' color='#ff0000'>";
    RichText* plain = RichText::createWithXML(font + "MMMM</font>");
    RichText* bold = RichText::createWithXML(font + "<b>MMMM</b></font><img src='" + green + "' width='32'/>");
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(bold, nullptr);
    plain->setPosition(Vec2(300, 400));
    bold->setPosition(Vec2(300, 200));
    scene->addChild(plain);
    scene->addChild(bold);
    const std::vector<Piece> plainPieces = piecesOf(plain);
    const std::vector<Piece> boldPieces = piecesOf(bold);
    ASSERT_EQ(boldPieces.size(), 2u);
    render();

    auto red = [](const Pixel& p) { return p[0] > 128 && p[1] < 64 && p[2] < 64; };
    auto other = [](const Pixel& p) { return p[1] > 64 || p[2] > 64; };
    const int plainRed = countIn(plainPieces[0].node, red);
    const int boldRed = countIn(boldPieces[0].node, red);
    EXPECT_GT(plainRed, 100);
    EXPECT_GT(boldRed, plainRed * 11 / 10);  // bold strokes cover more
    EXPECT_EQ(countIn(plainPieces[0].node, other), 0);

    Node* image = boldPieces[1].node;
    const Vec2 centre = image->convertToWorldSpace(Vec2(image->getContentSize().width / 2, 4));
    EXPECT_EQ(at(static_cast<int>(centre.x), static_cast<int>(centre.y)), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(image->getContentSize(), Size(32, 8));
}

}  // namespace
}  // namespace stage2d
