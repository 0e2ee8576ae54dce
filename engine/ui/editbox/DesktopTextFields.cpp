/*
 * Implements text fields drawn with a label: a base that owns the text, the cursor and the editing
 * session, and single-line, password and multiline kinds that vary what is accepted, shown and
 * laid out. becomeFirstResponder() attaches the field to the keyboard; typed text and deletions
 * then meet in replaceAtCursor(), which asks acceptsChange() before altering anything, redraws
 * through refresh() and tells the delegate. The cursor counts characters, string edits use byte
 * offsets, and limits and delegate ranges use UTF-16 units, so these must not be mixed.
 */
#include "ui/editbox/DesktopTextFields.h"

#include "core/base/EventListenerTouch.h"
#include "core/base/IMEDispatcher.h"
#include "core/base/Touch.h"
#include "foundation/base/AutoreleasedOrNull.h"
#include "scene/director/Director.h"
#include "scene/director/EventDispatcher.h"
#include "text/label/Label.h"
#include "ui/editbox/TextInputWindow.h"
#include "ui/extension/control/RetainedField.h"

#include <algorithm>
#include <climits>
#include <new>
#include <vector>

namespace stage2d::ui {

namespace {

// Clicks are looked at before any node's listener: a click elsewhere ends
// the editing and goes on; a click on the field stays with it.
constexpr int kClickPriority = -1024;
constexpr float kPadding = 2.0f;
constexpr char kCursor = '|';
const Color4B kPlaceholderGrey(166, 166, 166, 255);

// In UTF-8 the bytes 0x80 to 0xBF only continue a character. In the pair C3 A9, C3 starts one and
// A9 does not.
bool startsCharacter(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x80 || byte > 0xBF;
}

// Byte offsets where the characters of `text` start, and its size last.
std::vector<size_t> characterStarts(const std::string& text) {
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size(); ++i) {
        // Offset 0 always counts, even for a stray continuation byte, so no leading bytes fall
        // outside the first character.
        if (startsCharacter(text[i]) || i == 0) starts.push_back(i);
    }
    // The closing entry lets a cursor behind the last character be looked up like any other. A
    // one-byte character followed by a two-byte one gives 0, 1, 3, and empty text gives just 0.
    starts.push_back(text.size());
    return starts;
}

size_t characterCount(const std::string& text) { return characterStarts(text).size() - 1; }

}  // namespace

// Counts lead bytes only: a one-byte character plus a four-byte one makes 1 + 2 = 3 units.
size_t utf16Length(const std::string& text) {
    size_t units = 0;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (!startsCharacter(c)) continue;
        units += byte >= 0xF0 ? 2 : 1;  // four-byte characters take a surrogate pair
    }
    return units;
}

// --- the protocol ------------------------------------------------------------------------------

CCUITextInput::CCUITextInput() = default;

CCUITextInput::~CCUITextInput() {
    if (_clickListener != nullptr) {
        // The listener's closure captures this field, so it must be unregistered before the field
        // goes. The director may already be gone by then.
        if (Director::hasInstance()) Director::getInstance()->getEventDispatcher()->removeEventListener(_clickListener);
        _clickListener->release();
    }
    extension::releaseField(_label);
}

bool CCUITextInput::initWithFrame(const Rect& frame) {
    if (!Node::init()) return false;
    // Held as well as shown: a script may take it out of the field.
    extension::assignRetained(_label, Label::create());
    _label->setAnchorPoint(Vec2::ZERO);
    _label->setOverflow(Label::Overflow::CLAMP);
    addChild(_label);
    // Comes after the label is made, because setFrame() lays the label out through refresh().
    setFrame(frame);
    return true;
}

// Text set from code skips acceptsChange() and the change notice to the delegate; the cursor goes
// to the end.
void CCUITextInput::ccui_setText(const std::string& text) {
    _text = text;
    _cursor = characterCount(_text);
    refresh();
}

void CCUITextInput::ccui_setTextColor(const std::optional<Color4B>& color) {
    _textColor = color;
    refresh();
}

void CCUITextInput::ccui_setFont(const std::optional<TextInputFont>& font) {
    _font = font;
    refresh();
}

void CCUITextInput::ccui_setPlaceholder(const std::string& placeholder) {
    _placeholder = placeholder;
    refresh();
}

void CCUITextInput::ccui_setTextHorizontalAlignment(TextInputAlignment alignment) {
    _alignment = alignment;
    refresh();
}

// Swaps each line break byte for a space, so a CR LF pair becomes two spaces and the length stays
// the same.
std::string CCUITextInput::singleLine(const std::string& text) const {
    std::string line = text;
    for (char& c : line) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return line;
}

// --- the view ----------------------------------------------------------------------------------

void CCUITextInput::setFrame(const Rect& frame) {
    // The frame is kept unconverted, so addToWindow() can apply it again to the content
    // coordinates of that moment.
    _frame = frame;
    const Rect content = TextInputWindow::current()->frameToContent(frame);
    setPosition(content.origin);
    setContentSize(content.size);
    refresh();
}

void CCUITextInput::setHidden(bool hidden) {
    _hidden = hidden;
    setVisible(!hidden);
}

void CCUITextInput::addToWindow() {
    Node* content = TextInputWindow::current()->contentNode();
    if (content == nullptr || getParent() == content) return;
    // The old parent may hold the only reference, so the field is held while it moves.
    retain();
    removeFromWindow();
    // The highest possible order draws the field above the other children of the content node.
    content->addChild(this, INT_MAX);
    release();
    setFrame(_frame);
}

void CCUITextInput::removeFromWindow() {
    if (getParent() != nullptr) removeFromParentAndCleanup(false);
}

void CCUITextInput::onExit() {
    // A field taken out of its window cannot keep the keyboard.
    resignFirstResponder();
    Node::onExit();
}

bool CCUITextInput::becomeFirstResponder() {
    if (_editing) return true;
    // Attached before any state changes, so a refusal leaves the field just as it was.
    if (!IMEDispatcher::sharedDispatcher()->attachDelegateWithIME(this)) return false;
    _editing = true;
    _cursor = characterCount(_text);
    // Created once and reused: endEditing() only unregisters it, and the reference taken here
    // keeps it alive between sessions.
    if (_clickListener == nullptr) {
        _clickListener = EventListenerTouchOneByOne::create();
        _clickListener->retain();
        // Only a touch the callback claims by returning true is swallowed, so clicks outside the
        // field still reach the scene.
        _clickListener->setSwallowTouches(true);
        _clickListener->touchBegan = [this](Touch* touch, Event*) {
            if (!_editing) return false;
            const Vec2 point = convertToNodeSpace(touch->getLocation());
            // The point is already in the field's own space, hence a rectangle at the origin.
            if (Rect(Vec2::ZERO, getContentSize()).containsPoint(point)) return true;
            endEditing(TextMovement::OTHER);
            return false;
        };
    }
    if (Director::hasInstance()) {
        Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(_clickListener,
                                                                                         kClickPriority);
    }
    refresh();
    // Told last, when the listener, cursor and display are all in their editing state.
    if (_delegate != nullptr) _delegate->textInputDidBeginEditing(this);
    return true;
}

void CCUITextInput::resignFirstResponder() {
    if (_editing) endEditing(TextMovement::OTHER);
}

void CCUITextInput::endEditing(TextMovement movement) {
    if (!_editing) return;
    // Cleared before detaching and notifying, so a nested call, such as one from onExit(), stops
    // at the check above and the delegate hears of the end once.
    _editing = false;
    IMEDispatcher::sharedDispatcher()->detachDelegateWithIME(this);
    if (_clickListener != nullptr && Director::hasInstance()) {
        Director::getInstance()->getEventDispatcher()->removeEventListener(_clickListener);
    }
    refresh();
    // The delegate may release the field.
    retain();
    if (_delegate != nullptr) _delegate->textInputDidEndEditing(this, movement);
    release();
}

void CCUITextInput::refresh() {
    // Lets callers refresh a field whose label does not exist yet.
    if (_label == nullptr) return;
    // The placeholder gives way as soon as editing starts, even while the text is still empty, and
    // a text view never shows it.
    const bool showPlaceholder = _text.empty() && !_editing && !isTextView();
    std::string shown = showPlaceholder ? _placeholder : shownText();
    if (_editing) {
        // The cursor stands between the characters of what is shown.
        const std::vector<size_t> starts = characterStarts(shown);
        // Clamped, because the shown string can have fewer characters than the cursor position.
        // With "abc" and cursor 1 the label reads "a|bc"; the stored text is untouched.
        const size_t at = std::min(_cursor, starts.size() - 1);
        shown.insert(starts[at], 1, kCursor);
    }
    // Without a positive font size, two thirds of the height is used and never less than 1: a
    // height of 30 gives 20.
    const float size = _font && _font->size > 0 ? _font->size : std::max(1.0f, getContentSize().height * 2 / 3);
    if (_font && !_font->name.empty()) _label->setSystemFontName(_font->name);
    _label->setSystemFontSize(size);
    _label->setTextColor(showPlaceholder ? kPlaceholderGrey : _textColor.value_or(Color4B::WHITE));
    TextHAlignment alignment = TextHAlignment::LEFT;
    if (_alignment == TextInputAlignment::CENTER) alignment = TextHAlignment::CENTER;
    if (_alignment == TextInputAlignment::RIGHT) alignment = TextHAlignment::RIGHT;
    // Only the horizontal side is decided here; placeLabel() sets the vertical one for each kind.
    _label->setAlignment(alignment, _label->getVerticalAlignment());
    _label->setString(shown);
    placeLabel(getContentSize());
}

// --- editing -----------------------------------------------------------------------------------

void CCUITextInput::replaceAtCursor(size_t removeBefore, size_t removeAfter, const std::string& insert) {
    const std::vector<size_t> starts = characterStarts(_text);
    const size_t count = starts.size() - 1;
    const size_t cursor = std::min(_cursor, count);
    // Limited to the cursor, since the unsigned subtraction would otherwise wrap. A backspace at
    // the start yields an empty range.
    const size_t first = cursor - std::min(removeBefore, cursor);
    const size_t last = std::min(cursor + removeAfter, count);
    const std::string removed = _text.substr(starts[first], starts[last] - starts[first]);
    std::string proposed = _text;
    proposed.replace(starts[first], starts[last] - starts[first], insert);
    // Ends edits without effect, such as a delete at the end of the text, before anyone is asked
    // or told.
    if (proposed == _text) return;
    // Location and length are converted from bytes to UTF-16 units, the measure handed to
    // acceptsChange() and on to the delegate.
    const size_t location = utf16Length(_text.substr(0, starts[first]));
    if (!acceptsChange(proposed, location, utf16Length(removed), insert)) return;
    _text = proposed;
    // The cursor lands behind the inserted characters; text and cursor change only after
    // acceptance.
    _cursor = first + characterCount(insert);
    refresh();
    if (_delegate != nullptr) _delegate->textInputDidChange(this);
}

void CCUITextInput::insertText(const char* text, size_t len) {
    if (!_editing || text == nullptr) return;
    // The length is passed explicitly, so the input need not end in a zero byte.
    replaceAtCursor(0, 0, singleLine(std::string(text, len)));
}

void CCUITextInput::deleteBackward() {
    if (_editing) replaceAtCursor(1, 0, "");
}

void CCUITextInput::controlKey(EventKeyboard::KeyCode keyCode) {
    if (!_editing) return;
    using K = EventKeyboard::KeyCode;
    const size_t count = characterCount(_text);
    switch (keyCode) {
        case K::KEY_ENTER:
        case K::KEY_KP_ENTER:
        case K::KEY_RETURN:
            endEditing(TextMovement::RETURN);
            // Returns instead of breaking: endEditing() has already redrawn, and its delegate may
            // have released the field, so refresh() must not run afterwards.
            return;
        case K::KEY_TAB:
            endEditing(TextMovement::TAB);
            return;
        case K::KEY_BACK_TAB:
            endEditing(TextMovement::BACKTAB);
            return;
        case K::KEY_LEFT_ARROW:
            // Moves by whole characters and stays between 0 and count.
            if (_cursor > 0) --_cursor;
            break;
        case K::KEY_RIGHT_ARROW:
            if (_cursor < count) ++_cursor;
            break;
        case K::KEY_HOME:
        case K::KEY_KP_HOME:
            _cursor = 0;
            break;
        case K::KEY_END:
            _cursor = count;
            break;
        case K::KEY_DELETE:
        case K::KEY_KP_DELETE:
            // Redraws by itself when something changes, so the refresh() below is skipped.
            replaceAtCursor(0, 1, "");
            return;
        default:
            return;
    }
    refresh();
}

// --- the kinds ---------------------------------------------------------------------------------

bool CCUITextFieldFormatter::isPartialStringValid(const std::string& proposed) const {
    // A negative maximum widens to a huge unsigned value and so acts as no limit, whereas 0
    // accepts only empty text.
    const auto maximum = static_cast<uint64_t>(static_cast<int64_t>(maximumLength));
    return static_cast<uint64_t>(utf16Length(proposed)) <= maximum;
}

CCUISingleLineTextField* CCUISingleLineTextField::createWithFrame(const Rect& frame) {
    auto* field = new (std::nothrow) CCUISingleLineTextField();
    return autoreleasedOrNull(field, field && field->initWithFrame(frame));
}

// 0 is also the answer when no limit was ever set.
int32_t CCUISingleLineTextField::ccui_maxLength() const { return _formatter ? _formatter->maximumLength : 0; }

void CCUISingleLineTextField::ccui_setMaxLength(int32_t length) {
    // Starts a fresh formatter each time. Text already in the field is not cut; the limit is
    // checked on later edits.
    _formatter = CCUITextFieldFormatter();
    _formatter->maximumLength = length;
}

std::optional<TextInputFont> CCUISingleLineTextField::ccui_placeholderFont() const {
    return TextInputFont{"", getContentSize().height * 1.5f};
}

bool CCUISingleLineTextField::acceptsChange(const std::string& proposed, size_t, size_t, const std::string&) {
    return !_formatter || _formatter->isPartialStringValid(proposed);
}

void CCUISingleLineTextField::placeLabel(const Size& size) {
    // One line, cut at the frame's width and centred on its height.
    _label->enableWrap(false);
    // Padding comes off both sides: a width of 100 leaves 96, starting at x 2. The max() keeps a
    // frame narrower than 4 from giving a negative width.
    _label->setDimensions(std::max(0.0f, size.width - 2 * kPadding), size.height);
    _label->setAlignment(_label->getHorizontalAlignment(), TextVAlignment::CENTER);
    _label->setPosition(Vec2(kPadding, 0));
}

CCUIPasswordTextField* CCUIPasswordTextField::createWithFrame(const Rect& frame) {
    auto* field = new (std::nothrow) CCUIPasswordTextField();
    return autoreleasedOrNull(field, field && field->initWithFrame(frame));
}

// Adds the same three-byte character once per character of the text, not per byte, so the cursor
// index fits both strings and the real text never reaches the label.
std::string CCUIPasswordTextField::shownText() const {
    std::string shown;
    const size_t count = characterCount(ccui_text());
    for (size_t i = 0; i < count; ++i) shown += "\xe2\x80\xa2";
    return shown;
}

CCUIMultilineTextField* CCUIMultilineTextField::createWithFrame(const Rect& frame) {
    auto* field = new (std::nothrow) CCUIMultilineTextField();
    return autoreleasedOrNull(field, field && field->initWithFrame(frame));
}

bool CCUIMultilineTextField::acceptsChange(const std::string&, size_t location, size_t length,
                                           const std::string& replacement) {
    // Without a delegate every change is accepted. Otherwise the delegate decides from the range
    // in the old text and the replacement; no length limit is applied here.
    return _delegate == nullptr || _delegate->textInputShouldChange(this, location, length, replacement);
}

void CCUIMultilineTextField::placeLabel(const Size& size) {
    // Wrapped lines from the top left.
    _label->enableWrap(true);
    _label->setDimensions(std::max(0.0f, size.width - 2 * kPadding), size.height);
    // Keeps the horizontal side that refresh() has just chosen and changes only the vertical one.
    _label->setAlignment(_label->getHorizontalAlignment(), TextVAlignment::TOP);
    _label->setPosition(Vec2(kPadding, 0));
}

}  // namespace stage2d::ui
