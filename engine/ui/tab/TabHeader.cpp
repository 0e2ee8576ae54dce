/*
 * Builds a tab's clickable header from five check button sprites and one title label, and reports
 * its selection to the tab control it belongs to. Changes to the title text or font name go to the
 * label, then set the node's size again from the custom size, which ends in centring the title. A
 * touch runs through fireTouchEnded, which sets the selected state, and then
 * dispatchSelectChangedEvent, which looks up the header's index and calls the tab callback before
 * the widget callback. The label is made in initRenderer, so the title setters need an initialised
 * header.
 */
#include "ui/tab/TabHeader.h"

#include "platform/FileUtils.h"
#include "scene/sprite/Sprite.h"
#include "text/font/FontSizeLimits.h"
#include "text/label/Label.h"
#include "ui/extension/control/RetainedField.h"
#include "ui/tab/TabControl.h"

#include <algorithm>
#include <cctype>
#include <new>

namespace stage2d::ui {

namespace {
constexpr int kLookZOrder = -2;
// One step above the looks (-1 against -2), so the title is drawn over the sprites.
constexpr int kTitleZOrder = -1;
constexpr int kRendererTag = -1;

// Shared by both titled create overloads: the arguments after the title go straight to init. The
// title is set only after init has succeeded, because the constructor makes no label. The anchor
// (0.5, 0) is the middle of the bottom edge.
template <class... Args>
TabHeader* makeHeader(const std::string& title, Args&&... initArguments) {
    auto* header = new (std::nothrow) TabHeader();
    if (header && header->init(std::forward<Args>(initArguments)...)) {
        header->getRendererFrontCross()->setVisible(false);
        header->setTitleText(title);
        header->setAnchorPoint(Vec2(0.5f, 0.0f));
        header->autorelease();
        return header;
    }
    // A failed init gives up the creation reference here. On success autorelease has taken charge
    // of that reference, so a caller who keeps the header must retain it.
    if (header) header->release();
    return nullptr;
}
}  // namespace

TabHeader::TabHeader() = default;

TabHeader::~TabHeader() {
    extension::releaseField(_tabLabelRender);
    // A plain back pointer: the header holds no reference on the control, so it is cleared and not
    // released.
    _tabView = nullptr;
    _tabSelectedEvent = nullptr;
}

TabHeader* TabHeader::create() {
    auto* header = new (std::nothrow) TabHeader();
    if (header && header->init()) {
        header->getRendererFrontCross()->setVisible(false);
        header->setAnchorPoint(Vec2(0.5f, 0.0f));
        header->autorelease();
        return header;
    }
    delete header;
    return nullptr;
}

TabHeader* TabHeader::create(const std::string& titleStr, const std::string& backGround, const std::string& cross,
                             TextureResType texType) {
    return makeHeader(titleStr, backGround, std::string(), cross, std::string(), std::string(), texType);
}

TabHeader* TabHeader::create(const std::string& titleStr, const std::string& backGround,
                             const std::string& backGroundSelected, const std::string& cross,
                             const std::string& backGroundDisabled, const std::string& frontCrossDisabled,
                             TextureResType texType) {
    return makeHeader(titleStr, backGround, backGroundSelected, cross, backGroundDisabled, frontCrossDisabled, texType);
}

void TabHeader::initRenderer() {
    // Must come first: the loop below fetches the sprites through their getters to move them to
    // the z order of the looks.
    AbstractCheckButton::initRenderer();
    for (Sprite* look : {getRendererBackground(), getRendererBackgroundSelected(), getRendererFrontCross(),
                         getRendererBackgroundDisabled(), getRendererFrontCrossDisabled()}) {
        reorderProtectedChild(look, kLookZOrder);
    }
    // Held as well as shown: a script may take it out of the header
    // (removeAllProtectedChildren) and still call the header.
    extension::assignRetained(_tabLabelRender, Label::create());
    addProtectedChild(_tabLabelRender, kTitleZOrder, kRendererTag);
}

// --- title ---------------------------------------------------------------------------------------

void TabHeader::updateContentSize() {
    // The qualified call skips the overrides of setContentSize in between, so onSizeChanged is
    // called by hand to keep the title centred.
    ProtectedNode::setContentSize(_customSize);
    onSizeChanged();
}

void TabHeader::centreTitle() {
    if (_tabLabelRender) _tabLabelRender->setPosition(Vec2(_contentSize.width * 0.5f, _contentSize.height * 0.5f));
}

void TabHeader::setTitleText(const std::string& text) {
    if (text == getTitleText()) return;
    _tabLabelRender->setString(text);
    updateContentSize();
    centreTitle();
}

std::string TabHeader::getTitleText() const { return _tabLabelRender ? _tabLabelRender->getString() : ""; }

void TabHeader::setTitleColor(const Color4B& color) { _tabLabelRender->setTextColor(color); }

const Color4B& TabHeader::getTitleColor() const {
    // Static because a reference is returned: the fallback has to outlive the call.
    static const Color4B white(255, 255, 255, 255);
    return _tabLabelRender ? _tabLabelRender->getTextColor() : white;
}

void TabHeader::setTitleFontSize(float size) {
    // The title would refuse it and keep its size: so does the header.
    if (!isFontSizeAccepted(size, "TabHeader")) return;
    // Stored for bitmap fonts too, although their label is left alone. Size 24 set under BMFONT
    // takes effect when setTitleFontName later picks a TTF or system font.
    _tabLabelFontSize = size;
    switch (_fontType) {
        case FontType::SYSTEM:
            _tabLabelRender->setSystemFontSize(size);
            break;
        case FontType::TTF: {
            // The whole configuration is read, changed in one field and written back, so the font
            // file and other settings survive.
            TTFConfig config = _tabLabelRender->getTTFConfig();
            config.fontSize = size;
            _tabLabelRender->setTTFConfig(config);
            break;
        }
        case FontType::BMFONT:
            break;
    }
    if (_fontType != FontType::BMFONT) updateContentSize();
}

// Picks the font kind from the name: an existing file with ".fnt" in its name is a bitmap font,
// another existing file is a TTF, and a name that matches no file is taken as a system font. The
// stored size is passed on for the last two.
void TabHeader::setTitleFontName(const std::string& fontName) {
    if (FileUtils::getInstance()->isFileExist(fontName)) {
        std::string lower = fontName;
        // "Title.FNT" becomes "title.fnt" and matches. The unsigned char parameter matters, as
        // tolower is undefined for negative values other than EOF.
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (lower.find(".fnt") != std::string::npos) {
            _tabLabelRender->setBMFontFilePath(fontName, Vec2::ZERO, 0);
            _fontType = FontType::BMFONT;
        } else {
            TTFConfig config = _tabLabelRender->getTTFConfig();
            config.fontFilePath = fontName;
            config.fontSize = _tabLabelFontSize;
            _tabLabelRender->setTTFConfig(config);
            _fontType = FontType::TTF;
        }
    } else {
        _tabLabelRender->setSystemFontName(fontName);
        // Tests the previous kind, so it has to run before _fontType is overwritten below.
        if (_fontType == FontType::TTF) _tabLabelRender->requestSystemFontRefresh();
        _tabLabelRender->setSystemFontSize(_tabLabelFontSize);
        _fontType = FontType::SYSTEM;
    }
    updateContentSize();
}

std::string TabHeader::getTitleFontName() const {
    switch (_fontType) {
        case FontType::SYSTEM:
            return _tabLabelRender->getSystemFontName();
        case FontType::TTF:
            return _tabLabelRender->getTTFConfig().fontFilePath;
        case FontType::BMFONT:
            return _tabLabelRender->getBMFontFilePath();
    }
    return "";
}

void TabHeader::onSizeChanged() {
    AbstractCheckButton::onSizeChanged();
    centreTitle();
}

void TabHeader::refitLooks() {
    for (Sprite* look : {getRendererBackgroundSelected(), getRendererBackgroundDisabled(), getRendererFrontCross(),
                         getRendererFrontCrossDisabled()}) {
        fitRenderer(look, false);
    }
}

// --- selection -------------------------------------------------------------------------------------

int TabHeader::getIndexInTabControl() const { return _tabView ? _tabView->indexOfTabHeader(this) : -1; }

void TabHeader::fireTouchEnded() {
    AbstractCheckButton::fireTouchEnded();
    // Tapping the selected header again neither deselects it nor reports anything.
    if (isSelected()) return;
    // Set before the dispatch, so callbacks already see the header as selected.
    setSelected(true);
    dispatchSelectChangedEvent(true);
}

void TabHeader::dispatchSelectChangedEvent(bool selected) {
    if (!_tabView) return;
    const EventType event = selected ? EventType::SELECTED : EventType::UNSELECTED;
    // A callback may remove this header from its control and drop the last outside reference; the
    // extra one keeps it alive until both calls are done.
    retain();
    const int index = _tabView->indexOfTabHeader(this);
    // With index -1 the tab callback is skipped, but the widget callback below still runs.
    if (_tabSelectedEvent && index != -1) _tabSelectedEvent(index, event);
    if (_widgetEventCallback) _widgetEventCallback(this, static_cast<int>(event));
    release();
}

void TabHeader::copyClassProperties(Widget* widget) {
    auto* model = dynamic_cast<TabHeader*>(widget);
    if (!model) return;
    AbstractCheckButton::copyClassProperties(model);
    _fontType = model->_fontType;
    _tabLabelFontSize = model->_tabLabelFontSize;
    // The callback is copied but _tabView is not, so a copy made into a fresh header reports
    // nothing until a control takes it.
    _tabSelectedEvent = model->_tabSelectedEvent;
}

}  // namespace stage2d::ui
