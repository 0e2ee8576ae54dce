/*
 * Builds menu items that show a label, zoom it while selected and recolour it while disabled. The
 * create functions lead to initWithLabel, which passes the label to setLabel; text and font
 * changes act on that label and then copy its size to the item, because the menu tests touches
 * against the item's size. selected, unselected and activate share one resting scale and one
 * tagged zoom action, so each can take over from a zoom already running.
 */
#include "menu/MenuItemLabel.h"

#include <utility>

#include "foundation/base/NestedCallRefusal.h"
#include "foundation/base/ScopedRetain.h"

#include "text/font/FontSizeLimits.h"

#include "actions/transform/TransformActions.h"
#include "text/label/Label.h"
#include "text/label/LabelAtlas.h"
#include "text/label/LabelBMFont.h"
#include "text/label/LabelTTF.h"

namespace stage2d {

namespace {

constexpr float kZoomSeconds = 0.1f;
constexpr float kZoomFactor = 1.2f;

template <typename T>
T* madeOrNull(T* item, bool initialised) {
    if (!initialised) {
        // A failed item has not been autoreleased yet, so it is deleted directly.
        delete item;
        return nullptr;
    }
    item->autorelease();
    return item;
}

// Sets the text of any of the text label kinds; false for other nodes.
bool setLabelText(Node* label, const std::string& text) {
    if (auto* l = dynamic_cast<Label*>(label)) {
        l->setString(text);
    } else if (auto* atlas = dynamic_cast<LabelAtlas*>(label)) {
        atlas->setString(text);
    } else if (auto* bm = dynamic_cast<LabelBMFont*>(label)) {
        bm->setString(text);
    } else if (auto* ttf = dynamic_cast<LabelTTF*>(label)) {
        ttf->setString(text);
    } else {
        return false;
    }
    return true;
}

std::string labelText(const Node* label) {
    if (auto* l = dynamic_cast<const Label*>(label)) return l->getString();
    if (auto* atlas = dynamic_cast<const LabelAtlas*>(label)) return atlas->getString();
    if (auto* bm = dynamic_cast<const LabelBMFont*>(label)) return bm->getString();
    if (auto* ttf = dynamic_cast<const LabelTTF*>(label)) return ttf->getString();
    // Other kinds of node, and no label at all, read as empty text.
    return "";
}

// One name for all font items, made on first use. The reference lets setFontName write it; items
// copy it when they are initialised, so later changes leave them alone.
std::string& defaultFontName() {
    static std::string name = "Marker Felt";
    return name;
}

int& defaultFontSize() {
    static int size = 32;
    return size;
}

}  // namespace

// --- MenuItemLabel --------------------------------------------------------------------------

MenuItemLabel* MenuItemLabel::create(Node* label, const MenuCallback& callback) {
    auto* item = new MenuItemLabel();
    return madeOrNull(item, item->initWithLabel(label, callback));
}

MenuItemLabel* MenuItemLabel::create(Node* label) { return create(label, MenuCallback()); }

MenuItemLabel* MenuItemLabel::create(Node* label, Ref* target, SEL_MENU selector) {
    return create(label, wrap(target, selector));
}

bool MenuItemLabel::initWithLabel(Node* label, const MenuCallback& callback) {
    initWithCallback(callback);
    _originalScale = 1.0f;
    _colorBackup = Color3B::WHITE;
    _disabledColor = Color3B(126, 126, 126);
    setLabel(label);
    // Colour and opacity are set on the item; cascading passes them on to the label, the disabled
    // colour included.
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    return true;
}

bool MenuItemLabel::initWithLabel(Node* label, Ref* target, SEL_MENU selector) {
    return initWithLabel(label, wrap(target, selector));
}

// The old label's exit and clean-up handlers and the new one's enter handler
// run in the middle: a change of label they ask for is refused (the item
// would show two labels and track one).
void MenuItemLabel::setLabel(Node* label) {
    if (label == _label) return;  // re-adding a child it already has would fail
    if (NestedCallRefusal::refuses(_changingLabel, "MenuItemLabel::setLabel")) return;
    auto keep = ScopedRetain::ifReferenced(this);
    NestedCallRefusal underWay(_changingLabel);
    // Held as well as shown: a script may take the label out of the item
    // (removeAllChildren, removeFromParent) and still call the item.
    if (label) label->retain();
    // _label changes before addChild can run a handler, so a handler that calls the item back, for
    // example to set its text, reaches the new label.
    Node* leaving = std::exchange(_label, label);
    if (label) {
        // The corner anchor lines the label up with the item's own box, which takes the same size.
        label->setAnchorPoint(Vec2::ZERO);
        setContentSize(label->getContentSize());
        addChild(label);
    }
    // The item's own reference keeps the old label alive through removeChild, even when a script
    // has already detached it.
    if (leaving) {
        removeChild(leaving, true);
        leaving->release();
    }
}

MenuItemLabel::~MenuItemLabel() {
    if (_label) _label->release();
}

void MenuItemLabel::setString(const std::string& text) {
    // A null label fails every cast, so this also returns before the size is read.
    if (!setLabelText(_label, text)) return;
    setContentSize(_label->getContentSize());
}

std::string MenuItemLabel::getString() const { return labelText(_label); }

void MenuItemLabel::activate() {
    if (!_enabled) return;
    // The menu calls unselected just before this, which starts a zoom back to rest. That zoom is
    // cut short and the scale set at once, so the callback finds the item at its resting size.
    // Other actions running on the item stop too.
    stopAllActions();
    setScale(_originalScale);
    MenuItem::activate();
}

void MenuItemLabel::selected() {
    if (!_enabled) return;
    MenuItem::selected();
    if (getActionByTag(kZoomActionTag)) {
        // A zoom already running: restart it from the stored resting scale, so
        // quick reselection never compounds the zoom.
        stopActionByTag(kZoomActionTag);
    } else {
        _originalScale = getScale();
    }
    // A resting scale of 2 zooms to 2.4 in a tenth of a second. Unselected on the way and selected
    // again while shrinking through 2.2, the item heads for 2.4, not 2.64.
    Action* zoom = ScaleTo::create(kZoomSeconds, _originalScale * kZoomFactor);
    zoom->setTag(kZoomActionTag);
    runAction(zoom);
}

void MenuItemLabel::unselected() {
    if (!_enabled) return;
    MenuItem::unselected();
    // The growing zoom stops first, or two actions would set the scale against each other. The new
    // one carries the same tag, so selected can recognise it.
    stopActionByTag(kZoomActionTag);
    Action* zoom = ScaleTo::create(kZoomSeconds, _originalScale);
    zoom->setTag(kZoomActionTag);
    runAction(zoom);
}

void MenuItemLabel::setEnabled(bool enabled) {
    // Only a real change swaps colours. Disabling twice would otherwise save the disabled colour
    // as the backup, and enabling could not bring the first one back.
    if (_enabled != enabled) {
        if (enabled) {
            setColor(_colorBackup);
        } else {
            _colorBackup = getColor();
            setColor(_disabledColor);
        }
    }
    // Comes last, because the test above needs the old value.
    MenuItem::setEnabled(enabled);
}

// --- MenuItemAtlasFont ----------------------------------------------------------------------

MenuItemAtlasFont* MenuItemAtlasFont::create(const std::string& value, const std::string& charMapFile, int itemWidth,
                                             int itemHeight, char startCharMap) {
    return create(value, charMapFile, itemWidth, itemHeight, startCharMap, MenuCallback());
}

MenuItemAtlasFont* MenuItemAtlasFont::create(const std::string& value, const std::string& charMapFile, int itemWidth,
                                             int itemHeight, char startCharMap, const MenuCallback& callback) {
    auto* item = new MenuItemAtlasFont();
    return madeOrNull(item, item->initWithString(value, charMapFile, itemWidth, itemHeight, startCharMap, callback));
}

MenuItemAtlasFont* MenuItemAtlasFont::create(const std::string& value, const std::string& charMapFile, int itemWidth,
                                             int itemHeight, char startCharMap, Ref* target, SEL_MENU selector) {
    return create(value, charMapFile, itemWidth, itemHeight, startCharMap, wrap(target, selector));
}

bool MenuItemAtlasFont::initWithString(const std::string& value, const std::string& charMapFile, int itemWidth,
                                       int itemHeight, char startCharMap, const MenuCallback& callback) {
    LabelAtlas* label = LabelAtlas::create();
    // A map that does not load still becomes the label: the item stays usable.
    label->initWithString(value, charMapFile, itemWidth, itemHeight, startCharMap);
    return initWithLabel(label, callback);
}

// --- MenuItemFont ---------------------------------------------------------------------------

MenuItemFont* MenuItemFont::create(const std::string& value) { return create(value, MenuCallback()); }

MenuItemFont* MenuItemFont::create(const std::string& value, const MenuCallback& callback) {
    auto* item = new MenuItemFont();
    return madeOrNull(item, item->initWithString(value, callback));
}

MenuItemFont* MenuItemFont::create(const std::string& value, Ref* target, SEL_MENU selector) {
    return create(value, wrap(target, selector));
}

void MenuItemFont::setFontSize(int size) { defaultFontSize() = size; }
int MenuItemFont::getFontSize() { return defaultFontSize(); }
void MenuItemFont::setFontName(const std::string& name) { defaultFontName() = name; }
const std::string& MenuItemFont::getFontName() { return defaultFontName(); }

bool MenuItemFont::initWithString(const std::string& value, const MenuCallback& callback) {
    _fontName = defaultFontName();
    _fontSize = defaultFontSize();
    Label* label = Label::createWithSystemFont(value, _fontName, static_cast<float>(_fontSize));
    // A null label would be accepted too: setLabel then has nothing to add and the item is still
    // made.
    return initWithLabel(label, callback);
}

void MenuItemFont::setFontSizeObj(int size) {
    // A size the label refuses would leave the item reporting a size it does not show.
    if (!isFontSizeAccepted(static_cast<float>(size), "MenuItemFont::setFontSizeObj")) return;
    _fontSize = size;
    // setLabel may have put in another kind of node; then only the stored size changes.
    if (auto* label = dynamic_cast<Label*>(_label)) {
        label->setSystemFontSize(static_cast<float>(size));
        setContentSize(label->getContentSize());
    }
}

void MenuItemFont::setFontNameObj(const std::string& name) {
    _fontName = name;
    if (auto* label = dynamic_cast<Label*>(_label)) {
        label->setSystemFontName(name);
        // The item follows the label's new size so that touches match what is shown.
        setContentSize(label->getContentSize());
    }
}

}  // namespace stage2d
