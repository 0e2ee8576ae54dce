#include "scripting/bindings/manual/ExtensionViewDelegates.h"

#include <lua.hpp>

#include "foundation/base/NumberConversions.h"
#include "foundation/deprecated/Dictionary.h"
#include "foundation/script/ScriptEvent.h"
#include "scripting/lua/ListenerEventData.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/ScriptHandlerMgr.h"
#include "scripting/lua/conversions/LuaObjectConversions.h"
#include "ui/extension/table/TableView.h"

namespace stage2d::bindings {

namespace {

using Kind = ScriptHandlerMgr::HandlerType;

// Whether the view still owns a script object of class T: its user object,
// or the entry `key` of its user dictionary.
template <class T>
bool ownsScriptObject(const Node* view) {
    return view != nullptr && dynamic_cast<const T*>(view->getUserObject()) != nullptr;
}

template <class T>
bool ownsScriptObject(const Node* view, const char* key) {
    const auto* dictionary = view != nullptr ? dynamic_cast<const __Dictionary*>(view->getUserObject()) : nullptr;
    return dictionary != nullptr && dynamic_cast<const T*>(dictionary->objectForKey(key)) != nullptr;
}

// The instance views point at, made once and never freed.
template <class T>
T* sharedInstance() {
    static T* const shared = new T();
    return shared;
}

// A common script event with an empty name and no source: the handler gets "".
void sendEmptyEvent(void* view, Kind kind) {
    ScriptHandlerMgr* registry = ScriptHandlerMgr::existingInstance();
    LuaEngine* engine = LuaEngine::existingInstance();
    if (view == nullptr || registry == nullptr || engine == nullptr) return;
    const int handler = registry->getObjectHandler(view, kind);
    if (handler == 0) return;
    NamedEventData data(handler, "");
    ScriptEvent event(ScriptEventKind::COMMON, &data);
    engine->sendEvent(&event);
}

// The table view (and a cell, or the view itself as a stand-in the engine
// does not read) to the handler of `kind`.
void sendTableEvent(void* table, void* value, Kind kind) {
    LuaEngine* engine = LuaEngine::existingInstance();
    if (table == nullptr || value == nullptr || engine == nullptr) return;
    BasicScriptData data(table, value);
    engine->handleEvent(kind, &data);
}

// A result read as a number: numbers and numeric strings, anything else 0.
double numberAt(lua_State* L, int index) {
    int isNumber = 0;
    const lua_Number value = lua_tonumberx(L, index, &isNumber);
    return isNumber != 0 ? value : 0.0;
}

// Calls the data-source handler of `kind` with the table (and the index for
// the per-cell kinds); `read` takes the results when the call succeeded.
template <class Read>
void askDataSource(extension::TableView* table, Kind kind, ssize_t idx, int results, Read read) {
    LuaEngine* engine = LuaEngine::existingInstance();
    if (engine == nullptr || !ownsScriptObject<LUA_TableViewDataSource>(table, kDataSourceKey)) return;
    long index = idx;
    LuaTableViewEventData eventData{&index};
    BasicScriptData data(table, &eventData);
    engine->handleEvent(kind, &data, results, [&read, results](lua_State* L, int) {
        read(L);
        lua_pop(L, results);
    });
}

}  // namespace

LuaScrollViewDelegate* LuaScrollViewDelegate::forViews() { return sharedInstance<LuaScrollViewDelegate>(); }

void LuaScrollViewDelegate::scrollViewDidScroll(extension::ScrollView* view) {
    if (!ownsScriptObject<LuaScrollViewDelegate>(view)) return;
    sendEmptyEvent(view, Kind::SCROLLVIEW_SCROLL);
}

void LuaScrollViewDelegate::scrollViewDidZoom(extension::ScrollView* view) {
    if (!ownsScriptObject<LuaScrollViewDelegate>(view)) return;
    sendEmptyEvent(view, Kind::SCROLLVIEW_ZOOM);
}

namespace {

// A table delegate's report, while the table still owns its script delegate.
void sendDelegateEvent(extension::ScrollView* table, void* value, Kind kind) {
    if (!ownsScriptObject<LUA_TableViewDelegate>(table, kDelegateKey)) return;
    sendTableEvent(table, value, kind);
}

}  // namespace

LUA_TableViewDelegate* LUA_TableViewDelegate::forViews() { return sharedInstance<LUA_TableViewDelegate>(); }

void LUA_TableViewDelegate::scrollViewDidScroll(extension::ScrollView* view) {
    sendDelegateEvent(view, view, Kind::SCROLLVIEW_SCROLL);
}

void LUA_TableViewDelegate::scrollViewDidZoom(extension::ScrollView* view) {
    sendDelegateEvent(view, view, Kind::SCROLLVIEW_ZOOM);
}

void LUA_TableViewDelegate::tableCellTouched(extension::TableView* table, extension::TableViewCell* cell) {
    sendDelegateEvent(table, cell, Kind::TABLECELL_TOUCHED);
}

void LUA_TableViewDelegate::tableCellHighlight(extension::TableView* table, extension::TableViewCell* cell) {
    sendDelegateEvent(table, cell, Kind::TABLECELL_HIGHLIGHT);
}

void LUA_TableViewDelegate::tableCellUnhighlight(extension::TableView* table, extension::TableViewCell* cell) {
    sendDelegateEvent(table, cell, Kind::TABLECELL_UNHIGHLIGHT);
}

void LUA_TableViewDelegate::tableCellWillRecycle(extension::TableView* table, extension::TableViewCell* cell) {
    sendDelegateEvent(table, cell, Kind::TABLECELL_WILL_RECYCLE);
}

LUA_TableViewDataSource* LUA_TableViewDataSource::forViews() { return sharedInstance<LUA_TableViewDataSource>(); }

Size LUA_TableViewDataSource::tableCellSizeForIndex(extension::TableView* table, ssize_t idx) {
    Size size;
    askDataSource(table, Kind::TABLECELL_SIZE_FOR_INDEX, idx, 2, [&size](lua_State* L) {
        size.height = static_cast<float>(numberAt(L, -1));
        size.width = static_cast<float>(numberAt(L, -2));
    });
    return size;
}

extension::TableViewCell* LUA_TableViewDataSource::tableCellAtIndex(extension::TableView* table, ssize_t idx) {
    extension::TableViewCell* cell = nullptr;
    askDataSource(table, Kind::TABLECELL_AT_INDEX, idx, 1, [&cell](lua_State* L) {
        // Only a live cell: any other value is no cell.
        if (lua_type(L, -1) == LUA_TUSERDATA && luaval_is_usertype(L, lua_gettop(L), "cc.TableViewCell", 0)) {
            cell = proxyPointerAs<extension::TableViewCell>(tolua_tousertype(L, -1, nullptr));
        }
    });
    return cell;
}

ssize_t LUA_TableViewDataSource::numberOfCellsInTableView(extension::TableView* table) {
    ssize_t count = 0;
    askDataSource(table, Kind::TABLEVIEW_NUMS_OF_CELLS, -1, 1,
                  [&count](lua_State* L) { count = saturateToInt64(numberAt(L, -1)); });
    return count;
}

}  // namespace stage2d::bindings
