#include "app/shell/MenuBar.h"

#include <algorithm>

#include "app/shell/PlayerMenuService.h"
#include "core/base/EventListenerCustom.h"
#include "core/base/EventListenerKeyboard.h"
#include "core/base/EventListenerMouse.h"
#include "core/base/EventListenerTouch.h"
#include "core/base/EventMouse.h"
#include "core/base/Scheduler.h"
#include "core/base/Touch.h"
#include "platform/desktop/GLView.h"
#include "scene/director/Director.h"
#include "scene/director/EventDispatcher.h"
#include "scene/draw/DrawNode.h"
#include "text/label/Label.h"

namespace stage2d {

namespace {

using player::MenuShortcut;
using player::PlayerMenuItemLinux;

// Before every listener of the game.
constexpr int kListenerPriority = -100000;

const Color4F kBarColour(0.94f, 0.94f, 0.94f, 1.0f);
const Color4F kOpenColour(0.80f, 0.86f, 0.96f, 1.0f);
const Color4F kLineColour(0.70f, 0.70f, 0.70f, 1.0f);
const Color3B kTextColour(20, 20, 20);
const Color3B kDisabledColour(150, 150, 150);

// The shown title: "&" marks nothing here.
std::string shownTitle(const PlayerMenuItemLinux* item) {
    std::string title = item->getTitle();
    title.erase(std::remove(title.begin(), title.end(), '&'), title.end());
    return title;
}

std::string shortcutText(const PlayerMenuItemLinux* item) {
    const MenuShortcut& shortcut = item->shortcut();
    if (shortcut.key == 0) return "";
    std::string text;
    if (shortcut.modifiers & MenuShortcut::kCtrl) text += "Ctrl+";
    if (shortcut.modifiers & MenuShortcut::kShift) text += "Shift+";
    if (shortcut.modifiers & MenuShortcut::kAlt) text += "Alt+";
    const char key = shortcut.key;
    text += (key >= 'a' && key <= 'z') ? static_cast<char>(key - 'a' + 'A') : key;
    return text;
}

char keyCharacter(EventKeyboard::KeyCode key) {
    using K = EventKeyboard::KeyCode;
    const int code = static_cast<int>(key);
    if (code >= static_cast<int>(K::KEY_A) && code <= static_cast<int>(K::KEY_Z))
        return static_cast<char>('a' + code - static_cast<int>(K::KEY_A));
    if (code >= static_cast<int>(K::KEY_CAPITAL_A) && code <= static_cast<int>(K::KEY_CAPITAL_A) + 25)
        return static_cast<char>('a' + code - static_cast<int>(K::KEY_CAPITAL_A));
    if (code >= static_cast<int>(K::KEY_0) && code <= static_cast<int>(K::KEY_9))
        return static_cast<char>('0' + code - static_cast<int>(K::KEY_0));
    return 0;
}

unsigned modifierOf(EventKeyboard::KeyCode key) {
    using K = EventKeyboard::KeyCode;
    switch (key) {
        case K::KEY_LEFT_CTRL:
        case K::KEY_RIGHT_CTRL:
            return MenuShortcut::kCtrl;
        case K::KEY_LEFT_SHIFT:
        case K::KEY_RIGHT_SHIFT:
            return MenuShortcut::kShift;
        case K::KEY_LEFT_ALT:
        case K::KEY_RIGHT_ALT:
            return MenuShortcut::kAlt;
        default:
            return 0;
    }
}

bool clickable(const PlayerMenuItemLinux* item) {
    return item->isEnabled() && !item->isSeparator() && player::PlayerMenuServiceLinux::isMenuBarEnabled();
}

}  // namespace

MenuBar* MenuBar::create(player::PlayerMenuServiceLinux* menus) {
    auto* bar = new MenuBar(menus);
    bar->autorelease();
    return bar;
}

MenuBar::~MenuBar() { detach(); }

void MenuBar::attach() {
    if (_touchListener != nullptr || !Director::hasInstance()) return;
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    _touchListener = EventListenerTouchOneByOne::create();
    _touchListener->setSwallowTouches(true);
    _touchListener->touchBegan = [this](Touch* touch, Event*) { return click(touch->getLocation()); };
    dispatcher->addEventListenerWithFixedPriority(_touchListener, kListenerPriority);
    _mouseListener = EventListenerMouse::create();
    _mouseListener->mouseMove = [this](EventMouse* event) { hover(cursorPoint(event)); };
    dispatcher->addEventListenerWithFixedPriority(_mouseListener, kListenerPriority);
    _keyListener = EventListenerKeyboard::create();
    _keyListener->keyPressed = [this](EventKeyboard::KeyCode key, Event* event) {
        if (keyPressed(key)) event->stopPropagation();
    };
    _keyListener->keyReleased = [this](EventKeyboard::KeyCode key, Event*) { keyReleased(key); };
    dispatcher->addEventListenerWithFixedPriority(_keyListener, kListenerPriority);
    // The director removes every listener when it resets: these go first,
    // so none is removed twice.
    _resetListener = EventListenerCustom::create("director_reset", [this](EventCustom*) { detach(); });
    dispatcher->addEventListenerWithFixedPriority(_resetListener, 1);
    Director::getInstance()->getScheduler()->schedulePerFrame([this](float) { tick(); }, this, 0, false);
}

void MenuBar::detach() {
    if (_touchListener == nullptr) return;
    if (Director::hasInstance()) {
        EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
        dispatcher->removeEventListener(_touchListener);
        dispatcher->removeEventListener(_mouseListener);
        dispatcher->removeEventListener(_keyListener);
        dispatcher->removeEventListener(_resetListener);
        Director::getInstance()->getScheduler()->unscheduleAllForTarget(this);
    }
    _resetListener = nullptr;
    _touchListener = nullptr;
    _mouseListener = nullptr;
    _keyListener = nullptr;
}

Vec2 MenuBar::cursorPoint(EventMouse* event) const {
    // The event's point is measured from the top of the viewport, which is
    // empty until a design resolution is set: back to the window's pixels
    // with the same viewport, then to GL units as a touch is converted.
    GLView* view = Director::getInstance()->getOpenGLView();
    if (view == nullptr || view->getScaleX() <= 0 || view->getScaleY() <= 0)
        return Vec2(event->getCursorX(), event->getCursorY());
    const Rect& viewport = view->getViewPortRect();
    const float pixelX = event->getCursorX() * view->getScaleX() + viewport.origin.x;
    const float pixelY = viewport.origin.y + viewport.size.height - event->getCursorY() * view->getScaleY();
    const Vec2 inView((pixelX - viewport.origin.x) / view->getScaleX(),
                      (pixelY - viewport.origin.y) / view->getScaleY());
    return Director::getInstance()->convertToGL(inView);
}

float MenuBar::unit() const {
    // One screen pixel in the visible area's units.
    if (!Director::hasInstance()) return 1.0f;
    GLView* view = Director::getInstance()->getOpenGLView();
    if (view == nullptr || view->getScaleY() <= 0) return 1.0f;
    return 1.0f / view->getScaleY();
}

Rect MenuBar::stripRect() const {
    if (!Director::hasInstance()) return Rect();
    const Vec2 origin = Director::getInstance()->getVisibleOrigin();
    const Size size = Director::getInstance()->getVisibleSize();
    const float height = kStripPixels * unit();
    return Rect(origin.x, origin.y + size.height - height, size.width, height);
}

Rect MenuBar::itemRect(const PlayerMenuItemLinux* item) const {
    for (const Hit& hit : _hits) {
        if (hit.item == item) return hit.rect;
    }
    return Rect();
}

void MenuBar::open(int topIndex) {
    const auto& top = _menus->root().children();
    if (topIndex < 0 || static_cast<std::size_t>(topIndex) >= top.size()) return;
    _openPath.assign(1, top[static_cast<std::size_t>(topIndex)]);
    refresh();
}

void MenuBar::close() {
    if (_openPath.empty()) return;
    _openPath.clear();
    refresh();
}

bool MenuBar::click(const Vec2& point) {
    const bool shown = isShown();
    for (auto hit = _hits.rbegin(); hit != _hits.rend(); ++hit) {
        if (!hit->rect.containsPoint(point)) continue;
        PlayerMenuItemLinux* item = hit->item;
        if (item->isGroup() || hit->level == 0) {
            // A title or a submenu: (re)open the chain up to it.
            const bool wasOpen = hit->level < _openPath.size() && _openPath[hit->level] == item;
            _openPath.resize(hit->level);
            if (!(wasOpen && hit->level == 0)) _openPath.push_back(item);
            refresh();
        } else if (clickable(item)) {
            close();
            _menus->click(item);
        }
        return true;
    }
    if (isOpen()) {
        close();
        return true;
    }
    return shown && stripRect().containsPoint(point);
}

void MenuBar::hover(const Vec2& point) {
    const bool over = stripRect().containsPoint(point);
    if (over == _hovered) return;
    const bool wasShown = isShown();
    _hovered = over;
    _hoverFrames = 0;
    if (wasShown != isShown()) refresh();
}

void MenuBar::tick() {
    if (!_hovered || _hoverFrames >= kDwellFrames) return;
    if (++_hoverFrames == kDwellFrames) refresh();
}

bool MenuBar::keyPressed(EventKeyboard::KeyCode key) {
    _modifiers |= modifierOf(key);
    if (key == EventKeyboard::KeyCode::KEY_F10) {
        if (isOpen()) {
            close();
        } else {
            open(0);
        }
        return true;
    }
    if (key == EventKeyboard::KeyCode::KEY_ESCAPE && isOpen()) {
        close();
        return true;
    }
    const char character = keyCharacter(key);
    if (character == 0 || (_modifiers & MenuShortcut::kCtrl) == 0) return false;
    PlayerMenuItemLinux* item = _menus->findShortcut(character, _modifiers);
    if (item == nullptr || !clickable(item)) return false;
    close();
    _menus->click(item);
    return true;
}

void MenuBar::keyReleased(EventKeyboard::KeyCode key) { _modifiers &= ~modifierOf(key); }

void MenuBar::refresh() {
    removeAllChildren();
    _hits.clear();
    // A menu removed meanwhile closes.
    for (std::size_t i = 0; i < _openPath.size(); ++i) {
        const PlayerMenuItemLinux* parent = i == 0 ? &_menus->root() : _openPath[i - 1];
        const auto& siblings = parent->children();
        if (std::find(siblings.begin(), siblings.end(), _openPath[i]) == siblings.end()) {
            _openPath.resize(i);
            break;
        }
    }
    if (!isShown() || _menus->root().children().empty()) return;

    const float u = unit();
    const float fontSize = 13 * u;
    const float pad = 8 * u;
    auto* draw = DrawNode::create();
    addChild(draw);
    const auto text = [this, fontSize](const std::string& shown, const Color3B& colour, float x, float y,
                                       const Vec2& anchor) {
        Label* label = Label::createWithSystemFont(shown, "", fontSize);
        label->setTextColor(Color4B(colour.r, colour.g, colour.b, 255));
        label->setAnchorPoint(anchor);
        label->setPosition(Vec2(x, y));
        addChild(label, 1);
        return label->getContentSize().width;
    };

    // The strip and its titles.
    const Rect strip = stripRect();
    draw->drawSolidRect(strip.origin, Vec2(strip.getMaxX(), strip.getMaxY()), kBarColour);
    draw->drawLine(strip.origin, Vec2(strip.getMaxX(), strip.origin.y), kLineColour);
    float x = strip.origin.x + pad / 2;
    const float middle = strip.getMidY();
    for (PlayerMenuItemLinux* top : _menus->root().children()) {
        Label* measure = Label::createWithSystemFont(shownTitle(top), "", fontSize);
        const float width = measure->getContentSize().width + 2 * pad;
        const Rect rect(x, strip.origin.y, width, strip.size.height);
        if (!_openPath.empty() && _openPath[0] == top)
            draw->drawSolidRect(rect.origin, Vec2(rect.getMaxX(), rect.getMaxY()), kOpenColour);
        text(shownTitle(top), clickable(top) ? kTextColour : kDisabledColour, x + pad, middle, Vec2(0, 0.5f));
        _hits.push_back({rect, top, 0});
        x += width;
    }

    // The open menus, each below or beside the one before.
    Vec2 corner(_hits.empty() ? strip.origin.x : 0, strip.origin.y);  // top-left of the next panel
    for (std::size_t level = 0; level < _openPath.size(); ++level) {
        PlayerMenuItemLinux* menu = _openPath[level];
        if (level == 0) {
            corner = Vec2(itemRect(menu).origin.x, strip.origin.y);
        } else {
            const Rect parentRow = itemRect(menu);
            corner = Vec2(parentRow.getMaxX(), parentRow.getMaxY());
        }
        if (menu->children().empty()) continue;
        // Width: the widest title plus the widest shortcut.
        float titleWidth = 0;
        float shortcutWidth = 0;
        float height = 0;
        for (PlayerMenuItemLinux* item : menu->children()) {
            if (item->isSeparator()) {
                height += kSeparatorPixels * u;
                continue;
            }
            height += kRowPixels * u;
            titleWidth = std::max(titleWidth,
                                  Label::createWithSystemFont(shownTitle(item), "", fontSize)->getContentSize().width);
            const std::string keys = shortcutText(item);
            if (!keys.empty())
                shortcutWidth =
                    std::max(shortcutWidth, Label::createWithSystemFont(keys, "", fontSize)->getContentSize().width);
        }
        const float checkWidth = 18 * u;
        const float width = checkWidth + titleWidth + (shortcutWidth > 0 ? 3 * pad + shortcutWidth : pad) + pad;
        const Rect panel(corner.x, corner.y - height, width, height);
        draw->drawSolidRect(panel.origin, Vec2(panel.getMaxX(), panel.getMaxY()), kBarColour);
        draw->drawRect(panel.origin, Vec2(panel.getMaxX(), panel.getMaxY()), kLineColour);

        float top = panel.getMaxY();
        for (PlayerMenuItemLinux* item : menu->children()) {
            if (item->isSeparator()) {
                const float y = top - kSeparatorPixels * u / 2;
                draw->drawLine(Vec2(panel.origin.x + pad / 2, y), Vec2(panel.getMaxX() - pad / 2, y), kLineColour);
                top -= kSeparatorPixels * u;
                continue;
            }
            const Rect row(panel.origin.x, top - kRowPixels * u, width, kRowPixels * u);
            const bool inPath = level + 1 < _openPath.size() && _openPath[level + 1] == item;
            if (inPath) draw->drawSolidRect(row.origin, Vec2(row.getMaxX(), row.getMaxY()), kOpenColour);
            const Color3B colour = clickable(item) ? kTextColour : kDisabledColour;
            const float y = row.getMidY();
            if (item->isChecked()) text("\u2713", colour, row.origin.x + pad / 2, y, Vec2(0, 0.5f));
            text(shownTitle(item), colour, row.origin.x + checkWidth, y, Vec2(0, 0.5f));
            if (item->isGroup()) {
                text("\u25B8", colour, row.getMaxX() - pad, y, Vec2(1, 0.5f));
            } else {
                const std::string keys = shortcutText(item);
                if (!keys.empty()) text(keys, colour, row.getMaxX() - pad, y, Vec2(1, 0.5f));
            }
            _hits.push_back({row, item, level + 1});
            top -= kRowPixels * u;
        }
    }
}

}  // namespace stage2d
