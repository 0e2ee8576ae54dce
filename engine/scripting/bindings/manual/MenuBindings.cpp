#include "scripting/bindings/manual/MenuBindings.h"

#include <lua.hpp>

#include <string>

#include "menu/Menu.h"
#include "menu/MenuItem.h"
#include "menu/MenuItemLabel.h"
#include "menu/MenuItemSprite.h"
#include "menu/MenuItemToggle.h"
#include "scripting/bindings/BindingSupport.h"
#include "scripting/bindings/manual/ClassFunctions.h"
#include "scripting/lua/ScriptHandlerMgr.h"
#include "scripting/lua/conversions/LuaContainerConversions.h"
#include "scripting/lua/tolua/CallHolds.h"

namespace stage2d::bindings {

namespace {

constexpr const char* kCountMessage1 = "%s has wrong number of arguments: %d, was expecting %d\n";

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
int wrongCount(lua_State* L, const char* format, const char* scriptName, int argc, int expected) {
    return luaL_error(L, format, scriptName, argc, expected);
}
int wrongCount(lua_State* L, const char* format, int argc, int expected) {
    return luaL_error(L, format, argc, expected);
}
#pragma GCC diagnostic pop

// The object at `index` when it is a live proxy of `luaType` (or derived),
// held for the running bound call; null for nil and every other value.
template <class T>
T* objectAt(lua_State* L, int index, const char* luaType) {
    if (lua_type(L, index) != LUA_TUSERDATA || !luaval_is_usertype(L, index, luaType, 0)) return nullptr;
    T* object = proxyPointerAs<T>(tolua_tousertype(L, index, nullptr));
    holdForBoundCall(object);
    return object;
}

// A string argument; nil (and any non-string) reads as empty.
std::string stringAt(lua_State* L, int index) {
    size_t length = 0;
    const char* text = lua_type(L, index) == LUA_TSTRING ? lua_tolstring(L, index, &length) : nullptr;
    return text ? std::string(text, length) : std::string();
}

// @script cc.MenuItem:registerScriptTapHandler
//   obj:registerScriptTapHandler(handler: function)
//   calls handler(tag: integer, item: cc.MenuItem)
//   Called when the item is activated (clicked and released on it inside its cc.Menu); the tag is the
//   item's getTag(). Replaces the handler set before.
int registerTapHandler(lua_State* L) {
    const int argc = lua_gettop(L) - 1;
    if (argc != 1) return wrongCount(L, kCountMessage1, "cc.MenuItem:registerScriptTapHandler", argc, 1);
    const int handler = toluafix_ref_function(L, 2, 0);
    // Read last: nothing after it runs script code.
    auto* self = receiver<MenuItem>(L, "cc.MenuItem", "registerScriptTapHandler");
    ScriptHandlerMgr::getInstance()->addObjectHandler(self, handler, ScriptHandlerMgr::HandlerType::MENU_CLICKED);
    return 0;
}

// @script cc.MenuItem:unregisterScriptTapHandler
//   obj:unregisterScriptTapHandler()
int unregisterTapHandler(lua_State* L) {
    const int argc = lua_gettop(L) - 1;
    if (argc != 0) return wrongCount(L, kCountMessage1, "cc.MenuItem:unregisterScriptTapHandler", argc, 0);
    auto* self = receiver<MenuItem>(L, "cc.MenuItem", "unregisterScriptTapHandler");
    ScriptHandlerMgr::getInstance()->removeObjectHandler(self, ScriptHandlerMgr::HandlerType::MENU_CLICKED);
    return 0;
}

// @script cc.MenuItemImage:create
//   cc.MenuItemImage:create() -> cc.MenuItemImage
//   cc.MenuItemImage:create(normal: string, selected: string) -> cc.MenuItemImage
//   cc.MenuItemImage:create(normal: string, selected: string, disabled: string) -> cc.MenuItemImage
//   The item's pictures by file name.
int menuItemImageCreate(lua_State* L) {
    const int argc = lua_gettop(L) - 1;
    MenuItemImage* item = nullptr;
    if (argc == 0) {
        item = MenuItemImage::create();
    } else if (argc == 2 || argc == 3) {
        item = MenuItemImage::create(stringAt(L, 2), stringAt(L, 3), argc == 3 ? stringAt(L, 4) : std::string());
    } else {
        return wrongCount(L, kCountMessage1, "cc.MenuItemImage:create", argc, 0);
    }
    object_to_luaval(L, "cc.MenuItemImage", item);
    return 1;
}

// @script cc.MenuItemLabel:create
//   cc.MenuItemLabel:create(label: cc.Node) -> cc.MenuItemLabel
//   An item showing the label (a cc.Label); it grows a little while pressed.
int menuItemLabelCreate(lua_State* L) {
    const int argc = lua_gettop(L) - 1;
    if (argc != 1) return wrongCount(L, kCountMessage1, "cc.MenuItemLabel:create", argc, 1);
    if (const int gone = goneArgument(L)) return raiseGone(L, gone, "cc.MenuItemLabel:create");
    object_to_luaval(L, "cc.MenuItemLabel", MenuItemLabel::create(objectAt<Node>(L, 2, "cc.Node")));
    return 1;
}

// @script cc.MenuItemFont:create
//   cc.MenuItemFont:create(text: string) -> cc.MenuItemFont
int menuItemFontCreate(lua_State* L) {
    const int argc = lua_gettop(L) - 1;
    if (argc != 1) return wrongCount(L, kCountMessage1, "cc.MenuItemFont:create", argc, 1);
    object_to_luaval(L, "cc.MenuItemFont", MenuItemFont::create(stringAt(L, 2)));
    return 1;
}

// @script cc.MenuItemSprite:create
//   cc.MenuItemSprite:create(normal: cc.Node, selected: cc.Node) -> cc.MenuItemSprite
//   cc.MenuItemSprite:create(normal: cc.Node, selected: cc.Node, disabled: cc.Node) -> cc.MenuItemSprite
int menuItemSpriteCreate(lua_State* L) {
    const int argc = lua_gettop(L) - 1;
    if (argc != 2 && argc != 3) return wrongCount(L, kCountMessage1, "cc.MenuItemSprite:create", argc, 3);
    if (const int gone = goneArgument(L)) return raiseGone(L, gone, "cc.MenuItemSprite:create");
    Node* disabled = argc == 3 ? objectAt<Node>(L, 4, "cc.Node") : nullptr;
    MenuItemSprite* item =
        MenuItemSprite::create(objectAt<Node>(L, 2, "cc.Node"), objectAt<Node>(L, 3, "cc.Node"), disabled);
    object_to_luaval(L, "cc.MenuItemSprite", item);
    return 1;
}

// @script cc.MenuItemToggle:create
//   cc.MenuItemToggle:create(item1: cc.MenuItem, item2: cc.MenuItem, ...) -> cc.MenuItemToggle
//   Each activation shows the next item; the first shows at the start. Values that are no menu item are
//   skipped; an argument whose object no longer exists is an error.
int menuItemToggleCreate(lua_State* L) {
    const int argc = lua_gettop(L) - 1;
    if (argc < 1) return wrongCount(L, kCountMessage1, "cc.MenuItemToggle:create", argc, 1);
    if (const int gone = goneArgument(L)) return raiseGone(L, gone, "cc.MenuItemToggle:create");
    MenuItemToggle* toggle = MenuItemToggle::create();
    if (toggle == nullptr) return 0;
    for (int i = 2; i <= argc + 1; ++i) {
        if (MenuItem* item = objectAt<MenuItem>(L, i, "cc.MenuItem")) toggle->addSubItem(item);
    }
    toggle->setSelectedIndex(0);
    object_to_luaval(L, "cc.MenuItemToggle", toggle);
    return 1;
}

// @script cc.Menu:create
//   cc.Menu:create() -> cc.Menu
//   cc.Menu:create(item1: cc.MenuItem, item2: cc.MenuItem, ...) -> cc.Menu
//   A layer that sends clicks to its items (registerScriptTapHandler). Items are placed relative to the
//   menu's position; values that are no menu item are skipped; an argument whose object no longer
//   exists is an error.
int menuCreate(lua_State* L) {
    const int argc = lua_gettop(L) - 1;
    if (lua_type(L, 1) != LUA_TTABLE) {
        return wrongCount(L, "create wrong number of arguments: %d, was expecting %d\n", lua_gettop(L), 0);
    }
    if (const int gone = goneArgument(L)) return raiseGone(L, gone, "cc.Menu:create");
    Failure failure;
    const int status = attempt(failure, [&]() -> int {
        Vector<MenuItem*> items;
        // Only menu items join: nil, other values and other objects are skipped.
        for (int i = 2; i <= argc + 1; ++i) {
            if (MenuItem* item = objectAt<MenuItem>(L, i, "cc.MenuItem")) items.pushBack(item);
        }
        object_to_luaval(L, "cc.Menu", argc == 0 ? Menu::create() : Menu::createWithArray(items));
        return kPushed;
    });
    return finish(L, status, failure, "cc.Menu:create", kCountMessage1, "cc.Menu:create", argc, 0);
}

// @script cc.Menu:alignItemsInRows cc.Menu:alignItemsInColumns
//   obj:alignItemsInColumns(count1: integer, count2: integer, ...)
//   obj:alignItemsInRows(count1: integer, count2: integer, ...)
//   alignItemsInColumns: one number per row, top down, the items side by side in it; alignItemsInRows: one
//   number per column, left to right, the items stacked in it. Numbers that do not add up to the number of
//   items, or hold a 0, are refused with a log line and the items stay where they are.
template <bool Rows>
int menuAlign(lua_State* L) {
    const int argc = lua_gettop(L) - 1;
    const char* name = Rows ? "tolua_stage2d_Menu_alignItemsInRows" : "tolua_stage2d_Menu_alignItemsInColumns";
    if (argc < 1) {
        return wrongCount(L,
                          Rows ? "'alignItemsInRows' has wrong number of arguments in "
                                 "tolua_stage2d_Menu_alignItemsInRows: %d, was expecting %d\n"
                               : "'alignItemsInColumns' has wrong number of arguments in "
                                 "tolua_stage2d_Menu_alignItemsInColumns: %d, was expecting %d\n",
                          argc, 1);
    }
    Failure failure;
    const int status = attempt(failure, [&]() -> int {
        ValueVector counts;
        for (int i = 2; i <= argc + 1; ++i) {
            const int type = lua_type(L, i);
            if (type != LUA_TNUMBER && type != LUA_TSTRING && type != LUA_TBOOLEAN && type != LUA_TTABLE) continue;
            Value value;
            if (luaval_to_ccvalue(L, i, &value, name)) counts.push_back(value);
        }
        auto* self = receiver<Menu>(L, "cc.Menu", Rows ? "alignItemsInRows" : "alignItemsInColumns");
        if (Rows) {
            self->alignItemsInRowsWithArray(counts);
        } else {
            self->alignItemsInColumnsWithArray(counts);
        }
        return kPushed;
    });
    if (status == kPushed) return 0;
    return finish(L, status, failure, name, kCountMessage1, name, argc, 1);
}

}  // namespace

void storeMenuFunctions(lua_State* L) {
    storeClassFunctions(
        L, "cc.MenuItem",
        {{"registerScriptTapHandler", registerTapHandler}, {"unregisterScriptTapHandler", unregisterTapHandler}});
    storeClassFunctions(L, "cc.MenuItemImage", {{"create", menuItemImageCreate}});
    storeClassFunctions(L, "cc.MenuItemLabel", {{"create", menuItemLabelCreate}});
    storeClassFunctions(L, "cc.MenuItemFont", {{"create", menuItemFontCreate}});
    storeClassFunctions(L, "cc.MenuItemSprite", {{"create", menuItemSpriteCreate}});
    storeClassFunctions(L, "cc.MenuItemToggle", {{"create", menuItemToggleCreate}});
    storeClassFunctions(
        L, "cc.Menu",
        {{"create", menuCreate}, {"alignItemsInRows", menuAlign<true>}, {"alignItemsInColumns", menuAlign<false>}});
}

}  // namespace stage2d::bindings
