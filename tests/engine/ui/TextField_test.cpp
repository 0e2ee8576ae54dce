// The text field widget: its renderer's flags reported once per frame, the
// maximum length in characters, password display, touches and clones.
#include "UiTestSupport.h"

#include "core/base/IMEDispatcher.h"
#include "ui/textfield/TextField.h"
#include "ui/textfield/UICCTextField.h"

namespace stage2d {
namespace {

using Event = ui::TextField::EventType;

// Text goes in through the shared input dispatcher, as from a keyboard, and the field's events
// come out through `events`. Actions only raise flags on the renderer; the listener hears of them
// when frame() runs the field's update, so a test acts first and then checks one frame.
class TextFieldTest : public test::UiSceneTest {
protected:
    void SetUp() override {
        // The base set-up has to come first, because the scene that receives the field belongs to
        // it.
        UiSceneTest::SetUp();
        field = ui::TextField::create("name", "Arial", 20);
        field->setPosition(Vec2(480, 320));
        scene->addChild(field);
        field->addEventListener([this](Ref* sender, Event type) {
            EXPECT_EQ(sender, field);
            events.push_back(type);
        });
    }
    void TearDown() override {
        // Detaches the field while it still exists, so the dispatcher, which is shared by all
        // tests, does not keep it as the receiver of text.
        field->didNotSelectSelf();
        UiSceneTest::TearDown();
    }
    // The text is handed to the dispatcher and not to the field, so it arrives only while the
    // field is attached.
    void type(const std::string& text) {
        IMEDispatcher::sharedDispatcher()->dispatchInsertText(text.data(), text.size());
    }
    // The scheduler's frame step for the field.
    std::vector<Event> frame() {
        // Clearing first means the result holds just the events of this update, whatever earlier
        // frames reported.
        events.clear();
        field->update(0);
        return events;
    }
    // What the renderer's label shows (not the entered text).
    std::string shown() { return static_cast<Label*>(field->getRenderer())->Label::getString(); }

    ui::TextField* field = nullptr;
    std::vector<Event> events;
};

TEST_F(TextFieldTest, MaxLengthCutsTypedTextByCharacters) {
    field->setMaxLengthEnabled(true);
    field->setMaxLength(5);
    field->attachWithIME();
    // This frame also uses up the attach event, so the next one reports only the typing.
    EXPECT_EQ(frame(), std::vector<Event>{Event::ATTACH_WITH_IME});

    type("abcd");
    type("efg");  // one place left: only "e" goes in
    EXPECT_EQ(field->getString(), "abcde");
    // Two insertions came before this frame but there is one event: the flag records that text
    // went in, not how often.
    EXPECT_EQ(frame(), std::vector<Event>{Event::INSERT_TEXT});
    type("x");  // full: nothing inserted, nothing reported
    EXPECT_EQ(field->getString(), "abcde");
    EXPECT_TRUE(frame().empty());

    // A shorter maximum cuts the text; characters are never split.
    field->setMaxLength(3);
    EXPECT_EQ(field->getString(), "abc");
    field->setString("\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97\xE5\x8F\xB7");
    // Nine of the twelve bytes remain, which are three whole characters. A limit counted in bytes
    // would have kept only one.
    EXPECT_EQ(field->getString(), "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97");
    // The field is full at three characters, so it has to be emptied before typing can be tested
    // again.
    field->setString("");
    // Typed text follows the same rule as setString: six of these eight bytes are kept, two for
    // each of three characters.
    type("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9");
    EXPECT_EQ(field->getString(), "\xC3\xA9\xC3\xA9\xC3\xA9");
}

TEST_F(TextFieldTest, PasswordShowsTheStyleOncePerCharacterUpToTheMaximum) {
    field->setPasswordEnabled(true);
    field->setPasswordStyleText("*");
    field->setString("abc");
    EXPECT_EQ(field->getString(), "abc");
    EXPECT_EQ(shown(), "***");
    // Converting to std::string makes this a comparison of characters; two plain C strings would
    // be compared by address.
    EXPECT_EQ(std::string(field->getPasswordStyleText()), "*");

    field->setMaxLengthEnabled(true);
    field->setMaxLength(2);
    // Lowering the maximum applies at once to both the display and the entered text, without
    // another setString.
    EXPECT_EQ(shown(), "**");
    EXPECT_EQ(field->getString(), "ab");
}

TEST_F(TextFieldTest, NewlineDetachesWithoutAnInsert) {
    field->attachWithIME();
    frame();
    // The newline ends the input. It is not stored and raises no insert flag, so detaching is the
    // only event of the frame.
    type("\n");
    EXPECT_EQ(field->getString(), "");
    EXPECT_EQ(frame(), std::vector<Event>{Event::DETACH_WITH_IME});
    type("z");  // detached: nothing arrives
    EXPECT_EQ(field->getString(), "");
}

TEST_F(TextFieldTest, OneFrameReportsDetachAttachDeleteInsertInThatOrder) {
    field->attachWithIME();
    type("ab");
    IMEDispatcher::sharedDispatcher()->dispatchDeleteBackward();
    field->didNotSelectSelf();
    // The flags were raised in the order attach, insert, delete, detach. The update checks them in
    // its own fixed order, so a listener cannot learn from one frame what happened first.
    EXPECT_EQ(frame(), (std::vector<Event>{Event::DETACH_WITH_IME, Event::ATTACH_WITH_IME, Event::DELETE_BACKWARD,
                                           Event::INSERT_TEXT}));
    EXPECT_EQ(field->getString(), "a");
    EXPECT_TRUE(frame().empty());  // each flag is cleared once reported

    // The flags can be read and raised from outside, as scripts do.
    field->setInsertText(true);
    EXPECT_TRUE(field->getInsertText());
    // Raising the flag is enough to get the event, even though no text was inserted and the field
    // is detached.
    EXPECT_EQ(frame(), std::vector<Event>{Event::INSERT_TEXT});
}

TEST_F(TextFieldTest, ATouchOnTheFieldAttachesAndOneElsewhereDetaches) {
    field->ignoreContentAdaptWithSize(false);
    // Centred on (480, 320), the field covers x 380 to 580 and y 300 to 340, so the second tap at
    // (100, 100) is well outside.
    field->setContentSize(Size(200, 40));
    tap(480, 320);
    EXPECT_TRUE(field->getRenderer()->isAttachWithIME());
    tap(100, 100);
    EXPECT_FALSE(field->getRenderer()->isAttachWithIME());
    // No frame ran between the taps, so both changes arrive together, with the detach first
    // although it happened last.
    EXPECT_EQ(frame(), (std::vector<Event>{Event::DETACH_WITH_IME, Event::ATTACH_WITH_IME}));
}

TEST_F(TextFieldTest, TouchAreaStaysCentredOnTheAnchor) {
    field->ignoreContentAdaptWithSize(false);
    field->setContentSize(Size(200, 40));
    field->setTouchAreaEnabled(true);
    // The area covers x 470 to 490 and y 310 to 330. While it is enabled it decides the hit
    // instead of the content size.
    field->setTouchSize(Size(20, 20));
    const struct {
        Size content;
        Vec2 point;
        bool hit;
    } cases[] = {
        {Size(200, 40), Vec2(480, 320), true},   // the centre
        {Size(200, 40), Vec2(489, 329), true},   // inside the 20 x 20 area
        {Size(200, 40), Vec2(500, 320), false},  // inside the field, outside the area
        {Size(400, 100), Vec2(480, 320), true},  // a larger field: still centred
        {Size(400, 100), Vec2(300, 300), false},
    };
    for (const auto& c : cases) {
        // The field is resized after the touch area was set, so the area must be centred anew. At
        // 400 x 100 the field covers x 280 to 680 and y 270 to 370; (300, 300) is inside it but
        // still misses the area.
        field->setContentSize(c.content);
        EXPECT_EQ(field->hitTest(c.point, director->getRunningScene()->getDefaultCamera(), nullptr), c.hit)
            << c.content.width << " " << c.point.x << "," << c.point.y;
    }
}

TEST_F(TextFieldTest, CloneKeepsPlaceholderAndTextApart) {
    field->setString("typed");
    field->setMaxLengthEnabled(true);
    field->setMaxLength(8);
    auto* copy = static_cast<ui::TextField*>(field->clone());
    // The typed text and the placeholder differ on purpose, so a clone that mixed them up would
    // fail one of these two checks.
    EXPECT_EQ(copy->getString(), "typed");
    EXPECT_EQ(copy->getPlaceHolder(), "name");
    EXPECT_EQ(copy->getFontName(), "Arial");
    EXPECT_EQ(copy->getFontSize(), 20);
    EXPECT_TRUE(copy->isMaxLengthEnabled());
    EXPECT_EQ(copy->getMaxLength(), 8);
    EXPECT_EQ(copy->getDescription(), "TextField");
}

}  // namespace
}  // namespace stage2d
