#pragma once

#include <string>
#include <unordered_map>

namespace stage2d {

class Component;
class Node;

// A node's components by name, each retained while it is held. The owner
// makes the container on its first addComponent and hands it its life-cycle
// events and per-frame updates; components are visited in no defined order.
// Main thread only.
class ComponentContainer {
public:
    explicit ComponentContainer(Node* owner) : _owner(owner) {}
    ~ComponentContainer() = default;

    Component* get(const std::string& name) const;
    // False, and nothing changes, when the component's name is already taken.
    bool add(Component* component);
    bool remove(const std::string& name);
    bool remove(Component* component);
    // Also stops the owner's per-frame update.
    void removeAll();
    // One update of every component; the owner stays alive throughout.
    void visit(float delta);
    void onEnter();
    void onExit();
    bool isEmpty() const { return _componentMap.empty(); }

    ComponentContainer(const ComponentContainer&) = delete;
    ComponentContainer& operator=(const ComponentContainer&) = delete;

private:
    std::unordered_map<std::string, Component*> _componentMap;
    Node* _owner;
};

}  // namespace stage2d
