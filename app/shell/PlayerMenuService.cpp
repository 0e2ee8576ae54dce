/*
 * Keeps a tree of menu items under an unseen root, with a map from id to item beside it, and turns
 * clicks into director events. The tree carries the ownership: a parent's children list retains
 * each item, and each item retains its parent. The map holds bare pointers, so both must change
 * together, which addItem and removeItem see to. After a change the siblings are renumbered, so
 * that an item's order equals its place in the list.
 */
#include "app/shell/PlayerMenuService.h"

#include <algorithm>

#include "app/shell/AppEvent.h"
#include "core/base/HeldEvent.h"
#include "foundation/base/Log.h"
#include "scene/director/Director.h"
#include "scene/director/EventDispatcher.h"

namespace stage2d::player {

namespace {

// Shared by all services in the process, so a switch made through one service also holds for a
// service created later.
bool g_menuBarEnabled = true;

// Bytes from 0x80 up are copied unchanged, so an id in UTF-8 stays UTF-8 in the JSON text.
void appendJsonString(std::string& out, const std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        // Where char is signed, a byte such as 0xC3 is negative and would pass the test for
        // control bytes below; the unsigned copy prevents that.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (byte < 0x20) {
                    out += "\\u00";
                    out += kHex[byte >> 4];
                    out += kHex[byte & 0xF];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

// The walk ends at the root or at null, so an item that hangs in another service's tree fails the
// comparison.
bool isInTree(const PlayerMenuItemLinux* item, const PlayerMenuItemLinux* root) {
    while (item != nullptr && item != root) item = item->parent();
    return item == root;
}

}  // namespace

// The id a"b gives {"data":"a\"b","name":"menuClicked"}.
std::string menuClickData(const std::string& menuId) {
    std::string data = "{\"data\":";
    appendJsonString(data, menuId);
    data += ",\"name\":\"menuClicked\"}";
    return data;
}

PlayerMenuServiceLinux::PlayerMenuServiceLinux() : _root(PlayerMenuItemLinux::create("", "")) {
    // The new root is autoreleased, so the service needs its own reference; the destructor gives
    // it back.
    _root->retain();
    _items.max_load_factor(1.0f);
}

PlayerMenuServiceLinux::~PlayerMenuServiceLinux() {
    log("~PlayerMenuServiceLinux");
    // Each item holds its parent: the items leave the tree first, so none
    // is kept alive by its children.
    while (!_root->children().empty()) {
        // The siblings are all going, so renumbering them is skipped. The break keeps a removal
        // that fails from looping forever on the same first child.
        if (!removeItem(_root->children().front()->getMenuId(), false)) break;
    }
    _items.clear();
    _root->release();
}

bool PlayerMenuServiceLinux::isMenuBarEnabled() { return g_menuBarEnabled; }

void PlayerMenuServiceLinux::setMenuBarEnabled(bool enabled) { g_menuBarEnabled = enabled; }

PlayerMenuItem* PlayerMenuServiceLinux::addItem(const std::string& menuId, const std::string& title) {
    // The empty parent id selects the top level, and MAX_ORDER is clamped to the end of its list.
    return addItem(menuId, title, "", MAX_ORDER);
}

PlayerMenuItem* PlayerMenuServiceLinux::addItem(const std::string& menuId, const std::string& title,
                                                const std::string& parentId, int order) {
    // A reused id would overwrite the map entry while the older item stayed in the tree, out of
    // reach by id.
    if (menuId.empty() || title.empty() || _items.count(menuId) != 0) return nullptr;
    PlayerMenuItemLinux* parent = _root;
    if (!parentId.empty()) {
        const auto found = _items.find(parentId);
        if (found != _items.end()) parent = found->second;
    }
    // Becoming a parent makes an item a group, which click refuses. Removing the children does not
    // clear the flag.
    if (parent != _root) parent->setGroup();

    PlayerMenuItemLinux* item = PlayerMenuItemLinux::create(menuId, title);
    item->_parent = parent;
    // This is the child's reference on its parent; the one taken on the item below belongs to the
    // children list.
    parent->retain();

    const int count = static_cast<int>(parent->_children.size());
    // With three children, order -5 gives index 0, order 1 gives 1, and 9999 gives 3, the end.
    const int index = std::clamp(order, 0, count);
    parent->_children.insert(parent->_children.begin() + index, item);
    item->retain();
    _items[menuId] = item;
    renumber(parent);
    return item;
}

// The pointer comes without a reference for the caller, who must retain it to keep it past a
// removal.
PlayerMenuItem* PlayerMenuServiceLinux::getItem(const std::string& menuId) {
    const auto found = _items.find(menuId);
    return found == _items.end() ? nullptr : found->second;
}

bool PlayerMenuServiceLinux::removeItem(const std::string& menuId) { return removeItem(menuId, true); }

// Works depth first: each recursive call takes the first child out of the list, so the loop
// shrinks it to empty before the item itself goes. If a child cannot be removed, the item stays
// and the result is false.
bool PlayerMenuServiceLinux::removeItem(const std::string& menuId, bool renumberParent) {
    const auto found = _items.find(menuId);
    if (found == _items.end()) return false;
    PlayerMenuItemLinux* item = found->second;
    while (!item->_children.empty()) {
        if (!removeItem(item->_children.front()->getMenuId(), false)) break;
    }
    if (!item->_children.empty()) return false;

    PlayerMenuItemLinux* parent = item->_parent;
    // The recursive calls erased other entries, and unordered_map keeps the remaining iterators
    // valid, so `found` can still be used here.
    _items.erase(found);
    std::vector<PlayerMenuItemLinux*>& siblings = parent->_children;
    siblings.erase(std::find(siblings.begin(), siblings.end(), item));
    // The parent may go with its last holder: keep it for the renumbering.
    parent->retain();
    // Drops the reference of the children list. This may destroy the item, so nothing below
    // touches it.
    item->release();
    if (renumberParent) renumber(parent);
    parent->release();
    return true;
}

void PlayerMenuServiceLinux::renumber(PlayerMenuItemLinux* parent) {
    int index = 0;
    for (PlayerMenuItemLinux* child : parent->_children) child->setOrder(index++);
}

void PlayerMenuServiceLinux::click(PlayerMenuItemLinux* item) {
    if (item == nullptr || item->isSeparator() || item->isGroup() || !item->isEnabled() || !g_menuBarEnabled) return;
    // Checked before the event is built: an item outside this tree, or a process without a
    // director, raises nothing.
    if (!isInTree(item, _root) || !Director::hasInstance()) return;
    HeldEvent<AppEvent> event("APP.EVENT", AppEvent::kMenuClicked);
    event->setDataString(menuClickData(item->getMenuId()));
    event->setUserData(item);
    // A listener may remove the item: it stays alive for the dispatch. A
    // listener that keeps the event finds no item in it afterwards.
    item->retain();
    Director::getInstance()->getEventDispatcher()->dispatchEvent(event.get());
    event->setUserData(nullptr);
    item->release();
}

// The modifiers must be equal, not just contained: Ctrl+Shift (3) does not find an item with Ctrl
// alone (1). If two items share a shortcut, the map's unspecified order decides which one is
// returned. The menu bar switch is not consulted here; click tests it.
PlayerMenuItemLinux* PlayerMenuServiceLinux::findShortcut(char key, unsigned modifiers) const {
    // Items without a shortcut hold key 0 and modifiers 0, so a search for key 0 could otherwise
    // match them.
    if (key == 0) return nullptr;
    for (const auto& [id, item] : _items) {
        const MenuShortcut& shortcut = item->shortcut();
        if (shortcut.key == key && shortcut.modifiers == modifiers && item->isEnabled() && !item->isGroup())
            return item;
    }
    return nullptr;
}

}  // namespace stage2d::player
