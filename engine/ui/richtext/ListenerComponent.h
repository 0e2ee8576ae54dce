#pragma once

#include "scene/node/Component.h"

#include <functional>
#include <string>

namespace stage2d {
class EventListenerTouchAllAtOnce;
class Node;
}  // namespace stage2d

namespace stage2d::ui {

// Makes a laid-out anchor clickable: every touch that ends inside the parent
// node's rectangle (edges included) calls the handler with the URL. The touch
// listener is registered from construction to destruction at the parent's
// scene-graph priority and never stops the touch. The caller adds the
// component to the parent; the parent is not retained. Main thread only.
class ListenerComponent : public Component {
public:
    static const std::string COMPONENT_NAME;

    static ListenerComponent* create(Node* parent, const std::string& url,
                                     const std::function<void(const std::string&)>& handler);

    ListenerComponent(Node* parent, const std::string& url, const std::function<void(const std::string&)>& handler);

    const std::string& getUrl() const { return _url; }

protected:
    ~ListenerComponent() override;

private:
    Node* _parent;
    std::string _url;
    std::function<void(const std::string&)> _handler;
    EventListenerTouchAllAtOnce* _touchListener = nullptr;
};

}  // namespace stage2d::ui
