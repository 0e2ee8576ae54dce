/*
 * Turns touches, sizes and positions into the behaviour that widgets share, while the look itself
 * is left to hooks that subclasses fill. A touch that passes the tests in onTouchBegan climbs
 * through the widget parents' intercepts before this widget's own callbacks run, and the highlight
 * flag at release decides between a click and a cancel. Sizes and positions exist both as absolute
 * values and as fractions of the parent; the setters keep the two in step, and a changed size
 * walks down to the child widgets. With the layout component switched on, the percent accessors go
 * to that component instead. Handlers may remove widgets midway, so the touch paths hold a
 * reference while they run.
 */
#include "ui/widget/Widget.h"

#include "core/base/EventListenerTouch.h"
#include "core/base/Touch.h"
#include "foundation/base/AutoreleasedOrNull.h"
#include "foundation/base/Macros.h"
#include "foundation/base/ScopedRetain.h"
#include "renderer/gl/GLProgram.h"
#include "renderer/gl/GLProgramState.h"
#include "renderer/texture/Texture2D.h"
#include "scene/director/Director.h"
#include "scene/director/EventDispatcher.h"
#include "scene/node/Camera.h"
#include "ui/layout/Layout.h"
#include "ui/layout/LayoutComponent.h"

#include <cmath>
#include <limits>
#include <new>

namespace stage2d::ui {

namespace {
// Epsilon is about 0.00000012, less than the gap between neighbouring floats at ordinary sizes
// (about 0.0000076 near 100), so from a side of 2 upward the test in setContentSize amounts to
// exact equality.
constexpr float kSizeEpsilon = std::numeric_limits<float>::epsilon();

// A fraction of the parent's side, 0 when the side has no length.
float fractionOf(float value, float side) { return side > 0.0f ? value / side : 0.0f; }
}  // namespace

Widget::Widget() = default;

Widget::~Widget() {
    // The listener's lambdas capture a bare pointer to this widget, so the listener has to be
    // taken off before the members go. Called from a destructor, this runs Widget's own version,
    // not a subclass's override.
    setTouchEnabled(false);
    holdHitCamera(nullptr);
    // A focus that outlives its widget would be read by the next focus change or
    // d-pad key: the controller may also start from a widget other than the
    // focused one, so both references go with the widget.
    if (s_focusedWidget == this) {
        // Losing the focused widget ends d-pad navigation altogether; losing just the start widget
        // clears that one reference and leaves the controller in place.
        endFocusNavigation();
        s_focusedWidget = nullptr;
    } else if (s_focusNavigationController && s_focusNavigationController->getFirstFocusedWidget() == this) {
        s_focusNavigationController->setFirstFocusedWidget(nullptr);
    }
    // Gives back the one reference per entry that setLayoutParameter took. _layoutParameter points
    // at one of these entries without a reference of its own, so it needs no release.
    for (auto& entry : _layoutParameters) entry.second->release();
}

Widget* Widget::create() {
    auto* widget = new (std::nothrow) Widget();
    return autoreleasedOrNull(widget, widget && widget->init());
}

bool Widget::init() {
    if (!ProtectedNode::init()) return false;
    // The renderers must exist before setBright, which calls showNormalLook on them, and before
    // the last step, which asks for the renderer's size.
    initRenderer();
    setBright(true);
    // This is a public member, so code that assigns its own callback replaces the call to
    // onFocusChange rather than adding to it.
    focusChangedCallback = [this](Widget* lost, Widget* gained) { onFocusChange(lost, gained); };
    nextFocusCallback = nullptr;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    ignoreContentAdaptWithSize(true);
    return true;
}

std::string Widget::getDescription() const { return "Widget"; }

// --- look and interaction state ----------------------------------------------------------

void Widget::setEnabled(bool enabled) {
    _enabled = enabled;
    // Overwrites whatever setBright was given earlier; a widget that should be enabled but look
    // disabled needs setBright(false) after setEnabled(true).
    setBright(enabled);
}

void Widget::setBright(bool bright) {
    _bright = bright;
    if (_bright) {
        // The reset defeats the early return in setBrightStyle. Without it, a widget disabled
        // while its style was NORMAL would keep the disabled look when it turns bright again.
        _brightStyle = BrightStyle::NONE;
        setBrightStyle(BrightStyle::NORMAL);
    } else {
        showDisabledLook();
    }
}

void Widget::setBrightStyle(BrightStyle style) {
    if (_brightStyle == style) return;
    _brightStyle = style;
    if (style == BrightStyle::NORMAL) {
        showNormalLook();
    } else if (style == BrightStyle::HIGHLIGHT) {
        showPressedLook();
    }
}

void Widget::setHighlighted(bool highlight) {
    if (highlight == _highlighted) return;
    // The flag is recorded even when the widget is not bright and keeps its disabled look, because
    // onTouchEnded reads the flag, not the look, to choose the report.
    _highlighted = highlight;
    if (!_bright) {
        showDisabledLook();
        return;
    }
    setBrightStyle(highlight ? BrightStyle::HIGHLIGHT : BrightStyle::NORMAL);
}

// --- touches ---------------------------------------------------------------------------------

void Widget::setTouchEnabled(bool enabled) {
    // Guards the pairing of listener and flag: enabling twice must not register a second listener,
    // whose pointer would replace the first.
    if (enabled == _touchEnabled) return;
    _touchEnabled = enabled;
    if (_touchEnabled) {
        _touchListener = EventListenerTouchOneByOne::create();
        // This reference belongs to the widget and lets _touchListener outlast its removal from
        // the dispatcher; the release on disabling balances it.
        _touchListener->retain();
        _touchListener->setSwallowTouches(true);
        _touchListener->touchBegan = [this](Touch* touch, Event* event) { return onTouchBegan(touch, event); };
        _touchListener->touchMoved = [this](Touch* touch, Event* event) { onTouchMoved(touch, event); };
        _touchListener->touchEnded = [this](Touch* touch, Event* event) { onTouchEnded(touch, event); };
        _touchListener->touchCancelled = [this](Touch* touch, Event* event) { onTouchCancelled(touch, event); };
        if (_eventDispatcher) _eventDispatcher->addEventListenerWithSceneGraphPriority(_touchListener, this);
    } else {
        if (_eventDispatcher && _touchListener) _eventDispatcher->removeEventListener(_touchListener);
        STAGE2D_SAFE_RELEASE_NULL(_touchListener);
    }
}

void Widget::setSwallowTouches(bool swallow) {
    // The setting lives in the listener, so a call while touch is disabled does nothing, and
    // enabling touch again starts from swallowing. Call this after setTouchEnabled(true).
    if (_touchListener) _touchListener->setSwallowTouches(swallow);
}

bool Widget::isSwallowTouches() const { return _touchListener && _touchListener->isSwallowTouches(); }

bool Widget::hitTest(const Vec2& point, const Camera* camera, Vec3* hitPoint) const {
    // The rectangle is in the widget's own space, where the origin is the lower left corner
    // whatever the anchor point is.
    const Rect rect(0, 0, _contentSize.width, _contentSize.height);
    return isScreenPointInRect(point, camera, *this, rect, hitPoint);
}

bool Widget::isClippingParentContainsPoint(const Vec2& point) {
    // Climbs from one clipping layout to the next. For a button in a clipped list in a clipped
    // panel, the list is tested first and then the panel; a miss in either answers false, and
    // running out of clipping layouts answers true.
    Widget* widget = this;
    while (true) {
        widget->_affectedByClipping = false;
        Layout* clippingParent = nullptr;
        for (Node* parent = widget->getParent(); parent; parent = parent->getParent()) {
            auto* layout = dynamic_cast<Layout*>(parent);
            if (layout && layout->isClippingEnabled()) {
                clippingParent = layout;
                break;
            }
        }
        if (!clippingParent) return true;
        widget->_affectedByClipping = true;
        const Camera* camera = Camera::getVisitingCamera();
        // Outside a camera's visit the camera held for the touch stands in. Each step uses the
        // camera of the widget it climbs from, not that of the layout being tested.
        if (!camera) camera = widget->_hitCamera;
        if (!clippingParent->hitTest(point, camera, nullptr)) return false;
        widget = clippingParent;
    }
}

bool Widget::onTouchBegan(Touch* touch, Event* event) {
    _hit = false;
    // isEnabled and isVisible cover this widget alone; the two ancestor walks cover what lies
    // above it, so disabling or hiding a container also stops touches on its contents.
    if (isVisible() && isEnabled() && areAncestorsEnabled() && areAncestorsVisible(this)) {
        _touchBeganPosition = touch->getLocation();
        const Camera* camera = Camera::getVisitingCamera();
        if (hitTest(_touchBeganPosition, camera, nullptr) && isClippingParentContainsPoint(_touchBeganPosition)) {
            // Later phases arrive when another camera, or none, may be visiting, so the camera
            // that gave the hit is kept for the tests in onTouchMoved.
            holdHitCamera(camera);
            _hit = true;
        }
    }
    // Answering false leaves the touch unclaimed, so the listener gets no further phases of it and
    // other listeners may take it.
    if (!_hit) return false;
    ScopedRetain hold(this);  // a parent's intercept may take this widget out
    setHighlighted(true);
    // Parents see the phase before this widget's own callbacks, here and in the other phases.
    if (_propagateTouchEvents) propagateTouchEvent(TouchEventType::BEGAN, this, touch);
    fireTouchBegan();
    return true;
}

void Widget::onTouchMoved(Touch* touch, Event* event) {
    ScopedRetain hold(this);  // a parent's intercept may take this widget out
    _touchMovePosition = touch->getLocation();
    // Sliding off the widget drops the highlight and sliding back restores it, so where the last
    // move ended settles whether the release counts as a click.
    setHighlighted(hitTest(_touchMovePosition, _hitCamera, nullptr));
    if (_propagateTouchEvents) propagateTouchEvent(TouchEventType::MOVED, this, touch);
    fireTouchMoved();
}

void Widget::onTouchEnded(Touch* touch, Event* event) {
    ScopedRetain hold(this);  // a parent's intercept may take this widget out
    _touchEndPosition = touch->getLocation();
    if (_propagateTouchEvents) propagateTouchEvent(TouchEventType::ENDED, this, touch);
    // Read after the intercepts on purpose: a parent that calls setHighlighted(false) there, for
    // example once it treats the touch as a drag, turns the release into a cancel. The flag is
    // then cleared before the handlers run, so they see the widget released.
    const bool highlighted = _highlighted;
    setHighlighted(false);
    if (highlighted) {
        fireTouchEnded();
    } else {
        fireTouchCanceled();
    }
}

void Widget::onTouchCancelled(Touch* touch, Event* event) {
    ScopedRetain hold(this);  // a parent's intercept may take this widget out
    if (_propagateTouchEvents) propagateTouchEvent(TouchEventType::CANCELED, this, touch);
    setHighlighted(false);
    fireTouchCanceled();
}

void Widget::holdHitCamera(const Camera* camera) {
    if (camera == _hitCamera) return;
    // Counting references changes no camera state.
    if (camera) const_cast<Camera*>(camera)->retain();
    // Released after the new camera is retained; the early return above has already dealt with the
    // same camera being given again.
    if (_hitCamera) const_cast<Camera*>(_hitCamera)->release();
    _hitCamera = camera;
}

void Widget::propagateTouchEvent(TouchEventType event, Widget* sender, Touch* touch) {
    // Takes the direct parent alone, so a plain node between two widgets ends the climb.
    Widget* parent = getWidgetParent();
    if (!parent) return;
    // Its intercept may call a script that takes the parent out of the scene.
    ScopedRetain hold(parent);
    // Lends the parent this touch's camera for the length of the intercept, so that its hit tests
    // and any further climb use the same view. It is dropped afterwards because the parent has no
    // touch of its own.
    parent->holdHitCamera(_hitCamera);
    parent->interceptTouchEvent(event, sender, touch);
    parent->holdHitCamera(nullptr);
}

void Widget::interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch) {
    // By default the event climbs on with the original sender, without asking this widget's own
    // _propagateTouchEvents. An override that doesn't call this version ends the climb here.
    propagateTouchEvent(event, sender, touch);
}

void Widget::reportTouch(TouchEventType type) {
    // Both kinds of listener are called when both are set, the function object first.
    if (_touchCallback) _touchCallback(this, type);
    if (_legacyTouchTarget && _legacyTouchSelector) (_legacyTouchTarget->*_legacyTouchSelector)(this, type);
}

void Widget::fireTouchBegan() {
    retain();
    reportTouch(TouchEventType::BEGAN);
    release();
}

void Widget::fireTouchMoved() {
    retain();
    reportTouch(TouchEventType::MOVED);
    release();
}

void Widget::fireTouchEnded() {
    // Every step below can run handlers that let go of the widget, and the later steps still read
    // its members; the reference keeps it alive up to the release.
    retain();
    // Focus moves before the reports, so touch and click handlers already find the new focus. The
    // click comes last, and only on this path, so a cancelled touch gives none.
    if (_focusEnabled) requestFocus();
    reportTouch(TouchEventType::ENDED);
    if (_clickEventCallback) _clickEventCallback(this);
    release();
}

void Widget::fireTouchCanceled() {
    retain();
    reportTouch(TouchEventType::CANCELED);
    release();
}

void Widget::addLegacyTouchEventListener(Ref* target, SEL_TouchEvent selector) {
    // The target is stored without a reference, so it must outlive its use here or be cleared by
    // passing null.
    _legacyTouchTarget = target;
    _legacyTouchSelector = selector;
}

// --- size and position -----------------------------------------------------------------------

namespace {
// The content size of the widget parent, else of the plain parent.
Size parentSizeOf(Node* parent) { return parent ? parent->getContentSize() : Size::ZERO; }
}  // namespace

void Widget::setContentSize(const Size& size) {
    const Size old = _contentSize;
    if (std::fabs(old.width - size.width) < kSizeEpsilon && std::fabs(old.height - size.height) < kSizeEpsilon) {
        return;
    }
    ProtectedNode::setContentSize(size);
    // Keeps the size asked for even when the next line replaces it. With _ignoreSize on and a
    // renderer of 80 by 30, asking for 200 by 50 gives a content size of 80 by 30 and a
    // _customSize of 200 by 50.
    _customSize = size;
    if (!_unifySize && _ignoreSize) ProtectedNode::setContentSize(getVirtualRendererSize());
    // The fraction follows the requested size: 50 wide in a parent 200 wide gives 0.25. Outside a
    // running scene the stored fraction is left alone.
    if (_running && !_usingLayoutComponent) {
        const Size parentSize = parentSizeOf(_parent);
        _sizePercent =
            Vec2(fractionOf(_customSize.width, parentSize.width), fractionOf(_customSize.height, parentSize.height));
    }
    onSizeChanged();
}

void Widget::ignoreContentAdaptWithSize(bool ignore) {
    // With a unified size the argument is not stored; the call just puts the custom size back.
    if (_unifySize) {
        setContentSize(_customSize);
        return;
    }
    if (_ignoreSize == ignore) return;
    _ignoreSize = ignore;
    if (_ignoreSize) {
        setContentSize(getVirtualRendererSize());
    } else {
        setContentSize(_customSize);
    }
}

void Widget::setSizeType(SizeType type) {
    // Changing the type resizes nothing by itself; updateSizeAndPosition reads it on its next run.
    _sizeType = type;
    if (_usingLayoutComponent) getOrCreateLayoutComponent()->setUsingPercentContentSize(type == SizeType::PERCENT);
}

void Widget::setSizePercent(const Vec2& percent) {
    if (_usingLayoutComponent) {
        LayoutComponent* component = getOrCreateLayoutComponent();
        component->setUsingPercentContentSize(true);
        component->setPercentContentSize(percent);
        component->refreshLayout();
        return;
    }
    _sizePercent = percent;
    Size size = _customSize;
    if (_running) {
        const Size parentSize = parentSizeOf(_parent);
        // A parent of 400 by 300 with percent (0.5, 0.2) gives 200 by 60. When not running, the
        // size stays as it was and the percent waits for updateSizeAndPosition, which applies it
        // for the PERCENT type.
        size = Size(parentSize.width * percent.x, parentSize.height * percent.y);
    }
    if (_ignoreSize) {
        setContentSize(getVirtualRendererSize());
    } else {
        setContentSize(size);
    }
    // Has to follow the calls above, since setContentSize may have put the renderer's size into
    // _customSize.
    _customSize = size;
}

const Vec2& Widget::getSizePercent() {
    // Refreshes the local copy, because the component holds the current value; this is why the
    // getter is not const.
    if (_usingLayoutComponent) _sizePercent = getOrCreateLayoutComponent()->getPercentContentSize();
    return _sizePercent;
}

void Widget::setPositionType(PositionType type) {
    _positionType = type;
    if (_usingLayoutComponent) {
        LayoutComponent* component = getOrCreateLayoutComponent();
        component->setPositionPercentXEnabled(type != PositionType::ABSOLUTE);
        component->setPositionPercentYEnabled(type != PositionType::ABSOLUTE);
    }
}

void Widget::setPositionPercent(const Vec2& percent) {
    if (_usingLayoutComponent) {
        LayoutComponent* component = getOrCreateLayoutComponent();
        component->setPositionPercentX(percent.x);
        component->setPositionPercentY(percent.y);
        component->refreshLayout();
        return;
    }
    _positionPercent = percent;
    if (_running) {
        if (Widget* parent = getWidgetParent()) {
            const Size& parentSize = parent->getContentSize();
            // Applied at once just under a widget parent in a running scene; otherwise the stored
            // fraction waits for updateSizeAndPosition.
            setPosition(Vec2(parentSize.width * percent.x, parentSize.height * percent.y));
        }
    }
}

const Vec2& Widget::getPositionPercent() {
    if (_usingLayoutComponent) {
        LayoutComponent* component = getOrCreateLayoutComponent();
        _positionPercent = Vec2(component->getPositionPercentX(), component->getPositionPercentY());
    }
    return _positionPercent;
}

void Widget::setPosition(const Vec2& position) {
    if (_running && !_usingLayoutComponent) {
        if (Widget* parent = getWidgetParent()) {
            const Size& parentSize = parent->getContentSize();
            // One side without length zeroes both fractions, unlike fractionOf for sizes, which
            // judges each side by itself.
            if (parentSize.width <= 0.0f || parentSize.height <= 0.0f) {
                _positionPercent = Vec2::ZERO;
            } else {
                _positionPercent = Vec2(position.x / parentSize.width, position.y / parentSize.height);
            }
        }
    }
    ProtectedNode::setPosition(position);
}

void Widget::updateSizeAndPosition() {
    // Without a parent there is nothing to be relative to.
    if (!_parent) return;
    updateSizeAndPosition(_parent->getContentSize());
}

void Widget::updateSizeAndPosition(const Size& parentSize) {
    switch (_sizeType) {
        case SizeType::ABSOLUTE:
            // ABSOLUTE keeps the size and derives the fraction from it; PERCENT below keeps the
            // fraction and derives the size.
            setContentSize(_ignoreSize ? getVirtualRendererSize() : _customSize);
            _sizePercent = Vec2(fractionOf(_customSize.width, parentSize.width),
                                fractionOf(_customSize.height, parentSize.height));
            break;
        case SizeType::PERCENT: {
            // A fraction of 0.25 in a parent 400 wide gives 100, and 150 once the parent grows to
            // 600.
            const Size size(parentSize.width * _sizePercent.x, parentSize.height * _sizePercent.y);
            setContentSize(_ignoreSize ? getVirtualRendererSize() : size);
            // Restores the size meant by the fraction after setContentSize, which may have
            // recorded the renderer's size instead.
            _customSize = size;
            break;
        }
    }
    // Taken after the size is settled. ABSOLUTE leaves it unchanged and refreshes the fraction;
    // PERCENT computes it afresh.
    Vec2 position = getPosition();
    switch (_positionType) {
        case PositionType::ABSOLUTE:
            if (parentSize.width <= 0.0f || parentSize.height <= 0.0f) {
                _positionPercent = Vec2::ZERO;
            } else {
                _positionPercent = Vec2(position.x / parentSize.width, position.y / parentSize.height);
            }
            break;
        case PositionType::PERCENT:
            position = Vec2(parentSize.width * _positionPercent.x, parentSize.height * _positionPercent.y);
            break;
    }
    setPosition(position);
}

void Widget::onSizeChanged() {
    if (_usingLayoutComponent) return;
    // A child's new size reaches script listeners (a scroll view moves its
    // inner container), which may change this list or let go of the child:
    // the walk takes the children listed when it starts, held.
    const Vector<Node*> children = getChildren();
    for (Node* child : children) {
        // Each child whose size changes runs its own onSizeChanged, so the pass goes down the tree
        // and ends at widgets whose size stays the same.
        if (auto* widget = dynamic_cast<Widget*>(child)) widget->updateSizeAndPosition();
    }
}

// Measured in the parent's space and without the scale: position 100, anchor 0.5 and width 40 give
// a left edge of 80 and a right edge of 120.
float Widget::getLeftBoundary() const { return getPosition().x - getAnchorPoint().x * _contentSize.width; }
float Widget::getBottomBoundary() const { return getPosition().y - getAnchorPoint().y * _contentSize.height; }
float Widget::getRightBoundary() const { return getLeftBoundary() + _contentSize.width; }
float Widget::getTopBoundary() const { return getBottomBoundary() + _contentSize.height; }

Vec2 Widget::getWorldPosition() const {
    return convertToWorldSpace(Vec2(_anchorPoint.x * _contentSize.width, _anchorPoint.y * _contentSize.height));
}

// --- flipping ----------------------------------------------------------------------------------

void Widget::setScaleX(float scaleX) { ProtectedNode::setScaleX(_flippedX ? -scaleX : scaleX); }
// Undoes the sign that setScaleX added, so callers read back the value they set whether or not the
// widget is flipped.
float Widget::getScaleX() const { return _flippedX ? -ProtectedNode::getScaleX() : ProtectedNode::getScaleX(); }
void Widget::setScaleY(float scaleY) { ProtectedNode::setScaleY(_flippedY ? -scaleY : scaleY); }
float Widget::getScaleY() const { return _flippedY ? -ProtectedNode::getScaleY() : ProtectedNode::getScaleY(); }

void Widget::setScale(float scale) {
    // Goes through the per-axis setters so that a flip survives a new scale.
    setScaleX(scale);
    setScaleY(scale);
    setScaleZ(scale);
}

// Answers the horizontal scale alone, even when the two axes differ.
float Widget::getScale() const { return getScaleX(); }

void Widget::setScale(float scaleX, float scaleY) {
    setScaleX(scaleX);
    setScaleY(scaleY);
}

void Widget::setFlippedX(bool flippedX) {
    // Must be read before the flag changes. With scale 2, turning the flip on stores -2 and
    // callers still read 2; read afterwards it would come out as -2, be negated back to 2, and
    // nothing would flip.
    const float scale = getScaleX();
    _flippedX = flippedX;
    setScaleX(scale);
}

void Widget::setFlippedY(bool flippedY) {
    const float scale = getScaleY();
    _flippedY = flippedY;
    setScaleY(scale);
}

// --- layout parameters -------------------------------------------------------------------------

void Widget::setLayoutParameter(LayoutParameter* parameter) {
    if (!parameter) return;
    const int kind = static_cast<int>(parameter->getLayoutType());
    // Retained before the old entry is released, so that setting the parameter already stored
    // doesn't destroy it.
    parameter->retain();
    auto found = _layoutParameters.find(kind);
    if (found != _layoutParameters.end()) {
        found->second->release();
        found->second = parameter;
    } else {
        _layoutParameters.emplace(kind, parameter);
    }
    // The parameter set last becomes the current one. Those of other kinds stay in the map and can
    // still be fetched by type.
    _layoutParameterKind = parameter->getLayoutType();
    _layoutParameter = parameter;
}

LayoutParameter* Widget::getLayoutParameter() const { return _layoutParameter; }

LayoutParameter* Widget::getLayoutParameter(LayoutParameter::Type type) const {
    auto found = _layoutParameters.find(static_cast<int>(type));
    return found == _layoutParameters.end() ? nullptr : found->second;
}

// --- cloning -----------------------------------------------------------------------------------

Widget* Widget::clone() {
    // Subclasses override this step to supply their own class; the copying below then works on
    // that instance. Properties come before children, so the children are added to a widget that
    // already has its size.
    Widget* copy = createCloneInstance();
    if (!copy) return nullptr;
    copy->copyProperties(this);
    copy->cloneChildWidgets(this);
    return copy;
}

Widget* Widget::createCloneInstance() { return Widget::create(); }

void Widget::cloneChildWidgets(Widget* model) {
    for (Node* child : model->getChildren()) {
        if (auto* widget = dynamic_cast<Widget*>(child)) {
            // The recursion copies whole branches of widgets. A plain node is skipped along with
            // everything under it, including widgets.
            if (Widget* copy = widget->clone()) addChild(copy);
        }
    }
}

void Widget::copyProperties(Widget* model) {
    setEnabled(model->isEnabled());
    setVisible(model->isVisible());
    // Follows setEnabled, which has just set the bright state to match the enabled one.
    setBright(model->isBright());
    setTouchEnabled(model->isTouchEnabled());
    setLocalZOrder(model->getLocalZOrder());
    setTag(model->getTag());
    setName(model->getName());
    setActionTag(model->getActionTag());
    // Written directly, since ignoreContentAdaptWithSize would resize the copy at once.
    _ignoreSize = model->_ignoreSize;
    setContentSize(model->_contentSize);
    // Follows setContentSize, which stores its own argument in _customSize.
    _customSize = model->_customSize;
    _sizeType = model->getSizeType();
    _sizePercent = model->_sizePercent;
    _positionType = model->_positionType;
    _positionPercent = model->_positionPercent;
    setPosition(model->getPosition());
    setAnchorPoint(model->getAnchorPoint());
    // The model's getters give scales without the flip sign, so the setFlipped calls further down
    // negate the stored values just once.
    setScaleX(model->getScaleX());
    setScaleY(model->getScaleY());
    setRotation(model->getRotation());
    setRotationSkewX(model->getRotationSkewX());
    setRotationSkewY(model->getRotationSkewY());
    setFlippedX(model->isFlippedX());
    setFlippedY(model->isFlippedY());
    setColor(model->getColor());
    setOpacity(model->getOpacity());
    setCascadeColorEnabled(model->isCascadeColorEnabled());
    setCascadeOpacityEnabled(model->isCascadeOpacityEnabled());
    _touchCallback = model->_touchCallback;
    // The copy reports to the same legacy target as the model, with itself as the sender.
    _legacyTouchTarget = model->_legacyTouchTarget;
    _legacyTouchSelector = model->_legacyTouchSelector;
    _clickEventCallback = model->_clickEventCallback;
    _focused = model->_focused;
    _focusEnabled = model->_focusEnabled;
    _propagateTouchEvents = model->_propagateTouchEvents;
    copyClassProperties(model);
    // The copy gets parameters of its own, so a later change to one widget's margins or alignment
    // doesn't reach the other.
    for (auto& entry : model->_layoutParameters) setLayoutParameter(entry.second->clone());
}

// --- services for subclasses -------------------------------------------------------------------

Widget* Widget::getWidgetParent() { return dynamic_cast<Widget*>(_parent); }

Widget* Widget::getAncestorWidget(Node* node) {
    if (!node) return nullptr;
    // Starts above the node and passes over plain nodes, unlike getWidgetParent, which looks at
    // the direct parent alone.
    for (Node* parent = node->getParent(); parent; parent = parent->getParent()) {
        if (auto* widget = dynamic_cast<Widget*>(parent)) return widget;
    }
    return nullptr;
}

bool Widget::areAncestorsEnabled() {
    for (Widget* ancestor = getAncestorWidget(this); ancestor; ancestor = getAncestorWidget(ancestor)) {
        if (!ancestor->isEnabled()) return false;
    }
    return true;
}

bool Widget::areAncestorsVisible(Node* node) {
    // Checks plain nodes as well as widgets, but not the node itself; a null node answers true.
    for (Node* parent = node ? node->getParent() : nullptr; parent; parent = parent->getParent()) {
        if (!parent->isVisible()) return false;
    }
    return true;
}

void Widget::fitContentSizeToTexture(const Size& size) {
    // A widget with a fixed custom size keeps it when its texture changes; otherwise the texture's
    // size becomes the content size.
    if (_unifySize || _ignoreSize) {
        setContentSize(size);
    } else {
        setContentSize(_customSize);
    }
}

void Widget::propagateDisplayedColor() {
    setColor(getColor());
    setOpacity(getOpacity());
}

GLProgramState* Widget::getNormalProgramState(Texture2D* texture) const {
    return GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP, texture);
}

GLProgramState* Widget::getGrayProgramState(Texture2D* texture) const {
    return GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_POSITION_GRAYSCALE, texture);
}

LayoutComponent* Widget::getOrCreateLayoutComponent() { return LayoutComponent::bindLayoutComponent(this); }

// --- node overrides ----------------------------------------------------------------------------

void Widget::onEnter() {
    // Settled before the base class enters the children, so that they measure themselves against
    // this widget's final size.
    if (!_usingLayoutComponent) updateSizeAndPosition();
    ProtectedNode::onEnter();
}

void Widget::onExit() {
    // Leaving the scene cancels the per-frame update, so a widget that needs one must schedule it
    // again when it enters.
    unscheduleUpdate();
    ProtectedNode::onExit();
}

void Widget::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    if (!_visible) return;
    // Renderer changes put off until now are applied just before drawing; a hidden widget skips
    // this work until it is shown.
    adaptRenderers();
    ProtectedNode::visit(renderer, parentTransform, parentFlags);
}

}  // namespace stage2d::ui
