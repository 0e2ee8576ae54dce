/*
 * Keeps a node's components in a map keyed by name and passes the node's events on to them. Adding
 * takes a reference and sets the owner, removal undoes both, and the add and remove hooks run
 * while both still hold. The update, enter and exit walks go over a retained copy of the map.
 */
#include "scene/node/ComponentContainer.h"

#include "foundation/base/Vector.h"
#include "scene/node/Component.h"
#include "scene/node/Node.h"

namespace stage2d {

namespace {

// The components held now, each retained: a component that removes itself,
// or another, during a walk neither breaks the walk nor dies inside its hook.
Vector<Component*> snapshot(const std::unordered_map<std::string, Component*>& map) {
    Vector<Component*> components(map.size());
    for (const auto& entry : map) components.pushBack(entry.second);
    return components;
}

}  // namespace

Component* ComponentContainer::get(const std::string& name) const {
    auto it = _componentMap.find(name);
    return it == _componentMap.end() ? nullptr : it->second;
}

bool ComponentContainer::add(Component* component) {
    if (!component) return false;
    const std::string key = component->getName();
    if (_componentMap.count(key) != 0) return false;
    _componentMap.emplace(key, component);
    component->retain();
    // Set before onAdd(), so the hook can already reach the node through getOwner().
    component->setOwner(_owner);
    component->onAdd();
    return true;
}

bool ComponentContainer::remove(const std::string& name) {
    auto it = _componentMap.find(name);
    if (it == _componentMap.end()) return false;
    Component* component = it->second;
    // Erased before onRemove(): a hook that removes the same name again finds nothing, so the
    // reference is released once.
    _componentMap.erase(it);
    component->onRemove();
    component->setOwner(nullptr);
    component->release();
    return true;
}

bool ComponentContainer::remove(Component* component) { return remove(component->getName()); }

void ComponentContainer::removeAll() {
    if (_componentMap.empty()) return;
    std::unordered_map<std::string, Component*> removed;
    // The hooks see an emptied map, so a removal made inside one cannot disturb this loop.
    removed.swap(_componentMap);
    for (auto& entry : removed) {
        entry.second->onRemove();
        entry.second->setOwner(nullptr);
        entry.second->release();
    }
    _owner->unscheduleUpdate();
}

void ComponentContainer::visit(float delta) {
    if (_componentMap.empty()) return;
    // An update may drop the node's last other reference, and the node's destructor deletes this
    // container.
    _owner->retain();
    for (Component* component : snapshot(_componentMap)) component->update(delta);
    _owner->release();
}

void ComponentContainer::onEnter() {
    for (Component* component : snapshot(_componentMap)) component->onEnter();
}

void ComponentContainer::onExit() {
    for (Component* component : snapshot(_componentMap)) component->onExit();
}

}  // namespace stage2d
