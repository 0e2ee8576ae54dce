#pragma once
// The script delegates of the extension scroll view and table view, and the
// table view's script data source. Each forwards every call to the script
// function registered for the view under the call's handler kind (21 to 29),
// looked up at each call; without one the call does nothing (a data source
// then answers a size of (0, 0), no cell and a count of 0). They are engine
// objects owned by the view they serve (its user object, or the table view's
// user dictionary under kDelegateKey / kDataSourceKey).
//
// A script can replace what owns them (setUserObject on the view) while the
// view still calls its delegate, so a view never points at the object its
// user object owns: it points at the class's `forViews()` instance, which is
// never freed and serves a view only while the view still owns a script
// object of that class. Having no state, any instance serves any view.

#include <sys/types.h>

#include "foundation/base/Ref.h"
#include "ui/extension/scroll/ScrollViewDelegate.h"
#include "ui/extension/table/TableViewDataSource.h"
#include "ui/extension/table/TableViewDelegate.h"

namespace stage2d::extension {
class TableView;
}

namespace stage2d::bindings {

// Where a table view's user dictionary keeps its script delegate and data source.
inline constexpr const char* kDelegateKey = "TableViewDelegate";
inline constexpr const char* kDataSourceKey = "TableViewDataSource";

// cc.ScrollView:setDelegate: the scroll and zoom handlers get one argument,
// the empty string.
class LuaScrollViewDelegate : public Ref, public extension::ScrollViewDelegate {
public:
    static LuaScrollViewDelegate* forViews();
    void scrollViewDidScroll(extension::ScrollView* view) override;
    void scrollViewDidZoom(extension::ScrollView* view) override;
};

// cc.TableView:setDelegate: the handlers get the table view, and the cell for
// the cell reports (nothing is called for a null cell).
class LUA_TableViewDelegate : public Ref, public extension::TableViewDelegate {
public:
    static LUA_TableViewDelegate* forViews();
    void scrollViewDidScroll(extension::ScrollView* view) override;
    void scrollViewDidZoom(extension::ScrollView* view) override;
    void tableCellTouched(extension::TableView* table, extension::TableViewCell* cell) override;
    void tableCellHighlight(extension::TableView* table, extension::TableViewCell* cell) override;
    void tableCellUnhighlight(extension::TableView* table, extension::TableViewCell* cell) override;
    void tableCellWillRecycle(extension::TableView* table, extension::TableViewCell* cell) override;
};

// cc.TableView:create and setDataSource: the size handler returns width and
// height, the cell handler a "cc.TableViewCell" (anything else is no cell),
// the count handler a number (truncated toward zero, a count beyond the
// integers as the nearest end, NaN and anything else as 0; the table caps it).
class LUA_TableViewDataSource : public Ref, public extension::TableViewDataSource {
public:
    static LUA_TableViewDataSource* forViews();
    Size tableCellSizeForIndex(extension::TableView* table, ssize_t idx) override;
    extension::TableViewCell* tableCellAtIndex(extension::TableView* table, ssize_t idx) override;
    ssize_t numberOfCellsInTableView(extension::TableView* table) override;
};

}  // namespace stage2d::bindings
