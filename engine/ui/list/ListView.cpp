/*
 * Keeps an ordered item vector in step with the widgets the inner container holds. Children come
 * in through the addChild overrides or insertCustomItem, and leave through onInnerChildLeft, which
 * also corrects the selection. Pushes, inserts, removals and new settings just mark the layout
 * dirty; doLayout later gives the items their order, margins and gravity, sizes the container and
 * clears the mark. Jumps run that pass first, since they depend on final positions. Touches climb
 * from the touched widget to its item, set the selection and go out to the listeners. Listeners
 * and enter handlers can run in the middle of a call and drop the list, so such calls hold a
 * reference until they are done.
 */
#include "ui/list/ListView.h"

#include "foundation/base/AutoreleasedOrNull.h"
#include "foundation/base/Log.h"
#include "foundation/base/Macros.h"
#include "foundation/base/ScopedRetain.h"
#include "foundation/deprecated/ObjectFactory.h"
#include "ui/layout/LayoutParameter.h"
#include "ui/scroll/internal/ScrollContainer.h"

#include <new>

namespace stage2d::ui {

namespace {
// Constructed during static initialization, so the creator is registered before the program looks
// up the name "ListView".
const ObjectFactory::TInfo g_listViewFactoryInfo("ListView", &ListView::createInstance);
}  // namespace

// With touch off, interceptTouchEvent leaves the selection alone and reports nothing, so a new
// list starts with it on.
ListView::ListView() { setTouchEnabled(true); }

// The holding noted in setItemModel is withdrawn before the reference is given up, while the model
// is certain to be alive.
ListView::~ListView() {
    _items.clear();
    if (_model) {
        forgetHolding(_model);
        _model->release();
    }
}

// A failed allocation gives null from the nothrow new; the && then skips init, so both kinds of
// failure reach the helper as false.
ListView* ListView::create() {
    auto* view = new (std::nothrow) ListView();
    return autoreleasedOrNull(view, view && view->init());
}

Ref* ListView::createInstance() { return ListView::create(); }

std::string ListView::getDescription() const { return "ListView"; }

// The base init must come first: the direction and culling calls below work on the inner container
// it sets up.
bool ListView::init() {
    if (!ScrollView::init()) return false;
    setDirection(Direction::VERTICAL);
    // Items are laid out by their boxes: those outside the window are not visited.
    if (auto* container = dynamic_cast<ScrollContainer*>(_innerContainer)) container->setCullingEnabled(true);
    return true;
}

// A one-axis direction also picks the matching linear layout. NONE and BOTH keep the layout type
// that was set before but still reach the base, while a value outside the enum changes nothing at
// all. Under NONE or BOTH the item parameters and the container size are left as they are, because
// the layout steps handle the two single axes.
void ListView::setDirection(Direction direction) {
    switch (direction) {
        case Direction::VERTICAL:
            setLayoutType(Type::VERTICAL);
            break;
        case Direction::HORIZONTAL:
            setLayoutType(Type::HORIZONTAL);
            break;
        case Direction::NONE:
        case Direction::BOTH:
            break;
        default:
            return;
    }
    ScrollView::setDirection(direction);
}

// --- items -----------------------------------------------------------------------------------------

void ListView::setItemModel(Widget* model) {
    if (!model || model == _model) return;
    // The list holds its model: a model that holds the list (the list itself,
    // an ancestor, or through a stencil) would make a cycle nothing frees.
    if (closesCycle(model, "ListView::setItemModel")) return;
    // The new model is retained before the old one is released, so a model kept alive through the
    // old one survives the swap. Null was turned away above, which means a model can be replaced
    // but not cleared with this call.
    model->retain();
    noteHolding(model);
    if (_model) {
        forgetHolding(_model);
        _model->release();
    }
    _model = model;
}

void ListView::pushBackDefaultItem() {
    if (!_model) return;
    Widget* item = _model->clone();
    if (item) pushBackCustomItem(item);
}

// The index is checked before cloning, so a refused call builds no item. An index equal to the
// count is valid and appends.
void ListView::insertDefaultItem(ssize_t index) {
    if (!_model) return;
    if (index < 0 || index > static_cast<ssize_t>(_items.size())) {
        log("ListView::insertDefaultItem: index %zd refused, the list holds %zu items", index, _items.size());
        return;
    }
    Widget* item = _model->clone();
    if (item) insertCustomItem(item, index);
}

void ListView::pushBackCustomItem(Widget* item) {
    if (!item || refusesChild(item, "ListView::pushBackCustomItem")) return;
    auto keep = ScopedRetain::ifReferenced(this);
    // The item is not listed yet, so its index is -1 and it gets the full margin even when it will
    // be the first. The next doLayout sets the parameter again from the real index.
    fixItemLayoutParameter(item);
    addChild(item);
    requestDoLayout();
}

// Lists the item at its index before the container takes it, so an enter handler already sees it
// in place and a removal from there finds it in the vector. Going through the list's own addChild
// would instead append a widget that is not yet listed.
void ListView::insertCustomItem(Widget* item, ssize_t index) {
    if (!item) return;
    if (index < 0 || index > static_cast<ssize_t>(_items.size())) {
        log("ListView::insertCustomItem: index %zd refused, the list holds %zu items", index, _items.size());
        return;
    }
    // Listed only when the container will take it.
    if (refusesChild(item, "ListView::insertCustomItem")) return;
    auto keep = ScopedRetain::ifReferenced(this);
    auto keepItem = ScopedRetain::ifReferenced(item);
    // The selection follows its item, not its number. With item 2 selected, an insert at 1 or 2
    // pushes it to 3, while an insert at 3 leaves it at 2.
    if (_selectedIndex != -1 && index <= _selectedIndex) ++_selectedIndex;
    _items.insert(static_cast<std::size_t>(index), item);
    onItemListChanged();
    ScrollView::addChild(item);
    // Its enter handler may have taken it out again, and out of the items.
    if (item->getParent() == _innerContainer) fixItemLayoutParameter(item);
    requestDoLayout();
}

void ListView::removeItem(ssize_t index) {
    if (Widget* item = getItem(index)) removeChild(item, true);
}

// On an empty list this asks for index -1, which getItem answers with null, so nothing is removed.
void ListView::removeLastItem() { removeItem(static_cast<ssize_t>(_items.size()) - 1); }

void ListView::removeAllItems() { removeAllChildren(); }

// The one bounds check behind removal, selection, jumping and scrolling by index: those callers
// treat null as "no such item" and do nothing.
Widget* ListView::getItem(ssize_t index) const {
    if (index < 0 || index >= static_cast<ssize_t>(_items.size())) return nullptr;
    return _items.at(static_cast<std::size_t>(index));
}

ssize_t ListView::getIndex(Widget* item) const {
    if (!item) return -1;
    return static_cast<ssize_t>(_items.getIndex(item));
}

// The edges that magnetic snapping allows depend on the sizes of the first and last items, so a
// changed list makes the cached overshoot stale. An override should still call this.
void ListView::onItemListChanged() { markOvershootDirty(); }

// --- children ----------------------------------------------------------------------------------------

void ListView::addChild(Node* child) { ListView::addChild(child, child->getLocalZOrder(), child->getName()); }

void ListView::addChild(Node* child, int localZOrder) { ListView::addChild(child, localZOrder, child->getName()); }

void ListView::addChild(Node* child, int localZOrder, int tag) {
    // Adding can run the child's enter handler, which may drop the list or the child; both are
    // used again once the base call returns.
    auto keep = ScopedRetain::ifReferenced(this);
    auto keepChild = ScopedRetain::ifReferenced(child);
    ScrollView::addChild(child, localZOrder, tag);
    listIfHeld(child);
}

void ListView::addChild(Node* child, int localZOrder, const std::string& name) {
    auto keep = ScopedRetain::ifReferenced(this);
    auto keepChild = ScopedRetain::ifReferenced(child);
    ScrollView::addChild(child, localZOrder, name);
    listIfHeld(child);
}

// The items are the widgets the container holds: a child it refused (one that
// has a parent, or this list or an ancestor) is no item, nor one that its
// enter handler took out again.
void ListView::listIfHeld(Node* child) {
    auto* widget = dynamic_cast<Widget*>(child);
    // The contains test keeps a widget from being listed twice, which would break the one-to-one
    // match between indexes and container children.
    if (!widget || widget->getParent() != _innerContainer || _items.contains(widget)) return;
    _items.pushBack(widget);
    onItemListChanged();
}

// Does nothing for a widget that is not listed, so it may be called for any child that leaves.
// With item 3 selected, losing item 1 moves the selection to 2, losing item 3 clears it to -1, and
// losing item 5 leaves it at 3.
void ListView::forgetItem(Widget* item) {
    const ssize_t index = getIndex(item);
    if (index == -1) return;
    // Only items above the selection shift it.
    if (_selectedIndex != -1) {
        if (index < _selectedIndex) {
            --_selectedIndex;
        } else if (index == _selectedIndex) {
            _selectedIndex = -1;
        }
    }
    _items.erase(static_cast<std::size_t>(index));
    onItemListChanged();
}

// Out of the items once it has left the container, whichever removal took it.
void ListView::onInnerChildLeft(Node* child) {
    if (auto* widget = dynamic_cast<Widget*>(child)) forgetItem(widget);
    requestDoLayout();
}

// --- settings ----------------------------------------------------------------------------------------

void ListView::setGravity(Gravity gravity) {
    if (_gravity == gravity) return;
    _gravity = gravity;
    requestDoLayout();
}

void ListView::setItemsMargin(float margin) {
    if (_itemsMargin == margin) return;
    _itemsMargin = margin;
    requestDoLayout();
}

void ListView::setScrollDuration(float seconds) {
    // Written as a test for valid values, so NaN is turned away along with negatives. Zero is
    // accepted.
    if (seconds >= 0.0f) _scrollTime = seconds;
}

// --- layout parameters and layout --------------------------------------------------------------------

void ListView::fixItemLayoutParameter(Widget* item) {
    auto* parameter = dynamic_cast<LinearLayoutParameter*>(item->getLayoutParameter());
    bool created = false;
    if (!parameter) {
        parameter = LinearLayoutParameter::create();
        created = true;
    }
    const ssize_t index = getIndex(item);
    switch (_direction) {
        case Direction::VERTICAL:
            switch (_gravity) {
                case Gravity::LEFT:
                    parameter->setGravity(LinearLayoutParameter::LinearGravity::LEFT);
                    break;
                case Gravity::RIGHT:
                    parameter->setGravity(LinearLayoutParameter::LinearGravity::RIGHT);
                    break;
                case Gravity::CENTER_HORIZONTAL:
                    parameter->setGravity(LinearLayoutParameter::LinearGravity::CENTER_HORIZONTAL);
                    break;
                default:
                    break;
            }
            // The first item has no margin, so n items carry n - 1 gaps, the same sum
            // updateInnerContainerSize uses. Three items with a margin of 10 get 0, 10 and 10. An
            // item not yet listed has index -1 and takes the margin.
            parameter->setMargin(index == 0 ? Margin() : Margin(0.0f, _itemsMargin, 0.0f, 0.0f));
            break;
        case Direction::HORIZONTAL:
            switch (_gravity) {
                case Gravity::TOP:
                    parameter->setGravity(LinearLayoutParameter::LinearGravity::TOP);
                    break;
                case Gravity::BOTTOM:
                    parameter->setGravity(LinearLayoutParameter::LinearGravity::BOTTOM);
                    break;
                case Gravity::CENTER_VERTICAL:
                    parameter->setGravity(LinearLayoutParameter::LinearGravity::CENTER_VERTICAL);
                    break;
                default:
                    break;
            }
            parameter->setMargin(index == 0 ? Margin() : Margin(_itemsMargin, 0.0f, 0.0f, 0.0f));
            break;
        default:
            break;
    }
    if (created) item->setLayoutParameter(parameter);
}

void ListView::requestDoLayout() { _containerLayoutDirty = true; }

void ListView::doLayout() {
    if (!_containerLayoutDirty) return;
    // Sizing the container moves it, and a listener may remove the list.
    ScopedRetain keep(this);
    // Sizing an item reaches its listeners, which may remove it from the list
    // (its last holder) or change the list: each item is held while it is laid
    // out, and the pass stops at the end of the list as it stands, never
    // beyond the items it started with (a listener adding one each time must
    // not keep it going).
    const std::size_t count = _items.size();
    for (std::size_t i = 0; i < count && i < _items.size(); ++i) {
        Widget* item = _items.at(i);
        ScopedRetain keepItem(item);
        // An item inserted in the middle joins the container after its later neighbours, so the z
        // order is rewritten to the list position to let the container's children follow the list.
        item->setLocalZOrder(static_cast<int>(i));
        fixItemLayoutParameter(item);
    }
    // The container gets its new size before it places the items, because their positions are
    // worked out within that size.
    updateInnerContainerSize();
    _innerContainer->forceDoLayout();
    _containerLayoutDirty = false;
}

// The length along the scroll axis is the sum of the item sizes and gaps; the other side takes the
// view's own size. Three items 40 high with a margin of 10 give 20 + 120 = 140.
void ListView::updateInnerContainerSize() {
    const std::size_t count = _items.size();
    // The count is unsigned, so without the test an empty list would wrap count - 1 to a huge
    // number.
    const float margins = count > 0 ? static_cast<float>(count - 1) * _itemsMargin : 0.0f;
    switch (_direction) {
        case Direction::HORIZONTAL: {
            float length = margins;
            for (Widget* item : _items) length += item->getContentSize().width;
            setInnerContainerSize(Size(length, _contentSize.height));
            break;
        }
        case Direction::VERTICAL: {
            float length = margins;
            for (Widget* item : _items) length += item->getContentSize().height;
            setInnerContainerSize(Size(_contentSize.width, length));
            break;
        }
        default:
            break;
    }
}

// The container copies the view's size across the scroll axis, so a resized view needs another
// pass.
void ListView::onSizeChanged() {
    ScrollView::onSizeChanged();
    requestDoLayout();
}

// Every jump lays the items out first, so it lands where the items really are;
// the layout's container move may reach a listener that removes the list.
void ListView::jumpToBottom() {
    ScopedRetain keep(this);
    doLayout();
    ScrollView::jumpToBottom();
}

void ListView::jumpToTop() {
    ScopedRetain keep(this);
    doLayout();
    ScrollView::jumpToTop();
}

void ListView::jumpToLeft() {
    ScopedRetain keep(this);
    doLayout();
    ScrollView::jumpToLeft();
}

void ListView::jumpToRight() {
    ScopedRetain keep(this);
    doLayout();
    ScrollView::jumpToRight();
}

void ListView::jumpToTopLeft() {
    ScopedRetain keep(this);
    doLayout();
    ScrollView::jumpToTopLeft();
}

void ListView::jumpToTopRight() {
    ScopedRetain keep(this);
    doLayout();
    ScrollView::jumpToTopRight();
}

void ListView::jumpToBottomLeft() {
    ScopedRetain keep(this);
    doLayout();
    ScrollView::jumpToBottomLeft();
}

void ListView::jumpToBottomRight() {
    ScopedRetain keep(this);
    doLayout();
    ScrollView::jumpToBottomRight();
}

void ListView::jumpToPercentVertical(float percent) {
    ScopedRetain keep(this);
    doLayout();
    ScrollView::jumpToPercentVertical(percent);
}

void ListView::jumpToPercentHorizontal(float percent) {
    ScopedRetain keep(this);
    doLayout();
    ScrollView::jumpToPercentHorizontal(percent);
}

void ListView::jumpToPercentBothDirection(const Vec2& percent) {
    ScopedRetain keep(this);
    doLayout();
    ScrollView::jumpToPercentBothDirection(percent);
}

// --- selection ---------------------------------------------------------------------------------------

void ListView::addEventListenerListView(Ref* target, SEL_ListViewEvent selector) {
    _listViewEventListener = target;
    _listViewEventSelector = selector;
}

// Tells the selector listener, the list callback and the general widget callback, in that order.
// The cast is valid because both enums number start as 0 and end as 1. The list is retained across
// the calls since a listener may drop it, and the release may destroy it, so no member may be
// touched after that.
void ListView::dispatchListEvent(EventType event) {
    retain();
    if (_listViewEventListener && _listViewEventSelector) {
        (_listViewEventListener->*_listViewEventSelector)(this, static_cast<ListViewEventType>(event));
    }
    if (_listEventCallback) _listEventCallback(this, event);
    if (_widgetEventCallback) _widgetEventCallback(this, static_cast<int>(event));
    release();
}

// An index without an item is ignored, so -1 does not clear the selection. A valid one sends an
// end event with no start before it, even if that item was already selected.
void ListView::setCurSelectedIndex(int index) {
    if (!getItem(index)) return;
    _selectedIndex = index;
    dispatchListEvent(EventType::ON_SELECTED_ITEM_END);
}

void ListView::selectedItemEvent(TouchEventType event) {
    // Everything but BEGAN counts as the end, a cancelled touch included; interceptTouchEvent has
    // already dropped MOVED.
    dispatchListEvent(event == TouchEventType::BEGAN ? EventType::ON_SELECTED_ITEM_START
                                                     : EventType::ON_SELECTED_ITEM_END);
}

void ListView::interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch) {
    ScrollView::interceptTouchEvent(event, sender, touch);
    if (event == TouchEventType::MOVED || !_touchEnabled || touch == nullptr || sender == nullptr) return;
    Widget* item = sender;
    bool found = true;
    // Climbs from the touched widget to the ancestor that sits directly in the container: for a
    // button inside a row, the row. If the chain reaches a parent that is not a widget, no item is
    // found and the selection stays as it was.
    while (item && item->getParent() != _innerContainer) {
        auto* parent = dynamic_cast<Widget*>(item->getParent());
        if (!parent) {
            found = false;
            break;
        }
        item = parent;
    }
    if (found && item) _selectedIndex = getIndex(item);
    // Depends on the sender's highlight after the base has handled the touch, not on whether an
    // item was found, so listeners should read the selected index with that in mind.
    if (sender->isHighlighted()) selectedItemEvent(event);
}

// --- cloning -----------------------------------------------------------------------------------------

Widget* ListView::createCloneInstance() { return ListView::create(); }

// Clones the source's items in list order and adds each as a new item, so the copies get the same
// indexes. An item whose clone is null is skipped, and later ones move up.
void ListView::cloneChildWidgets(Widget* widget) {
    auto* model = dynamic_cast<ListView*>(widget);
    if (!model) return;
    for (Widget* item : model->_items) {
        if (Widget* copy = item->clone()) pushBackCustomItem(copy);
    }
}

void ListView::copyClassProperties(Widget* widget) {
    auto* model = dynamic_cast<ListView*>(widget);
    if (!model) return;
    ScrollView::copyClassProperties(model);
    // The model widget is shared with the source, not cloned, and each list holds its own
    // reference. The setters are used so that the cycle check runs and changed values request a
    // layout.
    setItemModel(model->_model);
    setItemsMargin(model->_itemsMargin);
    setGravity(model->_gravity);
    _listViewEventListener = model->_listViewEventListener;
    _listViewEventSelector = model->_listViewEventSelector;
    _listEventCallback = model->_listEventCallback;
}

}  // namespace stage2d::ui
