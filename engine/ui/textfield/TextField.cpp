/*
 * Drives a text entry by forwarding most calls to a retained renderer, which keeps the text, the
 * length limit and the input-method flags. Setters that can change the measured size, such as
 * those for string and font, end in refit, which fits the widget and marks the renderer for
 * adaptRenderers to place later. Events travel the other way: the renderer raises flags, update
 * polls them and report passes them to the listeners. The forwarding methods use the renderer
 * without a null check, so the constructor makes it before init runs.
 */
#include "ui/textfield/TextField.h"

#include "core/base/Touch.h"
#include "foundation/base/AutoreleasedOrNull.h"
#include "foundation/base/ScopedRetain.h"
#include "foundation/deprecated/ObjectFactory.h"
#include "platform/FileUtils.h"
#include "text/font/FontSizeLimits.h"
#include "ui/textfield/UICCTextField.h"

#include <new>

namespace stage2d::ui {

namespace {
// Registers the creator under the name TextField, so that the widget can be made from that string
// at run time.
const ObjectFactory::TInfo g_textFieldFactoryInfo("TextField", &TextField::createInstance);

// Characters by the text field's count rule (lead bytes).
int characterCount(const std::string& text) {
    // Bytes 0x80 to 0xBF continue a UTF-8 character and are skipped: "né" is 6E C3 A9, so 6E and
    // C3 count and the result is 2.
    int count = 0;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80 || byte > 0xBF) ++count;
    }
    return count;
}

// Stops at the lead byte of the first character too many, so a multi-byte character is never
// split. For "aéb" (61 C3 A9 62) and 2 characters, 61 and C3 are counted, A9 is passed over and 62
// ends the loop at i = 3, which returns "aé". A text with fewer characters comes back whole.
std::string firstCharacters(const std::string& text, int characters) {
    size_t i = 0;
    int seen = 0;
    for (; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const bool starts = byte < 0x80 || byte > 0xBF;
        if (starts && seen == characters) break;
        if (starts) ++seen;
    }
    return text.substr(0, i);
}
}  // namespace

// The qualified name states which version runs: a virtual call in a constructor does not reach an
// override in a derived class.
TextField::TextField() { TextField::initRenderer(); }

TextField::~TextField() {
    _textFieldEventListener = nullptr;
    _textFieldEventSelector = nullptr;
    // Gives back the hold taken in initRenderer; the protected child list has its own.
    if (_textFieldRenderer) _textFieldRenderer->release();
}

TextField* TextField::create() {
    auto* field = new (std::nothrow) TextField();
    // The null test comes before init, so a failed allocation yields null instead of a call on
    // nothing.
    return autoreleasedOrNull(field, field && field->init());
}

TextField* TextField::create(const std::string& placeholder, const std::string& fontName, int fontSize) {
    TextField* field = create();
    if (!field) return nullptr;
    field->setFontName(fontName);
    field->setFontSize(fontSize);
    field->setPlaceHolder(placeholder);
    return field;
}

Ref* TextField::createInstance() { return TextField::create(); }

std::string TextField::getDescription() const { return "TextField"; }

bool TextField::init() {
    if (!Widget::init()) return false;
    // Touches are switched on here because onTouchBegan is what attaches the input method when the
    // field is tapped.
    setTouchEnabled(true);
    return true;
}

void TextField::initRenderer() {
    if (_textFieldRenderer) return;  // made by the constructor already
    _textFieldRenderer = UICCTextField::create("input words here", "Thonburi", 20);
    // Held as well as shown: a script may take it out of the field
    // (removeAllProtectedChildren) and still call the field.
    _textFieldRenderer->retain();
    addProtectedChild(_textFieldRenderer, -1, -1);
}

void TextField::onEnter() {
    Widget::onEnter();
    // Without the scheduled update the renderer's flags would be raised but never reported.
    scheduleUpdate();
}

// --- touches -------------------------------------------------------------------------------------

void TextField::setTouchSize(const Size& size) {
    _touchWidth = size.width;
    _touchHeight = size.height;
}

Size TextField::getTouchSize() const { return Size(_touchWidth, _touchHeight); }

// With the touch area off, the widget's normal test decides. With it on, only the custom rectangle
// counts: content 100 by 40, touch size 200 by 80 and anchor (0.5, 0.5) give the origin (-50,
// -20), so the area reaches 50 beyond the left and right edges and 20 beyond the top and bottom.
bool TextField::hitTest(const Vec2& point, const Camera* camera, Vec3* hitPoint) const {
    if (!_useTouchArea) return Widget::hitTest(point, camera, hitPoint);
    // The area stays centred on the anchor point whatever the content size.
    const Rect area((_contentSize.width - _touchWidth) * _anchorPoint.x,
                    (_contentSize.height - _touchHeight) * _anchorPoint.y, _touchWidth, _touchHeight);
    return isScreenPointInRect(point, camera, *this, area, nullptr);
}

bool TextField::onTouchBegan(Touch* touch, Event* event) {
    // The base class handles the touch first, and _hit is read only afterwards. Its answer is
    // returned unchanged, so attaching or detaching has no say in whether the touch is claimed.
    const bool claimed = Widget::onTouchBegan(touch, event);
    if (_hit) {
        if (isFocusEnabled()) requestFocus();
        _textFieldRenderer->attachWithIME();
    } else {
        didNotSelectSelf();
    }
    return claimed;
}

void TextField::attachWithIME() { _textFieldRenderer->attachWithIME(); }

void TextField::didNotSelectSelf() { _textFieldRenderer->detachWithIME(); }

// --- text and look -------------------------------------------------------------------------------

void TextField::setPlaceHolder(const std::string& value) {
    _textFieldRenderer->setPlaceHolder(value);
    refit();
}

const std::string& TextField::getPlaceHolder() const { return _textFieldRenderer->getPlaceHolder(); }

const Color4B& TextField::getPlaceHolderColor() const { return _placeHolderColor; }

void TextField::setPlaceHolderColor(const Color3B& color) { setPlaceHolderColor(Color4B(color, 255)); }

void TextField::setPlaceHolderColor(const Color4B& color) {
    _placeHolderColor = color;
    _textFieldRenderer->setPlaceHolderColor(color);
}

const Color4B& TextField::getTextColor() const { return _textFieldRenderer->getTextColorOfInput(); }

void TextField::setTextColor(const Color4B& textColor) { _textFieldRenderer->setTextColor(textColor); }

void TextField::setFontSize(int size) {
    // The renderer would refuse it and keep its size: so does the field.
    if (!isFontSizeAccepted(static_cast<float>(size), "TextField")) return;
    // The size goes to whichever kind of font is in use. For TTF the current configuration is
    // read, changed and set back, which keeps its other settings.
    if (_fontType == FontType::TTF) {
        TTFConfig config = _textFieldRenderer->getTTFConfig();
        config.fontSize = static_cast<float>(size);
        _textFieldRenderer->setTTFConfig(config);
    } else {
        _textFieldRenderer->setSystemFontSize(static_cast<float>(size));
    }
    _fontSize = size;
    refit();
}

void TextField::setFontName(const std::string& name) {
    // A name that exists as a file is taken as a TTF font, and any other name as a system font.
    // The TTF configuration also gets _fontSize, since a size set while a system font was in use
    // never went into it.
    if (FileUtils::getInstance()->isFileExist(name)) {
        TTFConfig config = _textFieldRenderer->getTTFConfig();
        config.fontFilePath = name;
        config.fontSize = static_cast<float>(_fontSize);
        _textFieldRenderer->setTTFConfig(config);
        _fontType = FontType::TTF;
    } else {
        _textFieldRenderer->setSystemFontName(name);
        // Tests the previous kind of font, so it must run before _fontType is overwritten; the
        // refresh is requested only on a change from TTF to system.
        if (_fontType == FontType::TTF) _textFieldRenderer->requestSystemFontRefresh();
        _fontType = FontType::SYSTEM;
    }
    _fontName = name;
    refit();
}

void TextField::setString(const std::string& text) {
    // A copy is needed: setMaxLength and setPasswordStyleText pass in the renderer's own string,
    // which the password branch empties before inserting the text again.
    std::string value = text;
    if (isMaxLengthEnabled() && characterCount(value) > getMaxLength()) {
        value = firstCharacters(value, getMaxLength());
    }
    if (isPasswordEnabled()) {
        _textFieldRenderer->setPasswordText(value);
        // Emptied first, so that insertText appends to nothing; otherwise the old characters would
        // stay in front and use up the maximum length. The renderer's insertText then draws the
        // mask for the new text.
        _textFieldRenderer->setString("");
        _textFieldRenderer->insertText(value.data(), value.size());
    } else {
        _textFieldRenderer->setString(value);
    }
    refit();
}

const std::string& TextField::getString() const { return _textFieldRenderer->getString(); }

int TextField::getStringLength() const { return _textFieldRenderer->getStringLength(); }

// Changes the switch only; text already present is measured against the limit at the next
// setString or setMaxLength.
void TextField::setMaxLengthEnabled(bool enable) { _textFieldRenderer->setMaxLengthEnabled(enable); }
bool TextField::isMaxLengthEnabled() const { return _textFieldRenderer->isMaxLengthEnabled(); }

void TextField::setMaxLength(int length) {
    _textFieldRenderer->setMaxLength(length);
    // Passes the present text through setString, so an enabled limit applies at once. The
    // characters cut are gone: raising the limit later does not bring them back.
    setString(getString());
}

int TextField::getMaxLength() const { return _textFieldRenderer->getMaxLength(); }

void TextField::setPasswordEnabled(bool enable) { _textFieldRenderer->setPasswordEnabled(enable); }
bool TextField::isPasswordEnabled() const { return _textFieldRenderer->isPasswordEnabled(); }

void TextField::setPasswordStyleText(const char* styleText) {
    // A std::string must not be built from a null pointer, so null becomes an empty style. The
    // text is then set again to redraw the mask with the new style.
    _textFieldRenderer->setPasswordStyleText(styleText != nullptr ? styleText : "");
    setString(getString());
}

const char* TextField::getPasswordStyleText() const { return _textFieldRenderer->getPasswordTextStyle().c_str(); }

bool TextField::getAttachWithIME() const { return _textFieldRenderer->getAttachWithIME(); }
void TextField::setAttachWithIME(bool attach) { _textFieldRenderer->setAttachWithIME(attach); }
bool TextField::getDetachWithIME() const { return _textFieldRenderer->getDetachWithIME(); }
void TextField::setDetachWithIME(bool detach) { _textFieldRenderer->setDetachWithIME(detach); }
bool TextField::getInsertText() const { return _textFieldRenderer->getInsertText(); }
void TextField::setInsertText(bool insert) { _textFieldRenderer->setInsertText(insert); }
bool TextField::getDeleteBackward() const { return _textFieldRenderer->getDeleteBackward(); }
void TextField::setDeleteBackward(bool deleteBackward) { _textFieldRenderer->setDeleteBackward(deleteBackward); }

void TextField::setTextHorizontalAlignment(TextHAlignment alignment) {
    // The renderer takes both alignments in one call, so the other one is read back and passed
    // unchanged.
    _textFieldRenderer->setAlignment(alignment, _textFieldRenderer->getVerticalAlignment());
}

TextHAlignment TextField::getTextHorizontalAlignment() const { return _textFieldRenderer->getHorizontalAlignment(); }

void TextField::setTextVerticalAlignment(TextVAlignment alignment) {
    _textFieldRenderer->setAlignment(_textFieldRenderer->getHorizontalAlignment(), alignment);
}

TextVAlignment TextField::getTextVerticalAlignment() const { return _textFieldRenderer->getVerticalAlignment(); }

void TextField::setCursorEnabled(bool enabled) { _textFieldRenderer->setCursorEnabled(enabled); }
void TextField::setCursorChar(char cursor) { _textFieldRenderer->setCursorChar(cursor); }
void TextField::setCursorPosition(size_t position) { _textFieldRenderer->setCursorPosition(position); }
void TextField::setCursorFromPoint(const Vec2& point, const Camera* camera) {
    _textFieldRenderer->setCursorFromPoint(point, camera);
}

// The target is kept as a plain pointer and not retained, so the caller must keep it alive while
// it is registered. Passing null for either argument turns this listener off.
void TextField::addLegacyEventListener(Ref* target, SEL_TextFieldEvent selector) {
    _textFieldEventListener = target;
    _textFieldEventSelector = selector;
}

// --- the frame's report --------------------------------------------------------------------------

void TextField::update(float) {
    // A listener may remove the field: it lives until the frame's flags are cleared.
    ScopedRetain keep(this);
    // Each flag is cleared after its report, so a listener still finds it raised when it asks the
    // field.
    if (getDetachWithIME()) {
        report(EventType::DETACH_WITH_IME);
        setDetachWithIME(false);
    }
    if (getAttachWithIME()) {
        report(EventType::ATTACH_WITH_IME);
        setAttachWithIME(false);
    }
    if (getDeleteBackward()) {
        // Refitted before the report, so that a listener reads a content size that matches the
        // changed text.
        refit();
        report(EventType::DELETE_BACKWARD);
        setDeleteBackward(false);
    }
    // The flag is a single bool: three insertions between two frames lead to one INSERT_TEXT
    // report.
    if (getInsertText()) {
        refit();
        report(EventType::INSERT_TEXT);
        setInsertText(false);
    }
}

void TextField::report(EventType type) {
    // A listener may release the last other reference to the field.
    retain();
    // One event goes to the legacy listener, then the typed callback, then the general widget
    // callback, which gets the type as an int. Each is looked up when its turn comes, so an
    // earlier listener can remove a later one.
    if (_textFieldEventListener && _textFieldEventSelector) {
        (_textFieldEventListener->*_textFieldEventSelector)(this, type);
    }
    if (_eventCallback) _eventCallback(this, type);
    if (_widgetEventCallback) _widgetEventCallback(this, static_cast<int>(type));
    release();
}

// --- sizes ---------------------------------------------------------------------------------------

void TextField::refit() {
    // Marked here as well as in onSizeChanged, because the renderer may need placing again even
    // when the widget's content size stays the same.
    _textFieldRendererAdaptDirty = true;
    fitContentSizeToTexture(_textFieldRenderer->getContentSize());
}

void TextField::onSizeChanged() {
    Widget::onSizeChanged();
    _textFieldRendererAdaptDirty = true;
}

void TextField::adaptRenderers() {
    if (!_textFieldRendererAdaptDirty) return;
    // With _ignoreSize on, the renderer keeps its natural dimensions; otherwise it is bounded by
    // the content size. In both cases it is positioned at the middle, so content of 200 by 40 puts
    // it at (100, 20).
    if (!_ignoreSize) _textFieldRenderer->setDimensions(_contentSize.width, _contentSize.height);
    _textFieldRenderer->setPosition(Vec2(_contentSize.width / 2.0f, _contentSize.height / 2.0f));
    _textFieldRendererAdaptDirty = false;
}

Size TextField::getAutoRenderSize() {
    Size size = _textFieldRenderer->getContentSize();
    if (_ignoreSize) return size;
    // Zero dimensions lift the bounds, so the label reports the size its text needs. The content
    // size must be put back afterwards, or the text would be laid out unbounded.
    _textFieldRenderer->setDimensions(0, 0);
    size = _textFieldRenderer->getContentSize();
    _textFieldRenderer->setDimensions(_contentSize.width, _contentSize.height);
    return size;
}

Node* TextField::getVirtualRenderer() { return _textFieldRenderer; }

Size TextField::getVirtualRendererSize() const { return _textFieldRenderer->getContentSize(); }

// --- cloning -------------------------------------------------------------------------------------

Widget* TextField::createCloneInstance() { return TextField::create(); }

void TextField::copyClassProperties(Widget* widget) {
    auto* model = dynamic_cast<TextField*>(widget);
    if (!model) return;
    // The text is copied first and corrected by later steps: setMaxLength and setPasswordStyleText
    // each run setString again, which cuts and masks it by the model's settings.
    setString(model->getString());
    setPlaceHolder(model->getPlaceHolder());
    // Size goes before name, because setFontName writes _fontSize into the TTF configuration.
    setFontSize(model->_fontSize);
    setFontName(model->_fontName);
    // The limit may still be 0 here, but no text is set until setMaxLength has supplied the
    // model's value.
    setMaxLengthEnabled(model->isMaxLengthEnabled());
    setMaxLength(model->getMaxLength());
    setPasswordEnabled(model->isPasswordEnabled());
    setPasswordStyleText(model->getPasswordStyleText());
    // The flags follow the last setString, so the clone ends up with exactly the model's pending
    // events.
    setAttachWithIME(model->getAttachWithIME());
    setDetachWithIME(model->getDetachWithIME());
    setInsertText(model->getInsertText());
    setDeleteBackward(model->getDeleteBackward());
    _eventCallback = model->_eventCallback;
    _widgetEventCallback = model->_widgetEventCallback;
    _textFieldEventListener = model->_textFieldEventListener;
    _textFieldEventSelector = model->_textFieldEventSelector;
}

}  // namespace stage2d::ui
