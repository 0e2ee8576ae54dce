/*
 * Builds boxes whose init() fixes the layout type once the base layout has been initialised. Both
 * create() forms of a box go through makeBox, and the sized one reaches init() by way of
 * initWithSize.
 */
#include "ui/layout/Boxes.h"

#include <new>

namespace stage2d::ui {

namespace {
template <class Box>
Box* makeBox(const Size* size) {
    auto* box = new (std::nothrow) Box();
    // A null size means plain init(); a given one, even of zero, goes through initWithSize().
    if (box && (size ? box->initWithSize(*size) : box->init())) {
        box->autorelease();
        return box;
    }
    // Not autoreleased yet, so a box that failed is still owned here; deleting null after a failed
    // allocation does nothing.
    delete box;
    return nullptr;
}

template <class Box>
bool initBoxWithSize(Box* box, const Size& size) {
    if (!box->init()) return false;
    box->setContentSize(size);
    return true;
}
}  // namespace

HBox* HBox::create() { return makeBox<HBox>(nullptr); }
HBox* HBox::create(const Size& size) { return makeBox<HBox>(&size); }
bool HBox::init() {
    if (!Layout::init()) return false;
    setLayoutType(Type::HORIZONTAL);
    return true;
}
bool HBox::initWithSize(const Size& size) { return initBoxWithSize(this, size); }

VBox* VBox::create() { return makeBox<VBox>(nullptr); }
VBox* VBox::create(const Size& size) { return makeBox<VBox>(&size); }
bool VBox::init() {
    if (!Layout::init()) return false;
    setLayoutType(Type::VERTICAL);
    return true;
}
bool VBox::initWithSize(const Size& size) { return initBoxWithSize(this, size); }

RelativeBox* RelativeBox::create() { return makeBox<RelativeBox>(nullptr); }
RelativeBox* RelativeBox::create(const Size& size) { return makeBox<RelativeBox>(&size); }
bool RelativeBox::init() {
    if (!Layout::init()) return false;
    setLayoutType(Type::RELATIVE);
    return true;
}
bool RelativeBox::initWithSize(const Size& size) { return initBoxWithSize(this, size); }

}  // namespace stage2d::ui
