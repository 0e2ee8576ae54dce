#pragma once

#include <string>
#include <unordered_map>

#include "app/shell/PlayerMenuItem.h"
#include "app/shell/PlayerProtocol.h"

namespace stage2d::player {

// The player's menus: items added under a parent (or at the top level, the
// menu bar) at an order, found and removed by id.
class PlayerMenuServiceProtocol : public PlayerServiceProtocol {
public:
    static constexpr int MAX_ORDER = 9999;

    virtual PlayerMenuItem* addItem(const std::string& menuId, const std::string& title, const std::string& parentId,
                                    int order = MAX_ORDER) = 0;
    virtual PlayerMenuItem* addItem(const std::string& menuId, const std::string& title) = 0;
    virtual PlayerMenuItem* getItem(const std::string& menuId) = 0;
    virtual bool removeItem(const std::string& menuId) = 0;
    virtual void setMenuBarEnabled(bool enabled) = 0;
};

// The JSON text of a click on the item `menuId`: {"data":ID,"name":"menuClicked"},
// without blanks, the id escaped as a JSON string.
std::string menuClickData(const std::string& menuId);

// The desktop's menu service: the model the player's drawn menu bar shows.
// A click (from the bar, or a matching shortcut) leaves it as an AppEvent
// "APP.EVENT" of type 1 dispatched at once through the director's event
// dispatcher, with the item as its user data. Main thread only.
class PlayerMenuServiceLinux : public PlayerMenuServiceProtocol {
public:
    PlayerMenuServiceLinux();
    ~PlayerMenuServiceLinux() override;

    // None for an empty id or title, or an id in use. An unknown parent
    // means the top level; the order is clamped to the parent's children
    // (below 0: first; beyond: last), and the children are renumbered.
    PlayerMenuItem* addItem(const std::string& menuId, const std::string& title, const std::string& parentId,
                            int order = MAX_ORDER) override;
    PlayerMenuItem* addItem(const std::string& menuId, const std::string& title) override;
    PlayerMenuItem* getItem(const std::string& menuId) override;
    // A group's descendants go first; false for an unknown id.
    bool removeItem(const std::string& menuId) override;
    // Off: every item of the service is shown disabled and cannot be clicked.
    void setMenuBarEnabled(bool enabled) override;
    static bool isMenuBarEnabled();

    // The top-level items are the root's children.
    const PlayerMenuItemLinux& root() const { return *_root; }

    // A click on `item`: nothing for a separator, a group, or an item that
    // cannot be clicked (disabled, or the menu bar is off).
    void click(PlayerMenuItemLinux* item);
    // The enabled item whose shortcut is `key` (lower case) with exactly
    // `modifiers` (MenuShortcut bits), or null.
    PlayerMenuItemLinux* findShortcut(char key, unsigned modifiers) const;

private:
    bool removeItem(const std::string& menuId, bool renumber);
    static void renumber(PlayerMenuItemLinux* parent);

    PlayerMenuItemLinux* _root;
    std::unordered_map<std::string, PlayerMenuItemLinux*> _items;  // not retained
};

}  // namespace stage2d::player
