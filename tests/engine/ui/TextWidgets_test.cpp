// Text, atlas-text and bitmap-font text widgets.
#include "UiTestSupport.h"

#include <cmath>
#include <functional>
#include <limits>

#include "foundation/base/NumberConversions.h"
#include "support/ScratchFolder.h"
#include "text/font/FontSizeLimits.h"
#include "text/label/Label.h"
#include "ui/button/Button.h"
#include "ui/tab/TabHeader.h"
#include "ui/text/Text.h"
#include "ui/text/TextAtlas.h"
#include "ui/text/TextBMFont.h"
#include "ui/textfield/TextField.h"
#include "ui/textfield/UICCTextField.h"

namespace stage2d {
namespace {

using test::Pixel;

class TextWidgetsTest : public test::UiSceneTest {
protected:
    // Holds the image that the atlas test writes, so that test needs no file from outside.
    test::ScratchFolder folder;
};

TEST_F(TextWidgetsTest, TextForwardsToItsLabel) {
    ui::Text* text = ui::Text::create();
    EXPECT_EQ(text->getDescription(), "Label");
    EXPECT_EQ(text->getFontName(), "Thonburi");
    EXPECT_EQ(text->getFontSize(), 10);
    EXPECT_EQ(text->getType(), ui::Text::Type::SYSTEM);

    text->setString("Xiangqi");
    EXPECT_EQ(text->getLabel()->getString(), "Xiangqi");
    // The widget takes its size from the label, so a new string must reach both.
    EXPECT_EQ(text->getContentSize(), text->getLabel()->getContentSize());
    // A name that is no font file is passed on as a system font name. That also makes the glow
    // request below have no effect, leaving the effect at NORMAL.
    text->setFontName("not a font file");
    EXPECT_EQ(text->getLabel()->getSystemFontName(), "not a font file");
    text->enableGlow(Color4B::RED);  // only for TrueType files
    EXPECT_EQ(text->getLabelEffectType(), LabelEffect::NORMAL);

    // Ignoring its custom size, the widget takes the size of the text area.
    text->setTextAreaSize(Size(300, 40));
    EXPECT_EQ(text->getTextAreaSize(), Size(300, 40));
    EXPECT_EQ(text->getContentSize(), Size(300, 40));
}

// A label refuses sizes it cannot rasterise and keeps its own; every widget
// that forwards a size to its label must then report the size the label kept.
TEST_F(TextWidgetsTest, RefusedFontSizesLeaveWidgetAndLabelAtTheLastAcceptedSize) {
    // The functions hide how differently the widgets take and return a size, so one loop can test
    // them all. The label is held beside them because the widget's answer and the label's real
    // size are checked separately.
    struct Subject {
        const char* name;
        Node* widget;  // kept alive by the scene
        std::function<void(float)> setSize;
        std::function<float()> size;
        Label* label;
    };
    // All four subjects start at size 20, the value that must survive each refused size.
    ui::Text* text = ui::Text::create("a", "Arial", 20);
    ui::Button* button = ui::Button::create();
    button->setTitleText("a");
    button->setTitleFontSize(20);
    ui::TextField* field = ui::TextField::create("name", "Arial", 20);
    ui::TabHeader* header = ui::TabHeader::create("Moves", "", "");
    header->setTitleFontSize(20);
    const Subject subjects[] = {
        {"Text", text, [text](float size) { text->setFontSize(size); }, [text] { return text->getFontSize(); },
         text->getLabel()},
        {"Button", button, [button](float size) { button->setTitleFontSize(size); },
         [button] { return button->getTitleFontSize(); }, button->getTitleLabel()},
        {"TextField", field, [field](float size) { field->setFontSize(truncateToInt32(size)); },
         [field] { return static_cast<float>(field->getFontSize()); }, field->getRenderer()},
        {"TabHeader", header, [header](float size) { header->setTitleFontSize(size); },
         [header] { return header->getTitleFontSize(); }, header->getTitleRenderer()},
    };
    // One size far above the limit, one just above it and one that is not a number. NaN needs its
    // own case because every ordering comparison with it is false, so a plain check against a
    // maximum lets it through.
    const float refused[] = {100000.0f, kMaxFontSize + 1, std::numeric_limits<float>::quiet_NaN()};
    for (const Subject& subject : subjects) {
        SCOPED_TRACE(subject.name);
        scene->addChild(subject.widget);
        ASSERT_NE(subject.label, nullptr);
        for (float size : refused) {
            // The integer setter of the text field never sees a NaN.
            if (std::isnan(size) && std::string(subject.name) == "TextField") continue;
            subject.setSize(size);
            // Checking the widget alone is not enough: it could report 20 while its label had
            // changed, or the other way round.
            EXPECT_EQ(subject.size(), 20.0f) << size;
            EXPECT_EQ(subject.label->getSystemFontSize(), 20.0f) << size;
        }
        // The limit itself is accepted, so the bound is inclusive. It also shows that earlier
        // refusals do not block a later valid size.
        subject.setSize(kMaxFontSize);
        EXPECT_EQ(subject.size(), kMaxFontSize);
        EXPECT_EQ(subject.label->getSystemFontSize(), kMaxFontSize);
    }
}

TEST_F(TextWidgetsTest, PressedTextGrowsWhenAskedTo) {
    ui::Text* text = ui::Text::create("Go", "not a font file", 20);
    // With a size of its own the widget stretches the label to fill it, which gives the test a
    // scale other than 1 to start from.
    text->ignoreContentAdaptWithSize(false);
    scene->addChild(text);
    const Size natural = text->getLabel()->getContentSize();
    // Doubling a width of zero would leave nothing to stretch, so the test stops here if the text
    // has no width.
    ASSERT_GT(natural.width, 0);
    text->setContentSize(Size(natural.width * 2, natural.height));
    // The scales are read after a visit, once the label has been fitted to the new size: about 2
    // across and 1 upwards.
    text->visit(director->getRenderer(), Mat4::IDENTITY, 0);
    const float fittedX = text->getLabel()->getScaleX();
    const float fittedY = text->getLabel()->getScaleY();

    text->setHighlighted(true);  // the flag is off: nothing changes
    EXPECT_EQ(text->getLabel()->getScaleX(), fittedX);
    // The highlight is taken off before the flag is turned on, so the next call is a real change
    // of state.
    text->setHighlighted(false);
    text->setTouchScaleChangeEnabled(true);
    text->setHighlighted(true);
    // The growth is added to the fitted scale, not multiplied into it: 2 becomes 2.5 across and 1
    // becomes 1.5 upwards.
    EXPECT_FLOAT_EQ(text->getLabel()->getScaleX(), fittedX + 0.5f);
    EXPECT_FLOAT_EQ(text->getLabel()->getScaleY(), fittedY + 0.5f);
    text->setHighlighted(false);
    // Releasing must return to the fitted scale and not to 1, or the text would no longer fill its
    // widget.
    EXPECT_FLOAT_EQ(text->getLabel()->getScaleX(), fittedX);
}

TEST_F(TextWidgetsTest, AtlasTextStartsItsMapAtTheFirstByte) {
    // Two 10 x 10 cells: '.' (46) and '/' (47) when the map starts at '.'.
    const std::string map =
        test::writePng(folder.file("digits.png"), 20, 10, std::vector<Pixel>(200, Pixel{255, 255, 255, 255}));
    // A cell's number is the character's code minus that of the first character in the map, so '/'
    // uses cell 47 - 46 = 1.
    ui::TextAtlas* atlas = ui::TextAtlas::create("./", map, 10, 10, ".");
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->getDescription(), "TextAtlas");
    const auto& letters = atlas->getLabel()->getLetterLayouts();
    ASSERT_EQ(letters.size(), 2u);
    EXPECT_TRUE(letters[0].valid);  // cell 46 - 46 = 0
    EXPECT_TRUE(letters[1].valid);
    // Two cells of 10 side by side make 20 x 10.
    EXPECT_EQ(atlas->getContentSize(), Size(20, 10));
    EXPECT_EQ(atlas->getRenderFile().file, map);

    // The cast gives null if the clone is of another type, so the copy is known to be an atlas
    // text when it is used.
    auto* copy = dynamic_cast<ui::TextAtlas*>(atlas->clone());
    EXPECT_EQ(copy->getString(), "./");
    EXPECT_EQ(copy->getContentSize(), Size(20, 10));
}

TEST_F(TextWidgetsTest, BitmapTextKeepsItsStringAcrossAReset) {
    ui::TextBMFont* text = ui::TextBMFont::create();
    EXPECT_EQ(text->getDescription(), "TextBMFont");
    text->setFntFile("first.fnt");
    text->setFntFile("");
    EXPECT_EQ(text->getRenderFile().file, "first.fnt");
    text->setString("12");
    text->resetRender();
    EXPECT_EQ(text->getString(), "12");
    // The string belongs to the widget. A reset puts in an empty label and does not pass the
    // string on to it, so the two differ here.
    EXPECT_EQ(text->getLabel()->getString(), "");

    // The old label's exit handler reaches the widget, and resets it again:
    // the widget always has a label, and keeps exactly the last one made.
    scene->addChild(text);
    Label* old = text->getLabel();
    // The outer reset takes the old label out of the scene, which runs this handler. The handler
    // sets "34" and resets once more, so a second replacement completes inside the first.
    old->setOnExitCallback([text] {
        // Even halfway through a replacement the widget must have a label, because setString on
        // the next line uses it.
        EXPECT_NE(text->getLabel(), nullptr);
        text->setString("34");
        text->resetRender();
    });
    text->resetRender();
    Label* kept = text->getLabel();
    EXPECT_NE(kept, old);
    EXPECT_EQ(kept->getParent(), text);
    // The nested resets make more than one label, but only the one the widget now points to may
    // remain as a child.
    EXPECT_EQ(text->getProtectedChildren().size(), 1u);
    // The string set by the handler must survive the rest of the outer reset, so "12" may not come
    // back.
    EXPECT_EQ(text->getString(), "34");
}

}  // namespace
}  // namespace stage2d
