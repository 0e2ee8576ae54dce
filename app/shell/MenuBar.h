#pragma once

#include <array>
#include <vector>

#include "core/base/EventKeyboard.h"
#include "foundation/math/Rect.h"
#include "scene/node/Node.h"

namespace stage2d {

class EventListener;
class EventListenerCustom;
class EventListenerKeyboard;
class EventListenerMouse;
class EventMouse;
class EventListenerTouchOneByOne;

namespace player {
class PlayerMenuItemLinux;
class PlayerMenuServiceLinux;
}  // namespace player

// The player's menu bar, drawn by the engine over the scene (the director's
// notification node): a strip along the top of the visible area with the
// top-level menus, shown once the pointer has rested on it for a few frames
// (a click that merely passes through the top of the window stays the
// game's), and while a menu is open.
// A click on a title (or F10, which opens the first menu) opens its menu:
// items with their check marks and shortcuts, separators, disabled items in
// grey, and submenus that open to the side. The bar and its menus are drawn
// at the window's own scale (their sizes are the window's pixels, whatever
// the game's design size) and whole: a menu taller than the room under the
// strip goes on in further columns. A click on an item reports it
// through the menu service; a click elsewhere, or Escape, closes the menu.
// While a menu is open, or the strip is shown, the clicks it takes do not
// reach the game. Shortcuts (Ctrl, with Shift and Alt, and a letter or
// digit) click their item from the keyboard. Main thread only.
class MenuBar : public Node {
public:
    static constexpr float kStripPixels = 22;
    static constexpr float kRowPixels = 22;
    static constexpr float kSeparatorPixels = 9;
    // Frames the pointer rests on the strip before it shows.
    static constexpr int kDwellFrames = 12;

    static MenuBar* create(player::PlayerMenuServiceLinux* menus);
    ~MenuBar() override;

    // Registers the input listeners on the director's dispatcher / removes them.
    void attach();
    void detach();

    // Input, in GL coordinates of the visible area. True when taken.
    bool click(const Vec2& point);
    void hover(const Vec2& point);
    // Once per frame (the bar schedules it while attached).
    void tick();
    bool keyPressed(EventKeyboard::KeyCode key);
    void keyReleased(EventKeyboard::KeyCode key);

    bool isOpen() const { return !_openPath.empty(); }
    bool isShown() const { return isOpen() || _hoverFrames >= kDwellFrames; }
    void open(int topIndex);
    void close();
    // Rebuilds what is drawn (after the menus or the view changed).
    void refresh();

    // Where an item is drawn while its menu is open (a zero rectangle when
    // it is not): tests and X-input drivers aim with it.
    Rect itemRect(const player::PlayerMenuItemLinux* item) const;
    Rect stripRect() const;

private:
    explicit MenuBar(player::PlayerMenuServiceLinux* menus) : _menus(menus) {}
    float unit() const;
    Vec2 cursorPoint(EventMouse* event) const;
    // The bar's listeners, held from attach to detach.
    std::array<EventListener*, 4> heldListeners() const;

    struct Hit {
        Rect rect;
        player::PlayerMenuItemLinux* item;
        std::size_t level;  // 0: the strip's titles
    };

    player::PlayerMenuServiceLinux* _menus;
    std::vector<player::PlayerMenuItemLinux*> _openPath;  // open menus, top level first
    std::vector<Hit> _hits;
    bool _hovered = false;
    int _hoverFrames = 0;
    unsigned _modifiers = 0;
    EventListenerTouchOneByOne* _touchListener = nullptr;
    EventListenerMouse* _mouseListener = nullptr;
    EventListenerKeyboard* _keyListener = nullptr;
    EventListenerCustom* _resetListener = nullptr;
};

}  // namespace stage2d
