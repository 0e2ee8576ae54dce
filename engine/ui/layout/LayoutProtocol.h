#pragma once

#include "foundation/base/Vector.h"
#include "foundation/math/Size.h"

namespace stage2d {
class Node;
}

namespace stage2d::ui {

class LayoutManager;

// What a layout manager sees of the container it places children in.
class LayoutProtocol {
public:
    virtual ~LayoutProtocol() = default;
    virtual LayoutManager* createLayoutManager() = 0;
    virtual Size getLayoutContentSize() const = 0;
    virtual const Vector<Node*>& getLayoutElements() const = 0;
    virtual void doLayout() = 0;
};

}  // namespace stage2d::ui
