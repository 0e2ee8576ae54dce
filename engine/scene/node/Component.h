#pragma once

#include "foundation/base/Ref.h"

#include <string>

namespace stage2d {

class Node;

// A named piece of behaviour attached to a node. The owner's container tells
// it when it is added or removed, when the owner enters or leaves a running
// scene, and every frame. This base does nothing in those hooks; subclasses
// give them meaning. The owner is not retained. Main thread only.
class Component : public Ref {
public:
    static Component* create();

    virtual bool init() { return true; }
    bool isEnabled() const { return _enabled; }
    // Stored for subclasses; the container does not read it.
    virtual void setEnabled(bool enabled) { _enabled = enabled; }
    const std::string& getName() const { return _name; }
    // The container keys a component by its name when it is added; renaming
    // it afterwards does not move it.
    virtual void setName(const std::string& name) { _name = name; }
    Node* getOwner() const { return _owner; }
    virtual void setOwner(Node* owner) { _owner = owner; }

    virtual void update(float delta) {}
    virtual bool serialize(void* data) { return true; }
    virtual void onEnter() {}
    virtual void onExit() {}
    virtual void onAdd() {}
    virtual void onRemove() {}

    int getScriptType() const { return _scriptType; }

protected:
    Component();
    ~Component() override = default;

    Node* _owner = nullptr;
    std::string _name;
    bool _enabled = true;
    int _scriptType = 0;
};

}  // namespace stage2d
