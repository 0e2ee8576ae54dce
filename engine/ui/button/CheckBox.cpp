/*
 * Turns a finished tap into a toggle and a report. onTouchEnded() lets the Widget base handle the
 * touch, flips the selection, then calls dispatchSelectChangedEvent(), which runs the check box
 * callback, the general widget callback and the legacy target in that order. The new state is set
 * before the report, so listeners that query the box see it.
 */
#include "ui/button/CheckBox.h"

#include "foundation/base/AutoreleasedOrNull.h"
#include "foundation/deprecated/ObjectFactory.h"

#include <new>

namespace stage2d::ui {

namespace {
const ObjectFactory::TInfo g_checkBoxFactoryInfo("CheckBox", &CheckBox::createInstance);
}  // namespace

CheckBox::~CheckBox() { _checkBoxEventSelector = nullptr; }

CheckBox* CheckBox::create() {
    // A failed nothrow allocation gives null, and the && below then skips init().
    auto* box = new (std::nothrow) CheckBox();
    return autoreleasedOrNull(box, box && box->init());
}

CheckBox* CheckBox::create(const std::string& backGround, const std::string& backGroundSelected,
                           const std::string& cross, const std::string& backGroundDisabled,
                           const std::string& frontCrossDisabled, TextureResType texType) {
    auto* box = new (std::nothrow) CheckBox();
    return autoreleasedOrNull(box, box && box->init(backGround, backGroundSelected, cross, backGroundDisabled, frontCrossDisabled, texType));
}

CheckBox* CheckBox::create(const std::string& backGround, const std::string& cross, TextureResType texType) {
    return create(backGround, "", cross, "", "", texType);
}

Ref* CheckBox::createInstance() { return CheckBox::create(); }

std::string CheckBox::getDescription() const { return "CheckBox"; }

void CheckBox::addLegacyEventListener(Ref* target, SEL_SelectedStateEvent selector) {
    // The target is stored as a plain pointer without a retain, so it must outlive the box or be
    // replaced first.
    _checkBoxEventListener = target;
    _checkBoxEventSelector = selector;
}

void CheckBox::onTouchEnded(Touch* touch, Event* event) {
    // Read before the base handler runs, since that call may change the flag. A touch that ends
    // without the highlight does not toggle.
    const bool highlighted = _highlighted;
    Widget::onTouchEnded(touch, event);
    if (!highlighted) return;
    const bool selected = !isSelected();
    setSelected(selected);
    dispatchSelectChangedEvent(selected);
}

void CheckBox::dispatchSelectChangedEvent(bool selected) {
    // A listener may drop the last reference to the box. The extra one keeps the members valid for
    // the listeners still to be called.
    retain();
    const EventType type = selected ? EventType::SELECTED : EventType::UNSELECTED;
    if (_checkBoxEventCallback) _checkBoxEventCallback(this, type);
    if (_widgetEventCallback) _widgetEventCallback(this, static_cast<int>(type));
    if (_checkBoxEventListener && _checkBoxEventSelector) (_checkBoxEventListener->*_checkBoxEventSelector)(this, type);
    release();
}

Widget* CheckBox::createCloneInstance() { return CheckBox::create(); }

void CheckBox::copyClassProperties(Widget* widget) {
    AbstractCheckButton::copyClassProperties(widget);
    if (auto* model = dynamic_cast<CheckBox*>(widget)) {
        _checkBoxEventListener = model->_checkBoxEventListener;
        _checkBoxEventSelector = model->_checkBoxEventSelector;
        _checkBoxEventCallback = model->_checkBoxEventCallback;
        _widgetEventCallback = model->_widgetEventCallback;
    }
}

}  // namespace stage2d::ui
