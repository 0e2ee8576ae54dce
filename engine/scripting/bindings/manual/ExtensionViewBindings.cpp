#include "scripting/bindings/manual/ExtensionViewBindings.h"

#include <cmath>
#include <new>

#include <lua.hpp>

#include "foundation/base/NumberConversions.h"
#include "foundation/deprecated/Dictionary.h"
#include "scripting/bindings/BindingSupport.h"
#include "scripting/bindings/manual/ClassFunctions.h"
#include "scripting/bindings/manual/ExtensionViewDelegates.h"
#include "scripting/lua/ScriptHandlerMgr.h"
#include "ui/extension/table/TableView.h"

namespace stage2d::bindings {

namespace {

using Kind = ScriptHandlerMgr::HandlerType;
using extension::ScrollView;
using extension::TableView;

int wrongCount(lua_State* L, const char* format, int argc, int expected) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    return luaL_error(L, format, argc, expected);
#pragma GCC diagnostic pop
}

int wrongCount(lua_State* L, const char* format, const char* scriptName, int argc, int expected) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    return luaL_error(L, format, scriptName, argc, expected);
#pragma GCC diagnostic pop
}

// The handler kinds a script's offset names, counted from the scroll handler:
// a scroll view's two (scroll, zoom), a table view's nine (those two, the four
// cell reports and the three data-source questions). The constants page lists
// the kinds themselves (21 to 29), which a script passing them would store
// where no report ever looks: any offset past the view's kinds is an error.
constexpr int kFirstKind = static_cast<int>(Kind::SCROLLVIEW_SCROLL);
constexpr int kLastScrollViewKind = static_cast<int>(Kind::SCROLLVIEW_ZOOM);
constexpr int kLastTableViewKind = static_cast<int>(Kind::TABLEVIEW_NUMS_OF_CELLS);

// The handler kind of the script's offset at `index` (a non-number is offset
// 0): the base plus the offset truncated toward zero. An offset that is not a
// finite number or names no kind up to `lastKind` raises a script error.
Kind kindAt(lua_State* L, int index, const char* function, int lastKind) {
    const double offset = std::trunc(tolua_tonumber(L, index, 0));
    if (!(offset >= 0.0 && offset <= lastKind - kFirstKind)) {
        luaL_error(L, "%s: handler offset %s out of range [0, %d]", function, luaL_tolstring(L, index, nullptr),
                   lastKind - kFirstKind);
    }
    return static_cast<Kind>(kFirstKind + saturateToInt32(offset));
}

// The dictionary the table view keeps its script delegate and data source
// in: its user object, or a new one in its place when the user object is
// missing or of another kind.
__Dictionary* userDictionary(TableView* table) {
    if (auto* dictionary = dynamic_cast<__Dictionary*>(table->getUserObject())) return dictionary;
    __Dictionary* dictionary = __Dictionary::create();
    if (dictionary != nullptr) table->setUserObject(dictionary);
    return dictionary;
}

// --- cc.ScrollView ---------------------------------------------------------------------

// @script cc.ScrollView:setDelegate
//   obj:setDelegate()
//   Makes the view report its scrolls and zooms to the handlers of registerScriptHandler.
int scrollViewSetDelegate(lua_State* L) {
    auto* self = receiver<ScrollView>(L, "cc.ScrollView", "lua_stage2d_extension_ScrollView_setDelegate");
    const int argc = lua_gettop(L) - 1;
    if (argc != 0) {
        return wrongCount(L, "'setDelegate' function of ScrollView wrong number of arguments: %d, was expecting %d\n",
                          argc, 0);
    }
    auto* delegate = new (std::nothrow) LuaScrollViewDelegate();
    if (delegate == nullptr) return 0;
    self->setUserObject(delegate);
    self->setDelegate(LuaScrollViewDelegate::forViews());
    delegate->release();
    return 0;
}

// @script cc.ScrollView:registerScriptHandler
//   obj:registerScriptHandler(handler: function, kind: integer)
//   calls handler(view: cc.ScrollView)
//   kinds ScriptHandlerType from SCROLLVIEW_SCROLL
//     SCROLLVIEW_SCROLL: the content moved
//     SCROLLVIEW_ZOOM: the content was zoomed
//   The kind is counted from the scroll handler: 0 scroll, 1 zoom; any other number raises an error.
//   Needs setDelegate() first.
int scrollViewRegisterScriptHandler(lua_State* L) {
    auto* self = receiver<ScrollView>(L, "cc.ScrollView", "lua_stage2d_extension_ScrollView_registerScriptHandler");
    const int argc = lua_gettop(L) - 1;
    if (argc != 2) {
        return wrongCount(L, "%s function of ScrollView has wrong number of arguments: %d, was expecting %d\n",
                          "cc.ScrollView:registerScriptHandler", argc, 2);
    }
    const Kind kind = kindAt(L, 3, "cc.ScrollView:registerScriptHandler", kLastScrollViewKind);
    const int handler = toluafix_ref_function(L, 2, 0);
    ScriptHandlerMgr::getInstance()->addObjectHandler(self, handler, kind);
    return 0;
}

// @script cc.ScrollView:unregisterScriptHandler cc.TableView:unregisterScriptHandler
//   obj:unregisterScriptHandler(kind: integer)
//   Forgets the handler of that kind (numbered as registerScriptHandler's).
int scrollViewUnregisterScriptHandler(lua_State* L) {
    auto* self = receiver<ScrollView>(L, "cc.ScrollView", "lua_stage2d_extension_ScrollView_unregisterScriptHandler");
    const int argc = lua_gettop(L) - 1;
    if (argc != 1) {
        return wrongCount(L, "%s function of ScrollView  has wrong number of arguments: %d, was expecting %d\n",
                          "cc.ScrollView:unregisterScriptHandler", argc, 1);
    }
    ScriptHandlerMgr::getInstance()->removeObjectHandler(
        self, kindAt(L, 2, "cc.ScrollView:unregisterScriptHandler", kLastScrollViewKind));
    return 0;
}

// --- cc.TableView ----------------------------------------------------------------------

// @script cc.TableView:setDelegate
//   obj:setDelegate()
//   Makes the table report scrolls and cell touches to the handlers of registerScriptHandler.
int tableViewSetDelegate(lua_State* L) {
    auto* self = receiver<TableView>(L, "cc.TableView", "lua_stage2d_extension_TableView_setDelegate");
    const int argc = lua_gettop(L) - 1;
    if (argc != 0) {
        return wrongCount(L, "'setDelegate' function of TableView wrong number of arguments: %d, was expecting %d\n",
                          argc, 0);
    }
    __Dictionary* dictionary = userDictionary(self);
    auto* delegate = dictionary != nullptr ? new (std::nothrow) LUA_TableViewDelegate() : nullptr;
    if (delegate == nullptr) return 0;
    dictionary->setObject(delegate, kDelegateKey);
    self->setDelegate(LUA_TableViewDelegate::forViews());
    delegate->release();
    return 0;
}

// @script cc.TableView:setDataSource
//   obj:setDataSource()
//   Makes the table ask the handlers of registerScriptHandler for its cells (create does this already).
int tableViewSetDataSource(lua_State* L) {
    auto* self = receiver<TableView>(L, "cc.TableView", "lua_stage2d_extension_TableView_setDataSource");
    const int argc = lua_gettop(L) - 1;
    if (argc != 0) {
        return wrongCount(L, "'setDataSource' function of TableView wrong number of arguments: %d, was expecting %d\n",
                          argc, 0);
    }
    __Dictionary* dictionary = userDictionary(self);
    auto* source = dictionary != nullptr ? new (std::nothrow) LUA_TableViewDataSource() : nullptr;
    if (source == nullptr) return 0;
    dictionary->setObject(source, kDataSourceKey);
    self->setDataSource(LUA_TableViewDataSource::forViews());
    source->release();
    return 0;
}

// @script cc.TableView:create
//   cc.TableView:create(size: {width, height}) -> cc.TableView
//   cc.TableView:create(size: {width, height}, container: cc.Node) -> cc.TableView
//   A table fed by the data-source handlers of registerScriptHandler; it starts empty: register them,
//   then call reloadData().
// cc.TableView:create(size [, container]): a table fed by a new script data
// source, which the table keeps in its user dictionary. Its first reload runs
// before the script can register the data-source handlers: it starts empty.
int tableViewCreate(lua_State* L) {
    const int argc = lua_gettop(L) - 1;
    if (argc != 1 && argc != 2) {
        return wrongCount(L, "'create' function of TableView wrong number of arguments: %d, was expecting %d\n", argc,
                          1);
    }
    Size size;
    luaval_to_size(L, 2, &size, "cc.TableView:create");
    Node* container = nullptr;
    if (argc == 2 && !lua_isnil(L, 3)) {
        // Only a node reaches the table as its container.
        if (!luaval_to_object<Node>(L, 3, "cc.Node", &container) || container == nullptr) {
            return luaL_error(L, "invalid arguments in function '%s'", "lua_stage2d_extension_TableView_create");
        }
        checkAlive(L, 3, container, "lua_stage2d_extension_TableView_create");
    }
    auto* source = new (std::nothrow) LUA_TableViewDataSource();
    if (source == nullptr) return 0;
    TableView* table = TableView::create(LUA_TableViewDataSource::forViews(), size, container);
    if (table == nullptr) {
        source->release();
        return 0;
    }
    table->reloadData();
    // Without the dictionary the table owns no data source: it has no cells.
    __Dictionary* dictionary = __Dictionary::create();
    if (dictionary != nullptr) {
        dictionary->setObject(source, kDataSourceKey);
        table->setUserObject(dictionary);
    }
    source->release();
    object_to_luaval(L, "cc.TableView", table);
    return 1;
}

// @script cc.TableView:registerScriptHandler
//   obj:registerScriptHandler(handler: function, kind: integer)
//   kinds ScriptHandlerType from SCROLLVIEW_SCROLL
//     SCROLLVIEW_SCROLL: handler(table) when the content moved
//     SCROLLVIEW_ZOOM: handler(table) when it was zoomed
//     TABLECELL_TOUCHED: handler(table, cell) when a cell was tapped
//     TABLECELL_HIGHLIGHT: handler(table, cell) when a touch began on a cell
//     TABLECELL_UNHIGHLIGHT: handler(table, cell) when that touch left it
//     TABLECELL_WILL_RECYCLE: handler(table, cell) before a cell is reused
//     TABLECELL_SIZE_FOR_INDEX: handler(table, index) -> width, height of the cell at index (from 0)
//     TABLECELL_AT_INDEX: handler(table, index) -> the cc.TableViewCell at index (dequeueCell() or a new one)
//     TABLEVIEW_NUMS_OF_CELLS: handler(table) -> the number of cells
//   The kind is counted from the scroll handler, 0 to 8 (not the kinds' own numbers, 21 to 29: those
//   raise an error). The cell events need setDelegate() first.
int tableViewRegisterScriptHandler(lua_State* L) {
    auto* self = receiver<TableView>(L, "cc.TableView", "lua_stage2d_extension_TableView_registerScriptHandler");
    const int argc = lua_gettop(L) - 1;
    if (argc != 2) {
        return wrongCount(L, "%s has wrong number of arguments: %d, was expecting %d\n",
                          "cc.TableView:registerScriptHandler", argc, 2);
    }
    const Kind kind = kindAt(L, 3, "cc.TableView:registerScriptHandler", kLastTableViewKind);
    const int handler = toluafix_ref_function(L, 2, 0);
    ScriptHandlerMgr::getInstance()->addObjectHandler(self, handler, kind);
    return 0;
}

int tableViewUnregisterScriptHandler(lua_State* L) {
    auto* self = receiver<TableView>(L, "cc.TableView", "lua_stage2d_extension_TableView_unregisterScriptHandler");
    const int argc = lua_gettop(L) - 1;
    if (argc != 1) {
        return wrongCount(L, "%s has wrong number of arguments: %d, was expecting %d\n",
                          "cc.TableView:unregisterScriptHandler", argc, 1);
    }
    ScriptHandlerMgr::getInstance()->removeObjectHandler(
        self, kindAt(L, 2, "cc.TableView:unregisterScriptHandler", kLastTableViewKind));
    return 0;
}

}  // namespace

}  // namespace stage2d::bindings

void registerExtensionViewBindings(lua_State* L) {
    using namespace stage2d::bindings;
    storeClassFunctions(L, "cc.ScrollView",
                        {{"setDelegate", scrollViewSetDelegate},
                         {"registerScriptHandler", scrollViewRegisterScriptHandler},
                         {"unregisterScriptHandler", scrollViewUnregisterScriptHandler}});
    storeClassFunctions(L, "cc.TableView",
                        {{"setDelegate", tableViewSetDelegate},
                         {"setDataSource", tableViewSetDataSource},
                         {"create", tableViewCreate},
                         {"registerScriptHandler", tableViewRegisterScriptHandler},
                         {"unregisterScriptHandler", tableViewUnregisterScriptHandler}});
}
