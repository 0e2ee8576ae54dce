#pragma once

#include "ui/scroll/ScrollView.h"

#include <cstdint>
#include <functional>

namespace stage2d::ui {

// Legacy codes handed to the (target, selector) listener.
enum class ListViewEventType : int32_t {
    ONSELECTEDITEM_START = 0,
    ONSELECTEDITEM_END,
};

// A scroll view whose widget children form an ordered item list laid out in
// one line (top to bottom or left to right) by the inner container's linear
// layout. The list gives each item a linear layout parameter from its gravity
// and item margin, sizes the container to the items, tracks a selected item
// and reports selections. ListViewPositioning.cpp finds items by position,
// scrolls and jumps to them and snaps the nearest item onto a fixed spot.
// While the list clips, items lying wholly outside its window are not visited,
// so a long list draws only what is seen.
class ListView : public ScrollView {
public:
    enum class Gravity : int32_t { LEFT = 0, RIGHT, CENTER_HORIZONTAL, TOP, BOTTOM, CENTER_VERTICAL };
    enum class MagneticType : int32_t { NONE = 0, CENTER, BOTH_ENDS, LEFT, RIGHT, TOP, BOTTOM };
    enum class EventType : int32_t { ON_SELECTED_ITEM_START = 0, ON_SELECTED_ITEM_END };

    using ccListViewCallback = std::function<void(Ref*, EventType)>;
    using SEL_ListViewEvent = void (Ref::*)(Ref*, ListViewEventType);

    static ListView* create();
    // The object factory's creator for "ListView".
    static Ref* createInstance();

    std::string getDescription() const override;

    // --- items ------------------------------------------------------------------------
    // The model the default-item operations clone; null is ignored.
    void setItemModel(Widget* model);
    Widget* getItemModel() const { return _model; }
    void pushBackDefaultItem();
    // An index outside [0, count] is refused with a log line.
    void insertDefaultItem(ssize_t index);
    void pushBackCustomItem(Widget* item);
    // An index outside [0, count] is refused with a log line.
    void insertCustomItem(Widget* item, ssize_t index);
    void removeItem(ssize_t index);
    void removeLastItem();
    void removeAllItems();
    Widget* getItem(ssize_t index) const;
    Vector<Widget*>& getItems() { return _items; }
    // -1 for null or a widget that is not an item.
    ssize_t getIndex(Widget* item) const;

    // --- settings -----------------------------------------------------------------------
    void setGravity(Gravity gravity);
    Gravity getGravity() const { return _gravity; }
    void setItemsMargin(float margin);
    float getItemsMargin() const { return _itemsMargin; }
    void setMagneticType(MagneticType type);
    MagneticType getMagneticType() const { return _magneticType; }
    void setMagneticAllowedOutOfBoundary(bool allowed) { _magneticAllowsOvershoot = allowed; }
    bool getMagneticAllowedOutOfBoundary() const { return _magneticAllowsOvershoot; }
    // Negative durations are ignored.
    void setScrollDuration(float seconds);
    float getScrollDuration() const { return _scrollTime; }

    // --- selection ------------------------------------------------------------------------
    ssize_t getCurSelectedIndex() const { return _selectedIndex; }
    void setCurSelectedIndex(int index);
    void addEventListener(const ccListViewCallback& callback) { _listEventCallback = callback; }
    using ScrollView::addEventListener;
    void addEventListenerListView(Ref* target, SEL_ListViewEvent selector);

    // --- layout -----------------------------------------------------------------------------
    void requestDoLayout() override;
    void doLayout() override;
    // Kept for older callers: a forced layout pass.
    void refreshView() { forceDoLayout(); }

    // --- positions (in the inner container unless told otherwise) ---------------------------
    Widget* getClosestItemToPosition(const Vec2& targetPosition, const Vec2& itemAnchorPoint) const;
    // `positionRatioInView` is a point of the view as fractions of its size.
    Widget* getClosestItemToPositionInCurrentView(const Vec2& positionRatioInView, const Vec2& itemAnchorPoint) const;
    Widget* getCenterItemInCurrentView() const;
    Widget* getLeftmostItemInCurrentView() const;
    Widget* getRightmostItemInCurrentView() const;
    Widget* getTopmostItemInCurrentView() const;
    Widget* getBottommostItemInCurrentView() const;
    void jumpToItem(ssize_t itemIndex, const Vec2& positionRatioInView, const Vec2& itemAnchorPoint);
    void scrollToItem(ssize_t itemIndex, const Vec2& positionRatioInView, const Vec2& itemAnchorPoint);
    void scrollToItem(ssize_t itemIndex, const Vec2& positionRatioInView, const Vec2& itemAnchorPoint, float timeInSec);
    Vec2 getOvershoot(const Vec2& addition) override;

    // --- overrides ------------------------------------------------------------------------------
    void setDirection(Direction direction) override;
    void addChild(Node* child) override;
    void addChild(Node* child, int localZOrder) override;
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    void interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch) override;
    void jumpToBottom() override;
    void jumpToTop() override;
    void jumpToLeft() override;
    void jumpToRight() override;
    void jumpToTopLeft() override;
    void jumpToTopRight() override;
    void jumpToBottomLeft() override;
    void jumpToBottomRight() override;
    void jumpToPercentVertical(float percent) override;
    void jumpToPercentHorizontal(float percent) override;
    void jumpToPercentBothDirection(const Vec2& percent) override;
    bool init() override;

    ListView();

protected:
    ~ListView() override;

    virtual void onItemListChanged();
    virtual void fixItemLayoutParameter(Widget* item);

    void onSizeChanged() override;
    void handleRelease(Touch* touch) override;
    void startEasedAutoScroll(const Vec2& deltaMove, const Vec2& initialVelocity) override;
    Widget* createCloneInstance() override;
    void copyClassProperties(Widget* model) override;
    void cloneChildWidgets(Widget* model) override;

    // Brings the nearest item onto the magnetic type's spot over the scroll time.
    void startMagneticScroll();
    void updateInnerContainerSize();
    // Lists a child the inner container took and still holds.
    void listIfHeld(Node* child);
    // Takes an item out of the list, shifting the selection.
    void forgetItem(Widget* item);
    void onInnerChildLeft(Node* child) override;
    void selectedItemEvent(TouchEventType event);
    void dispatchListEvent(EventType event);
    // The point of an item at an anchor, in the inner container.
    static Vec2 itemPoint(const Widget* item, const Vec2& anchor);
    Vec2 destinationOf(const Widget* item, const Vec2& positionRatioInView, const Vec2& itemAnchorPoint) const;

    Widget* _model = nullptr;
    Vector<Widget*> _items;
    Gravity _gravity = Gravity::CENTER_VERTICAL;
    MagneticType _magneticType = MagneticType::NONE;
    bool _magneticAllowsOvershoot = true;
    float _itemsMargin = 0;
    float _scrollTime = 1.0f;
    ssize_t _selectedIndex = -1;
    bool _containerLayoutDirty = true;
    Ref* _listViewEventListener = nullptr;
    SEL_ListViewEvent _listViewEventSelector = nullptr;
    ccListViewCallback _listEventCallback;
};

}  // namespace stage2d::ui
