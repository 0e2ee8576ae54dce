#pragma once

#include "ui/tab/TabHeader.h"
#include "ui/widget/Widget.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace stage2d::ui {

class Layout;

// A strip of tab headers along one edge and, beside it, the container of the
// selected tab. Each tab pairs a header with a container layout, both held as
// protected children. Selecting a header brings it forward, enlarges it,
// shows its container and hides the others; every selection change is
// reported. Header width and height are whole numbers (stored truncated).
class TabControl : public Widget {
public:
    enum class EventType : int32_t { SELECT_CHANGED = 0 };
    enum class Dock : int32_t { TOP = 0, LEFT, BOTTOM, RIGHT };
    using ccTabControlCallback = std::function<void(int tabIndex, EventType)>;

    static TabControl* create();

    // An index outside [0, count] or a null header or container inserts nothing.
    void insertTab(int index, TabHeader* header, Layout* container);
    void removeTab(int index);
    void setSelectTab(int index);
    // Nothing when the header is the selected one; a header that is not a tab
    // clears the selection.
    void setSelectTab(TabHeader* header);
    int getSelectedTabIndex() const;
    size_t getTabCount() const { return _tabItems.size(); }
    // Null outside [0, count).
    TabHeader* getTabHeader(int index) const;
    Layout* getTabContainer(int index) const;
    // -1 when the header is not a tab of this control.
    int indexOfTabHeader(const TabHeader* header) const;

    void setHeaderWidth(float headerWidth);
    float getHeaderWidth() const { return static_cast<float>(_headerWidth); }
    void setHeaderHeight(float headerHeight);
    int getHeaderHeight() const { return _headerHeight; }
    void setHeaderDockPlace(Dock dockPlace);
    Dock getHeaderDockPlace() const { return _headerDockPlace; }
    void setHeaderSelectedZoom(float zoom);
    float getHeaderSelectedZoom() const { return _currentHeaderZoom; }
    void ignoreHeadersTextureSize(bool ignore);
    bool isIgnoreHeadersTextureSize() const { return _ignoreHeaderTextureSize; }
    void setTabChangedEventListener(const ccTabControlCallback& callback) { _tabChangedCallback = callback; }

    TabControl();

protected:
    ~TabControl() override;

    void onSizeChanged() override;
    Widget* createCloneInstance() override;
    void copyClassProperties(Widget* model) override;

private:
    // Both retained.
    struct TabItem {
        TabHeader* header;
        Layout* container;
    };

    // Also every header's tab-selected callback.
    void dispatchSelectedTabChanged(int tabIndex, TabHeader::EventType eventType);
    void setUpInsertedTab(int index);
    void activateTab(TabItem* item);
    void deactivateTab(TabItem* item);
    void placeTabHeaders(int startIndex);
    void placeContainers();
    void placeContainer(Layout* container);
    void unlink(TabHeader* header);
    Vec2 getHeaderAnchorWithDock() const;

    ccTabControlCallback _tabChangedCallback;
    TabItem* _selectedItem = nullptr;
    int _headerHeight = 20;
    int _headerWidth = 50;
    Dock _headerDockPlace = Dock::TOP;
    Vec2 _containerPosition;
    Size _containerSize;
    float _currentHeaderZoom = 0.1f;
    bool _ignoreHeaderTextureSize = true;
    std::vector<TabItem*> _tabItems;
};

}  // namespace stage2d::ui
