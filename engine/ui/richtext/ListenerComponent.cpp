/*
 * Listens for ended touches on behalf of a node and tests each one in that node's own coordinates.
 * The constructor builds and registers the listener, whose lambda works from local copies while it
 * holds the component and the node. The destructor unregisters it, which ends the use of the
 * captured pointer.
 */
#include "ui/richtext/ListenerComponent.h"

#include "core/base/EventListenerTouch.h"
#include "core/base/Touch.h"
#include "foundation/math/Rect.h"
#include "scene/director/Director.h"
#include "scene/director/EventDispatcher.h"
#include "scene/node/Node.h"

#include <new>

namespace stage2d::ui {

const std::string ListenerComponent::COMPONENT_NAME = "stage2d_ui_UIRichText_ListenerComponent";

ListenerComponent* ListenerComponent::create(Node* parent, const std::string& url,
                                             const std::function<void(const std::string&)>& handler) {
    auto* component = new (std::nothrow) ListenerComponent(parent, url, handler);
    if (component) component->autorelease();
    return component;
}

ListenerComponent::ListenerComponent(Node* parent, const std::string& url,
                                     const std::function<void(const std::string&)>& handler)
    : _parent(parent), _url(url), _handler(handler) {
    setName(COMPONENT_NAME);
    _touchListener = EventListenerTouchAllAtOnce::create();
    _touchListener->touchesEnded = [this](const std::vector<Touch*>& touches, Event*) {
        // A handler may remove the anchor (and with it this component): both
        // stay alive until the loop is done, and nothing here is read after.
        Node* parent = _parent;
        const std::string url = _url;
        const auto handler = _handler;
        retain();
        parent->retain();
        for (Touch* touch : touches) {
            const Vec2 point = parent->convertTouchToNodeSpace(touch);
            // Read again for each touch, since a handler may have resized the node. At 100 x 20,
            // the point (100, 20) is inside and (100.5, 20) is not.
            const Size& size = parent->getContentSize();
            const bool inside = point.x >= 0 && point.y >= 0 && point.x <= size.width && point.y <= size.height;
            if (inside && handler) handler(url);
        }
        release();
        parent->release();
    };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(_touchListener, _parent);
    // An own reference keeps the pointer valid for the destructor, even if the dispatcher drops
    // the listener first.
    _touchListener->retain();
}

ListenerComponent::~ListenerComponent() {
    // The director may already be gone at shutdown.
    if (Director::hasInstance()) Director::getInstance()->getEventDispatcher()->removeEventListener(_touchListener);
    _touchListener->release();
}

}  // namespace stage2d::ui
