// The edit box: its inactive labels, the engine-drawn desktop text fields it
// edits in (their kinds, swaps, length limits and frame), and the order of
// what the delegate hears while typed text arrives through the input method.
#include "UiTestSupport.h"

#include "core/base/IMEDispatcher.h"
#include "foundation/base/AutoreleasePool.h"
#include "text/label/Label.h"
#include "ui/editbox/DesktopTextFields.h"
#include "ui/editbox/EditBox.h"
#include "ui/editbox/EditBoxImplLinux.h"
#include "ui/editbox/UIEditBoxImplLinux.h"
#include "ui/sprite/Scale9Sprite.h"

#include <string>
#include <vector>

namespace stage2d {
namespace {

using ui::CCUITextInput;
using ui::EditBox;
using ui::EditBoxEndAction;

// Writes down every delegate call, and whether the inactive label already
// showed the text when editing ended.
class RecordingDelegate : public ui::EditBoxDelegate {
public:
    std::vector<std::string> calls;
    ui::EditBoxImplLinux* impl = nullptr;

    void editBoxEditingDidBegin(EditBox*) override { calls.push_back("began"); }
    void editBoxEditingDidEnd(EditBox*) override { calls.push_back("ended"); }
    void editBoxTextChanged(EditBox*, const std::string& text) override { calls.push_back("changed " + text); }
    void editBoxReturn(EditBox*) override {
        calls.push_back(std::string("return, label ") + (impl->getLabel()->isVisible() ? "shown" : "hidden"));
    }
    void editBoxEditingDidEndWithAction(EditBox*, EditBoxEndAction action) override {
        calls.push_back("action " + std::to_string(static_cast<int>(action)));
    }
};

class EditBoxTest : public test::UiSceneTest {
protected:
    void SetUp() override {
        UiSceneTest::SetUp();
        box = EditBox::create(Size(300, 40), ui::Scale9Sprite::create());
        ASSERT_NE(box, nullptr);
        box->setAnchorPoint(Vec2::ZERO);
        box->setPosition(Vec2(100, 300));
        scene->addChild(box);
        impl = static_cast<ui::EditBoxImplLinux*>(box->getImpl());
        delegate.impl = impl;
        box->setDelegate(&delegate);
    }
    CCUITextInput* field() const { return impl->getNativeField()->textInput(); }
    void type(const std::string& text) {
        IMEDispatcher::sharedDispatcher()->dispatchInsertText(text.data(), text.size());
    }
    void key(EventKeyboard::KeyCode code) { IMEDispatcher::sharedDispatcher()->dispatchControlKey(code); }

    EditBox* box = nullptr;
    ui::EditBoxImplLinux* impl = nullptr;
    RecordingDelegate delegate;
};

TEST_F(EditBoxTest, ATapOpensTheFieldAndReturnEndsItInTheDelegatesOrder) {
    box->setPlaceHolder("name");
    EXPECT_TRUE(impl->getPlaceholderLabel()->isVisible());
    EXPECT_FALSE(impl->getLabel()->isVisible());

    tap(150, 320);
    ASSERT_TRUE(impl->isEditing());
    EXPECT_TRUE(field()->isInWindow());
    EXPECT_FALSE(field()->isHidden());
    EXPECT_FALSE(impl->getPlaceholderLabel()->isVisible());
    type("a");
    type("b");
    type("c");
    key(EventKeyboard::KeyCode::KEY_ENTER);

    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"began", "changed a", "changed ab", "changed abc", "action 3",
                                                        "ended", "return, label hidden"}));
    EXPECT_FALSE(impl->isEditing());
    EXPECT_TRUE(field()->isHidden());
    EXPECT_EQ(std::string(box->getText()), "abc");
    // Now the label shows the text and the placeholder is gone.
    EXPECT_TRUE(impl->getLabel()->isVisible());
    EXPECT_FALSE(impl->getPlaceholderLabel()->isVisible());
    EXPECT_EQ(impl->getLabel()->getString(), "abc");
    type("d");  // the field gave the keyboard back
    EXPECT_EQ(std::string(box->getText()), "abc");
}

TEST_F(EditBoxTest, TabBackTabReturnAndAClickElsewhereEndWithTheirActions) {
    const struct {
        const char* how;
        EditBoxEndAction action;
    } cases[] = {{"tab", EditBoxEndAction::TAB_TO_NEXT},
                 {"back-tab", EditBoxEndAction::TAB_TO_PREVIOUS},
                 {"return", EditBoxEndAction::RETURN},
                 {"click", EditBoxEndAction::UNKNOWN}};
    for (const auto& c : cases) {
        delegate.calls.clear();
        box->openKeyboard();
        ASSERT_TRUE(impl->isEditing()) << c.how;
        const std::string how = c.how;
        if (how == "tab") key(EventKeyboard::KeyCode::KEY_TAB);
        if (how == "back-tab") key(EventKeyboard::KeyCode::KEY_BACK_TAB);
        if (how == "return") key(EventKeyboard::KeyCode::KEY_KP_ENTER);
        if (how == "click") tap(800, 100);
        EXPECT_FALSE(impl->isEditing()) << c.how;
        ASSERT_EQ(delegate.calls.size(), 4u) << c.how;
        EXPECT_EQ(delegate.calls[1], "action " + std::to_string(static_cast<int>(c.action))) << c.how;
    }
    // A click on the field itself keeps the editing going.
    box->openKeyboard();
    tap(150, 320);
    EXPECT_TRUE(impl->isEditing());
    box->removeFromParent();  // leaving the scene closes the keyboard
    EXPECT_FALSE(impl->isEditing());
}

TEST_F(EditBoxTest, FieldKindsFollowModeAndFlagAndKeepTheirState) {
    using Kind = CCUITextInput::Kind;
    EXPECT_EQ(field()->kind(), Kind::MULTI_LINE);  // the box starts in ANY mode
    box->setText("secret");
    box->setPlaceHolder("who");
    box->setFontColor(Color4B(10, 20, 30, 255));
    box->setFont("fonts/Marker Felt.ttf", 18);

    box->setInputMode(EditBox::InputMode::SINGLE_LINE);
    ASSERT_EQ(field()->kind(), Kind::SINGLE_LINE);
    EXPECT_EQ(field()->ccui_text(), "secret");
    EXPECT_EQ(field()->ccui_textColor(), Color4B(10, 20, 30, 255));
    ASSERT_TRUE(field()->ccui_font().has_value());
    EXPECT_EQ(field()->ccui_font()->name, "Marker Felt");
    // The placeholder survives the swap to a single-line field.
    EXPECT_EQ(field()->ccui_placeholder(), "who");

    box->setInputFlag(EditBox::InputFlag::PASSWORD);
    EXPECT_EQ(field()->kind(), Kind::PASSWORD);
    EXPECT_EQ(field()->ccui_placeholder(), "who");
    EXPECT_EQ(field()->shownText(), "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2");
    box->setInputMode(EditBox::InputMode::SINGLE_LINE);
    EXPECT_EQ(field()->kind(), Kind::PASSWORD);
    box->setInputMode(EditBox::InputMode::ANY);
    EXPECT_EQ(field()->kind(), Kind::MULTI_LINE);
    EXPECT_EQ(field()->ccui_text(), "secret");
    EXPECT_EQ(field()->ccui_maxLength(), 0);  // a text view has no formatter
}

// A size past the largest font is refused by the labels; the box keeps its
// last size for them and for the native field, and still takes the name.
TEST_F(EditBoxTest, AFontSizePastTheLargestKeepsTheLastSize) {
    box->setFont("fonts/Marker Felt.ttf", 18);
    box->setPlaceholderFont("fonts/Marker Felt.ttf", 12);
    ASSERT_TRUE(field()->ccui_font().has_value());
    const float nativeSize = field()->ccui_font()->size;
    for (int refused : {100000, 2147483647}) {
        box->setFont("Arial", refused);
        box->setPlaceholderFont("Arial", refused);
        EXPECT_EQ(box->getFontSize(), 18) << refused;
        EXPECT_EQ(box->getPlaceholderFontSize(), 12) << refused;
        EXPECT_EQ(field()->ccui_font()->size, nativeSize) << refused;
        EXPECT_EQ(field()->ccui_font()->name, "Arial") << refused;
    }
}

TEST_F(EditBoxTest, MaxLengthRefusesTheFourthCharacterInEveryKind) {
    for (auto mode : {EditBox::InputMode::ANY, EditBox::InputMode::SINGLE_LINE}) {
        box->setText("");
        box->setInputMode(mode);
        box->setMaxLength(3);
        box->openKeyboard();
        type("ab");
        type("cd");  // "abcd" would pass the limit: refused whole
        type("c");
        type("d");
        EXPECT_EQ(field()->ccui_text(), "abc") << static_cast<int>(mode);
        box->setMaxLength(-1);  // no limit
        type("defgh");
        EXPECT_EQ(field()->ccui_text(), "abcdefgh") << static_cast<int>(mode);
        key(EventKeyboard::KeyCode::KEY_ENTER);
    }
    // Lengths count UTF-16 units: a character beyond 16 bits takes two.
    ui::CCUITextFieldFormatter formatter;
    formatter.maximumLength = 2;
    EXPECT_TRUE(formatter.isPartialStringValid("\xF0\x9F\x98\x80"));
    EXPECT_FALSE(formatter.isPartialStringValid("a\xF0\x9F\x98\x80"));
    formatter.maximumLength = -1;
    EXPECT_TRUE(formatter.isPartialStringValid(std::string(5000, 'x')));
}

TEST_F(EditBoxTest, TheCursorEditsInsideTheText) {
    box->openKeyboard();
    type("ace");
    key(EventKeyboard::KeyCode::KEY_LEFT_ARROW);
    type("d");
    key(EventKeyboard::KeyCode::KEY_HOME);
    key(EventKeyboard::KeyCode::KEY_DELETE);
    key(EventKeyboard::KeyCode::KEY_END);
    IMEDispatcher::sharedDispatcher()->dispatchDeleteBackward();
    EXPECT_EQ(field()->ccui_text(), "cd");
    EXPECT_EQ(delegate.calls.back(), "changed cd");
    key(EventKeyboard::KeyCode::KEY_ENTER);
}

TEST_F(EditBoxTest, InactiveLabelsShowTextPlaceholderOrPasswordMarks) {
    box->setPlaceHolder("type here");
    const struct {
        const char* text;
        bool password;
        const char* label;  // null: the placeholder shows instead
    } cases[] = {
        {"", false, nullptr},
        {"abc", false, "abc"},
        {"abc", true, "\xE2\x97\x8F\xE2\x97\x8F\xE2\x97\x8F"},
        // Two three-byte characters: a mark per byte.
        {"\xE4\xB8\xAD\xE6\x96\x87", true, "\xE2\x97\x8F\xE2\x97\x8F\xE2\x97\x8F\xE2\x97\x8F\xE2\x97\x8F\xE2\x97\x8F"},
    };
    for (const auto& c : cases) {
        box->setInputFlag(c.password ? EditBox::InputFlag::PASSWORD : EditBox::InputFlag::SENSITIVE);
        box->setText(c.text);
        EXPECT_EQ(impl->getLabel()->isVisible(), c.label != nullptr) << c.text;
        EXPECT_EQ(impl->getPlaceholderLabel()->isVisible(), c.label == nullptr) << c.text;
        if (c.label != nullptr) {
            EXPECT_EQ(impl->getLabel()->getString(), c.label);
        }
    }
    // ANY mode puts both labels at the top left with 5 units of padding.
    box->setInputMode(EditBox::InputMode::ANY);
    EXPECT_EQ(impl->getLabel()->getPosition(), Vec2(5, 35));
    EXPECT_EQ(impl->getPlaceholderLabel()->getPosition(), Vec2(5, 35));
    // Hiding the box hides both labels and the field.
    box->setVisible(false);
    EXPECT_FALSE(impl->getLabel()->isVisible());
    EXPECT_FALSE(impl->getPlaceholderLabel()->isVisible());
    EXPECT_TRUE(field()->isHidden());
}

TEST_F(EditBoxTest, ABoxWithoutImplementationAnswersDefaults) {
    auto* bare = new EditBox();
    bare->autorelease();
    bare->setText("ignored");
    EXPECT_STREQ(bare->getText(), "");
    EXPECT_EQ(bare->getFontSize(), -1);
    EXPECT_EQ(bare->getMaxLength(), -1);
    EXPECT_EQ(bare->getInputMode(), EditBox::InputMode::SINGLE_LINE);
    EXPECT_EQ(static_cast<int>(bare->getInputFlag()), 5);
    EXPECT_EQ(bare->getPlaceholderFontColor(), Color4B(166, 166, 166, 255));
    EXPECT_EQ(EditBox::create(Size(10, 10), static_cast<ui::Scale9Sprite*>(nullptr)), nullptr);
}

// The field's frame in window units (origin bottom left) from the box's
// rectangle on the screen (origin top left), in an 800 x 600 view.
TEST_F(EditBoxTest, TheFieldStandsOverTheBoxInWindowUnits) {
    view->setFrameSize(800, 600);
    view->setDesignResolutionSize(800, 600, ResolutionPolicy::SHOW_ALL);
    box->setPosition(Vec2(50, 460));  // its top 100 below the window's top
    box->openKeyboard();
    scene->render(director->getRenderer(), Mat4());
    EXPECT_TRUE(field()->getFrame().equals(Rect(50, 460, 300, 40)))
        << field()->getFrame().origin.x << "," << field()->getFrame().origin.y;
    // Shown in the running scene, exactly over the box.
    EXPECT_EQ(field()->getParent(), scene);
    EXPECT_EQ(field()->getPosition(), Vec2(50, 460));
    EXPECT_EQ(field()->getContentSize(), Size(300, 40));
    key(EventKeyboard::KeyCode::KEY_ENTER);
}

}  // namespace
}  // namespace stage2d

namespace stage2d {
namespace {

class EditBoxPixelTest : public test::UiPixelTest {};

// Bright pixels (the white text) in [left, right) x [bottom, top) of the target, origin bottom left.
int brightPixels(int left, int right, int bottom, int top) {
    std::vector<uint8_t> rgba(static_cast<size_t>((right - left) * (top - bottom)) * 4);
    glReadPixels(left, bottom, right - left, top - bottom, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    int count = 0;
    for (size_t i = 0; i < rgba.size(); i += 4) {
        if (rgba[i] > 200) ++count;
    }
    return count;
}

TEST_F(EditBoxPixelTest, TheFieldDrawsTheTypedTextOverTheBox) {
    auto* box = ui::EditBox::create(Size(300, 40), ui::Scale9Sprite::create());
    box->setAnchorPoint(Vec2::ZERO);
    box->setPosition(Vec2(100, 300));
    box->setInputMode(ui::EditBox::InputMode::SINGLE_LINE);
    scene->addChild(box);
    box->openKeyboard();
    const std::string text = "WWWW";
    IMEDispatcher::sharedDispatcher()->dispatchInsertText(text.data(), text.size());
    render();  // places the field at the box's frame
    render();
    EXPECT_GT(brightPixels(100, 400, 300, 340), 50);
    EXPECT_EQ(brightPixels(0, 960, 0, 290) + brightPixels(0, 960, 350, 640), 0);
    IMEDispatcher::sharedDispatcher()->dispatchControlKey(EventKeyboard::KeyCode::KEY_ENTER);
}

// A delegate that removes its box, whose last owner is the scene, from the
// callback named `when`, once.
class RemovingDelegate : public ui::EditBoxDelegate {
public:
    std::string when;
    EditBox* box = nullptr;
    bool removed = false;

    void editBoxEditingDidBegin(EditBox*) override { removeAt("began"); }
    void editBoxEditingDidEnd(EditBox*) override { removeAt("ended"); }
    void editBoxTextChanged(EditBox*, const std::string&) override { removeAt("changed"); }
    void editBoxReturn(EditBox*) override { removeAt("return"); }
    void editBoxEditingDidEndWithAction(EditBox*, EditBoxEndAction) override { removeAt("action"); }

private:
    void removeAt(const char* callback) {
        if (removed || when != callback) return;
        removed = true;
        box->removeFromParent();
    }
};

// A delegate may remove the box from any of its callbacks, however the
// editing began and ends: the box lives until the call that reported it
// returns. The text changing and the editing beginning through
// openKeyboard read the freed box after the delegate had run.
TEST_F(EditBoxTest, ABoxItsDelegateRemovesLivesUntilTheReportReturns) {
    box->setDelegate(nullptr);
    box->removeFromParent();
    enum class Opening { TAP, OPEN_KEYBOARD };
    enum class Ending { RETURN, TAB, CLICK_ELSEWHERE };
    for (const char* when : {"began", "changed", "action", "ended", "return"}) {
        for (Opening opening : {Opening::TAP, Opening::OPEN_KEYBOARD}) {
            for (Ending ending : {Ending::RETURN, Ending::TAB, Ending::CLICK_ELSEWHERE}) {
                SCOPED_TRACE(std::string(when) + (opening == Opening::TAP ? ", tapped" : ", opened") + ", ending " +
                             std::to_string(static_cast<int>(ending)));
                RemovingDelegate removing;
                removing.when = when;
                const ssize_t scenesChildren = scene->getChildrenCount();
                EditBox* own = EditBox::create(Size(300, 40), ui::Scale9Sprite::create());
                ASSERT_NE(own, nullptr);
                own->setAnchorPoint(Vec2::ZERO);
                own->setPosition(Vec2(100, 300));
                scene->addChild(own);
                removing.box = own;
                own->setDelegate(&removing);
                PoolManager::getInstance()->getCurrentPool()->clear();  // the scene holds it alone
                if (opening == Opening::TAP) {
                    tap(150, 320);
                } else {
                    own->openKeyboard();
                }
                type("a");
                if (ending == Ending::RETURN) key(EventKeyboard::KeyCode::KEY_ENTER);
                if (ending == Ending::TAB) key(EventKeyboard::KeyCode::KEY_TAB);
                if (ending == Ending::CLICK_ELSEWHERE) tap(800, 100);
                EXPECT_TRUE(removing.removed);
                EXPECT_EQ(scene->getChildrenCount(), scenesChildren);
                // The field went with the box: nothing edits, typing goes nowhere.
                EXPECT_FALSE(IMEDispatcher::sharedDispatcher()->attachedDelegateTakesTypingKeys());
                type("b");
                key(EventKeyboard::KeyCode::KEY_ENTER);
            }
        }
    }
}

}  // namespace
}  // namespace stage2d
