/*
 * Drives an on-screen menu bar from touch, mouse and key listeners and redraws it whenever its
 * state changes. The open chain _openPath and the dwell count decide what shows. refresh() turns
 * them into drawings and into _hits, the rectangles that click() later tests, so a change to the
 * chain must be followed by refresh() before the next input is handled. Sizes start as window
 * pixels and are multiplied by unit() to give visible-area units, with y growing upwards. attach()
 * must run before input arrives, and detach() undoes it.
 */
#include "app/shell/MenuBar.h"

#include <algorithm>
#include <cmath>
#include <string>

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
// The menus' text size in the window's pixels.
constexpr float kFontPixels = 13;

// The shown title: "&" marks nothing here.
std::string shownTitle(const PlayerMenuItemLinux* item) {
    std::string title = item->getTitle();
    title.erase(std::remove(title.begin(), title.end(), '&'), title.end());
    return title;
}

// The label drawn at the right of a row: key 's' with Ctrl and Shift gives "Ctrl+Shift+S". An item
// without a key gives an empty text, which refresh() takes to mean that no room for a shortcut is
// needed.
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

// Maps both letter ranges to lower case, so KEY_C and the capital C both give 'c', and whether
// Shift is down is told by the modifiers alone. This relies on the codes of each range being
// consecutive. Keys that are neither letter nor digit give 0, which keyPressed() takes as no
// shortcut.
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

// Left and right keys share one bit. Other keys give 0, so keyPressed() and keyReleased() can
// apply the result to _modifiers without testing it first.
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

// The column of each row of a menu whose rows (of the given heights) must fit
// in `room`: a row that no longer fits starts the next column, which begins
// after the column's last separator instead when the rows from there fit with
// it, so that groups stay together. A separator at the top or the bottom of a
// column separates nothing and is not drawn (-1).
std::vector<int> menuColumns(const std::vector<float>& heights, const std::vector<bool>& separators, float room) {
    std::vector<int> columns(heights.size(), 0);
    int column = 0;
    float used = 0;
    std::size_t start = 0;  // the first row of the current column
    for (std::size_t i = 0; i < heights.size(); ++i) {
        // The test i > start lets a row taller than the room stand in a column of its own instead
        // of leaving an empty column before it.
        if (used + heights[i] > room && i > start) {
            std::size_t next = i;
            float tail = 0;  // the rows from the last separator on
            // Looks back from the row before i to start + 1. The column's first row is left out,
            // since breaking there would move the whole column and gain nothing. With rows 22, 22,
            // 9 (separator), 22, 22 and room 80, the last row would reach 97. The tail from the
            // separator is 31, and 31 + 22 fits, so the new column starts at the separator.
            for (std::size_t j = i; j-- > start + 1;) {
                tail += heights[j];
                if (separators[j]) {
                    if (tail + heights[i] <= room) next = j;
                    break;
                }
            }
            ++column;
            start = next;
            used = 0;
            // The rows moved along with the separator were already placed in the old column, so
            // they are renumbered and their heights counted again in the new one.
            for (std::size_t j = next; j < i; ++j) {
                columns[j] = column;
                used += heights[j];
            }
        }
        columns[i] = column;
        used += heights[i];
    }
    // Runs after all rows are placed, because only then is it known where columns end. The example
    // above ends as 0, 0, -1, 1, 1. In a run of separators at the top of a column each is dropped,
    // as the -1 before it also differs from its own column.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (!separators[i]) continue;
        const bool first = i == 0 || columns[i - 1] != columns[i];
        const bool last = i + 1 == columns.size() || columns[i + 1] != columns[i];
        if (first || last) columns[i] = -1;
    }
    return columns;
}

// Decides both the grey text in refresh() and whether a click or shortcut acts, so what looks
// disabled does nothing. The service's switch for the whole bar overrides each item's own state.
bool clickable(const PlayerMenuItemLinux* item) {
    return item->isEnabled() && !item->isSeparator() && player::PlayerMenuServiceLinux::isMenuBarEnabled();
}

}  // namespace

// The bar comes back autoreleased, so the caller has to retain it or hand it to an owner. The menu
// service is kept as a bare pointer and must outlive the bar.
MenuBar* MenuBar::create(player::PlayerMenuServiceLinux* menus) {
    auto* bar = new MenuBar(menus);
    bar->autorelease();
    return bar;
}

// The listeners and the per-frame callback capture this, so they have to be gone before the bar's
// memory is.
MenuBar::~MenuBar() { detach(); }

void MenuBar::attach() {
    // _touchListener doubles as the mark of being attached: a second attach() does nothing, and
    // detach() makes the same test.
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
    // A key the bar takes is stopped here and goes no further. Releases are never stopped, so the
    // bar only notes them in passing.
    _keyListener->keyPressed = [this](EventKeyboard::KeyCode key, Event* event) {
        if (keyPressed(key)) event->stopPropagation();
    };
    _keyListener->keyReleased = [this](EventKeyboard::KeyCode key, Event*) { keyReleased(key); };
    dispatcher->addEventListenerWithFixedPriority(_keyListener, kListenerPriority);
    // The director removes every listener when it resets: these go first,
    // so none is removed twice.
    _resetListener = EventListenerCustom::create("director_reset", [this](EventCustom*) { detach(); });
    dispatcher->addEventListenerWithFixedPriority(_resetListener, 1);
    // Held: a script may remove every listener (freeing the dispatcher's hold)
    // while the bar still names these for its own removal.
    for (EventListener* listener : heldListeners()) listener->retain();
    Director::getInstance()->getScheduler()->schedulePerFrame([this](float) { tick(); }, this, 0, false);
}

void MenuBar::detach() {
    if (_touchListener == nullptr) return;
    // The pointers are copied out and the fields cleared before anything is removed, so a detach()
    // reached again during the removal returns at once. The releases come last, to keep the
    // listeners alive while the dispatcher is given their addresses, and they happen even when the
    // director is already gone.
    const auto held = heldListeners();
    _resetListener = nullptr;
    _touchListener = nullptr;
    _mouseListener = nullptr;
    _keyListener = nullptr;
    if (Director::hasInstance()) {
        EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
        for (EventListener* listener : held) dispatcher->removeEventListener(listener);
        Director::getInstance()->getScheduler()->unscheduleAllForTarget(this);
    }
    for (EventListener* listener : held) listener->release();
}

std::array<EventListener*, 4> MenuBar::heldListeners() const {
    return {_touchListener, _mouseListener, _keyListener, _resetListener};
}

Vec2 MenuBar::cursorPoint(EventMouse* event) const {
    // The view places the cursor in GL units as it places a touch.
    return Vec2(event->getCursorX(), event->getCursorY());
}

float MenuBar::unit() const {
    // One screen pixel in the visible area's units: the frame's pixels are
    // zoomed on the screen (the View menu's zoom).
    if (!Director::hasInstance()) return 1.0f;
    GLView* view = Director::getInstance()->getOpenGLView();
    if (view == nullptr) return 1.0f;
    const float pixelsPerUnit = view->getScaleY() * view->getFrameZoomFactor();
    // Written as a negation so that NaN is caught as well as zero and negative scales. With a view
    // scale of 0.5 and a zoom of 1, one pixel is 2 units, and the 22-pixel strip is 44 units high.
    if (!(pixelsPerUnit > 0)) return 1.0f;
    return 1.0f / pixelsPerUnit;
}

Rect MenuBar::stripRect() const {
    if (!Director::hasInstance()) return Rect();
    const Vec2 origin = Director::getInstance()->getVisibleOrigin();
    const Size size = Director::getInstance()->getVisibleSize();
    const float height = kStripPixels * unit();
    return Rect(origin.x, origin.y + size.height - height, size.width, height);
}

// Searches the rectangles of the last refresh(). While refresh() is running it already finds the
// items of the levels laid out so far, which is how a submenu finds the row it opens from.
Rect MenuBar::itemRect(const PlayerMenuItemLinux* item) const {
    for (const Hit& hit : _hits) {
        if (hit.item == item) return hit.rect;
    }
    return Rect();
}

// Replaces the whole chain, so any submenus that were open go too. An index out of range, as with
// F10 when there are no menus, changes nothing.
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
    // Read before anything is changed, since closing a menu can also hide the strip.
    const bool shown = isShown();
    // Goes backwards because deeper menus are added later: where a submenu moved back into view
    // overlaps its parent, the submenu's row wins.
    for (auto hit = _hits.rbegin(); hit != _hits.rend(); ++hit) {
        if (!hit->rect.containsPoint(point)) continue;
        // Copied out of the hit because refresh() and close() empty _hits, after which the
        // iterator must not be used.
        PlayerMenuItemLinux* item = hit->item;
        if (item->isGroup() || hit->level == 0) {
            // A title or a submenu: (re)open the chain up to it.
            const bool wasOpen = hit->level < _openPath.size() && _openPath[hit->level] == item;
            // A hit of level n exists only while at least n menus are open, so this shortens the
            // chain and never pads it with null entries. Clicking an open top title leaves the
            // chain empty and closes it. Clicking an open submenu's row puts that row back and
            // closes only what lies deeper.
            _openPath.resize(hit->level);
            if (!(wasOpen && hit->level == 0)) _openPath.push_back(item);
            refresh();
        } else if (clickable(item)) {
            // Closed first, so the item's action starts with the bar already shut. A disabled row
            // gets past both branches: its click is taken, and the menu stays open.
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
    // Moves that stay on the same side of the strip's edge return here, so moving about on the
    // strip does not restart the dwell count. Crossing the edge either way sets it to zero.
    if (over == _hovered) return;
    const bool wasShown = isShown();
    _hovered = over;
    _hoverFrames = 0;
    if (wasShown != isShown()) refresh();
}

void MenuBar::tick() {
    // Counting stops at kDwellFrames, so the strip is built once when it appears and not on each
    // later frame.
    if (!_hovered || _hoverFrames >= kDwellFrames) return;
    if (++_hoverFrames == kDwellFrames) refresh();
}

bool MenuBar::keyPressed(EventKeyboard::KeyCode key) {
    // Must come before the shortcut test and before the early returns, so that the held modifiers
    // stay known whatever happens to the key.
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
        // Going down from the root, each parent has just been found among live children, so it may
        // be read. The entry under test is only compared by address and never followed, as its
        // item may no longer exist.
        const PlayerMenuItemLinux* parent = i == 0 ? &_menus->root() : _openPath[i - 1];
        const auto& siblings = parent->children();
        if (std::find(siblings.begin(), siblings.end(), _openPath[i]) == siblings.end()) {
            _openPath.resize(i);
            break;
        }
    }
    // Leaves _hits empty, so a hidden bar has no rectangles for a click to land on.
    if (!isShown() || _menus->root().children().empty()) return;

    // Everything is measured in the window's pixels (u visible-area units
    // each), whatever the game's design size: the text is rendered at its
    // pixel size and scaled by u, so each of its texels lands on one pixel of
    // the window, and the corners of texts are put on the pixel grid.
    const float u = unit();
    const Vec2 visibleOrigin = Director::getInstance()->getVisibleOrigin();
    const Size visibleSize = Director::getInstance()->getVisibleSize();
    // Rounds the distance from the visible origin to whole pixels: with u = 0.5 and origin 0, 10.3
    // becomes 21 pixels, which is 10.5.
    const auto snap = [u](float value, float origin) { return origin + std::round((value - origin) / u) * u; };
    const float pad = 8 * u;
    auto* draw = DrawNode::create();
    addChild(draw);
    const auto measure = [u](const std::string& shown) {
        return Label::createWithSystemFont(shown, "", kFontPixels)->getContentSize().width * u;
    };
    // A text whose left (anchorX 0) or right (anchorX 1) end is at x, centred on y.
    const auto text = [&](const std::string& shown, const Color3B& colour, float x, float y, float anchorX) {
        Label* label = Label::createWithSystemFont(shown, "", kFontPixels);
        label->setTextColor(Color4B(colour.r, colour.g, colour.b, 255));
        label->setScale(u);
        const Size size = label->getContentSize();
        label->setAnchorPoint(Vec2::ZERO);
        label->setPosition(
            Vec2(snap(x - size.width * u * anchorX, visibleOrigin.x), snap(y - size.height * u / 2, visibleOrigin.y)));
        addChild(label, 1);
    };

    // The strip and its titles.
    const Rect strip = stripRect();
    draw->drawSolidRect(strip.origin, Vec2(strip.getMaxX(), strip.getMaxY()), kBarColour);
    draw->drawLine(strip.origin, Vec2(strip.getMaxX(), strip.origin.y), kLineColour);
    float x = strip.origin.x + pad / 2;
    const float middle = strip.getMidY();
    for (PlayerMenuItemLinux* top : _menus->root().children()) {
        const float width = measure(shownTitle(top)) + 2 * pad;
        const Rect rect(x, strip.origin.y, width, strip.size.height);
        if (!_openPath.empty() && _openPath[0] == top)
            draw->drawSolidRect(rect.origin, Vec2(rect.getMaxX(), rect.getMaxY()), kOpenColour);
        text(shownTitle(top), clickable(top) ? kTextColour : kDisabledColour, x + pad, middle, 0);
        // Titles are added before the menus are laid out, because the first open menu takes its
        // left edge from this rectangle.
        _hits.push_back({rect, top, 0});
        x += width;
    }

    // The open menus, each below or beside the one before, whole: a menu
    // taller than the room under the strip goes on in further columns, and
    // one that would leave the visible area is moved back into it.
    const float room = strip.origin.y - visibleOrigin.y;
    for (std::size_t level = 0; level < _openPath.size(); ++level) {
        PlayerMenuItemLinux* menu = _openPath[level];
        Vec2 corner;  // top-left of the panel
        if (level == 0) {
            corner = Vec2(itemRect(menu).origin.x, strip.origin.y);
        } else {
            const Rect parentRow = itemRect(menu);
            corner = Vec2(parentRow.getMaxX(), parentRow.getMaxY());
        }
        const auto& items = menu->children();
        // Also keeps the maximum below from being taken over an empty list.
        if (items.empty()) continue;
        // Width: the widest title plus the widest shortcut.
        float titleWidth = 0;
        float shortcutWidth = 0;
        std::vector<float> heights;
        std::vector<bool> separators;
        for (PlayerMenuItemLinux* item : items) {
            separators.push_back(item->isSeparator());
            heights.push_back((item->isSeparator() ? kSeparatorPixels : kRowPixels) * u);
            if (item->isSeparator()) continue;
            titleWidth = std::max(titleWidth, measure(shownTitle(item)));
            const std::string keys = shortcutText(item);
            if (!keys.empty()) shortcutWidth = std::max(shortcutWidth, measure(keys));
        }
        const std::vector<int> columns = menuColumns(heights, separators, room);
        // A menu of separators alone still gets its (empty) panel.
        const int columnCount = std::max(1, *std::max_element(columns.begin(), columns.end()) + 1);
        std::vector<float> columnHeights(static_cast<std::size_t>(columnCount), 0.0f);
        for (std::size_t i = 0; i < items.size(); ++i) {
            // Separators marked -1 add no height, so the panel is as tall as its tallest column of
            // drawn rows.
            if (columns[i] >= 0) columnHeights[static_cast<std::size_t>(columns[i])] += heights[i];
        }
        const float checkWidth = 18 * u;
        // Check column, title, gap, shortcut and right margin. In pixels, a title of 100 and a
        // shortcut of 60 give 18 + 100 + 24 + 60 + 8 = 210; without shortcuts it is 18 + 100 + 8 +
        // 8 = 134.
        const float columnWidth = checkWidth + titleWidth + (shortcutWidth > 0 ? 3 * pad + shortcutWidth : pad) + pad;
        const float width = columnWidth * static_cast<float>(columnCount);
        const float height = *std::max_element(columnHeights.begin(), columnHeights.end());
        // Raises the panel until its bottom meets the visible bottom, but never above the strip's
        // lower edge. With the bottom at 0, a corner at 100 and a height of 300, the corner moves
        // to 300.
        if (corner.y - height < visibleOrigin.y) corner.y = std::min(strip.origin.y, visibleOrigin.y + height);
        // Shifts left just far enough to fit. A panel wider than the visible area starts at its
        // left edge and runs over on the right.
        if (corner.x + width > visibleOrigin.x + visibleSize.width)
            corner.x = std::max(visibleOrigin.x, visibleOrigin.x + visibleSize.width - width);
        const Rect panel(corner.x, corner.y - height, width, height);
        draw->drawSolidRect(panel.origin, Vec2(panel.getMaxX(), panel.getMaxY()), kBarColour);
        draw->drawRect(panel.origin, Vec2(panel.getMaxX(), panel.getMaxY()), kLineColour);

        // One running top edge for each column, since the rows come in menu order and each goes
        // below the last row of its own column.
        std::vector<float> tops(static_cast<std::size_t>(columnCount), panel.getMaxY());
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (columns[i] < 0) continue;
            PlayerMenuItemLinux* item = items[i];
            const auto column = static_cast<std::size_t>(columns[i]);
            const float left = panel.origin.x + columnWidth * static_cast<float>(column);
            float& top = tops[column];
            if (item->isSeparator()) {
                const float y = top - heights[i] / 2;
                draw->drawLine(Vec2(left + pad / 2, y), Vec2(left + columnWidth - pad / 2, y), kLineColour);
                top -= heights[i];
                continue;
            }
            const Rect row(left, top - heights[i], columnWidth, heights[i]);
            const bool inPath = level + 1 < _openPath.size() && _openPath[level + 1] == item;
            if (inPath) draw->drawSolidRect(row.origin, Vec2(row.getMaxX(), row.getMaxY()), kOpenColour);
            const Color3B colour = clickable(item) ? kTextColour : kDisabledColour;
            const float y = row.getMidY();
            if (item->isChecked()) text("\u2713", colour, row.origin.x + pad / 2, y, 0);
            text(shownTitle(item), colour, row.origin.x + checkWidth, y, 0);
            if (item->isGroup()) {
                text("\u25B8", colour, row.getMaxX() - pad, y, 1);
            } else {
                const std::string keys = shortcutText(item);
                if (!keys.empty()) text(keys, colour, row.getMaxX() - pad, y, 1);
            }
            // One more than the index of the menu holding it, as level 0 is the strip. The next
            // pass of the loop looks this entry up to place the submenu.
            _hits.push_back({row, item, level + 1});
            top -= heights[i];
        }
    }
}

}  // namespace stage2d
