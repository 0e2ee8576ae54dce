/*
 * Creates and copies layout parameters. `clone` works through two virtual steps:
 * `createCloneInstance` picks the class, and with it the kind, then `copyProperties` fills in the
 * values, each override calling its base first for the margin. A new parameter class has to
 * override both, or its clones lose their class or their own values.
 */
#include "ui/layout/LayoutParameter.h"

#include <new>

namespace stage2d::ui {

namespace {
template <class T>
T* createAutoreleased() {
    auto* parameter = new (std::nothrow) T();
    if (parameter) parameter->autorelease();
    return parameter;
}
}  // namespace

LayoutParameter* LayoutParameter::create() { return createAutoreleased<LayoutParameter>(); }

LayoutParameter* LayoutParameter::clone() {
    LayoutParameter* copy = createCloneInstance();
    // Null when the allocation failed, and the caller then gets null too.
    if (copy) copy->copyProperties(this);
    return copy;
}

LayoutParameter* LayoutParameter::createCloneInstance() { return LayoutParameter::create(); }

void LayoutParameter::copyProperties(LayoutParameter* model) { _margin = model->_margin; }

LinearLayoutParameter* LinearLayoutParameter::create() { return createAutoreleased<LinearLayoutParameter>(); }

LayoutParameter* LinearLayoutParameter::createCloneInstance() { return LinearLayoutParameter::create(); }

void LinearLayoutParameter::copyProperties(LayoutParameter* model) {
    LayoutParameter::copyProperties(model);
    // A model of another class still gives its margin; the gravity then stays as it was.
    if (auto* linear = dynamic_cast<LinearLayoutParameter*>(model)) setGravity(linear->getGravity());
}

RelativeLayoutParameter* RelativeLayoutParameter::create() { return createAutoreleased<RelativeLayoutParameter>(); }

LayoutParameter* RelativeLayoutParameter::createCloneInstance() { return RelativeLayoutParameter::create(); }

void RelativeLayoutParameter::copyProperties(LayoutParameter* model) {
    LayoutParameter::copyProperties(model);
    // `_put` is not copied, since it records a placement, not a setting.
    if (auto* relative = dynamic_cast<RelativeLayoutParameter*>(model)) {
        setAlign(relative->getAlign());
        setRelativeName(relative->getRelativeName());
        setRelativeToWidgetName(relative->getRelativeToWidgetName());
    }
}

}  // namespace stage2d::ui
