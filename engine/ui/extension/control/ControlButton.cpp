/*
 * Shows one title node and one background at a time, chosen from per-state tables, and turns a
 * touch into highlighting and control events. The setters fill the tables, and needsLayout is
 * where they meet: it looks up the entries for the current state, writes text and colour into the
 * title, sizes the background and then the button, and makes the two nodes visible. Touch handlers
 * change the state through setHighlighted, which lays out again and starts the zoom, and only then
 * send the event. Initialisation must reach the layout-ready flag before any layout has an effect.
 */
#include "ui/extension/control/ControlButton.h"

#include "actions/transform/TransformActions.h"
#include "foundation/base/NestedCallRefusal.h"
#include "foundation/base/ScopedRetain.h"
#include "text/label/Label.h"
#include "text/label/LabelAtlas.h"
#include "text/label/LabelBMFont.h"
#include "text/label/LabelTTF.h"
#include "ui/extension/control/ControlUtils.h"
#include "ui/extension/control/RetainedField.h"
#include "ui/sprite/Scale9Sprite.h"

#include <new>

namespace stage2d::extension {

namespace {

// The per-state tables are keyed by the state's integer value; the entry under this key serves the
// states that have none of their own.
constexpr int kNormal = static_cast<int>(ControlState::NORMAL);

// The text interface of a title node: the engine's text nodes all have one.
bool hasText(Node* node) {
    // A dynamic_cast of null gives null, so a null node counts as having no text.
    return dynamic_cast<Label*>(node) != nullptr || dynamic_cast<LabelTTF*>(node) != nullptr ||
           dynamic_cast<LabelBMFont*>(node) != nullptr || dynamic_cast<LabelAtlas*>(node) != nullptr;
}

std::string textOf(Node* node) {
    if (auto* label = dynamic_cast<Label*>(node)) return label->getString();
    if (auto* label = dynamic_cast<LabelTTF*>(node)) return label->getString();
    if (auto* label = dynamic_cast<LabelBMFont*>(node)) return label->getString();
    if (auto* label = dynamic_cast<LabelAtlas*>(node)) return label->getString();
    return {};
}

void setTextOf(Node* node, const std::string& text) {
    if (auto* label = dynamic_cast<Label*>(node)) return label->setString(text);
    if (auto* label = dynamic_cast<LabelTTF*>(node)) return label->setString(text);
    if (auto* label = dynamic_cast<LabelBMFont*>(node)) return label->setString(text);
    if (auto* label = dynamic_cast<LabelAtlas*>(node)) return label->setString(text);
}

// The font getters return a reference, so when there is no label to ask they need an empty string
// that outlives the call.
const std::string& emptyText() {
    static const std::string s_empty;
    return s_empty;
}

template <typename Init>
ControlButton* made(Init&& initialise) {
    // The button enters the autorelease pool only once its initialiser has succeeded; until then
    // nobody else owns it and a failed one is deleted directly.
    auto* button = new (std::nothrow) ControlButton();
    if (button == nullptr) return nullptr;
    if (!initialise(button)) {
        delete button;
        return nullptr;
    }
    button->autorelease();
    return button;
}

}  // namespace

ControlButton* ControlButton::create() {
    return made([](ControlButton* b) { return b->init(); });
}

ControlButton* ControlButton::create(Node* label, ui::Scale9Sprite* backgroundSprite) {
    return made([&](ControlButton* b) { return b->initWithLabelAndBackgroundSprite(label, backgroundSprite, true); });
}

ControlButton* ControlButton::create(Node* label, ui::Scale9Sprite* backgroundSprite, bool adjustBackGroundSize) {
    return made([&](ControlButton* b) {
        return b->initWithLabelAndBackgroundSprite(label, backgroundSprite, adjustBackGroundSize);
    });
}

ControlButton* ControlButton::create(const std::string& title, const std::string& fontName, float fontSize) {
    return made([&](ControlButton* b) { return b->initWithTitleAndFontNameAndFontSize(title, fontName, fontSize); });
}

ControlButton* ControlButton::create(ui::Scale9Sprite* sprite) {
    return made([&](ControlButton* b) { return b->initWithBackgroundSprite(sprite); });
}

ControlButton::~ControlButton() {
    releaseField(_titleLabel);
    releaseField(_backgroundSprite);
}

bool ControlButton::init() {
    // The empty title and the adjusting background leave the button little more than its margins
    // in size until a title is set.
    return initWithLabelAndBackgroundSprite(Label::createWithSystemFont("", "Helvetica", 12),
                                            ui::Scale9Sprite::create(), true);
}

bool ControlButton::initWithBackgroundSprite(ui::Scale9Sprite* sprite) {
    // Adjusting is off here, so the sprite keeps its own preferred size instead of being shrunk
    // around the empty title.
    return initWithLabelAndBackgroundSprite(Label::createWithSystemFont("", "Arial", 30), sprite, false);
}

bool ControlButton::initWithTitleAndFontNameAndFontSize(const std::string& title, const std::string& fontName,
                                                        float fontSize) {
    return initWithLabelAndBackgroundSprite(Label::createWithSystemFont(title, fontName, fontSize),
                                            ui::Scale9Sprite::create(), true);
}

bool ControlButton::initWithLabelAndBackgroundSprite(Node* label, ui::Scale9Sprite* backgroundSprite,
                                                     bool adjustBackGroundSize) {
    // A button needs a text title and a background: without them every later
    // layout would work on nothing.
    if (label == nullptr || backgroundSprite == nullptr || !hasText(label)) return false;
    // Control::init calls the virtual setters, which land in this class's overrides. The
    // layout-ready flag is still false then, so their layouts return at once, and the zoom flag is
    // false, so no action starts.
    if (!Control::init()) return false;
    _pushActive = false;
    _layoutReady = true;
    // A zero size turns background adjusting on, so the caller's choice has to be applied after
    // this call or it would be lost.
    setPreferredSize(Size::ZERO);
    setAdjustBackgroundImage(adjustBackGroundSize);
    _zoomOnTouchDown = true;
    _scaleRatio = 1.1f;
    setIgnoreAnchorPointForPosition(false);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setTitleLabel(label);
    setBackgroundSprite(backgroundSprite);
    // The per-state maps are still empty, so this does not paint the label white; its own colour
    // can still be read below and recorded as the NORMAL title colour.
    setColor(Color3B::WHITE);
    setOpacity(255);
    setOpacityModifyRGB(true);
    setTitleForState(textOf(label), State::NORMAL);
    setTitleColorForState(label->getColor(), State::NORMAL);
    setTitleLabelForState(label, State::NORMAL);
    setBackgroundSpriteForState(backgroundSprite, State::NORMAL);
    setLabelAnchorPoint(Vec2(0.5f, 0.5f));
    needsLayout();
    return true;
}

void ControlButton::setEnabled(bool enabled) {
    Control::setEnabled(enabled);
    needsLayout();
}

void ControlButton::setSelected(bool selected) {
    Control::setSelected(selected);
    needsLayout();
}

void ControlButton::setHighlighted(bool highlighted) {
    // The state is set before the base call, because that call lays out and the layout picks its
    // nodes by the state.
    _state = highlighted ? State::HIGHLIGHTED : State::NORMAL;
    Control::setHighlighted(highlighted);
    // A zoom still running from the previous change is stopped first, so that two actions do not
    // drive the scale at once.
    stopActionByTag(kZoomActionTag);
    needsLayout();
    if (_zoomOnTouchDown) {
        // ScaleTo works towards an absolute scale. With the ratio 1.1 set at initialisation, a
        // press grows the button to 1.1 and a release brings it to 1, whatever scale it had
        // before. A disabled or selected button is led to 1 even while highlighted.
        const float scale = isHighlighted() && isEnabled() && !isSelected() ? _scaleRatio : 1.0f;
        Action* zoom = ScaleTo::create(0.05f, scale);
        zoom->setTag(kZoomActionTag);
        runAction(zoom);
    }
}

void ControlButton::setAdjustBackgroundImage(bool adjust) {
    _adjustsBackgroundImage = adjust;
    needsLayout();
}

// This and the background setter below only change which node is current; they do not make it a
// child. The next layout puts the current state's node back, so a lasting change goes through the
// per-state setters.
void ControlButton::setTitleLabel(Node* label) { assignRetained(_titleLabel, label); }

void ControlButton::setBackgroundSprite(ui::Scale9Sprite* sprite) { assignRetained(_backgroundSprite, sprite); }

void ControlButton::setPreferredSize(const Size& size) {
    // Only when both sides are 0 does the background wrap the title. A size such as 200 by 0
    // counts as preferred, and the layout can then fill in the missing side from the title.
    if (size.width == 0 && size.height == 0) {
        _adjustsBackgroundImage = true;
    } else {
        _adjustsBackgroundImage = false;
        // Backgrounds of all states get the size now, including hidden ones; those added later
        // receive it when they are set.
        for (auto& entry : _backgroundSpriteByState) entry.second->setPreferredSize(size);
    }
    _preferredSize = size;
    needsLayout();
}

void ControlButton::setLabelAnchorPoint(const Vec2& point) {
    _labelAnchorPoint = point;
    if (_titleLabel != nullptr) _titleLabel->setAnchorPoint(point);
}

// The layout counts each margin twice, once per side, and uses them only while the background
// adjusts to the title.
void ControlButton::setMargins(int marginH, int marginV) {
    _verticalMargin = marginV;
    _horizontalMargin = marginH;
    needsLayout();
}

std::string ControlButton::getTitleForState(State state) {
    auto it = _titleByState.find(static_cast<int>(state));
    if (it != _titleByState.end()) return it->second;
    it = _titleByState.find(kNormal);
    return it != _titleByState.end() ? it->second : std::string();
}

void ControlButton::setTitleForState(const std::string& title, State state) {
    // An empty title removes the state's entry, so the state falls back to the NORMAL title and
    // cannot be given a blank one.
    _titleByState.erase(static_cast<int>(state));
    if (!title.empty()) _titleByState[static_cast<int>(state)] = title;
    // The other states need no layout now, since their entry is looked up when the state changes.
    if (getState() == state) needsLayout();
}

Color3B ControlButton::getTitleColorForState(State state) const {
    auto it = _titleColorByState.find(static_cast<int>(state));
    if (it != _titleColorByState.end()) return it->second;
    it = _titleColorByState.find(kNormal);
    return it != _titleColorByState.end() ? it->second : Color3B::WHITE;
}

void ControlButton::setTitleColorForState(const Color3B& color, State state) {
    _titleColorByState[static_cast<int>(state)] = color;
    if (getState() == state) needsLayout();
}

Node* ControlButton::getTitleLabelForState(State state) {
    // at() gives null for a state without an entry, which leads to the NORMAL node; the result is
    // null when that is missing too.
    if (Node* label = _titleLabelByState.at(static_cast<int>(state))) return label;
    return _titleLabelByState.at(kNormal);
}

// The old node's exit and clean-up handlers and the new one's enter handler
// run in the middle: a change of a state's label or background they ask for
// is refused (the outer change would drop the record of theirs and leave its
// node shown).
void ControlButton::setTitleLabelForState(Node* label, State state) {
    if (NestedCallRefusal::refuses(_changingStateNode, "ControlButton::setTitleLabelForState")) return;
    // The order of these two locals matters: they are destroyed in reverse, so the guard lets go
    // of the button's flag before the reference that may be keeping the button alive is given up.
    auto keep = ScopedRetain::ifReferenced(this);
    NestedCallRefusal underWay(_changingStateNode);
    const int key = static_cast<int>(state);
    // The node may be the one the state holds already: keep it alive across its removal.
    if (label != nullptr) label->retain();
    // A null label therefore just removes the state's node, after which the state uses the NORMAL
    // one.
    if (Node* previous = _titleLabelByState.at(key)) {
        removeChild(previous, true);
        _titleLabelByState.erase(key);
    }
    if (label != nullptr) {
        _titleLabelByState.insert(key, label);
        // The node stays hidden until a layout selects it, so adding one for another state does
        // not show it over the current title.
        label->setVisible(false);
        label->setAnchorPoint(Vec2(0.5f, 0.5f));
        // Order 1 keeps titles above the backgrounds, which are added without an explicit order,
        // whichever is set first.
        addChild(label, 1);
        label->release();
    }
    if (getState() == state) needsLayout();
}

void ControlButton::setTitleTTFForState(const std::string& fontName, State state) {
    // The new label starts at size 12 with the state's title, or the NORMAL title if it has none.
    // A size set earlier is not carried over.
    setTitleLabelForState(Label::createWithSystemFont(getTitleForState(state), fontName, 12), state);
}

const std::string& ControlButton::getTitleTTFForState(State state) {
    // Just the Label class is asked for its font; a title of another text class gives an empty
    // name here and a size of 0 in the size getter.
    auto* label = dynamic_cast<Label*>(getTitleLabelForState(state));
    return label != nullptr ? label->getSystemFontName() : emptyText();
}

void ControlButton::setTitleTTFSizeForState(float size, State state) {
    // A state without its own label resolves to the NORMAL one, so the new size then shows in
    // every state that shares that label.
    if (auto* label = dynamic_cast<Label*>(getTitleLabelForState(state))) label->setSystemFontSize(size);
}

float ControlButton::getTitleTTFSizeForState(State state) {
    auto* label = dynamic_cast<Label*>(getTitleLabelForState(state));
    return label != nullptr ? label->getSystemFontSize() : 0.0f;
}

void ControlButton::setTitleBMFontForState(const std::string& fntFile, State state) {
    setTitleLabelForState(
        Label::createWithBMFont(fntFile, getTitleForState(state), TextHAlignment::LEFT, 0, Vec2::ZERO), state);
}

const std::string& ControlButton::getTitleBMFontForState(State state) {
    auto* label = dynamic_cast<Label*>(getTitleLabelForState(state));
    return label != nullptr ? label->getBMFontFilePath() : emptyText();
}

ui::Scale9Sprite* ControlButton::getBackgroundSpriteForState(State state) {
    if (ui::Scale9Sprite* sprite = _backgroundSpriteByState.at(static_cast<int>(state))) return sprite;
    return _backgroundSpriteByState.at(kNormal);
}

void ControlButton::setBackgroundSpriteForState(ui::Scale9Sprite* sprite, State state) {
    // The flag is shared with the title setter, so a handler run by a title change cannot replace
    // a background either, and the reverse.
    if (NestedCallRefusal::refuses(_changingStateNode, "ControlButton::setBackgroundSpriteForState")) return;
    auto keep = ScopedRetain::ifReferenced(this);
    NestedCallRefusal underWay(_changingStateNode);
    const int key = static_cast<int>(state);
    // As with the title, this may be the sprite the state already holds, and its removal below
    // could otherwise free it.
    if (sprite != nullptr) sprite->retain();
    if (ui::Scale9Sprite* previous = _backgroundSpriteByState.at(key)) {
        removeChild(previous, true);
        _backgroundSpriteByState.erase(key);
    }
    if (sprite != nullptr) {
        _backgroundSpriteByState.insert(key, sprite);
        sprite->setVisible(false);
        sprite->setAnchorPoint(Vec2(0.5f, 0.5f));
        addChild(sprite);
        // Without a preferred size the sprite is left as it came. With 100 by 40 it is set to 101
        // by 41 and then to 100 by 40.
        if (_preferredSize.width != 0 || _preferredSize.height != 0) {
            // Once a size apart and back, so the sprite lays out again even
            // when it already had this size.
            sprite->setPreferredSize(Size(_preferredSize.width + 1, _preferredSize.height + 1));
            sprite->setPreferredSize(_preferredSize);
        }
        sprite->release();
    }
    if (getState() == state) needsLayout();
}

void ControlButton::setBackgroundSpriteFrameForState(SpriteFrame* spriteFrame, State state) {
    // A null frame is ignored; to remove a state's background, pass a null sprite to
    // setBackgroundSpriteForState.
    if (spriteFrame == nullptr) return;
    setBackgroundSpriteForState(ui::Scale9Sprite::createWithSpriteFrame(spriteFrame), state);
}

void ControlButton::setOpacity(uint8_t opacity) {
    Control::setOpacity(opacity);
    // Hidden nodes are updated too, so that a later state change does not bring up a node with an
    // old opacity.
    for (auto& entry : _backgroundSpriteByState) entry.second->setOpacity(opacity);
    for (auto& entry : _titleLabelByState) entry.second->setOpacity(opacity);
}

void ControlButton::updateDisplayedOpacity(uint8_t parentOpacity) {
    Control::updateDisplayedOpacity(parentOpacity);
    // The nodes get the parent's value, not the button's displayed one, because setOpacity already
    // gave them the button's own. With 128 on both the button and its parent, a node shows about
    // 128 * 128 / 255 = 64; passing the button's result would count its opacity twice.
    for (auto& entry : _backgroundSpriteByState) entry.second->updateDisplayedOpacity(parentOpacity);
    for (auto& entry : _titleLabelByState) entry.second->updateDisplayedOpacity(parentOpacity);
}

void ControlButton::setColor(const Color3B& color) {
    Control::setColor(color);
    for (auto& entry : _backgroundSpriteByState) entry.second->setColor(color);
    // The title takes this colour only until the next layout, which paints the current title in
    // its state's title colour.
    for (auto& entry : _titleLabelByState) entry.second->setColor(color);
}

void ControlButton::updateDisplayedColor(const Color3B& parentColor) {
    Control::updateDisplayedColor(parentColor);
    for (auto& entry : _backgroundSpriteByState) entry.second->updateDisplayedColor(parentColor);
    for (auto& entry : _titleLabelByState) entry.second->updateDisplayedColor(parentColor);
}

void ControlButton::needsLayout() {
    if (!_layoutReady) return;
    // The outgoing nodes are hidden while the fields still point at them; after the lookups below
    // they could no longer be reached from here.
    if (_titleLabel != nullptr) _titleLabel->setVisible(false);
    if (_backgroundSprite != nullptr) _backgroundSprite->setVisible(false);
    setLabelAnchorPoint(_labelAnchorPoint);
    _currentTitle = getTitleForState(getState());
    _currentTitleColor = getTitleColorForState(getState());
    setTitleLabel(getTitleLabelForState(getState()));
    const Vec2 middle(getContentSize().width / 2, getContentSize().height / 2);
    if (_titleLabel != nullptr) {
        // One node may serve several states, so text and colour are written at each layout. An
        // empty title leaves the node's own text in place.
        if (hasText(_titleLabel) && !_currentTitle.empty()) setTextOf(_titleLabel, _currentTitle);
        _titleLabel->setColor(_currentTitleColor);
        // Both nodes are placed on the same point before measuring. Their boxes are joined below,
        // and a distance between them would be added to the button's size.
        _titleLabel->setPosition(middle);
    }
    setBackgroundSprite(getBackgroundSpriteForState(getState()));
    if (_backgroundSprite != nullptr) _backgroundSprite->setPosition(middle);

    // Measured after the text is set, since the text decides the size.
    const Size titleSize = _titleLabel != nullptr ? _titleLabel->getBoundingBox().size : Size::ZERO;
    if (_backgroundSprite != nullptr) {
        if (_adjustsBackgroundImage) {
            // With the default margins of 8 and 2, a 60 by 20 title gives a background of 60 + 16
            // = 76 by 20 + 4 = 24.
            _backgroundSprite->setContentSize(Size(titleSize.width + 2.0f * static_cast<float>(_horizontalMargin),
                                                   titleSize.height + 2.0f * static_cast<float>(_verticalMargin)));
        } else {
            Size size = _backgroundSprite->getPreferredSize();
            // A side without a preferred length takes the title's, with no margin: 200 by 0 around
            // a 60 by 20 title becomes 200 by 20.
            if (size.width <= 0) size.width = titleSize.width;
            if (size.height <= 0) size.height = titleSize.height;
            _backgroundSprite->setContentSize(size);
        }
    }
    const Rect titleBox = _titleLabel != nullptr ? _titleLabel->getBoundingBox() : Rect::ZERO;
    const Rect backgroundBox = _backgroundSprite != nullptr ? _backgroundSprite->getBoundingBox() : Rect::ZERO;
    // The button covers both boxes, so a title larger than its background still lies inside the
    // touchable area. With the nodes centred on one point, a 60 by 20 title on a 76 by 24
    // background gives 76 by 24.
    setContentSize(ControlUtils::unionOfRects(titleBox, backgroundBox).size);

    // The first placement used the old content size, so the middle is worked out again from the
    // new one.
    const Vec2 centre(getContentSize().width / 2, getContentSize().height / 2);
    if (_titleLabel != nullptr) {
        _titleLabel->setPosition(centre);
        _titleLabel->setVisible(true);
    }
    if (_backgroundSprite != nullptr) {
        _backgroundSprite->setPosition(centre);
        _backgroundSprite->setVisible(true);
    }
}

bool ControlButton::onTouchBegan(Touch* touch, Event*) {
    // isVisible reads the button's own flag only, so the ancestors are checked separately.
    // Returning false leaves the touch unclaimed, and it can go on to other listeners.
    if (!isTouchInside(touch) || !isEnabled() || !isVisible() || !hasVisibleParents()) return false;
    _pushActive = true;
    // Highlighting comes before the send, so the actions find the button already in its pressed
    // look.
    setHighlighted(true);
    sendActionsForControlEvents(EventType::TOUCH_DOWN);
    return true;
}

void ControlButton::onTouchMoved(Touch* touch, Event*) {
    // A button disabled or selected while held loses its highlight and reports no further drag
    // events.
    if (!isEnabled() || !isPushed() || isSelected()) {
        if (isHighlighted()) setHighlighted(false);
        return;
    }
    // The highlight flag remembers whether the last move was inside. A finger that slides out,
    // moves on outside and comes back gives DRAG_EXIT, DRAG_OUTSIDE and DRAG_ENTER in turn;
    // further moves inside give DRAG_INSIDE.
    const bool inside = isTouchInside(touch);
    if (inside && !isHighlighted()) {
        setHighlighted(true);
        sendActionsForControlEvents(EventType::DRAG_ENTER);
    } else if (inside) {
        sendActionsForControlEvents(EventType::DRAG_INSIDE);
    } else if (isHighlighted()) {
        setHighlighted(false);
        sendActionsForControlEvents(EventType::DRAG_EXIT);
    } else {
        sendActionsForControlEvents(EventType::DRAG_OUTSIDE);
    }
}

void ControlButton::onTouchEnded(Touch* touch, Event*) {
    // The press is over before the event goes out, so an action sees the button released. The
    // event is sent even if the button was disabled during the hold.
    _pushActive = false;
    setHighlighted(false);
    sendActionsForControlEvents(isTouchInside(touch) ? EventType::TOUCH_UP_INSIDE : EventType::TOUCH_UP_OUTSIDE);
}

void ControlButton::onTouchCancelled(Touch*, Event*) {
    // The touch's position is not considered here: a cancelled press counts neither as inside nor
    // as outside.
    _pushActive = false;
    setHighlighted(false);
    sendActionsForControlEvents(EventType::TOUCH_CANCEL);
}

}  // namespace stage2d::extension
