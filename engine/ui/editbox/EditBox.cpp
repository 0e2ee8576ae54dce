/*
 * Joins a widget, its background sprite and an implementation object into one text entry.
 * Initialisation makes the implementation first; from then on property calls go through to it, and
 * changes of position, size, anchor and visibility are applied to the widget and then handed on. A
 * touch that ends on the box asks the implementation to open the keyboard, and leaving the scene
 * asks it to close. While the box is in the scene, a timer has the implementation check its
 * position. Outside initialisation the implementation is tested for before use, because a box can
 * exist without one.
 */
#include "ui/editbox/EditBox.h"

#include "foundation/base/AutoreleasedOrNull.h"
#include "foundation/base/ScopedRetain.h"
#include "foundation/math/AffineTransform.h"
#include "foundation/script/ScriptEngineManager.h"
#include "foundation/script/ScriptEngineProtocol.h"
#include "ui/extension/control/RetainedField.h"
#include "ui/sprite/Scale9Sprite.h"

#include <new>

namespace stage2d::ui {

namespace {
// The colour getters return references, so their fallbacks must be objects that outlive the call;
// a temporary built in the getter would leave the caller with a dangling reference.
const Color4B kDefaultFontColor(255, 255, 255, 255);
const Color4B kDefaultPlaceholderColor(166, 166, 166, 255);
// Seconds between position checks: 0.1 gives about ten a second.
constexpr float kPositionUpdateInterval = 0.1f;
}  // namespace

EditBox::EditBox() = default;

// The implementation goes first because it holds a plain pointer back to this box, whose fields
// are still alive at this point. The script handler and the retained sprite are then given up;
// both steps also work on a box that was never initialised.
EditBox::~EditBox() {
    _editBoxImpl.reset();
    unregisterScriptEditBoxHandler();
    extension::releaseField(_backgroundSprite);
}

EditBox* EditBox::create(const Size& size, Scale9Sprite* normalSprite, Scale9Sprite*, Scale9Sprite*) {
    // A failed allocation gives null here instead of throwing, and the test of box below keeps
    // initialisation from being called on it.
    auto* box = new (std::nothrow) EditBox();
    return autoreleasedOrNull(box, box && box->initWithSizeAndBackgroundSprite(size, normalSprite));
}

EditBox* EditBox::create(const Size& size, const std::string& normalImage, TextureResType texType) {
    auto* box = new (std::nothrow) EditBox();
    return autoreleasedOrNull(box, box && box->initWithSizeAndBackgroundSprite(size, normalImage, texType));
}

bool EditBox::initWithSizeAndBackgroundSprite(const Size& size, const std::string& normalImage,
                                              TextureResType texType) {
    // Only LOCAL is read as an image file name; any other value is looked up as a sprite frame
    // name. A null result is turned down by the overload called below.
    Scale9Sprite* background = texType == TextureResType::LOCAL ? Scale9Sprite::create(normalImage)
                                                                : Scale9Sprite::createWithSpriteFrameName(normalImage);
    return initWithSizeAndBackgroundSprite(size, background);
}

bool EditBox::initWithSizeAndBackgroundSprite(const Size& size, Scale9Sprite* normalSprite) {
    // The box cannot draw itself without its background.
    if (normalSprite == nullptr) return false;
    if (!Widget::init()) return false;
    // The box owns what the factory returns. It has to exist before the size and position are set
    // below, since those overrides pass their values on only when there is an implementation.
    _editBoxImpl.reset(createNativeEditBox(this));
    _editBoxImpl->initWithSize(size);
    // An initialised box starts with ANY, whereas getInputMode answers SINGLE_LINE for a box
    // without an implementation.
    _editBoxImpl->setInputMode(InputMode::ANY);

    // Held as well as shown: a script may take it out of the box
    // (removeAllProtectedChildren) and still size the box.
    extension::assignRetained(_backgroundSprite, normalSprite);
    setContentSize(size);
    setPosition(Vec2(0, 0));
    // Half the size in each direction: a box of 200 by 40 puts the sprite at (100, 20).
    // adaptRenderers repeats this sum when the size changes later.
    _backgroundSprite->setPosition(Vec2(_contentSize.width / 2, _contentSize.height / 2));
    _backgroundSprite->setContentSize(size);
    addProtectedChild(_backgroundSprite);

    setTouchEnabled(true);
    addTouchEventListener([this](Ref* sender, TouchEventType type) { touchDownAction(sender, type); });
    return true;
}

std::string EditBox::getDescription() const { return "EditBox"; }

void EditBox::setDelegate(EditBoxDelegate* delegate) {
    _delegate = delegate;
    if (_editBoxImpl) _editBoxImpl->setDelegate(delegate);
}

void EditBox::registerScriptEditBoxHandler(int handler) {
    unregisterScriptEditBoxHandler();
    _scriptEditBoxHandler = handler;
}

// Id 0 means that no handler is held, so a second call does nothing and the destructor may call
// this after an explicit unregister. The id is cleared even when no script engine is installed to
// release it.
void EditBox::unregisterScriptEditBoxHandler() {
    if (_scriptEditBoxHandler == 0) return;
    if (ScriptEngineProtocol* engine = ScriptEngineManager::installedScriptEngine()) {
        engine->removeScriptHandler(_scriptEditBoxHandler);
    }
    _scriptEditBoxHandler = 0;
}

void EditBox::touchDownAction(Ref*, TouchEventType controlEvent) {
    // Only a touch that ends on the box counts; the other touch events pass without effect, so a
    // press that slides off opens nothing.
    if (controlEvent == TouchEventType::ENDED) openKeyboard();
}

void EditBox::openKeyboard() const {
    // The delegate or the script hears the editing begin and may remove this
    // box: it lives until the opening is done.
    ScopedRetain keep(const_cast<EditBox*>(this));
    if (_editBoxImpl) _editBoxImpl->openKeyboard();
}

// --- forwarders ----------------------------------------------------------------------------------

void EditBox::setText(const char* text) {
    if (_editBoxImpl && text != nullptr) _editBoxImpl->setText(text);
}

const char* EditBox::getText() const {
    if (!_editBoxImpl) return "";
    const char* text = _editBoxImpl->getText();
    // A null from the implementation becomes an empty string, so callers can build a std::string
    // from the result without testing it.
    return text != nullptr ? text : "";
}

void EditBox::setFont(const char* fontName, int fontSize) {
    if (_editBoxImpl && fontName != nullptr) _editBoxImpl->setFont(fontName, fontSize);
}

void EditBox::setFontName(const char* fontName) {
    // Name and size are set together in the implementation, so the current size is read back to
    // keep it: with size 24, a new name arrives as (name, 24).
    if (_editBoxImpl && fontName != nullptr) _editBoxImpl->setFont(fontName, _editBoxImpl->getFontSize());
}

const char* EditBox::getFontName() const { return _editBoxImpl ? _editBoxImpl->getFontName() : ""; }

void EditBox::setFontSize(int fontSize) {
    // Here the name is read back and only the size changes. The pointer passed in is the one the
    // implementation itself just returned.
    if (_editBoxImpl) _editBoxImpl->setFont(_editBoxImpl->getFontName(), fontSize);
}

// -1 marks a box without an implementation; getPlaceholderFontSize and getMaxLength use the same
// mark.
int EditBox::getFontSize() const { return _editBoxImpl ? _editBoxImpl->getFontSize() : -1; }

// A colour without alpha is made fully opaque, then takes the same path as a four-part colour.
void EditBox::setFontColor(const Color3B& color) { setFontColor(Color4B(color, 255)); }

void EditBox::setFontColor(const Color4B& color) {
    if (_editBoxImpl) _editBoxImpl->setFontColor(color);
}

const Color4B& EditBox::getFontColor() const { return _editBoxImpl ? _editBoxImpl->getFontColor() : kDefaultFontColor; }

void EditBox::setPlaceholderFont(const char* fontName, int fontSize) {
    if (_editBoxImpl && fontName != nullptr) _editBoxImpl->setPlaceholderFont(fontName, fontSize);
}

void EditBox::setPlaceholderFontName(const char* fontName) {
    if (_editBoxImpl && fontName != nullptr) {
        _editBoxImpl->setPlaceholderFont(fontName, _editBoxImpl->getPlaceholderFontSize());
    }
}

const char* EditBox::getPlaceholderFontName() const {
    return _editBoxImpl ? _editBoxImpl->getPlaceholderFontName() : "";
}

void EditBox::setPlaceholderFontSize(int fontSize) {
    // Works as setFontSize does, but on the placeholder's own font, which is kept apart from the
    // text's.
    if (_editBoxImpl) _editBoxImpl->setPlaceholderFont(_editBoxImpl->getPlaceholderFontName(), fontSize);
}

int EditBox::getPlaceholderFontSize() const { return _editBoxImpl ? _editBoxImpl->getPlaceholderFontSize() : -1; }

void EditBox::setPlaceholderFontColor(const Color3B& color) { setPlaceholderFontColor(Color4B(color, 255)); }

void EditBox::setPlaceholderFontColor(const Color4B& color) {
    if (_editBoxImpl) _editBoxImpl->setPlaceholderFontColor(color);
}

const Color4B& EditBox::getPlaceholderFontColor() const {
    return _editBoxImpl ? _editBoxImpl->getPlaceholderFontColor() : kDefaultPlaceholderColor;
}

void EditBox::setPlaceHolder(const char* text) {
    if (_editBoxImpl && text != nullptr) _editBoxImpl->setPlaceHolder(text);
}

const char* EditBox::getPlaceHolder() const { return _editBoxImpl ? _editBoxImpl->getPlaceHolder() : ""; }

void EditBox::setInputMode(InputMode inputMode) {
    if (_editBoxImpl) _editBoxImpl->setInputMode(inputMode);
}

EditBox::InputMode EditBox::getInputMode() const {
    return _editBoxImpl ? _editBoxImpl->getInputMode() : InputMode::SINGLE_LINE;
}

void EditBox::setMaxLength(int maxLength) {
    if (_editBoxImpl) _editBoxImpl->setMaxLength(maxLength);
}

int EditBox::getMaxLength() { return _editBoxImpl ? _editBoxImpl->getMaxLength() : -1; }

void EditBox::setInputFlag(InputFlag inputFlag) {
    if (_editBoxImpl) _editBoxImpl->setInputFlag(inputFlag);
}

EditBox::InputFlag EditBox::getInputFlag() const {
    return _editBoxImpl ? _editBoxImpl->getInputFlag() : InputFlag::LOWERCASE_ALL_CHARACTERS;
}

void EditBox::setReturnType(KeyboardReturnType returnType) {
    if (_editBoxImpl) _editBoxImpl->setReturnType(returnType);
}

EditBox::KeyboardReturnType EditBox::getReturnType() const {
    return _editBoxImpl ? _editBoxImpl->getReturnType() : KeyboardReturnType::DEFAULT;
}

void EditBox::setTextHorizontalAlignment(TextHAlignment alignment) {
    if (_editBoxImpl) _editBoxImpl->setTextHorizontalAlignment(alignment);
}

TextHAlignment EditBox::getTextHorizontalAlignment() const {
    return _editBoxImpl ? _editBoxImpl->getTextHorizontalAlignment() : TextHAlignment::LEFT;
}

// --- node overrides ------------------------------------------------------------------------------

void EditBox::setPosition(const Vec2& pos) {
    Widget::setPosition(pos);
    // Heard only when the box itself is moved. A moved parent does not come through here, which is
    // why the timer started in onEnter is needed too.
    if (_editBoxImpl) _editBoxImpl->setPosition(pos);
}

void EditBox::setVisible(bool visible) {
    Widget::setVisible(visible);
    if (_editBoxImpl) _editBoxImpl->setVisible(visible);
}

void EditBox::setContentSize(const Size& size) {
    Widget::setContentSize(size);
    // Reached during initialisation as well, once the implementation exists. The background is not
    // resized here but in adaptRenderers.
    if (_editBoxImpl) _editBoxImpl->setContentSize(size);
}

void EditBox::setAnchorPoint(const Vec2& anchorPoint) {
    Widget::setAnchorPoint(anchorPoint);
    if (_editBoxImpl) _editBoxImpl->setAnchorPoint(anchorPoint);
}

void EditBox::adaptRenderers() {
    // The sprite is missing until initialisation has stored it, and its layout is redone only
    // while the size is marked as changed.
    if (_contentSizeDirty && _backgroundSprite != nullptr) {
        _backgroundSprite->setContentSize(_contentSize);
        _backgroundSprite->setPosition(Vec2(_contentSize.width / 2, _contentSize.height / 2));
    }
}

void EditBox::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    Widget::draw(renderer, transform, flags);
    // All flags but the transform bit are masked off, so the implementation receives either 0 or
    // FLAGS_TRANSFORM_DIRTY.
    if (_editBoxImpl) _editBoxImpl->draw(renderer, transform, flags & FLAGS_TRANSFORM_DIRTY);
}

void EditBox::onEnter() {
    Widget::onEnter();
    if (_editBoxImpl) _editBoxImpl->onEnter();
    schedule([this](float dt) { updatePosition(dt); }, kPositionUpdateInterval, "EditBox::updatePosition");
}

void EditBox::updatePosition(float dt) {
    if (_editBoxImpl) _editBoxImpl->updatePosition(dt);
}

void EditBox::onExit() {
    Widget::onExit();
    if (_editBoxImpl) _editBoxImpl->closeKeyboard();
}

// --- keyboard avoidance --------------------------------------------------------------------------

void EditBox::keyboardWillShow(IMEKeyboardNotificationInfo& info) {
    // The box's rectangle is taken to world space before it is compared with info.end, so the two
    // must use the same coordinates.
    Rect rect = RectApplyTransform(Rect(0, 0, _contentSize.width, _contentSize.height), getNodeToWorldTransform());
    rect.origin.y -= 4;
    if (!rect.intersectsRect(info.end)) return;
    // The distance from the lowered bottom edge up to the keyboard's top. With the box's bottom at
    // 100 and the keyboard's top at 300, the edge is 96 and the distance 204; raising the box by
    // that much leaves it 4 above the keyboard.
    _adjustHeight = info.end.getMaxY() - rect.getMinY();
    if (_editBoxImpl) _editBoxImpl->doAnimationWhenKeyboardMove(info.duration, _adjustHeight);
}

void EditBox::keyboardWillHide(IMEKeyboardNotificationInfo& info) {
    // The same distance with its sign turned takes back the earlier move: 204 on showing, -204 on
    // hiding.
    if (_editBoxImpl) _editBoxImpl->doAnimationWhenKeyboardMove(info.duration, -_adjustHeight);
}

}  // namespace stage2d::ui
