/*
 * Builds a push button from three nine-slice sprites (normal, pressed, disabled) and a title label
 * that is made when first needed. Loading fills a sprite, records its size and whether it loaded,
 * and marks it for refitting; adaptRenderers later stretches the marked sprites to the content
 * size. The look methods choose by the loaded flags which sprite shows, and fall back on the
 * normal one by zooming or greying it. Most methods use the sprites without a null check, so the
 * constructor makes them before anything else runs.
 */
#include "ui/button/Button.h"

#include "actions/transform/TransformActions.h"
#include "foundation/base/AutoreleasedOrNull.h"
#include "foundation/base/Log.h"
#include "foundation/base/NumberConversions.h"
#include "foundation/base/ScopedRetain.h"
#include "foundation/deprecated/ObjectFactory.h"
#include "platform/FileUtils.h"
#include "text/font/FontSizeLimits.h"
#include "text/label/Label.h"
#include "ui/extension/control/RetainedField.h"
#include "ui/helper/Helper.h"
#include "ui/sprite/Scale9Sprite.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <utility>

namespace stage2d::ui {

namespace {
// Built during static initialization, this pairs the class name with the function that makes an
// instance, so a button can be asked for by name.
const ObjectFactory::TInfo g_buttonFactoryInfo("Button", &Button::createInstance);

// The images sit one step below the title, so the text is drawn over whichever image is visible.
constexpr int kRendererZOrder = -2;
constexpr int kTitleZOrder = -1;
// The three images and the title share this tag, so a lookup by tag cannot tell them apart; use
// the member pointers.
constexpr int kRendererTag = -1;
constexpr float kZoomActionDuration = 0.05f;
}  // namespace

// The sprites are made here rather than in init, so setters called before init find them. The
// qualified call states what holds in a constructor anyway: an override in a subclass would not be
// reached.
Button::Button() {
    setTouchEnabled(true);
    Button::initRenderer();
}

// Gives up the button's own holds, those taken by initRenderer and by the title setters. The holds
// that come from being children are separate.
Button::~Button() {
    for (Scale9Sprite* renderer : {_buttonNormalRenderer, _buttonClickedRenderer, _buttonDisabledRenderer}) {
        if (renderer) renderer->release();
    }
    extension::releaseField(_titleRenderer);
}

// If the allocation fails, button is null and the && skips init, so nothing is called on a null
// pointer.
Button* Button::create() {
    auto* button = new (std::nothrow) Button();
    return autoreleasedOrNull(button, button && button->init());
}

Button* Button::create(const std::string& normalImage, const std::string& selectedImage,
                       const std::string& disableImage, TextureResType texType) {
    auto* button = new (std::nothrow) Button();
    return autoreleasedOrNull(button, button && button->init(normalImage, selectedImage, disableImage, texType));
}

Ref* Button::createInstance() { return Button::create(); }

std::string Button::getDescription() const { return "Button"; }

bool Button::init() { return Widget::init(); }

// Only a failure of Widget::init fails this call. An image that cannot be loaded is logged and
// leaves its loaded flag false, and the button is still made.
bool Button::init(const std::string& normalImage, const std::string& selectedImage, const std::string& disableImage,
                  TextureResType texType) {
    if (!Widget::init()) return false;
    loadTextures(normalImage, selectedImage, disableImage, texType);
    return true;
}

void Button::initRenderer() {
    if (_buttonNormalRenderer) return;  // made by the constructor already
    _buttonNormalRenderer = Scale9Sprite::create();
    _buttonClickedRenderer = Scale9Sprite::create();
    _buttonDisabledRenderer = Scale9Sprite::create();
    // All three share one rendering type; setScale9Enabled later switches them together.
    _buttonClickedRenderer->setRenderingType(Scale9Sprite::RenderingType::SIMPLE);
    _buttonNormalRenderer->setRenderingType(Scale9Sprite::RenderingType::SIMPLE);
    _buttonDisabledRenderer->setRenderingType(Scale9Sprite::RenderingType::SIMPLE);
    // Held as well as shown: a script may take the renderers out of the
    // button (removeAllProtectedChildren) and still call the button.
    for (Scale9Sprite* renderer : {_buttonNormalRenderer, _buttonClickedRenderer, _buttonDisabledRenderer}) {
        renderer->retain();
        // Same order and same tag for all three, so which image is seen depends on visibility, set
        // by the look methods.
        addProtectedChild(renderer, kRendererZOrder, kRendererTag);
    }
}

// --- loading -------------------------------------------------------------------------------------

bool Button::loadInto(Scale9Sprite* renderer, const std::string& name, TextureResType type) {
    bool loaded = false;
    switch (type) {
        case TextureResType::LOCAL:
            loaded = renderer->initWithFile(name);
            break;
        case TextureResType::PLIST:
            loaded = renderer->initWithSpriteFrameName(name);
            break;
        default:
            // Returns before the sprite is touched: it keeps the image it had, while the caller
            // gets false.
            log("Button: unknown texture type %d for \"%s\"", static_cast<int>(type), name.c_str());
            return false;
    }
    if (!loaded) {
        log("Button: could not load \"%s\"", name.c_str());
        // Back to an empty image rather than whatever the failed load left.
        renderer->init();
    }
    return loaded;
}

// Only the normal step can resize the button; the other two just record the sizes of their own
// images.
void Button::loadTextures(const std::string& normal, const std::string& selected, const std::string& disabled,
                          TextureResType texType) {
    loadTextureNormal(normal, texType);
    loadTexturePressed(selected, texType);
    loadTextureDisabled(disabled, texType);
}

// The name and type are stored before loading and stay even if it fails, so getNormalFile tells
// what was asked for, and the loaded flag tells whether it worked.
void Button::loadTextureNormal(const std::string& normal, TextureResType texType) {
    _normalFileName = normal;
    _normalTexType = texType;
    bool loaded = false;
    if (!normal.empty()) {
        loaded = loadInto(_buttonNormalRenderer, normal, texType);
    } else {
        _buttonNormalRenderer->resetRender();
    }
    // A button with a fixed but still zero size takes the size of its first image: with an 80 by
    // 30 image, _customSize goes from 0 by 0 to 80 by 30. A size set earlier stands. This comes
    // before the setup call because that call fits the content size.
    if (!_ignoreSize && _customSize.equals(Size::ZERO)) _customSize = _buttonNormalRenderer->getContentSize();
    setupNormalTexture(loaded);
}

// Common end of loading by name, loading by frame and cloning. It reads the size from the sprite,
// so the image must already be in place.
void Button::setupNormalTexture(bool loaded) {
    _normalTextureSize = _buttonNormalRenderer->getContentSize();
    propagateDisplayedColor();
    if (_unifySize) {
        // With a unified size the title counts too, hence getNormalSize. A nine-slice button is
        // left alone here, since its image stretches to the button and not the other way round.
        if (!_scale9Enabled) fitContentSizeToTexture(getNormalSize());
    } else {
        fitContentSizeToTexture(_normalTextureSize);
    }
    _normalTextureLoaded = loaded;
    _normalTextureAdaptDirty = true;
}

void Button::loadTexturePressed(const std::string& selected, TextureResType texType) {
    _clickedFileName = selected;
    _pressedTexType = texType;
    bool loaded = false;
    if (!selected.empty()) {
        loaded = loadInto(_buttonClickedRenderer, selected, texType);
    } else {
        // No name means no pressed image: the flag ends up false, and a press then enlarges the
        // normal image instead.
        _buttonClickedRenderer->resetRender();
    }
    setupPressedTexture(loaded);
}

// The flag stored here decides which branch showNormalLook and showPressedLook take. Unlike the
// normal image, this one does not change the button's size.
void Button::setupPressedTexture(bool loaded) {
    _pressedTextureSize = _buttonClickedRenderer->getContentSize();
    propagateDisplayedColor();
    _pressedTextureLoaded = loaded;
    _pressedTextureAdaptDirty = true;
}

void Button::loadTextureDisabled(const std::string& disabled, TextureResType texType) {
    _disabledFileName = disabled;
    _disabledTexType = texType;
    bool loaded = false;
    if (!disabled.empty()) {
        loaded = loadInto(_buttonDisabledRenderer, disabled, texType);
    } else {
        _buttonDisabledRenderer->resetRender();
    }
    setupDisabledTexture(loaded);
}

// The flag stored here decides whether showDisabledLook swaps in this sprite or greys the normal
// one.
void Button::setupDisabledTexture(bool loaded) {
    _disabledTextureSize = _buttonDisabledRenderer->getContentSize();
    propagateDisplayedColor();
    _disabledTextureLoaded = loaded;
    _disabledTextureAdaptDirty = true;
}

// The stored file name and type are left as they were, so getNormalFile does not describe an image
// set this way. Whether it counts as loaded is judged by the frame pointer alone.
void Button::loadTextureNormal(SpriteFrame* frame) {
    _buttonNormalRenderer->initWithSpriteFrame(frame);
    setupNormalTexture(frame != nullptr);
}

void Button::loadTexturePressed(SpriteFrame* frame) {
    _buttonClickedRenderer->initWithSpriteFrame(frame);
    setupPressedTexture(frame != nullptr);
}

void Button::loadTextureDisabled(SpriteFrame* frame) {
    _buttonDisabledRenderer->initWithSpriteFrame(frame);
    setupDisabledTexture(frame != nullptr);
}

// Undoes a load. The refit flag is cleared, so adaptRenderers passes over the sprite until a new
// load or a size change sets the flag again. The button's own size is not recalculated here.
void Button::resetNormalRender() {
    _normalFileName = "";
    _normalTexType = TextureResType::LOCAL;
    _normalTextureSize = Size::ZERO;
    _normalTextureLoaded = false;
    _normalTextureAdaptDirty = false;
    _buttonNormalRenderer->resetRender();
}

// With the loaded flag down, the next press uses the zoomed normal image.
void Button::resetPressedRender() {
    _clickedFileName = "";
    _pressedTexType = TextureResType::LOCAL;
    _pressedTextureSize = Size::ZERO;
    _pressedTextureLoaded = false;
    _pressedTextureAdaptDirty = false;
    _buttonClickedRenderer->resetRender();
}

// With the loaded flag down, a disabled button shows the normal image in grey, if there is one.
void Button::resetDisabledRender() {
    _disabledFileName = "";
    _disabledTexType = TextureResType::LOCAL;
    _disabledTextureSize = Size::ZERO;
    _disabledTextureLoaded = false;
    _disabledTextureAdaptDirty = false;
    _buttonDisabledRenderer->resetRender();
}

ResourceData Button::getNormalFile() const { return {static_cast<int>(_normalTexType), _normalFileName, ""}; }
ResourceData Button::getPressedFile() const { return {static_cast<int>(_pressedTexType), _clickedFileName, ""}; }
ResourceData Button::getDisabledFile() const { return {static_cast<int>(_disabledTexType), _disabledFileName, ""}; }

// --- cap insets and nine-slice -------------------------------------------------------------------

void Button::setCapInsets(const Rect& capInsets) {
    // Each call clips the same rectangle to the size of its own image, so the three stored insets
    // can differ when the images do.
    setCapInsetsNormalRenderer(capInsets);
    setCapInsetsPressedRenderer(capInsets);
    setCapInsetsDisabledRenderer(capInsets);
}

// The clipped rectangle is stored in either mode but reaches the sprite only in nine-slice mode;
// setScale9Enabled applies it on the switch. Load the image first, because the clip uses the size
// recorded by the load and the wider rectangle is not kept.
void Button::setCapInsetsNormalRenderer(const Rect& capInsets) {
    _capInsetsNormal = Helper::restrictCapInsetRect(capInsets, _normalTextureSize);
    if (_scale9Enabled) _buttonNormalRenderer->setCapInsets(_capInsetsNormal);
}

void Button::setCapInsetsPressedRenderer(const Rect& capInsets) {
    _capInsetsPressed = Helper::restrictCapInsetRect(capInsets, _pressedTextureSize);
    if (_scale9Enabled) _buttonClickedRenderer->setCapInsets(_capInsetsPressed);
}

void Button::setCapInsetsDisabledRenderer(const Rect& capInsets) {
    _capInsetsDisabled = Helper::restrictCapInsetRect(capInsets, _disabledTextureSize);
    if (_scale9Enabled) _buttonDisabledRenderer->setCapInsets(_capInsetsDisabled);
}

void Button::setScale9Enabled(bool enabled) {
    if (_scale9Enabled == enabled) return;
    // Set before the calls below, because ignoreContentAdaptWithSize and the inset setters read
    // it.
    _scale9Enabled = enabled;
    const auto type = enabled ? Scale9Sprite::RenderingType::SLICE : Scale9Sprite::RenderingType::SIMPLE;
    _buttonNormalRenderer->setRenderingType(type);
    _buttonClickedRenderer->setRenderingType(type);
    _buttonDisabledRenderer->setRenderingType(type);
    if (_scale9Enabled) {
        // Saved because ignoreContentAdaptWithSize(false) can overwrite _prevIgnoreSize with
        // false. If the button ignored its size before, true is put back afterwards, and turning
        // nine-slice off again restores that mode.
        const bool ignoreBefore = _ignoreSize;
        ignoreContentAdaptWithSize(false);
        _prevIgnoreSize = ignoreBefore;
    } else {
        ignoreContentAdaptWithSize(_prevIgnoreSize);
    }
    // Passes the stored insets through their setters again, which now hand them to the sprites if
    // nine-slice was turned on.
    setCapInsetsNormalRenderer(_capInsetsNormal);
    setCapInsetsPressedRenderer(_capInsetsPressed);
    setCapInsetsDisabledRenderer(_capInsetsDisabled);
    _brightStyle = BrightStyle::NONE;
    setBright(_bright);
    // The sprites must be stretched again under the new rendering type even though the content
    // size may be unchanged.
    _normalTextureAdaptDirty = true;
    _pressedTextureAdaptDirty = true;
    _disabledTextureAdaptDirty = true;
}

// With a unified size the request is not stored; the size is just recalculated. Otherwise a
// nine-slice button accepts false but drops true, as a stretched image has no size of its own to
// follow.
void Button::ignoreContentAdaptWithSize(bool ignore) {
    if (_unifySize) {
        updateContentSize();
        return;
    }
    if (!_scale9Enabled || !ignore) {
        Widget::ignoreContentAdaptWithSize(ignore);
        _prevIgnoreSize = ignore;
    }
}

// --- sizes ---------------------------------------------------------------------------------------

Size Button::getNormalSize() const {
    // Takes the larger value on each axis separately: a title of 120 by 20 over an image of 80 by
    // 40 gives 120 by 40, which is the size of neither.
    const Size title = _titleRenderer ? _titleRenderer->getContentSize() : Size::ZERO;
    const Size image = _buttonNormalRenderer->getContentSize();
    return Size(std::max(title.width, image.width), std::max(title.height, image.height));
}

// The size the button takes when it follows its content. A title with text but no normal image
// gives its own size, so a text-only button fits its words.
Size Button::getVirtualRendererSize() const {
    if (_unifySize) return getNormalSize();
    if (_titleRenderer && !_normalTextureLoaded && !_titleRenderer->getString().empty()) {
        return _titleRenderer->getContentSize();
    }
    // The size recorded at loading, which adaptRenderers does not alter when it stretches the
    // sprite.
    return _normalTextureSize;
}

// A button that is not bright gives the disabled sprite, whether or not its image loaded. A bright
// one with no current style, as in the middle of setScale9Enabled, gives null, so callers must
// check.
Node* Button::getVirtualRenderer() {
    if (!_bright) return _buttonDisabledRenderer;
    switch (_brightStyle) {
        case BrightStyle::NORMAL:
            return _buttonNormalRenderer;
        case BrightStyle::HIGHLIGHT:
            return _buttonClickedRenderer;
        default:
            return nullptr;
    }
}

void Button::updateContentSize() {
    if (_unifySize) {
        // This goes past Widget's handling straight to ProtectedNode, so onSizeChanged has to be
        // called by hand; without it the title would stay off centre and the sprites would not be
        // refitted.
        ProtectedNode::setContentSize(_scale9Enabled ? _customSize : getNormalSize());
        onSizeChanged();
        return;
    }
    // A button with a fixed size is left alone, whatever its image or title became.
    if (_ignoreSize) setContentSize(getVirtualRendererSize());
}

void Button::centreTitle() {
    // In the button's own coordinates: a content size of 100 by 40 puts the title at (50, 20).
    if (_titleRenderer) _titleRenderer->setPosition(Vec2(_contentSize.width * 0.5f, _contentSize.height * 0.5f));
}

void Button::onSizeChanged() {
    Widget::onSizeChanged();
    centreTitle();
    // Hidden sprites are marked as well, so a look that appears later already fits.
    _normalTextureAdaptDirty = true;
    _pressedTextureAdaptDirty = true;
    _disabledTextureAdaptDirty = true;
}

void Button::adaptRenderers() {
    const Vec2 centre(_contentSize.width / 2.0f, _contentSize.height / 2.0f);
    // The flag is taken by reference, so clearing it inside changes the member. A second pass with
    // no load or resize between does no work.
    auto fit = [&](Scale9Sprite* renderer, bool& dirty) {
        if (!dirty) return;
        renderer->setPreferredSize(_contentSize);
        renderer->setPosition(centre);
        dirty = false;
    };
    fit(_buttonNormalRenderer, _normalTextureAdaptDirty);
    fit(_buttonClickedRenderer, _pressedTextureAdaptDirty);
    fit(_buttonDisabledRenderer, _disabledTextureAdaptDirty);
}

// --- looks ---------------------------------------------------------------------------------------

void Button::showNormalLook() {
    _buttonNormalRenderer->setVisible(true);
    _buttonClickedRenderer->setVisible(false);
    _buttonDisabledRenderer->setVisible(false);
    // Takes away the grey that showDisabledLook may have put on this sprite.
    _buttonNormalRenderer->setState(Scale9Sprite::State::NORMAL);
    if (_pressedTextureLoaded) {
        // Without the press action showPressedLook changed no scale in this case, so there is
        // nothing to undo.
        if (!_pressedActionEnabled) return;
        // A zoom still running would go on writing the scale after it is set to 1, so actions are
        // stopped first.
        _buttonNormalRenderer->stopAllActions();
        _buttonClickedRenderer->stopAllActions();
        _buttonNormalRenderer->setScale(1.0f);
        _buttonClickedRenderer->setScale(1.0f);
        if (_titleRenderer) {
            _titleRenderer->stopAllActions();
            if (_unifySize) {
                // With a unified size the title eases back to its natural scale; otherwise it
                // returns at once.
                _titleRenderer->runAction(ScaleTo::create(kZoomActionDuration, 1.0f, 1.0f));
            } else {
                _titleRenderer->setScaleX(1.0f);
                _titleRenderer->setScaleY(1.0f);
            }
        }
        return;
    }
    // Without a pressed image the press zoomed the normal sprite directly, so this reset does not
    // depend on _pressedActionEnabled.
    _buttonNormalRenderer->stopAllActions();
    _buttonNormalRenderer->setScale(1.0f);
    if (_titleRenderer) {
        _titleRenderer->stopAllActions();
        _titleRenderer->setScaleX(1.0f);
        _titleRenderer->setScaleY(1.0f);
    }
}

void Button::showPressedLook() {
    // _zoomScale is the added share, not the final scale: 0.1 gives 1.1, and 0 leaves the size
    // unchanged.
    const float zoomed = 1.0f + _zoomScale;
    _buttonNormalRenderer->setState(Scale9Sprite::State::NORMAL);
    if (_pressedTextureLoaded) {
        _buttonNormalRenderer->setVisible(false);
        _buttonClickedRenderer->setVisible(true);
        _buttonDisabledRenderer->setVisible(false);
        if (_pressedActionEnabled) {
            _buttonNormalRenderer->stopAllActions();
            _buttonClickedRenderer->stopAllActions();
            // The pressed image and the title grow together over the same short time. The normal
            // sprite, hidden now, takes the scale directly.
            _buttonClickedRenderer->runAction(ScaleTo::create(kZoomActionDuration, zoomed, zoomed));
            _buttonNormalRenderer->setScale(zoomed);
            if (_titleRenderer) {
                _titleRenderer->stopAllActions();
                _titleRenderer->runAction(ScaleTo::create(kZoomActionDuration, zoomed, zoomed));
            }
        }
        return;
    }
    // With no pressed image the normal one stays visible and is enlarged together with the title,
    // at once and whether or not the press action is enabled.
    _buttonNormalRenderer->setVisible(true);
    _buttonClickedRenderer->setVisible(true);
    _buttonDisabledRenderer->setVisible(false);
    _buttonNormalRenderer->stopAllActions();
    _buttonNormalRenderer->setScale(zoomed);
    if (_titleRenderer) {
        _titleRenderer->stopAllActions();
        _titleRenderer->setScaleX(zoomed);
        _titleRenderer->setScaleY(zoomed);
    }
}

void Button::showDisabledLook() {
    if (_disabledTextureLoaded) {
        _buttonNormalRenderer->setVisible(false);
        _buttonDisabledRenderer->setVisible(true);
    } else if (_normalTextureLoaded) {
        // The grey stays on the sprite until showNormalLook or showPressedLook sets the state back
        // to NORMAL.
        _buttonNormalRenderer->setState(Scale9Sprite::State::GRAY);
    }
    _buttonClickedRenderer->setVisible(false);
    _buttonNormalRenderer->setScale(1.0f);
    _buttonClickedRenderer->setScale(1.0f);
}

// --- title ---------------------------------------------------------------------------------------

void Button::createTitleRenderer() {
    // The field holds the label in addition to the hold it gets as a child, so the pointer stays
    // valid if the label is taken out of the button.
    extension::assignRetained(_titleRenderer, Label::create());
    _titleRenderer->setAnchorPoint(Vec2(0.5f, 0.5f));
    addProtectedChild(_titleRenderer, kTitleZOrder, kRendererTag);
}

void Button::setTitleText(const std::string& text) {
    // Setting the same text again returns before any label is made or any size is recalculated.
    if (text == getTitleText()) return;
    if (!_titleRenderer) createTitleRenderer();
    _titleRenderer->setString(text);
    // Puts the stored font size on the label, which may have been made just now.
    setTitleFontSize(static_cast<float>(_fontSize));
    // Still needed after setTitleFontSize, which skips the size update for bitmap fonts and
    // returns early for a refused size.
    updateContentSize();
    // With a fixed button size the update above does nothing, so the title is centred here
    // explicitly.
    centreTitle();
}

std::string Button::getTitleText() const { return _titleRenderer ? _titleRenderer->getString() : ""; }

void Button::setTitleColor(const Color3B& color) {
    if (!_titleRenderer) createTitleRenderer();
    // The title is made fully opaque; Color3B carries no alpha.
    _titleRenderer->setTextColor(Color4B(color, 255));
}

Color3B Button::getTitleColor() const {
    // Reading the colour does not create a label; white stands in until there is one.
    if (!_titleRenderer) return Color3B::WHITE;
    return Color3B(_titleRenderer->getTextColor());
}

void Button::setTitleFontSize(float size) {
    // The title would refuse it and keep its size: so does the button.
    if (!isFontSizeAccepted(size, "Button")) return;
    if (!_titleRenderer) createTitleRenderer();
    // The fraction is dropped: 18.7 is stored and applied as 18, and getTitleFontSize cannot give
    // the 18.7 back.
    _fontSize = truncateToInt32(size);
    switch (_type) {
        case FontType::SYSTEM:
            _titleRenderer->setSystemFontSize(static_cast<float>(_fontSize));
            break;
        case FontType::TTF: {
            // The whole configuration is read, changed in one field and written back, so the font
            // file and other settings survive.
            TTFConfig config = _titleRenderer->getTTFConfig();
            config.fontSize = static_cast<float>(_fontSize);
            _titleRenderer->setTTFConfig(config);
            break;
        }
        // A bitmap font's glyphs have a fixed size. The number is kept for a later change of font,
        // but the label and the button's size stay as they are.
        case FontType::BMFONT:
            break;
    }
    if (_type != FontType::BMFONT) updateContentSize();
}

void Button::setTitleFontName(const std::string& fontName) {
    if (!_titleRenderer) createTitleRenderer();
    // One string serves for both kinds: a name that is an existing file is loaded as a font file,
    // anything else is taken as a system font name.
    if (FileUtils::getInstance()->isFileExist(fontName)) {
        std::string lower = fontName;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // Matches the lowered name anywhere, not just at its end, so "Title.FNT" counts as a
        // bitmap font.
        if (lower.find(".fnt") != std::string::npos) {
            _titleRenderer->setBMFontFilePath(fontName, Vec2::ZERO, 0);
            _type = FontType::BMFONT;
        } else {
            TTFConfig config = _titleRenderer->getTTFConfig();
            config.fontFilePath = fontName;
            config.fontSize = static_cast<float>(_fontSize);
            _titleRenderer->setTTFConfig(config);
            _type = FontType::TTF;
        }
    } else {
        _titleRenderer->setSystemFontName(fontName);
        // _type still holds the previous kind here, so it must not be updated before this test.
        if (_type == FontType::TTF) _titleRenderer->requestSystemFontRefresh();
        _titleRenderer->setSystemFontSize(static_cast<float>(_fontSize));
        _type = FontType::SYSTEM;
    }
    _fontName = fontName;
    updateContentSize();
}

std::string Button::getTitleFontName() const {
    // Once a label exists it is asked directly, through the getter for the current kind of font.
    if (!_titleRenderer) return _fontName;
    switch (_type) {
        case FontType::SYSTEM:
            return _titleRenderer->getSystemFontName();
        case FontType::TTF:
            return _titleRenderer->getTTFConfig().fontFilePath;
        case FontType::BMFONT:
            return _titleRenderer->getBMFontFilePath();
    }
    return _fontName;
}

void Button::setTitleAlignment(TextHAlignment hAlignment) {
    if (!_titleRenderer) createTitleRenderer();
    // Passes the label's present vertical alignment back in, so only the horizontal one changes.
    _titleRenderer->setAlignment(hAlignment, _titleRenderer->getVerticalAlignment());
}

void Button::setTitleAlignment(TextHAlignment hAlignment, TextVAlignment vAlignment) {
    if (!_titleRenderer) createTitleRenderer();
    _titleRenderer->setAlignment(hAlignment, vAlignment);
}

// The old title's exit handler runs in the middle: the new title is the
// button's before it runs, and one the handler puts in instead stands.
void Button::setTitleLabel(Label* label) {
    if (!label || label == _titleRenderer) return;
    // The exit handler may drop the last outside hold on the button, and members are still read
    // after it.
    auto keep = ScopedRetain::ifReferenced(this);
    label->retain();  // the button's hold
    // The swap comes before the removal, so a handler that asks for the title already finds the
    // new one. The old label keeps the button's hold until the removal is finished.
    if (Label* leaving = std::exchange(_titleRenderer, label)) {
        removeProtectedChild(leaving);
        leaving->release();
    }
    // The handler put in another title. That nested call has already released the hold taken above
    // on this label, so there is nothing to undo.
    if (_titleRenderer != label) return;
    addProtectedChild(label, kTitleZOrder, kRendererTag);
    centreTitle();
}

// --- cloning -------------------------------------------------------------------------------------

Widget* Button::createCloneInstance() { return Button::create(); }

// A model that is not a Button copies nothing from this class.
void Button::copyClassProperties(Widget* widget) {
    auto* model = dynamic_cast<Button*>(widget);
    if (!model) return;
    // Copied before the switch below, because turning nine-slice off reads it at once.
    _prevIgnoreSize = model->_prevIgnoreSize;
    setScale9Enabled(model->_scale9Enabled);

    // The image is copied from sprite to sprite rather than loaded again by name, so images that
    // were set from a frame are carried over too.
    model->_buttonNormalRenderer->copyTo(_buttonNormalRenderer);
    _normalFileName = model->_normalFileName;
    _normalTextureSize = model->_normalTextureSize;
    _normalTexType = model->_normalTexType;
    // Set ahead of the setup call, which stores the flag only after fitting the size, so
    // getVirtualRendererSize already sees the model's value during the fit.
    _normalTextureLoaded = model->_normalTextureLoaded;
    setupNormalTexture(model->_normalTextureLoaded);

    model->_buttonClickedRenderer->copyTo(_buttonClickedRenderer);
    _clickedFileName = model->_clickedFileName;
    _pressedTexType = model->_pressedTexType;
    setupPressedTexture(model->_pressedTextureLoaded);

    model->_buttonDisabledRenderer->copyTo(_buttonDisabledRenderer);
    _disabledFileName = model->_disabledFileName;
    _disabledTexType = model->_disabledTexType;
    setupDisabledTexture(model->_disabledTextureLoaded);

    // The insets come after the three setups, because they are clipped to the texture sizes
    // recorded there.
    setCapInsetsNormalRenderer(model->_capInsetsNormal);
    setCapInsetsPressedRenderer(model->_capInsetsPressed);
    setCapInsetsDisabledRenderer(model->_capInsetsDisabled);
    if (model->_titleRenderer) {
        setTitleText(model->getTitleText());
        // The name goes before the size: it sets _type, by which setTitleFontSize chooses how to
        // apply the number.
        setTitleFontName(model->getTitleFontName());
        setTitleFontSize(model->getTitleFontSize());
        setTitleColor(model->getTitleColor());
    }
    setPressedActionEnabled(model->_pressedActionEnabled);
    setZoomScale(model->_zoomScale);
}

}  // namespace stage2d::ui
