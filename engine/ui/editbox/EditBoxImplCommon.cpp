/*
 * Keeps an edit box's text, style and input settings and shows them with two labels while the
 * native control is hidden. A property setter stores its value and hands it to the native hook a
 * subclass supplies; text, fonts and colours go to a label as well. openKeyboard swaps the labels
 * for the native control, whose notifications update _text and go on to the delegate and the
 * script handler, and the end of editing swaps the labels back. initWithSize has to run first,
 * since many methods use the label pointers unchecked.
 */
#include "ui/editbox/EditBoxImplCommon.h"

#include "foundation/base/NumberConversions.h"
#include "foundation/base/ScopedRetain.h"
#include "foundation/script/ScriptEngineManager.h"
#include "foundation/script/ScriptEngineProtocol.h"
#include "foundation/script/ScriptEvent.h"
#include "text/font/FontSizeLimits.h"
#include "text/label/Label.h"
#include "ui/editbox/EditBox.h"
#include "ui/extension/control/RetainedField.h"
#include "ui/helper/Helper.h"

namespace stage2d::ui {

namespace {
constexpr float kLabelPadding = 5.0f;
constexpr int kLabelZOrder = 9999;
// The password mark, once per byte of the text.
constexpr char kPasswordMark[] = "\xe2\x97\x8f";
}  // namespace

EditBoxImplCommon::EditBoxImplCommon(EditBox* editBox) : EditBoxImpl(editBox) {}

// Gives back the references taken in initWithSize, which keep both labels valid even after a
// script has removed them from the box.
EditBoxImplCommon::~EditBoxImplCommon() {
    extension::releaseField(_label);
    extension::releaseField(_labelPlaceHolder);
}

// The order matters: the native control comes first because it is asked for the default font, and
// the labels come before setFont and setPlaceholderFont, which dereference them. setContentSize is
// last because the placeholder's position depends on its height, and so on its font.
bool EditBoxImplCommon::initWithSize(const Size& size) {
    createNativeControl(Rect(0, 0, size.width, size.height));

    const char* defaultFont = getNativeDefaultFontName();
    // The labels are held as well as shown: a script may take them out of the
    // box (removeAllChildren) and still set the box's text.
    extension::assignRetained(_label, Label::create());
    // Anchored at the top left corner, so the positions in placeInactiveLabels are those of that
    // corner.
    _label->setAnchorPoint(Vec2(0, 1));
    _label->setOverflow(Label::Overflow::CLAMP);
    _label->setVisible(false);
    _editBox->addChild(_label, kLabelZOrder);

    extension::assignRetained(_labelPlaceHolder, Label::create());
    _labelPlaceHolder->setAnchorPoint(Vec2(0, 1));
    _labelPlaceHolder->setTextColor(Color4B(166, 166, 166, 255));
    _labelPlaceHolder->enableWrap(false);
    _editBox->addChild(_labelPlaceHolder, kLabelZOrder);

    // Two thirds of the height, cut to a whole number: a box 30 high gets 20, one 40 high gets 26.
    const int fontSize = truncateToInt32(size.height * 2 / 3);
    setFont(defaultFont, fontSize);
    setPlaceholderFont(defaultFont, fontSize);
    setContentSize(size);
    return true;
}

// --- properties ----------------------------------------------------------------------------------

void EditBoxImplCommon::setFont(const char* fontName, int fontSize) {
    // A size the label refuses (past the largest font) would reach the native
    // field unchecked: the name changes, the size stays.
    if (!isFontSizeAccepted(static_cast<float>(fontSize), "EditBox")) fontSize = _fontSize;
    _fontName = fontName;
    _fontSize = fontSize;
    // The native control measures in window units: the label's scale on the way.
    setNativeFont(fontName, truncateToInt32(static_cast<float>(fontSize) * _label->getNodeToWorldAffineTransform().a));
    if (!_fontName.empty()) _label->setSystemFontName(fontName);
    // _fontSize starts at -1, so a size refused before another was stored arrives here as -1 and
    // leaves the label's size alone.
    if (fontSize > 0) _label->setSystemFontSize(static_cast<float>(fontSize));
}

// Works as setFont does, but falls back to the placeholder's own stored size and scales by its own
// label.
void EditBoxImplCommon::setPlaceholderFont(const char* fontName, int fontSize) {
    if (!isFontSizeAccepted(static_cast<float>(fontSize), "EditBox")) fontSize = _placeholderFontSize;
    _placeholderFontName = fontName;
    _placeholderFontSize = fontSize;
    setNativePlaceholderFont(
        fontName, truncateToInt32(static_cast<float>(fontSize) * _labelPlaceHolder->getNodeToWorldAffineTransform().a));
    if (!_placeholderFontName.empty()) _labelPlaceHolder->setSystemFontName(fontName);
    if (fontSize > 0) _labelPlaceHolder->setSystemFontSize(static_cast<float>(fontSize));
}

void EditBoxImplCommon::setFontColor(const Color4B& color) {
    _colText = color;
    setNativeFontColor(color);
    _label->setTextColor(color);
}

void EditBoxImplCommon::setPlaceholderFontColor(const Color4B& color) {
    _colPlaceHolder = color;
    setNativePlaceholderFontColor(color);
    _labelPlaceHolder->setTextColor(color);
}

void EditBoxImplCommon::setInputMode(InputMode inputMode) {
    _editBoxInputMode = inputMode;
    setNativeInputMode(inputMode);
    // Where the labels sit depends on the mode, so they are placed again.
    placeInactiveLabels(_editBox->getContentSize());
}

void EditBoxImplCommon::setInputFlag(InputFlag inputFlag) {
    _editBoxInputFlag = inputFlag;
    setNativeInputFlag(inputFlag);
}

void EditBoxImplCommon::setMaxLength(int maxLength) {
    _maxLength = maxLength;
    setNativeMaxLength(maxLength);
}

void EditBoxImplCommon::setReturnType(KeyboardReturnType returnType) {
    _keyboardReturnType = returnType;
    setNativeReturnType(returnType);
}

void EditBoxImplCommon::setTextHorizontalAlignment(TextHAlignment alignment) {
    _alignment = alignment;
    setNativeTextHorizontalAlignment(alignment);
}

void EditBoxImplCommon::setText(const char* text) {
    setNativeText(text);
    _text = text;
    refreshInactiveText();
}

void EditBoxImplCommon::setPlaceHolder(const char* text) {
    // Null keeps the present placeholder; an empty string clears it.
    if (text == nullptr) return;
    _placeHolder = text;
    _labelPlaceHolder->setString(_placeHolder);
    setNativePlaceHolder(text);
}

void EditBoxImplCommon::setContentSize(const Size& size) {
    _contentSize = size;
    placeInactiveLabels(size);
}

void EditBoxImplCommon::setVisible(bool visible) {
    if (visible) {
        // Brings back a label, not the native control, which appears through openKeyboard.
        refreshInactiveText();
    } else {
        setNativeVisible(false);
        _label->setVisible(false);
        _labelPlaceHolder->setVisible(false);
    }
}

// --- the inactive labels -------------------------------------------------------------------------

void EditBoxImplCommon::placeInactiveLabels(const Size& size) {
    _label->setDimensions(size.width, size.height);
    const Size placeholderSize = _labelPlaceHolder->getContentSize();
    if (_editBoxInputMode != InputMode::ANY) {
        _label->enableWrap(false);
        _label->setPosition(Vec2(kLabelPadding, size.height));
        _label->setAlignment(_label->getHorizontalAlignment(), TextVAlignment::CENTER);
        // Centres the placeholder by its top edge: in a box 60 high, a placeholder 20 high gets
        // its top at 40 and fills 20 to 40.
        _labelPlaceHolder->setPosition(Vec2(kLabelPadding, (size.height + placeholderSize.height) / 2));
        _labelPlaceHolder->setAlignment(_labelPlaceHolder->getHorizontalAlignment(), TextVAlignment::CENTER);
    } else {
        _label->setPosition(Vec2(kLabelPadding, size.height - kLabelPadding));
        _label->setAlignment(_label->getHorizontalAlignment(), TextVAlignment::TOP);
        _label->enableWrap(true);
        _labelPlaceHolder->setPosition(Vec2(kLabelPadding, size.height - kLabelPadding));
        _labelPlaceHolder->setAlignment(_labelPlaceHolder->getHorizontalAlignment(), TextVAlignment::TOP);
    }
}

void EditBoxImplCommon::setInactiveText(const char* text) {
    if (_editBoxInputFlag == InputFlag::PASSWORD) {
        std::string marks;
        // A letter stored as two UTF-8 bytes therefore shows as two marks.
        for (const char* c = text; *c != '\0'; ++c) marks += kPasswordMark;
        _label->setString(marks);
    } else {
        _label->setString(text);
    }
    const Size& boxSize = _editBox->getContentSize();
    const Size& labelSize = _label->getContentSize();
    // The new string can change the label's size. If it outgrows the box in either direction it is
    // held to the box: in a box of 200 by 40, a label of 250 by 30 is set to 200 by 40.
    if (boxSize.width < labelSize.width || boxSize.height < labelSize.height) {
        _label->setDimensions(boxSize.width, boxSize.height);
    }
}

void EditBoxImplCommon::refreshInactiveText() {
    setInactiveText(_text.c_str());
    // Only the horizontal alignment changes; the vertical one stays as placeInactiveLabels chose
    // it.
    _label->setAlignment(_alignment, _label->getVerticalAlignment());
    _labelPlaceHolder->setAlignment(_alignment, _labelPlaceHolder->getVerticalAlignment());
    // Exactly one of the two labels is shown, depending on whether the stored text is empty.
    _label->setVisible(!_text.empty());
    _labelPlaceHolder->setVisible(_text.empty());
}

// --- editing -------------------------------------------------------------------------------------

void EditBoxImplCommon::openKeyboard() {
    _label->setVisible(false);
    _labelPlaceHolder->setVisible(false);
    setNativeVisible(true);
    nativeOpenKeyboard();
}

void EditBoxImplCommon::closeKeyboard() { nativeCloseKeyboard(); }

void EditBoxImplCommon::draw(Renderer*, const Mat4&, uint32_t flags) {
    // The control is moved only when the flags report a change, so code that needs it placed again
    // has to mark the box's transform dirty.
    if (flags != 0) updateNativeFrame(Helper::convertBoundingBoxToScreen(_editBox));
}

void EditBoxImplCommon::onEnter() {
    const char* text = getText();
    if (text != nullptr) setInactiveText(text);
}

void EditBoxImplCommon::editBoxEditingDidBegin() {
    // A delegate may remove the box, which owns this object: it lives until
    // the script has heard of the beginning too.
    ScopedRetain keep(_editBox);
    if (_delegate != nullptr) _delegate->editBoxEditingDidBegin(_editBox);
    sendScriptEvent("began");
}

void EditBoxImplCommon::editBoxEditingChanged(const std::string& text) {
    ScopedRetain keep(_editBox);  // as at the beginning
    // Stored before the callbacks, so getText already returns the new text in them. Unlike
    // setText, this writes neither to the native control, where the text comes from, nor to the
    // labels, which onEndEditing refreshes.
    _text = text;
    if (_delegate != nullptr) _delegate->editBoxTextChanged(_editBox, text);
    sendScriptEvent("changed");
}

void EditBoxImplCommon::editBoxEditingDidEnd(const std::string& text, EditBoxEndAction action) {
    // A delegate or script handler may remove the box, which owns this object:
    // it lives until the end's last report and the inactive text are done.
    ScopedRetain keep(_editBox);
    _text = text;
    if (_delegate != nullptr) {
        // A delegate that calls setText in one of these changes _text, and the labels refreshed at
        // the end show that newer text.
        _delegate->editBoxEditingDidEndWithAction(_editBox, action);
        _delegate->editBoxEditingDidEnd(_editBox);
        _delegate->editBoxReturn(_editBox);
    }
    if (_editBox != nullptr && _editBox->getScriptEditBoxHandler() != 0) {
        sendScriptEvent("ended");
        // The handler is read again for each event, so one that is removed during "ended" gets no
        // "return".
        sendScriptEvent("return");
    }
    onEndEditing(_text);
}

void EditBoxImplCommon::onEndEditing(const std::string&) {
    setNativeVisible(false);
    refreshInactiveText();
}

void EditBoxImplCommon::sendScriptEvent(const char* name) {
    const int handler = _editBox != nullptr ? _editBox->getScriptEditBoxHandler() : 0;
    ScriptEngineProtocol* engine = ScriptEngineManager::installedScriptEngine();
    if (handler == 0 || engine == nullptr) return;
    // The data and the event live on the stack, so they are valid only until sendEvent returns.
    NamedEventData data(handler, name, _editBox);
    ScriptEvent event(ScriptEventKind::COMMON, &data);
    engine->sendEvent(&event);
}

}  // namespace stage2d::ui
