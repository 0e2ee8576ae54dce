#pragma once

#include <string>
#include <vector>

#include "foundation/base/Ref.h"

namespace stage2d::player {

// One entry of the player's menus. The title "-" makes a separator.
class PlayerMenuItem : public Ref {
public:
    ~PlayerMenuItem() override = default;

    std::string getMenuId() const { return _menuId; }
    std::string getTitle() const { return _title; }
    int getOrder() const { return _order; }
    bool isGroup() const { return _isGroup; }
    bool isEnabled() const { return _isEnabled; }
    bool isChecked() const { return _isChecked; }
    std::string getShortcut() const { return _shortcut; }

    virtual void setTitle(const std::string& title) = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual void setChecked(bool checked) = 0;
    virtual void setShortcut(const std::string& shortcut) = 0;

protected:
    std::string _menuId;
    std::string _title;
    int _order = 0;
    bool _isGroup = false;
    bool _isEnabled = true;
    bool _isChecked = false;
    std::string _shortcut;
};

// A parsed shortcut: the modifiers and the one key (lower case; 0 for none).
struct MenuShortcut {
    static constexpr unsigned kCtrl = 1;
    static constexpr unsigned kShift = 2;
    static constexpr unsigned kAlt = 4;
    unsigned modifiers = kCtrl;
    char key = 0;
};

// "super+shift+r" and the like: pieces joined by "+"; "super" and "ctrl"
// add Ctrl (the desktop's command key), "shift" Shift, "alt" Alt; any other
// piece of one byte is the key (the last one wins); longer pieces are
// ignored. Ctrl is always present, as the command key is on the menus this
// model follows.
MenuShortcut parseMenuShortcut(const std::string& text);

// The desktop's menu item: held by its parent's children list (retained),
// it holds its parent in turn. The drawn menu bar shows it.
class PlayerMenuItemLinux : public PlayerMenuItem {
public:
    // Autoreleased.
    static PlayerMenuItemLinux* create(const std::string& menuId, const std::string& title);
    ~PlayerMenuItemLinux() override;

    // An empty title is ignored.
    void setTitle(const std::string& title) override;
    void setEnabled(bool enabled) override;
    void setChecked(bool checked) override;
    // A separator stores the text but takes no shortcut.
    void setShortcut(const std::string& shortcut) override;

    bool isSeparator() const { return _title == "-"; }
    const MenuShortcut& shortcut() const { return _parsedShortcut; }
    PlayerMenuItemLinux* parent() const { return _parent; }
    const std::vector<PlayerMenuItemLinux*>& children() const { return _children; }

private:
    friend class PlayerMenuServiceLinux;
    PlayerMenuItemLinux() = default;
    void setOrder(int order) { _order = order; }
    void setGroup() { _isGroup = true; }

    PlayerMenuItemLinux* _parent = nullptr;
    std::vector<PlayerMenuItemLinux*> _children;  // retained, in menu order
    MenuShortcut _parsedShortcut{0, 0};
};

}  // namespace stage2d::player
