#pragma once

#include "ui/layout/Layout.h"

namespace stage2d::ui {

// Layouts fixed to one layout type. They keep the layout's description and
// clone: a clone of a box is a plain layout of the same type.
class HBox : public Layout {
public:
    static HBox* create();
    static HBox* create(const Size& size);
    bool init() override;
    virtual bool initWithSize(const Size& size);
};

class VBox : public Layout {
public:
    static VBox* create();
    static VBox* create(const Size& size);
    bool init() override;
    virtual bool initWithSize(const Size& size);
};

class RelativeBox : public Layout {
public:
    static RelativeBox* create();
    static RelativeBox* create(const Size& size);
    bool init() override;
    virtual bool initWithSize(const Size& size);
};

}  // namespace stage2d::ui
