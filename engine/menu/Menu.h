#pragma once

#include <cstdarg>

#include "foundation/base/Value.h"
#include "foundation/base/Vector.h"
#include "scene/layer/Layer.h"

namespace stage2d {

class Camera;
class MenuItem;

// A layer of menu items that tracks one touch at a time: the item under the
// finger when the touch begins is selected, follows the finger, and is
// activated when the touch ends on it. While tracking, the menu holds the
// selected item and the camera the touch began through, so handlers that
// remove either (or empty the menu) leave nothing dangling. Main thread only.
class Menu : public Layer {
public:
    enum class TouchState : int32_t {
        IDLE = 0,
        TRACKING = 1,
    };

    static Menu* create();
    // The items end with a null pointer.
    static Menu* create(MenuItem* item, ...);
    static Menu* createWithItem(MenuItem* item);
    static Menu* createWithItems(MenuItem* first, va_list args);
    static Menu* createWithArray(const Vector<MenuItem*>& items);

    Menu() = default;
    ~Menu() override;

    bool init() override;
    bool initWithArray(const Vector<MenuItem*>& items);
    // "<Menu | Tag = %d>".
    std::string getDescription() const override;

    virtual bool isEnabled() const { return _enabled; }
    virtual void setEnabled(bool enabled) { _enabled = enabled; }
    // The first visible, enabled item in child order whose box the touch hits.
    virtual MenuItem* getItemForTouch(Touch* touch, const Camera* camera);
    TouchState getState() const { return _state; }
    MenuItem* getSelectedItem() const { return _selectedItem; }

    void alignItemsVertically();
    void alignItemsVerticallyWithPadding(float padding);
    void alignItemsHorizontally();
    void alignItemsHorizontallyWithPadding(float padding);
    // Item counts per row (columns) or per column (rows), ended by a 0. Counts
    // that do not add up to the number of items or hold a 0 are refused with
    // a log line and the items stay where they are.
    void alignItemsInColumns(int columns, ...);
    void alignItemsInColumns(int columns, va_list args);
    void alignItemsInColumnsWithArray(const ValueVector& rows);
    void alignItemsInRows(int rows, ...);
    void alignItemsInRows(int rows, va_list args);
    void alignItemsInRowsWithArray(const ValueVector& columns);

    using Node::addChild;
    void onExit() override;
    void setOpacityModifyRGB(bool) override {}
    bool isOpacityModifyRGB() const override { return false; }

    bool touchBegan(Touch* touch, Event* event) override;
    void touchMoved(Touch* touch, Event* event) override;
    void touchEnded(Touch* touch, Event* event) override;
    void touchCancelled(Touch* touch, Event* event) override;

protected:
    // The selected item that leaves, by whichever removal, is forgotten.
    void childLeft(Node* child, const Vector<Node*>& list) override;
    void holdSelectedItem(MenuItem* item);
    void holdCamera(const Camera* camera);
    // The selected item, forgotten first when it is no longer a child.
    MenuItem* selectedChild();

    bool _enabled = false;
    TouchState _state = TouchState::IDLE;
    MenuItem* _selectedItem = nullptr;      // held while set
    Camera* _selectedWithCamera = nullptr;  // held while set
};

}  // namespace stage2d
