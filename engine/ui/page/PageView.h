#pragma once

#include "ui/list/ListView.h"

#include <cstdint>
#include <functional>

namespace stage2d::ui {

class PageViewIndicator;

// The legacy code handed to the (target, selector) listener.
enum class PageViewEventType : int32_t { TURNING = 0 };

// A horizontal list whose items are pages the size of the view: the nearest
// page snaps to the centre after every drag, a fast fling turns to the
// neighbouring page, and an auto-scroll that ends on another page than the one
// the touch started from reports a page turn. Can show a row of page dots.
class PageView : public ListView {
public:
    enum class EventType : int32_t { TURNING = 0 };
    using ccPageViewCallback = std::function<void(Ref*, EventType)>;
    using SEL_PageViewEvent = void (Ref::*)(Ref*, PageViewEventType);

    static PageView* create();
    // The object factory's creator for "PageView".
    static Ref* createInstance();

    std::string getDescription() const override;

    // --- pages --------------------------------------------------------------------------
    void addPage(Widget* page);
    void insertPage(Widget* page, int index);
    void removePage(Widget* page);
    void removePageAtIndex(ssize_t index);
    void removeAllPages();
    void setCurrentPageIndex(ssize_t index);
    ssize_t getCurrentPageIndex();
    void scrollToPage(ssize_t index);
    void scrollToPage(ssize_t index, float time);
    void scrollToItem(ssize_t index);
    void scrollToItem(ssize_t index, float time);
    void setAutoScrollStopEpsilon(float epsilon) { _autoScrollStopEpsilon = epsilon; }

    // Kept for older callers.
    void addWidgetToPage(Widget* page, ssize_t index, bool unused);
    void setCurPageIndex(ssize_t index) { setCurrentPageIndex(index); }
    ssize_t getCurPageIndex() const;
    // The pages that are layouts, rebuilt from the items at each call (kept
    // per page view).
    Vector<Layout*>& getPages();
    // Null outside [0, count) and for a page that is not a layout.
    Layout* getPage(ssize_t index);
    void setCustomScrollThreshold(float) {}
    float getCustomScrollThreshold() const { return 0.0f; }
    void setUsingCustomScrollThreshold(bool) {}
    bool isUsingCustomScrollThreshold() const { return false; }

    // --- listeners ----------------------------------------------------------------------
    // Both install the page-turning hook as the scroll view's callback.
    void addEventListener(const ccPageViewCallback& callback);
    using ListView::addEventListener;
    // A scroll callback replaces the page-turning hook: no more page turns.
    void addEventListener(const ccScrollViewCallback& callback) override;
    void addEventListenerPageView(Ref* target, SEL_PageViewEvent selector);

    // --- indicator (its getters give the indicator's defaults while it is off) -----------
    void setIndicatorEnabled(bool enabled);
    bool getIndicatorEnabled() const { return _indicator != nullptr; }
    void setIndicatorPositionAsAnchorPoint(const Vec2& positionAsAnchorPoint);
    const Vec2& getIndicatorPositionAsAnchorPoint() const { return _indicatorPositionAsAnchorPoint; }
    // A view without width or height keeps the fraction on that axis.
    void setIndicatorPosition(const Vec2& position);
    Vec2 getIndicatorPosition() const;
    void setIndicatorSpaceBetweenIndexNodes(float space);
    float getIndicatorSpaceBetweenIndexNodes() const;
    void setIndicatorSelectedIndexColor(const Color3B& color);
    Color3B getIndicatorSelectedIndexColor() const;
    void setIndicatorIndexNodesColor(const Color3B& color);
    Color3B getIndicatorIndexNodesColor() const;
    void setIndicatorIndexNodesScale(float scale);
    float getIndicatorIndexNodesScale() const;
    void setIndicatorIndexNodesTexture(const std::string& texName,
                                       Widget::TextureResType texType = Widget::TextureResType::LOCAL);
    PageViewIndicator* getIndicator() const { return _indicator; }

    void setDirection(Direction direction) override;
    void doLayout() override;
    bool init() override;

    PageView();

protected:
    ~PageView() override;

    void onSizeChanged() override;
    void onItemListChanged() override;
    void fixItemLayoutParameter(Widget* item) override;
    void moveInnerContainer(const Vec2& delta, bool canStartBounceBack) override;
    void handlePress(Touch* touch) override;
    void handleRelease(Touch* touch) override;
    float getAutoScrollStopEpsilon() const override { return _autoScrollStopEpsilon; }
    Widget* createCloneInstance() override;
    void copyClassProperties(Widget* model) override;

private:
    ssize_t centerItemIndex() const;
    void refreshIndicatorPosition();
    // The scroll callback that reports page turns, bound to this page view.
    void installPageTurningHook();
    void pageTurningEvent();

    PageViewIndicator* _indicator = nullptr;  // retained
    Vec2 _indicatorPositionAsAnchorPoint{0.5f, 0.1f};
    ssize_t _currentPageIndex = -1;
    Ref* _pageViewEventListener = nullptr;
    SEL_PageViewEvent _pageViewEventSelector = nullptr;
    ccPageViewCallback _pageEventCallback;
    float _autoScrollStopEpsilon = 0.001f;
    ssize_t _previousPageIndex = -1;
    bool _touchBegan = false;
    // Set while the scroll callback is this view's own page-turning hook.
    bool _pageTurningHookInstalled = false;
    Vector<Layout*> _pages;
};

}  // namespace stage2d::ui
