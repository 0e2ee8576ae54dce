/*
 * Turns one touch into selecting, unselecting and activating menu items, and arranges the items in
 * lines or grids. initWithArray registers the touch listener; touchBegan claims a touch and stores
 * the item and camera, touchMoved shifts the selection, and touchEnded or touchCancelled returns
 * the menu to idle. These handlers share the state and the two held objects, and retain the menu
 * and item around calls that may run other code. The layouts walk the children in order and set
 * positions once, so they must be called again after items change.
 */
#include "menu/Menu.h"

#include "core/base/EventListenerTouch.h"
#include "core/base/Touch.h"
#include "foundation/base/Log.h"
#include "foundation/base/NumberConversions.h"
#include "foundation/base/ScopedRetain.h"
#include "menu/MenuItem.h"
#include "scene/director/Director.h"
#include "scene/director/EventDispatcher.h"
#include "scene/node/Camera.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

namespace stage2d {

namespace {

constexpr float kDefaultPadding = 5.0f;

// Counts per row or column are usable when each is a positive number and
// together they place exactly the items: fewer would read past the counts, and
// a surplus carries a partial row into the placing pass, which then runs past
// them too.
bool countsCover(const ValueVector& counts, ssize_t items, const char* operation) {
    // Summed in 64 bits so that large counts cannot wrap round to the number of items. Four items
    // with counts 3 and 2 give 5 and are refused; no counts for no items pass.
    long long total = 0;
    for (const Value& count : counts) {
        const int n = count.asInt();
        if (n <= 0) {
            log("Menu::%s: a count of %d; the items stay where they are", operation, n);
            return false;
        }
        total += n;
    }
    if (total != items) {
        log("Menu::%s: the counts place %lld of %zd items; the items stay where they are", operation, total, items);
        return false;
    }
    return true;
}

// An item's size as the grid layouts use it: not-a-number counts as 0 and the
// size is held within the integers the layouts count in, so every position
// they give is finite.
float measured(float extent) {
    if (std::isnan(extent)) return 0.0f;
    // As a float the largest int32 rounds up to 2147483648, one past the range, so the layouts
    // still use saturateToInt32 where they count in integers.
    constexpr auto kLargest = static_cast<float>(std::numeric_limits<int32_t>::max());
    return std::clamp(extent, -kLargest, kLargest);
}

// The list must end in a 0, since nothing else stops the reading. A first count of 0 yields no
// counts and leaves args unread. Whoever called va_start also calls va_end.
ValueVector countsUntilZero(int first, va_list args) {
    ValueVector counts;
    for (int n = first; n != 0; n = va_arg(args, int)) counts.emplace_back(n);
    return counts;
}

}  // namespace

Menu* Menu::create() { return create(nullptr, nullptr); }

Menu* Menu::create(MenuItem* item, ...) {
    va_list args;
    va_start(args, item);
    Menu* menu = createWithItems(item, args);
    va_end(args);
    return menu;
}

Menu* Menu::createWithItem(MenuItem* item) { return create(item, nullptr); }

Menu* Menu::createWithItems(MenuItem* first, va_list args) {
    Vector<MenuItem*> items;
    // A null first item ends the list before args is read, which is how create() makes an empty
    // menu.
    for (MenuItem* item = first; item != nullptr; item = va_arg(args, MenuItem*)) items.pushBack(item);
    return createWithArray(items);
}

Menu* Menu::createWithArray(const Vector<MenuItem*>& items) {
    auto* menu = new Menu();
    if (!menu->initWithArray(items)) {
        delete menu;
        return nullptr;
    }
    menu->autorelease();
    return menu;
}

Menu::~Menu() {
    holdSelectedItem(nullptr);
    holdCamera(nullptr);
}

bool Menu::init() { return initWithArray(Vector<MenuItem*>()); }

bool Menu::initWithArray(const Vector<MenuItem*>& items) {
    if (!Layer::init()) return false;
    _enabled = true;
    const Size s = Director::getInstance()->getWinSize();
    // With the anchor ignored, the position places the menu's own origin, so (0, 0) inside the
    // menu is mid-window: a 480 by 320 window gives (240, 160). The vertical and horizontal
    // layouts centre their items on that point.
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setContentSize(s);
    setPosition(Vec2(s.width * 0.5f, s.height * 0.5f));
    int z = 0;
    // Rising z keeps the children in the order of the list, which the hit test and the layouts
    // follow.
    for (MenuItem* item : items) addChild(item, z++);
    holdSelectedItem(nullptr);
    _state = TouchState::IDLE;
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);

    auto* listener = EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    listener->touchBegan = [this](Touch* t, Event* e) { return touchBegan(t, e); };
    listener->touchMoved = [this](Touch* t, Event* e) { touchMoved(t, e); };
    listener->touchEnded = [this](Touch* t, Event* e) { touchEnded(t, e); };
    listener->touchCancelled = [this](Touch* t, Event* e) { touchCancelled(t, e); };
    // A script may have taken the node's dispatcher away: no touches then.
    if (_eventDispatcher != nullptr) _eventDispatcher->addEventListenerWithSceneGraphPriority(listener, this);
    return true;
}

std::string Menu::getDescription() const {
    char text[48];
    std::snprintf(text, sizeof text, "<Menu | Tag = %d>", _tag);
    return text;
}

void Menu::holdSelectedItem(MenuItem* item) {
    // The new item is retained before the old one is released, so passing the item already held
    // cannot destroy it. The field changes before the release, which may run a destructor, so that
    // code does not find the dying item here.
    if (item) item->retain();
    MenuItem* old = _selectedItem;
    _selectedItem = item;
    if (old) old->release();
}

void Menu::holdCamera(const Camera* camera) {
    // The camera is only read; holding it needs the count, which is mutable state.
    auto* held = const_cast<Camera*>(camera);
    if (held) held->retain();
    Camera* old = _selectedWithCamera;
    _selectedWithCamera = held;
    if (old) old->release();
}

MenuItem* Menu::selectedChild() {
    if (_selectedItem && _selectedItem->getParent() != this) holdSelectedItem(nullptr);
    return _selectedItem;
}

MenuItem* Menu::getItemForTouch(Touch* touch, const Camera* camera) {
    const Vec2 point = touch->getLocation();
    for (Node* child : getChildren()) {
        auto* item = dynamic_cast<MenuItem*>(child);
        if (item == nullptr || !item->isVisible() || !item->isEnabled()) continue;
        const Rect box(Vec2::ZERO, item->getContentSize());
        if (isScreenPointInRect(point, camera, *item, box, nullptr)) return item;
    }
    return nullptr;
}

bool Menu::touchBegan(Touch* touch, Event*) {
    const Camera* camera = Camera::getVisitingCamera();
    // A second finger is refused while one is tracked. A camera is required because later moves
    // are tested through the same one.
    if (_state != TouchState::IDLE || !_visible || camera == nullptr || !_enabled) return false;
    // The menu's own flag says nothing about a hidden parent, so the whole chain is checked.
    for (Node* ancestor = _parent; ancestor != nullptr; ancestor = ancestor->getParent()) {
        if (!ancestor->isVisible()) return false;
    }
    MenuItem* item = getItemForTouch(touch, camera);
    holdSelectedItem(item);
    if (item == nullptr) return false;
    // State and camera are set before the item hears of the touch, so if its handler takes the
    // menu out of the scene, onExit finds a tracking menu and can undo the selection.
    _state = TouchState::TRACKING;
    holdCamera(camera);
    ScopedRetain self(this);
    item->selected();
    return true;
}

void Menu::touchMoved(Touch* touch, Event*) {
    ScopedRetain self(this);
    MenuItem* previous = selectedChild();
    MenuItem* current = getItemForTouch(touch, _selectedWithCamera);
    // Moves within one item stop here. Sliding from item A over a gap to item B gives two changes:
    // A is unselected and nothing is held, then B is selected.
    if (current == previous) return;
    ScopedRetain keep(previous);
    if (previous) previous->unselected();
    holdSelectedItem(current);
    if (current) current->selected();
}

void Menu::touchEnded(Touch*, Event*) {
    // Held to the end: a callback may remove the menu or the item.
    ScopedRetain self(this);
    // The touch is over before the item runs its callback: a callback that
    // removes the menu finds it idle, so the item is not unselected twice.
    _state = TouchState::IDLE;
    holdCamera(nullptr);
    if (MenuItem* item = selectedChild()) {
        ScopedRetain keep(item);
        item->unselected();
        // The unselected handler may have taken the item out of the menu; it is then not
        // activated.
        if (item->getParent() == this) item->activate();
    }
}

void Menu::touchCancelled(Touch*, Event*) {
    ScopedRetain self(this);
    if (MenuItem* item = selectedChild()) {
        ScopedRetain keep(item);
        item->unselected();
    }
    _state = TouchState::IDLE;
    holdCamera(nullptr);
}

void Menu::childLeft(Node* child, const Vector<Node*>& list) {
    // Only the hold is dropped; unselected is not called. The state stays as it is, so a touch in
    // progress goes on and may select another item.
    if (child == _selectedItem) holdSelectedItem(nullptr);
    Node::childLeft(child, list);
}

void Menu::onExit() {
    // Leaving in mid-touch undoes the selection and goes idle; left tracking, the menu would
    // refuse new touches in touchBegan after coming back.
    if (_state == TouchState::TRACKING) {
        if (MenuItem* item = selectedChild()) {
            ScopedRetain keep(item);
            item->unselected();
        }
        holdSelectedItem(nullptr);
        holdCamera(nullptr);
        _state = TouchState::IDLE;
    }
    Node::onExit();
}

// --- layouts --------------------------------------------------------------------------------

void Menu::alignItemsVertically() { alignItemsVerticallyWithPadding(kDefaultPadding); }

void Menu::alignItemsVerticallyWithPadding(float padding) {
    // Starting at minus one padding cancels the one added after the last item. Three items 40 high
    // with padding 5 give 130, so y starts at 65 and items with centred anchors go to 45, 0 and
    // -45.
    float height = -padding;
    for (Node* child : getChildren()) height += child->getContentSize().height * child->getScaleY() + padding;
    float y = height / 2.0f;
    for (Node* child : getChildren()) {
        const float h = child->getContentSize().height * child->getScaleY();
        child->setPosition(Vec2(0, y - h / 2.0f));
        y -= h + padding;
    }
}

void Menu::alignItemsHorizontally() { alignItemsHorizontallyWithPadding(kDefaultPadding); }

void Menu::alignItemsHorizontallyWithPadding(float padding) {
    // The same scheme from left to right: widths 100 and 60 with padding 5 give 165, x starts at
    // -82.5 and the items go to -32.5 and 52.5.
    float width = -padding;
    for (Node* child : getChildren()) width += child->getContentSize().width * child->getScaleX() + padding;
    float x = -width / 2.0f;
    for (Node* child : getChildren()) {
        const float w = child->getContentSize().width * child->getScaleX();
        child->setPosition(Vec2(x + w / 2.0f, 0));
        x += w + padding;
    }
}

void Menu::alignItemsInColumns(int columns, ...) {
    va_list args;
    va_start(args, columns);
    alignItemsInColumns(columns, args);
    va_end(args);
}

void Menu::alignItemsInColumns(int columns, va_list args) {
    alignItemsInColumnsWithArray(countsUntilZero(columns, args));
}

void Menu::alignItemsInColumnsWithArray(const ValueVector& rows) {
    if (!countsCover(rows, getChildrenCount(), "alignItemsInColumns")) return;
    // Sums are wide: items of a script's sizes stay on the page however tall.
    int64_t height = -5;
    size_t row = 0;
    int64_t rowHeight = 0;
    int columnsOccupied = 0;
    int rowColumns = 0;
    for (Node* child : getChildren()) {
        rowColumns = rows[row].asInt();
        rowHeight = std::max<int64_t>(rowHeight, saturateToInt32(measured(child->getContentSize().height)));
        ++columnsOccupied;
        // Closes a row by adding its tallest item and a gap of 5; the starting -5 cancels the last
        // gap. Two rows 40 high give 85.
        if (columnsOccupied >= rowColumns) {
            height += rowHeight + 5;
            columnsOccupied = 0;
            rowHeight = 0;
            ++row;
        }
    }

    const Size size = getContentSize();
    // columnsOccupied needs no reset: countsCover made the counts match the items exactly, so the
    // first pass closed its last row and left 0.
    row = 0;
    rowHeight = 0;
    rowColumns = 0;
    float w = 0;
    float x = 0;
    auto y = static_cast<float>(height / 2);
    for (Node* child : getChildren()) {
        // Zero marks the start of a row. Its items split the width into one more part than there
        // are items: 2 items in a width of 480 step by 160 and land at -80 and 80 once half the
        // width is taken off.
        if (rowColumns == 0) {
            rowColumns = rows[row].asInt();
            w = size.width / static_cast<float>(rowColumns + 1);
            x = w;
        }
        const float h = measured(child->getContentSize().height);
        rowHeight = std::max<int64_t>(rowHeight, saturateToInt32(h));
        child->setPosition(Vec2(x - size.width / 2, y - h / 2));
        x += w;
        ++columnsOccupied;
        if (columnsOccupied >= rowColumns) {
            y -= static_cast<float>(rowHeight + 5);
            columnsOccupied = 0;
            rowColumns = 0;
            rowHeight = 0;
            ++row;
        }
    }
}

void Menu::alignItemsInRows(int rows, ...) {
    va_list args;
    va_start(args, rows);
    alignItemsInRows(rows, args);
    va_end(args);
}

void Menu::alignItemsInRows(int rows, va_list args) { alignItemsInRowsWithArray(countsUntilZero(rows, args)); }

void Menu::alignItemsInRowsWithArray(const ValueVector& columns) {
    if (!countsCover(columns, getChildrenCount(), "alignItemsInRows")) return;
    // Sums are wide: items of a script's sizes stay on the page however large.
    std::vector<int64_t> columnWidths;
    std::vector<int64_t> columnHeights;
    int64_t width = -10;
    int64_t columnHeight = -5;
    size_t column = 0;
    int64_t columnWidth = 0;
    int rowsOccupied = 0;
    int columnRows = 0;
    // The first pass measures every column, because placing an item needs its column's full width
    // and height. Counts 2 and 1 with items 100 by 40 give widths 100 and 100, heights 85 and 40,
    // and a total width of 210, so x starts at -105.
    for (Node* child : getChildren()) {
        columnRows = columns[column].asInt();
        columnWidth = std::max<int64_t>(columnWidth, saturateToInt32(measured(child->getContentSize().width)));
        columnHeight += saturateToInt32(measured(child->getContentSize().height) + 5.0);
        ++rowsOccupied;
        if (rowsOccupied >= columnRows) {
            columnWidths.push_back(columnWidth);
            columnHeights.push_back(columnHeight);
            width += columnWidth + 10;
            rowsOccupied = 0;
            columnWidth = 0;
            columnHeight = -5;
            ++column;
        }
    }

    const Size size = getContentSize();
    column = 0;
    columnWidth = 0;
    columnRows = 0;
    auto x = static_cast<float>(-(width / 2));
    float y = 0;
    for (Node* child : getChildren()) {
        // Zero marks the first item of a column; y restarts from that column's measured height.
        if (columnRows == 0) {
            columnRows = columns[column].asInt();
            y = static_cast<float>(columnHeights[column]);
        }
        columnWidth = std::max<int64_t>(columnWidth, saturateToInt32(measured(child->getContentSize().width)));
        child->setPosition(Vec2(x + static_cast<float>(columnWidths[column] / 2), y - size.height / 2));
        y -= measured(child->getContentSize().height) + 10;
        ++rowsOccupied;
        if (rowsOccupied >= columnRows) {
            x += static_cast<float>(columnWidth + 5);
            rowsOccupied = 0;
            columnRows = 0;
            columnWidth = 0;
            ++column;
        }
    }
}

}  // namespace stage2d
