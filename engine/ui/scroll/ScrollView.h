#pragma once

#include "ui/layout/Layout.h"

#include <cstdint>
#include <deque>
#include <functional>

namespace stage2d::ui {

class ScrollViewBar;

// Legacy codes handed to the (target, selector) listener: the scroll events 0
// to 8, and 9 for the end of an auto-scroll. Container moves have no code.
enum class ScrollviewEventType : int32_t {
    SCROLL_TO_TOP = 0,
    SCROLL_TO_BOTTOM,
    SCROLL_TO_LEFT,
    SCROLL_TO_RIGHT,
    SCROLLING,
    BOUNCE_TOP,
    BOUNCE_BOTTOM,
    BOUNCE_LEFT,
    BOUNCE_RIGHT,
    AUTOSCROLL_ENDED,
};

// A layout that shows a window onto a larger inner container and scrolls by
// moving it. Every child added to the view goes into the container. The view
// clips to its rectangle, follows touches on itself and on widgets inside it
// (which keep the touch until the finger has travelled a small distance),
// scrolls by dragging, by inertia after a release and by timed auto-scrolls,
// may bounce past its edges, shows scroll bars and reports scroll events.
//
// Motion (ScrollViewMotion.cpp) runs on the main thread from touch callbacks
// and the per-frame update; the clock of the touch-speed history is the
// director's.
class ScrollView : public Layout {
public:
    enum class Direction : int32_t { NONE = 0, VERTICAL, HORIZONTAL, BOTH };
    enum class EventType : int32_t {
        SCROLL_TO_TOP = 0,
        SCROLL_TO_BOTTOM,
        SCROLL_TO_LEFT,
        SCROLL_TO_RIGHT,
        SCROLLING,
        BOUNCE_TOP,
        BOUNCE_BOTTOM,
        BOUNCE_LEFT,
        BOUNCE_RIGHT,
        CONTAINER_MOVED,
        AUTOSCROLL_ENDED,
    };

    using ccScrollViewCallback = std::function<void(Ref*, EventType)>;
    // A member function of the legacy target taking (sender, legacy code).
    using SEL_ScrollViewEvent = void (Ref::*)(Ref*, ScrollviewEventType);

    static ScrollView* create();
    // The object factory's creator for "ScrollView".
    static Ref* createInstance();

    std::string getDescription() const override;

    // --- inner container ------------------------------------------------------------
    Layout* getInnerContainer() const { return _innerContainer; }
    // Never smaller than the view on either axis.
    void setInnerContainerSize(const Size& size);
    const Size& getInnerContainerSize() const;
    void setInnerContainerPosition(const Vec2& position);
    const Vec2& getInnerContainerPosition() const;

    // --- settings -------------------------------------------------------------------
    virtual void setDirection(Direction direction);
    Direction getDirection() const { return _direction; }
    void setBounceEnabled(bool enabled) { _bounceEnabled = enabled; }
    bool isBounceEnabled() const { return _bounceEnabled; }
    void setInertiaScrollEnabled(bool enabled) { _inertiaScrollEnabled = enabled; }
    bool isInertiaScrollEnabled() const { return _inertiaScrollEnabled; }
    void setTouchTotalTimeThreshold(float seconds) { _touchTotalTimeThreshold = seconds; }
    float getTouchTotalTimeThreshold() const { return _touchTotalTimeThreshold; }

    // --- listeners ------------------------------------------------------------------
    virtual void addEventListener(const ccScrollViewCallback& callback) { _eventCallback = callback; }
    void addEventListenerScrollView(Ref* target, SEL_ScrollViewEvent selector);

    // --- scrolling and jumping (the corner and both-direction forms act only in
    // direction BOTH); percent 0 is the top or left end, 100 the bottom or right.
    virtual void stopAutoScroll();
    virtual void scrollToBottom(float time, bool attenuated);
    virtual void scrollToTop(float time, bool attenuated);
    virtual void scrollToLeft(float time, bool attenuated);
    virtual void scrollToRight(float time, bool attenuated);
    virtual void scrollToTopLeft(float time, bool attenuated);
    virtual void scrollToTopRight(float time, bool attenuated);
    virtual void scrollToBottomLeft(float time, bool attenuated);
    virtual void scrollToBottomRight(float time, bool attenuated);
    virtual void scrollToPercentVertical(float percent, float time, bool attenuated);
    virtual void scrollToPercentHorizontal(float percent, float time, bool attenuated);
    virtual void scrollToPercentBothDirection(const Vec2& percent, float time, bool attenuated);
    virtual void jumpToBottom();
    virtual void jumpToTop();
    virtual void jumpToLeft();
    virtual void jumpToRight();
    virtual void jumpToTopLeft();
    virtual void jumpToTopRight();
    virtual void jumpToBottomLeft();
    virtual void jumpToBottomRight();
    virtual void jumpToPercentVertical(float percent);
    virtual void jumpToPercentHorizontal(float percent);
    virtual void jumpToPercentBothDirection(const Vec2& percent);
    bool isAutoScrolling() const { return _autoScrolling; }

    // --- scroll bars (each setting applies to each existing bar; the getters read
    // the vertical bar, else the horizontal one, else give the defaults) ---------------
    void setScrollBarEnabled(bool enabled);
    bool isScrollBarEnabled() const { return _scrollBarEnabled; }
    void setScrollBarPositionFromCorner(const Vec2& position);
    // A bar the view does not have ignores the setter and answers (0, 0).
    void setScrollBarPositionFromCornerForVertical(const Vec2& position);
    Vec2 getScrollBarPositionFromCornerForVertical() const;
    void setScrollBarPositionFromCornerForHorizontal(const Vec2& position);
    Vec2 getScrollBarPositionFromCornerForHorizontal() const;
    void setScrollBarWidth(float width);
    float getScrollBarWidth() const;
    void setScrollBarColor(const Color3B& color);
    const Color3B& getScrollBarColor() const;
    void setScrollBarOpacity(uint8_t opacity);
    uint8_t getScrollBarOpacity() const;
    void setScrollBarAutoHideEnabled(bool enabled);
    bool isScrollBarAutoHideEnabled() const;
    void setScrollBarAutoHideTime(float seconds);
    float getScrollBarAutoHideTime() const;
    ScrollViewBar* getVerticalScrollBar() const { return _verticalScrollBar; }
    ScrollViewBar* getHorizontalScrollBar() const { return _horizontalScrollBar; }

    // --- out of boundary --------------------------------------------------------------
    // How far the container, moved by `addition`, would lie past the edges:
    // the move that brings it back. Cached for the zero addition.
    virtual Vec2 getOvershoot(const Vec2& addition);
    bool isOutOfBoundary();

    // --- children go to the inner container --------------------------------------------
    void addChild(Node* child) override;
    void addChild(Node* child, int localZOrder) override;
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    Node* getChildByTag(int tag) const override;
    Node* getChildByName(const std::string& name) const override;
    Vector<Node*>& getChildren() override;
    const Vector<Node*>& getChildren() const override;
    ssize_t getChildrenCount() const override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildren() override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void setLayoutType(Type type) override;
    Type getLayoutType() const override;
    void doLayout() override;

    // --- touches and frames --------------------------------------------------------------
    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;
    void interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch) override;
    Widget* findNextFocusedWidget(FocusDirection direction, Widget* current) override;
    void onEnter() override;
    void update(float dt) override;
    bool init() override;

    // Distance in inches a touch that began on a widget inside must travel
    // before the view scrolls.
    float getChildTouchCancelDistance() const { return _childTouchCancelDistanceInInch; }

    ScrollView();

protected:
    ~ScrollView() override;

    void onSizeChanged() override;
    Widget* createCloneInstance() override;
    void copyClassProperties(Widget* model) override;
    void cloneChildWidgets(Widget* model) override;

    virtual void initScrollBar();
    virtual void removeScrollBar();
    virtual void moveInnerContainer(const Vec2& delta, bool canStartBounceBack);
    virtual void startEasedAutoScroll(const Vec2& deltaMove, const Vec2& initialVelocity);
    virtual void scrollChildren(const Vec2& deltaMove);
    virtual void handlePress(Touch* touch);
    virtual void handleMove(Touch* touch);
    virtual void handleRelease(Touch* touch);
    virtual float getAutoScrollStopEpsilon() const;

    // Internal motion steps.
    void startAutoScroll(const Vec2& deltaMove, float time, bool attenuated);
    void startAutoScrollToDestination(const Vec2& destination, float time, bool attenuated);
    void jumpToDestination(const Vec2& destination);
    bool startBounceBackIfNeeded();
    Vec2 calculateTouchMoveVelocity() const;
    Vec2 flattenVectorByDirection(const Vec2& vector) const;
    void processAutoScrolling(float dt);
    bool isNecessaryAutoScrollBrake();
    void gatherTouchMove(const Vec2& delta);
    // The touch's current and previous points in the view, false without a
    // hit camera or when either misses the view.
    bool calculateTouchPoints(Touch* touch, Vec2* current, Vec2* previous) const;
    void updateScrollBars(const Vec2& outOfBoundary);
    void dispatchEvent(int legacyCode, EventType event);
    void markOvershootDirty() { _overshootCacheDirty = true; }
    // Told by the inner container after `child` left it, however it was
    // taken out (a script may remove it through the container or the child
    // itself, or empty the container). Engine bookkeeping: no handler runs.
    friend class ScrollContainer;
    virtual void onInnerChildLeft(Node* /*child*/) {}
    int64_t nowMilliseconds() const;

    Layout* _innerContainer = nullptr;  // retained
    Direction _direction = Direction::VERTICAL;
    float _topBoundary = 0;
    float _bottomBoundary = 0;
    float _leftBoundary = 0;
    float _rightBoundary = 0;
    bool _pressActive = false;
    float _childTouchCancelDistanceInInch = 7.0f / 160.0f;
    std::deque<Vec2> _recentMoveDeltas;
    std::deque<float> _recentMoveDurations;
    int64_t _lastMoveTimestamp = 0;
    float _inertiaTimeLimit = 0.5f;
    float _touchTotalTimeThreshold = 0.5f;
    bool _autoScrolling = false;
    bool _autoScrollEasesOut = true;
    Vec2 _autoScrollStartPosition;
    Vec2 _autoScrollTargetDelta;
    float _autoScrollTotalTime = 0;
    float _autoScrollElapsed = 0;
    bool _autoScrollStartedOutside = false;
    bool _autoScrollBraking = false;
    Vec2 _autoScrollBrakingStartPosition;
    bool _inertiaScrollEnabled = true;
    bool _bounceEnabled = false;
    Vec2 _overshootCache;
    bool _overshootCacheDirty = true;
    bool _scrollBarEnabled = true;
    ScrollViewBar* _verticalScrollBar = nullptr;    // retained
    ScrollViewBar* _horizontalScrollBar = nullptr;  // retained
    Ref* _scrollViewEventListener = nullptr;
    SEL_ScrollViewEvent _scrollViewEventSelector = nullptr;
    ccScrollViewCallback _eventCallback;
    // While findNextFocusedWidget runs here.
    bool _searchingFocusInView = false;
};

}  // namespace stage2d::ui
