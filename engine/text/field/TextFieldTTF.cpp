/*
 * Edits a string through the input method and shows it on a label whose content is derived from
 * that string. _inputText holds what was entered; setString rebuilds the label from it, as
 * password symbols, text with a cursor, or the placeholder, and edits, cursor moves and mode
 * changes end there. Before text goes in, backspace deletes or drawing starts, a delegate, if set,
 * may stop it. _charCount links text and cursor: setString sends the cursor to the end when the
 * new count differs from it, so edits that place the cursor themselves update _charCount first.
 */
#include "text/field/TextFieldTTF.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/base/IMEDispatcher.h"
#include "platform/FileUtils.h"
#include "platform/desktop/GLView.h"
#include "scene/director/Director.h"
#include "scene/node/Camera.h"
#include "scene/sprite/Sprite.h"

namespace stage2d {

namespace {

constexpr char kBackspace = '\b';
constexpr char kLineFeed = '\n';

// UTF-8 continuation bytes run from 0x80 to 0xBF. The parameter is unsigned because a plain char
// may be signed, and such bytes would then be negative and fail the test; callers cast for that
// reason.
bool isContinuation(unsigned char byte) { return byte >= 0x80 && byte <= 0xBF; }

// Characters by the count rule: every byte that is not a continuation byte
// starts one. Continuation bytes before the first start (possible in
// arbitrary bytes) are kept as a prefix, so joining loses nothing.
struct Characters {
    std::string prefix;
    std::vector<std::string> list;

    // Splits "a\xC3\xA9" into "a" and "\xC3\xA9", and "\x80z" into the prefix "\x80" and one
    // character "z". Byte order is kept, so joined() gives the input back.
    explicit Characters(const std::string& text) {
        size_t i = 0;
        while (i < text.size() && isContinuation(static_cast<unsigned char>(text[i]))) ++i;
        prefix = text.substr(0, i);
        while (i < text.size()) {
            size_t end = i + 1;
            while (end < text.size() && isContinuation(static_cast<unsigned char>(text[end]))) ++end;
            list.push_back(text.substr(i, end - i));
            i = end;
        }
    }
    std::string joined() const {
        std::string text = prefix;
        for (const std::string& c : list) text += c;
        return text;
    }
};

// Must give the same number as the size of Characters::list for the same text, since cursor
// positions index that list and are limited by this count.
int countCharacters(const std::string& text) {
    int count = 0;
    for (char c : text) {
        if (!isContinuation(static_cast<unsigned char>(c))) ++count;
    }
    return count;
}

}  // namespace

TextFieldTTF::TextFieldTTF() : Label(TextHAlignment::LEFT, TextVAlignment::TOP) {}

TextFieldTTF::~TextFieldTTF() = default;

TextFieldTTF* TextFieldTTF::createWithPlaceHolder(const std::string& placeholder, const Size& dimensions,
                                                  TextHAlignment alignment, const std::string& fontName,
                                                  float fontSize) {
    auto* field = new TextFieldTTF();
    field->initWithPlaceHolder("", dimensions, alignment, fontName, fontSize);
    field->autorelease();
    if (!placeholder.empty()) field->setPlaceHolder(placeholder);
    return field;
}

TextFieldTTF* TextFieldTTF::createWithPlaceHolder(const std::string& placeholder, const std::string& fontName,
                                                  float fontSize) {
    auto* field = new TextFieldTTF();
    field->initWithPlaceHolder("", fontName, fontSize);
    field->autorelease();
    if (!placeholder.empty()) field->setPlaceHolder(placeholder);
    return field;
}

bool TextFieldTTF::initWithPlaceHolder(const std::string& placeholder, const Size& dimensions, TextHAlignment alignment,
                                       const std::string& fontName, float fontSize) {
    setDimensions(dimensions.width, dimensions.height);
    // Replaces the constructor's TOP, so text sits in the vertical middle of the given box.
    setAlignment(alignment, TextVAlignment::CENTER);
    return initWithPlaceHolder(placeholder, fontName, fontSize);
}

// Treats fontName as a font file first. If no such file exists, or the label refuses the
// configuration, the same name is used as a system font, and the field then has no cursor because
// setCursorEnabled accepts TTF labels only.
bool TextFieldTTF::initWithPlaceHolder(const std::string& placeholder, const std::string& fontName, float fontSize) {
    _placeHolder = placeholder;
    bool trueType = false;
    if (FileUtils::getInstance()->isFileExist(fontName)) {
        TTFConfig config(fontName, fontSize, GlyphCollection::DYNAMIC);
        trueType = setTTFConfig(config);
    }
    if (!trueType) {
        setSystemFontName(fontName);
        setSystemFontSize(fontSize);
    }
    // The calls name Label because this class's setString would store the placeholder as entered
    // text, and its setTextColor would change the input colour.
    Label::setTextColor(_colorSpaceHolder);
    Label::setString(_placeHolder);
    // Has to follow the font setup, which decides the label type.
    if (getLabelType() == LabelType::TTF) setCursorEnabled(true);
    return true;
}

// --- attaching ----------------------------------------------------------------------------

bool TextFieldTTF::attachWithIME() {
    const bool attached = IMEDelegate::attachWithIME();
    if (attached) {
        // The keyboard state changes only once the base class reports success, and a director
        // without a view is tolerated.
        if (GLView* view = Director::getInstance()->getOpenGLView()) view->setIMEKeyboardState(true);
    }
    return attached;
}

bool TextFieldTTF::detachWithIME() {
    const bool detached = IMEDelegate::detachWithIME();
    if (detached) {
        if (GLView* view = Director::getInstance()->getOpenGLView()) view->setIMEKeyboardState(false);
    }
    return detached;
}

// The delegate answers true to refuse while this method answers true to allow, hence the negation.
// Without a delegate attaching is allowed.
bool TextFieldTTF::canAttachWithIME() { return _delegate ? !_delegate->onTextFieldAttachWithIME(this) : true; }

bool TextFieldTTF::canDetachWithIME() { return _delegate ? !_delegate->onTextFieldDetachWithIME(this) : true; }

void TextFieldTTF::didAttachWithIME() { setAttachWithIME(true); }

void TextFieldTTF::didDetachWithIME() { setAttachWithIME(false); }

// Attaching puts the cursor after the last character and restarts its blink; detaching leaves the
// position as it was.
void TextFieldTTF::setAttachWithIME(bool attach) {
    if (attach == _isAttachWithIME) return;
    _isAttachWithIME = attach;
    if (attach && _cursorEnabled) {
        _cursorPosition = static_cast<size_t>(_charCount);
        _cursorShowingTime = 1.0f;
    }
    // Redraws with the new flag, which setString reads to add or drop the cursor and to choose
    // between placeholder and text. The flag must therefore be set before this call.
    setString(_inputText);
}

// --- editing ------------------------------------------------------------------------------

void TextFieldTTF::insertText(const char* text, size_t len) {
    std::string insert(text, len);
    // Only the part before the first line feed is inserted: "ab\ncd" inserts "ab", then handles
    // the line feed, and "cd" is dropped.
    const size_t lineFeed = insert.find(kLineFeed);
    if (lineFeed != std::string::npos) {
        insert.resize(lineFeed);
        len = lineFeed;
    }
    if (len > 0) {
        // A veto here ends the whole call, so a line feed after the refused text is not handled
        // either.
        if (_delegate && _delegate->onTextFieldInsertText(this, insert.c_str(), len)) return;
        const int added = countCharacters(insert);
        // Raised before the cursor moves, because setCursorPosition rejects positions above
        // _charCount. It also makes setString find an equal count and leave the cursor where it
        // was put.
        _charCount += added;
        if (_cursorEnabled) {
            // Bytes go in at the cursor's character boundary, so the count of
            // the result is the old count plus the insert's, whatever the bytes.
            Characters characters(_inputText);
            const size_t at = std::min(_cursorPosition, characters.list.size());
            // Turns the character position into a byte offset. With "\xC3\xA9z" and the cursor at
            // 1, the offset is 2, so the new bytes do not split the two-byte character.
            size_t offset = characters.prefix.size();
            for (size_t i = 0; i < at; ++i) offset += characters.list[i].size();
            std::string text = _inputText;
            text.insert(offset, insert);
            setCursorPosition(_cursorPosition + static_cast<size_t>(added));
            setString(text);
        } else {
            setString(_inputText + insert);
        }
    }
    if (lineFeed == std::string::npos) return;
    // A line feed ends input unless the delegate takes it, in which case the field stays attached.
    // It is never stored in the text by this method.
    if (_delegate && _delegate->onTextFieldInsertText(this, "\n", 1)) return;
    detachWithIME();
}

void TextFieldTTF::appendString(const std::string& text) { insertText(text.c_str(), text.size()); }

void TextFieldTTF::deleteBackward() {
    const size_t len = _inputText.size();
    if (len == 0) return;
    // The last character: its lead byte and what follows; the scan stops at
    // the start when there is no lead byte.
    size_t k = 1;
    while (k < len && isContinuation(static_cast<unsigned char>(_inputText[len - k]))) ++k;
    if (_delegate && _delegate->onTextFieldDeleteBackward(this, _inputText.c_str() + len - k, k)) return;
    // The scan took all the bytes, so a single character is left, such as "\xC3\xA9" with len 2
    // and k 2. Since _charCount becomes 0 first, setString sees no change of count, and the cursor
    // has to be moved to 0 here.
    if (len <= k) {
        _inputText.clear();
        _charCount = 0;
        setCursorPosition(0);
        setString(_inputText);
        return;
    }
    if (_cursorEnabled) {
        if (_cursorPosition == 0) return;
        // Backspace is a step left followed by a delete at the cursor: "abc" with the cursor at 2
        // moves to 1, removes "b" and leaves "ac" with the cursor at 1.
        setCursorPosition(_cursorPosition - 1);
        deleteAtCursor();
    } else {
        setString(_inputText.substr(0, len - k));
    }
}

// Removes the character to the right of the cursor; at the end of the text there is none and
// nothing happens.
void TextFieldTTF::deleteAtCursor() {
    Characters characters(_inputText);
    if (_cursorPosition >= characters.list.size()) return;
    characters.list.erase(characters.list.begin() + static_cast<std::ptrdiff_t>(_cursorPosition));
    // The position stays the same; the call restarts the blink time so the cursor is visible after
    // the edit.
    setCursorPosition(_cursorPosition);
    // Set ahead of setString, which would otherwise see a changed count and send the cursor to the
    // end.
    _charCount = static_cast<int>(characters.list.size());
    setString(characters.joined());
}

void TextFieldTTF::controlKey(EventKeyboard::KeyCode keyCode) {
    if (!_cursorEnabled) return;
    switch (static_cast<int>(keyCode)) {
        case 6:  // escape
            detachWithIME();
            break;
        case 21:  // home
        case 36:
            _cursorPosition = 0;
            _cursorShowingTime = 1.0f;
            // Moving the cursor only changes an index. The cursor is part of the label's string,
            // so the string has to be rebuilt to show it in its new place.
            setString(_inputText);
            break;
        case 24:  // end
            _cursorPosition = static_cast<size_t>(_charCount);
            _cursorShowingTime = 1.0f;
            setString(_inputText);
            break;
        case 26:  // left
            if (_cursorPosition != 0) {
                setCursorPosition(_cursorPosition - 1);
                setString(_inputText);
            }
            break;
        case 27:  // right
            // The cursor may stand after the last character, so the largest position equals
            // _charCount, not _charCount - 1.
            if (_cursorPosition < static_cast<size_t>(_charCount)) {
                setCursorPosition(_cursorPosition + 1);
                setString(_inputText);
            }
            break;
        case 23:  // delete
        case 46:
            if (_cursorPosition < static_cast<size_t>(_charCount)) deleteAtCursor();
            break;
        default:
            break;
    }
}

// --- showing ------------------------------------------------------------------------------

void TextFieldTTF::setString(const std::string& text) {
    std::string display;
    int count = 0;
    if (!text.empty()) {
        // Several callers pass _inputText itself to force a redraw; the self-assignment leaves it
        // unchanged.
        _inputText = text;
        display = _inputText;
        count = countCharacters(_inputText);
        if (_secureTextEntry) {
            // Only the display is masked; _inputText and getString keep the real text.
            display.clear();
            for (int i = 0; i < count; ++i) display += _passwordStyleText;
        }
    } else {
        _inputText.clear();
    }
    if (_cursorEnabled) {
        // Compares with the count of the previous text. Replacing "ab" by "hello" moves the cursor
        // to 5, while a text of equal length keeps the cursor position.
        if (count != _charCount) _cursorPosition = static_cast<size_t>(count);
        Label::removeAllChildrenWithCleanup(false);  // the letters are rebuilt
    }
    // An empty field with an active cursor shows that cursor instead of the placeholder.
    if (!_inputText.empty() || (_cursorEnabled && _isAttachWithIME)) {
        makeStringSupportCursor(display);
        Label::setTextColor(_colorText);
        Label::setString(display);
    } else {
        Label::setTextColor(_colorSpaceHolder);
        Label::setString(_placeHolder);
    }
    // Stored last because the comparison above needs the old count.
    _charCount = count;
}

// Adds the cursor only while the field is attached. "abc" with the cursor at 1 becomes "a",
// backspace, "|", "bc", so the visible cursor is letter 2, the index update() computes as position
// + 1.
void TextFieldTTF::makeStringSupportCursor(std::string& display) {
    if (!_cursorEnabled || !_isAttachWithIME) return;
    const std::string cursor{kBackspace, _cursorChar};
    if (display.empty()) {
        display = cursor;
        return;
    }
    Characters characters(display);
    // The insertion point must lie within the list, so a cursor beyond the last shown character is
    // pulled back to the end.
    if (_cursorPosition > characters.list.size()) _cursorPosition = characters.list.size();
    characters.list.insert(characters.list.begin() + static_cast<std::ptrdiff_t>(_cursorPosition),
                           {std::string(1, kBackspace), std::string(1, _cursorChar)});
    display = characters.joined();
}

void TextFieldTTF::setPlaceHolder(const std::string& text) {
    _placeHolder = text;
    if (_inputText.empty()) {
        Label::setTextColor(_colorSpaceHolder);
        Label::setString(_placeHolder);
    }
}

const Color3B& TextFieldTTF::getPlaceHolderColor() const { return _placeHolderColor3; }

void TextFieldTTF::setPlaceHolderColor(const Color3B& color) { setPlaceHolderColor(Color4B(color, 255)); }

void TextFieldTTF::setPlaceHolderColor(const Color4B& color) {
    _colorSpaceHolder = color;
    // A copy without alpha, kept so that getPlaceHolderColor can return a reference.
    _placeHolderColor3 = Color3B(color.r, color.g, color.b);
    if (_inputText.empty()) Label::setTextColor(_colorSpaceHolder);
}

void TextFieldTTF::setTextColor(const Color4B& color) {
    _colorText = color;
    // While the field is empty the colour is only stored; setString applies it when text is shown.
    if (!_inputText.empty()) Label::setTextColor(_colorText);
}

void TextFieldTTF::setSecureTextEntry(bool value) {
    if (_secureTextEntry == value) return;
    _secureTextEntry = value;
    setString(_inputText);
}

void TextFieldTTF::setPasswordTextStyle(const std::string& text) {
    // An empty symbol is ignored, as it would leave entered characters with nothing to show.
    if (text.empty() || text == _passwordStyleText) return;
    _passwordStyleText = text;
    setString(_inputText);
}

// --- cursor -------------------------------------------------------------------------------

void TextFieldTTF::setCursorEnabled(bool enabled) {
    // Needs a TTF label, so a call made before the font is set has no effect.
    if (getLabelType() != LabelType::TTF || _cursorEnabled == enabled) return;
    _cursorEnabled = enabled;
    if (enabled) {
        _cursorPosition = static_cast<size_t>(_charCount);
        // The blink runs in update(), which is called only while scheduled.
        scheduleUpdate();
    } else {
        _cursorPosition = 0;
        unscheduleUpdate();
    }
}

// Ignores a position past the end rather than clamping it, and does not redraw; callers follow it
// with setString to show the move.
void TextFieldTTF::setCursorPosition(size_t position) {
    if (!_cursorEnabled || position > static_cast<size_t>(_charCount)) return;
    _cursorPosition = position;
    _cursorShowingTime = 1.0f;
}

void TextFieldTTF::setCursorChar(char cursor) {
    if (_cursorChar == cursor) return;
    _cursorChar = cursor;
    setString(_inputText);
}

void TextFieldTTF::setCursorFromPoint(const Vec2& point, const Camera* camera) {
    if (!_cursorEnabled) return;
    const bool attached = _isAttachWithIME;
    // Takes the cursor's two characters out of the label for the hit test, so that letter index
    // and character position agree. In "abc" with the cursor at 1, "b" would otherwise be letter 3
    // instead of 1.
    _isAttachWithIME = false;
    setString(_inputText);
    if (isScreenPointInRect(point, camera, *this, Rect(Vec2::ZERO, getContentSize()), nullptr)) {
        const int letters = getStringLength();
        bool found = false;
        for (int i = 0; i < letters; ++i) {
            Sprite* letter = getLetter(i);
            if (letter == nullptr) continue;
            if (isScreenPointInRect(point, camera, *letter, Rect(Vec2::ZERO, letter->getContentSize()), nullptr)) {
                setCursorPosition(static_cast<size_t>(i));
                found = true;
                break;
            }
        }
        // Inside the field but on no letter, the point means the end of the text. A point outside
        // the field leaves the cursor position alone.
        if (!found) setCursorPosition(static_cast<size_t>(letters));
    }
    // Runs for hits and misses alike, putting the attached state back before the redraw that
    // restores the cursor.
    _isAttachWithIME = attached;
    setString(_inputText);
}

void TextFieldTTF::update(float delta) {
    if (!_cursorEnabled || !_isAttachWithIME) return;
    _cursorShowingTime -= delta;
    // After a cursor move the timer starts at 1.0 and the cursor shows until it falls below 0. It
    // then hides down to -0.5, restarts at 0.5, and so alternates about half a second shown and
    // half a second hidden.
    if (_cursorShowingTime < -0.5f) _cursorShowingTime = 0.5f;
    // The cursor letter follows the backspace; a label that laid out fewer
    // letters has none to blink.
    if (Sprite* cursor = getLetter(static_cast<int>(_cursorPosition) + 1)) {
        cursor->setOpacity(_cursorShowingTime >= 0.0f ? 255 : 0);
    }
}

void TextFieldTTF::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    // A delegate that answers true replaces the label's own drawing for this visit.
    if (_delegate && _delegate->onVisit(this, renderer, parentTransform, parentFlags)) return;
    Label::visit(renderer, parentTransform, parentFlags);
}

}  // namespace stage2d
