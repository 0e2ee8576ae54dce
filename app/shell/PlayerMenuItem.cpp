/*
 * Builds menu items and turns their shortcut texts into a modifier mask and a key. Items are
 * reference counted, and the destructor undoes the links between parent and children.
 */
#include "app/shell/PlayerMenuItem.h"

namespace stage2d::player {

// "ctrl+shift+S" sets kCtrl and kShift and the key 's'. Longer unknown pieces such as "f5" are
// ignored, a later single character replaces an earlier one, and "+" itself cannot be a key
// because it always splits.
MenuShortcut parseMenuShortcut(const std::string& text) {
    MenuShortcut shortcut;
    std::size_t start = 0;
    for (;;) {
        const std::size_t plus = text.find('+', start);
        const std::string piece = text.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
        if (piece == "super" || piece == "ctrl") {
            shortcut.modifiers |= MenuShortcut::kCtrl;
        } else if (piece == "shift") {
            shortcut.modifiers |= MenuShortcut::kShift;
        } else if (piece == "alt") {
            shortcut.modifiers |= MenuShortcut::kAlt;
        } else if (piece.size() == 1) {
            const char c = piece[0];
            shortcut.key = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        }
        if (plus == std::string::npos) return shortcut;
        start = plus + 1;
    }
}

PlayerMenuItemLinux* PlayerMenuItemLinux::create(const std::string& menuId, const std::string& title) {
    auto* item = new PlayerMenuItemLinux();
    item->_menuId = menuId;
    item->_title = title;
    // The caller gets no reference of its own and must retain the item to keep it.
    item->autorelease();
    return item;
}

PlayerMenuItemLinux::~PlayerMenuItemLinux() {
    for (PlayerMenuItemLinux* child : _children) {
        // Cleared before the release, so a child destroyed by it does not release this
        // half-destroyed parent in turn.
        child->_parent = nullptr;
        child->release();
    }
    if (_parent != nullptr) _parent->release();
}

void PlayerMenuItemLinux::setTitle(const std::string& title) {
    // An empty title keeps the old one.
    if (!title.empty()) _title = title;
}

void PlayerMenuItemLinux::setEnabled(bool enabled) { _isEnabled = enabled; }

void PlayerMenuItemLinux::setChecked(bool checked) { _isChecked = checked; }

void PlayerMenuItemLinux::setShortcut(const std::string& shortcut) {
    _shortcut = shortcut;
    // A separator stores the text but leaves its parsed shortcut untouched.
    if (!isSeparator()) _parsedShortcut = parseMenuShortcut(shortcut);
}

}  // namespace stage2d::player
