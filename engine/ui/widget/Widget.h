#pragma once

#include "core/base/EventKeyboard.h"
#include "foundation/math/Rect.h"
#include "foundation/math/Size.h"
#include "foundation/math/Vec2.h"
#include "foundation/math/Vec3.h"
#include "scene/node/ProtectedNode.h"
#include "ui/layout/LayoutParameter.h"

#include <functional>
#include <map>
#include <string>

namespace stage2d {
class Camera;
class Event;
class EventListenerKeyboard;
class EventListenerTouchOneByOne;
class GLProgramState;
class Texture2D;
class Touch;
}  // namespace stage2d

namespace stage2d::ui {

class LayoutComponent;

// The base of every widget: a protected node that claims touches in its
// rectangle, shows a normal, pressed or disabled look, reports touch phases
// and clicks, sizes and places itself absolutely or as a fraction of its
// parent, carries layout parameters for the layout that holds it, flips by a
// hidden negative scale, clones itself and can hold the keyboard focus.
// Its operations that run handlers midway (touch and focus reports, clicks,
// layout passes) follow the rule of Node.h's "Operations that call out
// midway". Main thread only.
class Widget : public ProtectedNode, public LayoutParameterProtocol {
    friend class LaidOutWidgets;  // reads _layoutParameter ahead of a layout pass

public:
    enum class FocusDirection : int32_t { LEFT = 0, RIGHT, UP, DOWN };
    enum class PositionType : int32_t { ABSOLUTE = 0, PERCENT };
    enum class SizeType : int32_t { ABSOLUTE = 0, PERCENT };
    enum class TouchEventType : int32_t { BEGAN = 0, MOVED, ENDED, CANCELED };
    enum class TextureResType : int32_t { LOCAL = 0, PLIST = 1 };
    enum class BrightStyle : int32_t { NONE = -1, NORMAL = 0, HIGHLIGHT = 1 };

    using ccWidgetTouchCallback = std::function<void(Ref*, TouchEventType)>;
    using ccWidgetClickCallback = std::function<void(Ref*)>;
    using ccWidgetEventCallback = std::function<void(Ref*, int)>;
    // A member function of the legacy target taking (sender, phase).
    using SEL_TouchEvent = void (Ref::*)(Ref*, TouchEventType);

    static Widget* create();

    std::string getDescription() const override;

    // --- look and interaction state ------------------------------------------------
    virtual void setEnabled(bool enabled);
    bool isEnabled() const { return _enabled; }
    void setBright(bool bright);
    bool isBright() const { return _bright; }
    void setBrightStyle(BrightStyle style);
    BrightStyle getBrightStyle() const { return _brightStyle; }
    void setHighlighted(bool highlight);
    bool isHighlighted() const { return _highlighted; }

    // --- touches ----------------------------------------------------------------
    virtual void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return _touchEnabled; }
    void setSwallowTouches(bool swallow);
    bool isSwallowTouches() const;
    void setPropagateTouchEvents(bool propagate) { _propagateTouchEvents = propagate; }
    bool isPropagateTouchEvents() const { return _propagateTouchEvents; }
    void propagateTouchEvent(TouchEventType event, Widget* sender, Touch* touch);
    virtual bool hitTest(const Vec2& point, const Camera* camera, Vec3* hitPoint) const;
    // Every clipping layout enclosing this widget contains the point.
    bool isClippingParentContainsPoint(const Vec2& point);
    const Vec2& getTouchBeganPosition() const { return _touchBeganPosition; }
    const Vec2& getTouchMovePosition() const { return _touchMovePosition; }
    const Vec2& getTouchEndPosition() const { return _touchEndPosition; }

    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event);
    virtual void onTouchEnded(Touch* touch, Event* event);
    virtual void onTouchCancelled(Touch* touch, Event* event);
    virtual void interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch);

    void addTouchEventListener(const ccWidgetTouchCallback& callback) { _touchCallback = callback; }
    void addClickEventListener(const ccWidgetClickCallback& callback) { _clickEventCallback = callback; }
    virtual void addWidgetEventListener(const ccWidgetEventCallback& callback) { _widgetEventCallback = callback; }
    void addLegacyTouchEventListener(Ref* target, SEL_TouchEvent selector);

    // --- size and position ------------------------------------------------------
    void setContentSize(const Size& size) override;
    virtual void setSize(const Size& size) { setContentSize(size); }
    const Size& getSize() const { return getContentSize(); }
    void setSizeType(SizeType type);
    SizeType getSizeType() const { return _sizeType; }
    virtual void setSizePercent(const Vec2& percent);
    const Vec2& getSizePercent();
    const Size& getCustomSize() const { return _customSize; }
    virtual const Size& getLayoutSize() { return _contentSize; }
    void setPositionType(PositionType type);
    PositionType getPositionType() const { return _positionType; }
    void setPositionPercent(const Vec2& percent);
    const Vec2& getPositionPercent();
    using ProtectedNode::setPosition;
    void setPosition(const Vec2& position) override;
    void updateSizeAndPosition();
    void updateSizeAndPosition(const Size& parentSize);
    virtual void ignoreContentAdaptWithSize(bool ignore);
    bool isIgnoreContentAdaptWithSize() const { return _ignoreSize; }
    virtual Node* getVirtualRenderer() { return this; }
    virtual Size getVirtualRendererSize() const { return _contentSize; }
    float getLeftBoundary() const;
    float getBottomBoundary() const;
    float getRightBoundary() const;
    float getTopBoundary() const;
    Vec2 getWorldPosition() const;
    void setUnifySizeEnabled(bool enable) { _unifySize = enable; }
    bool isUnifySizeEnabled() const { return _unifySize; }
    void setLayoutComponentEnabled(bool enable) { _usingLayoutComponent = enable; }
    bool isLayoutComponentEnabled() const { return _usingLayoutComponent; }
    void setActionTag(int tag) { _actionTag = tag; }
    int getActionTag() const { return _actionTag; }

    // --- flipping: the stored scale is negated, the accessors hide the sign ------
    void setScaleX(float scaleX) override;
    float getScaleX() const override;
    void setScaleY(float scaleY) override;
    float getScaleY() const override;
    void setScale(float scale) override;
    float getScale() const override;
    void setScale(float scaleX, float scaleY) override;
    virtual void setFlippedX(bool flippedX);
    virtual bool isFlippedX() const { return _flippedX; }
    virtual void setFlippedY(bool flippedY);
    virtual bool isFlippedY() const { return _flippedY; }

    // --- layout parameters ------------------------------------------------------
    void setLayoutParameter(LayoutParameter* parameter);
    LayoutParameter* getLayoutParameter() const override;
    LayoutParameter* getLayoutParameter(LayoutParameter::Type type) const;

    // --- cloning ----------------------------------------------------------------
    // A new widget of the same class with the listed properties and clones of
    // the widget children (plain nodes and protected children are not copied).
    Widget* clone();

    // --- strings for scripts; nothing reads them ----------------------------------
    void setCallbackName(const std::string& name) { _callbackName = name; }
    const std::string& getCallbackName() const { return _callbackName; }
    void setCallbackType(const std::string& type) { _callbackType = type; }
    const std::string& getCallbackType() const { return _callbackType; }

    // --- focus ------------------------------------------------------------------
    bool isFocused() const { return _focused; }
    void setFocused(bool focus);
    bool isFocusEnabled() const { return _focusEnabled; }
    void setFocusEnabled(bool enable) { _focusEnabled = enable; }
    virtual Widget* findNextFocusedWidget(FocusDirection direction, Widget* current);
    void requestFocus();
    static Widget* getCurrentFocusedWidget();
    static void enableDpadNavigation(bool enable);
    // Names the widget that really loses focus (the focused one), calls both
    // widgets' focus-changed callbacks and dispatches a focus event.
    void dispatchFocusEvent(Widget* widgetLoseFocus, Widget* widgetGetFocus);
    void onFocusChange(Widget* widgetLostFocus, Widget* widgetGetFocus);

    std::function<void(Widget*, Widget*)> focusChangedCallback;
    std::function<Widget*(FocusDirection)> nextFocusCallback;

    // --- node overrides -----------------------------------------------------------
    void onEnter() override;
    void onExit() override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    bool init() override;

    // Moves the focus on d-pad key releases while d-pad navigation is on.
    class FocusNavigationController {
    public:
        FocusNavigationController() = default;
        ~FocusNavigationController();
        FocusNavigationController(const FocusNavigationController&) = delete;
        FocusNavigationController& operator=(const FocusNavigationController&) = delete;

        void enableFocusNavigation(bool flag);
        void setFirstFocusedWidget(Widget* widget) { _firstFocusedWidget = widget; }
        Widget* getFirstFocusedWidget() const { return _firstFocusedWidget; }
        void onKeypadKeyReleased(EventKeyboard::KeyCode keyCode, Event* event);
        // True while a key release moves the focus (script listeners run).
        bool isHandlingKey() const { return _keysInProgress > 0; }
        // Stops listening; the key release under way deletes the controller
        // when it returns.
        void endAfterKey();

    private:
        void addKeyboardEventListener();
        void removeKeyboardEventListener();

        EventListenerKeyboard* _keyboardListener = nullptr;
        Widget* _firstFocusedWidget = nullptr;
        bool _navigationEnabled = false;
        int _keysInProgress = 0;
        bool _endedDuringKey = false;
        const int _keyboardEventPriority = 1;
    };

    Widget();

protected:
    ~Widget() override;

    virtual void onSizeChanged();
    virtual void initRenderer() {}
    virtual void showNormalLook() {}
    virtual void showPressedLook() {}
    virtual void showDisabledLook() {}
    void fireTouchBegan();
    void fireTouchMoved();
    virtual void fireTouchEnded();
    virtual void fireTouchCanceled();
    virtual void adaptRenderers() {}
    virtual Widget* createCloneInstance();
    virtual void copyClassProperties(Widget* model) {}
    virtual void cloneChildWidgets(Widget* model);
    void copyProperties(Widget* model);

    Widget* getWidgetParent();
    static Widget* getAncestorWidget(Node* node);
    bool areAncestorsEnabled();
    bool areAncestorsVisible(Node* node);
    void fitContentSizeToTexture(const Size& size);
    void propagateDisplayedColor();
    GLProgramState* getNormalProgramState(Texture2D* texture) const;
    GLProgramState* getGrayProgramState(Texture2D* texture) const;
    LayoutComponent* getOrCreateLayoutComponent();

    static FocusNavigationController* s_focusNavigationController;
    static Widget* s_focusedWidget;
    // Deletes the d-pad controller, or, when a focus listener ends navigation
    // while the controller handles a key, leaves that to the controller.
    static void endFocusNavigation();

    // The entry of _layoutParameterKind: layout passes read it for every child,
    // so it is kept at hand rather than looked up in the map, beside the flag
    // that setPosition reads (one memory line for both in a pass).
    LayoutParameter* _layoutParameter = nullptr;
    bool _usingLayoutComponent = false;
    bool _unifySize = false;
    bool _enabled = true;
    bool _bright = true;
    bool _touchEnabled = false;
    bool _highlighted = false;
    bool _affectedByClipping = false;
    bool _ignoreSize = false;
    bool _propagateTouchEvents = true;
    BrightStyle _brightStyle = BrightStyle::NONE;
    SizeType _sizeType = SizeType::ABSOLUTE;
    PositionType _positionType = PositionType::ABSOLUTE;
    int _actionTag = 0;
    Size _customSize;
    Vec2 _sizePercent;
    Vec2 _positionPercent;
    bool _hit = false;
    const Camera* _hitCamera = nullptr;  // retained; set through holdHitCamera
    EventListenerTouchOneByOne* _touchListener = nullptr;
    Vec2 _touchBeganPosition;
    Vec2 _touchMovePosition;
    Vec2 _touchEndPosition;
    bool _flippedX = false;
    bool _flippedY = false;
    std::map<int, LayoutParameter*> _layoutParameters;
    LayoutParameter::Type _layoutParameterKind = LayoutParameter::Type::NONE;
    bool _focused = false;
    bool _focusEnabled = true;
    Ref* _legacyTouchTarget = nullptr;
    SEL_TouchEvent _legacyTouchSelector = nullptr;
    ccWidgetTouchCallback _touchCallback;
    ccWidgetClickCallback _clickEventCallback;
    ccWidgetEventCallback _widgetEventCallback;
    std::string _callbackType;
    std::string _callbackName;

private:
    void reportTouch(TouchEventType type);
    // The camera of the touch in progress, held: a script may take it out of
    // the scene while the touch goes on under another camera.
    void holdHitCamera(const Camera* camera);
};

}  // namespace stage2d::ui
