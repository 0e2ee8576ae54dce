#pragma once

#include <string>
#include <vector>

#include <epoxy/gl.h>

#include "actions/tween/ActionTween.h"
#include "core/base/Touch.h"
#include "foundation/base/Vector.h"
#include "foundation/math/Rect.h"
#include "renderer/commands/CustomCommand.h"
#include "scene/layer/Layer.h"
#include "ui/extension/scroll/ScrollViewDelegate.h"

namespace stage2d {
class Action;
class Event;
}  // namespace stage2d

namespace stage2d::extension {

// A layer that shows a window (the view size) onto a larger container node.
// One finger drags the container, a release after a drag flings it with a
// deceleration of 5 % per frame, the container may bounce 20 % of the view
// past its edges and comes back in 0.15 s, and two fingers zoom it between
// the minimum and the maximum scale. Drawing is clipped to the view with the
// GL scissor (intersected with an enclosing scissor). The view holds a
// reference on its container until another container is installed, so that
// offset, zoom and size calls stay valid after the container was removed from
// the view. Children added to the view go into the container. A view made by
// the constructor alone has no container until it is initialised: offsets
// and zoom calls then change nothing. Main thread only.
class ScrollView : public Layer, public ActionTweenDelegate {
public:
    enum class Direction : int32_t {
        NONE = -1,
        HORIZONTAL = 0,
        VERTICAL = 1,
        BOTH = 2,
    };

    // Null when the initialisation fails. Without arguments: a 200 x 200 view
    // with a container of its own.
    static ScrollView* create(const Size& size, Node* container = nullptr);
    static ScrollView* create();

    ScrollView();
    ~ScrollView() override;

    bool init() override;
    // A null container makes a new layer the container.
    virtual bool initWithViewSize(const Size& size, Node* container = nullptr);

    // Animated: moves there in 0.15 s. Otherwise moves at once (clamped into
    // the offset range when bouncing is off) and tells the delegate.
    void setContentOffset(const Vec2& offset, bool animated = false);
    Vec2 getContentOffset() const;
    void setContentOffsetInDuration(const Vec2& offset, float duration);
    void stopAnimatedContentOffset();

    // The container's scale, clamped into [minScale, maxScale]; the point
    // between the fingers (or the view's centre) keeps its place on screen.
    void setZoomScale(float scale);
    void setZoomScale(float scale, bool animated);
    float getZoomScale() const;
    void setZoomScaleInDuration(float scale, float duration);
    void setMinScale(float minScale) { _minScale = minScale; }
    void setMaxScale(float maxScale) { _maxScale = maxScale; }

    // The offset range of the container, and the bounce limits around it.
    Vec2 minContainerOffset() const;
    Vec2 maxContainerOffset() const;
    void updateInset();

    bool isNodeVisible(Node* node) const;
    bool hasVisibleParents() const;
    // The container, then each of its children (resume: the other way round).
    using Layer::pause;
    using Layer::resume;
    void pause(Ref* sender);
    void resume(Ref* sender);

    void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return _touchListener != nullptr; }
    bool isDragging() const { return _dragging; }
    bool isTouchMoved() const { return _touchMoved; }
    bool isBounceable() const { return _bounceable; }
    void setBounceable(bool bounceable) { _bounceable = bounceable; }
    bool isClippingToBounds() const { return _clippingToBounds; }
    void setClippingToBounds(bool clipping) { _clippingToBounds = clipping; }

    const Size& getViewSize() const { return _viewSize; }
    void setViewSize(const Size& size);
    Node* getContainer() { return _container; }
    // Ignored for null; otherwise empties the view (and the old container)
    // and installs the node. Refused (logged) when a child's handler asks for
    // it while another call is emptying the view.
    void setContainer(Node* container);

    Direction getDirection() const { return _direction; }
    virtual void setDirection(Direction direction) { _direction = direction; }
    ScrollViewDelegate* getDelegate() const { return _delegate; }
    void setDelegate(ScrollViewDelegate* delegate) { _delegate = delegate; }

    // The view's rectangle in world space, mirrored scales made positive.
    Rect getViewRect() const;

    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event);
    virtual void onTouchEnded(Touch* touch, Event* event);
    virtual void onTouchCancelled(Touch* touch, Event* event);
    // Forgets the touches under way: a view out of the scene hears no more of
    // them, and the touches themselves are freed when they end.
    void onExit() override;

    // The size of the container (the view's own size is the view size).
    void setContentSize(const Size& size) override;
    const Size& getContentSize() const override;

    using Layer::addChild;
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildren() override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;

    // The zoom tween's step: sets the zoom scale, whatever the key.
    void updateTweenAction(float value, const std::string& key) override;

protected:
    void relocateContainer(bool animated);
    void deaccelerateScrolling(float dt);
    void performedAnimatedScroll(float dt);
    void stoppedAnimatedScroll(Node* node);
    void onBeforeDraw();
    void onAfterDraw();
    // Whether the view, and every ancestor, is visible.
    bool isShown() const { return isVisible() && hasVisibleParents(); }
    // Whether the node is the view or one of its ancestors: such a node can
    // never go into the view.
    bool isSelfOrAncestor(const Node* node) const;

    ScrollViewDelegate* _delegate = nullptr;
    Direction _direction = Direction::BOTH;
    bool _dragging = false;
    // Retained: see the class comment.
    Node* _container = nullptr;
    // setContainer is under way: one asked for by the children's handlers is refused.
    bool _settingContainer = false;
    bool _touchMoved = false;
    Vec2 _maxInset;
    Vec2 _minInset;
    bool _bounceable = true;
    bool _clippingToBounds = true;
    Vec2 _scrollDistance;
    Vec2 _touchPoint;
    float _touchLength = 0.0f;
    // Held: a touch can end without the view hearing it (a handler before
    // the view ended it while its begin was being dispatched), and a second
    // finger reads the first. onExit forgets them.
    Vector<Touch*> _touches;
    Size _viewSize;
    float _minScale = 1.0f;
    float _maxScale = 1.0f;
    // The enclosing scissor box in pixels, given back after drawing.
    GLint _parentScissorBox[4] = {0, 0, 0, 0};
    bool _scissorRestored = false;
    // Whether the command before drawing touched the scissor state.
    bool _scissorApplied = false;
    CustomCommand _beforeDrawCommand;
    CustomCommand _afterDrawCommand;
    Action* _animatedScroll = nullptr;
};

}  // namespace stage2d::extension
