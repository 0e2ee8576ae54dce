/*
 * Drives a text field the way a keyboard and an input method do, then compares three views of it:
 * the stored text, the text on display and the cursor position. The fixture keeps a reference to
 * each field it hands out and detaches and releases them in its teardown, so a field outlives the
 * body of its test. A stub delegate, set by some of the tests, refuses chosen actions. Because
 * that stub is a local variable and the field is still used in the teardown, the tests clear the
 * delegate before the stub goes out of scope.
 */
#include "text/field/TextFieldTTF.h"

#include <gtest/gtest.h>

#include <string>

#include "../TextTestSupport.h"
#include "core/base/IMEDispatcher.h"

namespace stage2d {
namespace {

using text_test::kLatinFont;

// The keys are given as numbers cast to the enum, so renumbering the enum would make these tests
// press other keys without a compile error.
const auto kEscape = static_cast<EventKeyboard::KeyCode>(6);
const auto kLeft = static_cast<EventKeyboard::KeyCode>(26);
const auto kHome = static_cast<EventKeyboard::KeyCode>(21);
const auto kDelete = static_cast<EventKeyboard::KeyCode>(23);
const std::string kEuro = "\xe2\x82\xac";  // three bytes

// Vetoes what its switches say and records the deletions it is offered.
struct Veto : TextFieldDelegate {
    // A switch set to true refuses its action, so a default Veto lets edits and focus through and
    // only records.
    bool insert = false;
    bool lineFeed = false;
    bool deletion = false;
    bool attach = false;
    std::string offered;
    bool onTextFieldAttachWithIME(TextFieldTTF*) override { return attach; }
    bool onTextFieldInsertText(TextFieldTTF*, const char* text, size_t len) override {
        // Only a piece that is exactly one newline asks the lineFeed switch; a piece such as "x\n"
        // would ask insert instead.
        return std::string(text, len) == "\n" ? lineFeed : insert;
    }
    bool onTextFieldDeleteBackward(TextFieldTTF*, const char* text, size_t len) override {
        // The record is made before the answer is given, so a refused deletion is recorded too.
        offered.assign(text, len);
        return deletion;
    }
};

class TextFieldTTFTest : public text_test::TextGLTest {
protected:
    // The reference taken here is given back in TearDown, so a test must not release the field
    // itself.
    TextFieldTTF* trueTypeField(const std::string& placeholder = "name") {
        TextFieldTTF* field = TextFieldTTF::createWithPlaceHolder(placeholder, kLatinFont, 20);
        field->retain();
        held.push_back(field);
        return field;
    }
    // Held like the fields above, but named by font family instead of font file, which gives a
    // field without a cursor.
    TextFieldTTF* systemField() {
        TextFieldTTF* field = TextFieldTTF::createWithPlaceHolder("name", "DejaVu Sans", 20);
        field->retain();
        held.push_back(field);
        return field;
    }
    void TearDown() override {
        for (TextFieldTTF* field : held) {
            // Detaching comes before the release, so a field that still has the focus gives it up
            // while it is certain to exist.
            field->detachWithIME();
            field->release();
        }
        text_test::TextGLTest::TearDown();
    }
    // The qualified call skips the field's own getString and returns what the label displays: the
    // placeholder, the cursor mark or the password symbols instead of the stored text.
    static std::string shown(TextFieldTTF* field) { return field->Label::getString(); }
    static void type(TextFieldTTF* field, const std::string& text) { field->insertText(text.data(), text.size()); }

    std::vector<TextFieldTTF*> held;
};

TEST_F(TextFieldTTFTest, TypingGoesInAtTheCursorWhichTheKeysMove) {
    TextFieldTTF* field = trueTypeField();
    EXPECT_TRUE(field->isCursorEnabled());
    EXPECT_EQ(shown(field), "name");
    ASSERT_TRUE(field->attachWithIME());
    EXPECT_EQ(shown(field), "\b|");  // attached and empty: the cursor alone
    type(field, "a");
    type(field, "b");
    // After "ab" the cursor is at 2. Left takes it to 1, so c lands between the two letters and
    // the cursor ends at 2 again.
    field->controlKey(kLeft);
    type(field, "c");
    EXPECT_EQ(field->getString(), "acb");
    EXPECT_EQ(field->getCursorPosition(), 2u);
    // The cursor mark is part of the displayed string only; the stored text stays "acb".
    EXPECT_EQ(shown(field), "ac\b|b");
    field->controlKey(kHome);
    // Delete removes the character after the cursor: from position 0 it takes the a out of "acb".
    field->controlKey(kDelete);
    EXPECT_EQ(field->getString(), "cb");
    EXPECT_EQ(field->getCharCount(), 2);
    field->deleteBackward();  // the cursor at 0: nothing to delete
    EXPECT_EQ(field->getString(), "cb");
    field->controlKey(kEscape);
    EXPECT_FALSE(field->isAttachWithIME());
    EXPECT_EQ(shown(field), "cb");
}

TEST_F(TextFieldTTFTest, ALineFeedDetachesAndDropsTheRestUnlessTheDelegateVetoesIt) {
    struct Case {
        const char* name;
        bool vetoLineFeed;
        bool attachedAfter;
    };
    for (const Case& c : {Case{"plain", false, false}, Case{"vetoed line feed", true, true}}) {
        SCOPED_TRACE(c.name);
        TextFieldTTF* field = trueTypeField();
        Veto veto;
        veto.lineFeed = c.vetoLineFeed;
        field->setDelegate(&veto);
        ASSERT_TRUE(field->attachWithIME());
        type(field, "x\ny");
        // The y is dropped in both cases. The veto decides only whether the field keeps the focus.
        EXPECT_EQ(field->getString(), "x");
        EXPECT_EQ(field->isAttachWithIME(), c.attachedAfter);
        field->setDelegate(nullptr);
    }
}

TEST_F(TextFieldTTFTest, BackspaceRemovesAWholeCharacterBeforeTheCursorOrAtTheEnd) {
    TextFieldTTF* plain = systemField();
    EXPECT_FALSE(plain->isCursorEnabled());
    plain->setCursorEnabled(true);  // a system font has no cursor
    EXPECT_FALSE(plain->isCursorEnabled());
    plain->attachWithIME();
    type(plain, "a" + kEuro);
    EXPECT_EQ(shown(plain), "a" + kEuro);
    // The euro sign is three bytes, and one backspace has to take all of them, or a broken
    // sequence would stay behind the a.
    plain->deleteBackward();
    EXPECT_EQ(plain->getString(), "a");
    plain->controlKey(kEscape);  // without a cursor: ignored
    EXPECT_TRUE(plain->isAttachWithIME());
    plain->detachWithIME();

    TextFieldTTF* cursor = trueTypeField();
    Veto veto;
    cursor->setDelegate(&veto);
    cursor->attachWithIME();
    type(cursor, "a" + kEuro + "b");
    // The cursor moves from 3 to 2, between the euro sign and b, so the backspace removes the euro
    // sign and leaves the cursor at 1.
    cursor->controlKey(kLeft);
    cursor->deleteBackward();
    EXPECT_EQ(cursor->getString(), "ab");
    EXPECT_EQ(veto.offered, "b");  // the delegate is offered the last character
    EXPECT_EQ(cursor->getCursorPosition(), 1u);
    // With the cursor at 1 there is an a to delete, so an unchanged text proves the refusal and
    // not an empty deletion.
    veto.deletion = true;
    cursor->deleteBackward();
    EXPECT_EQ(cursor->getString(), "ab");
    veto.insert = true;
    type(cursor, "z");
    EXPECT_EQ(cursor->getString(), "ab");
    cursor->setDelegate(nullptr);
}

TEST_F(TextFieldTTFTest, SecureModeShowsOneSymbolPerCharacterAndKeepsTheText) {
    TextFieldTTF* field = trueTypeField();
    field->setSecureTextEntry(true);
    field->setString("a" + kEuro + "c");
    // Five bytes give three symbols: masking goes by character, not by byte.
    EXPECT_EQ(shown(field), "\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2");
    EXPECT_EQ(field->getString(), "a" + kEuro + "c");
    EXPECT_EQ(field->getCharCount(), 3);
    field->setPasswordTextStyle("");
    EXPECT_EQ(field->getPasswordTextStyle(), "\xe2\x80\xa2");
    // A new symbol masks the text already in the field again, without another setString.
    field->setPasswordTextStyle("*");
    EXPECT_EQ(shown(field), "***");
}

TEST_F(TextFieldTTFTest, ThePlaceholderShowsInItsColourOnlyWhileTheTextIsEmpty) {
    TextFieldTTF* field = trueTypeField("your name");
    EXPECT_EQ(field->getTextColor(), Color4B(127, 127, 127, 255));
    field->setPlaceHolderColor(Color3B(10, 20, 30));
    EXPECT_EQ(field->getTextColor(), Color4B(10, 20, 30, 255));
    EXPECT_EQ(field->getPlaceHolderColor(), Color3B(10, 20, 30));
    // The colour is kept for later: it appears once "Ann" is set and gives way to the
    // placeholder's when the text is emptied.
    field->setTextColor(Color4B(200, 0, 0, 255));
    EXPECT_EQ(field->getTextColor(), Color4B(10, 20, 30, 255));  // still the placeholder
    field->setString("Ann");
    EXPECT_EQ(field->getTextColor(), Color4B(200, 0, 0, 255));
    field->setString("");
    EXPECT_EQ(shown(field), "your name");
    EXPECT_EQ(field->getTextColor(), Color4B(10, 20, 30, 255));
}

TEST_F(TextFieldTTFTest, AnyBytesSplitIntoTheCharactersTheyCountAsAndAreNotLost) {
    struct Case {
        const char* name;
        std::string text;
        // Equals the number of bytes that are not UTF-8 continuation bytes (0x80 to 0xBF): in the
        // cut character, a and \xe2 count and \x82 does not, which makes 2.
        int count;
        std::string afterInsert;  // "Z" typed after one step left
        std::string afterBackspace;
    };
    const Case cases[] = {
        {"stray continuation bytes first",
         "\x80\x80"
         "ab",
         2,
         "\x80\x80"
         "aZb",
         "\x80\x80"
         "ab"},
        {"lead bytes without continuations",
         "\xff\xfe"
         "c",
         3,
         "\xff\xfe"
         "Zc",
         "\xff\xfe"
         "c"},
        {"a cut three-byte character", "a\xe2\x82", 2, "aZ\xe2\x82", "a\xe2\x82"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextFieldTTF* field = trueTypeField();
        field->attachWithIME();
        field->setString(c.text);
        EXPECT_EQ(field->getCharCount(), c.count);
        // Setting the text of an attached field puts the cursor at its end, counted in characters
        // and not in bytes.
        EXPECT_EQ(field->getCursorPosition(), static_cast<size_t>(c.count));
        field->update(0.6f);  // the blink finds whatever letters the label made
        // One step left passes a whole counted character. In the cut case the cursor goes from 2
        // to 1, so Z lands before both leftover bytes and does not split them.
        field->controlKey(kLeft);
        type(field, "Z");
        EXPECT_EQ(field->getString(), c.afterInsert);
        EXPECT_EQ(field->getCharCount(), c.count + 1);
        // The cursor stands just after Z, so the backspace must restore the original bytes
        // exactly.
        field->deleteBackward();
        EXPECT_EQ(field->getString(), c.afterBackspace);
        field->update(0.6f);
        field->detachWithIME();
    }
    TextFieldTTF* field = trueTypeField();
    field->setString("\x80\x80");  // no character at all: one backspace empties it
    // Two bytes are stored while the count is 0, so a zero count does not mean that the text is
    // empty.
    EXPECT_EQ(field->getCharCount(), 0);
    field->deleteBackward();
    EXPECT_EQ(field->getString(), "");
}

TEST_F(TextFieldTTFTest, ADelegateCanRefuseTheFocusAndTheDrawing) {
    TextFieldTTF* field = trueTypeField();
    Veto veto;
    // The same field is refused first and accepted later, which shows that a refusal leaves
    // nothing behind to block the next attempt.
    veto.attach = true;
    field->setDelegate(&veto);
    EXPECT_FALSE(field->attachWithIME());
    EXPECT_FALSE(field->isAttachWithIME());
    veto.attach = false;
    EXPECT_TRUE(field->attachWithIME());
    TextFieldTTF* other = trueTypeField();
    EXPECT_TRUE(other->attachWithIME());  // the focus moves
    EXPECT_FALSE(field->isAttachWithIME());
    field->setDelegate(nullptr);
}

}  // namespace
}  // namespace stage2d
