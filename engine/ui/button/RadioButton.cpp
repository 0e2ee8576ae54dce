/*
 * Implements radio buttons and the group that tracks which member is selected. A tap selects the
 * button, which reports to its own listeners and then to its group; the group unselects the
 * previous member, records the new one and reports in turn. Buttons point back at their group with
 * a plain pointer that the group clears on removal and destruction. Listeners can run arbitrary
 * code in the middle of a change, so the methods here hold references across them and check
 * membership again afterwards.
 */
#include "ui/button/RadioButton.h"

#include "foundation/base/Log.h"
#include "foundation/base/ScopedRetain.h"
#include "foundation/deprecated/ObjectFactory.h"

#include <new>

namespace stage2d::ui {

namespace {
const ObjectFactory::TInfo g_radioButtonFactoryInfo("RadioButton", &RadioButton::createInstance);

// Allocates a T, runs the given init on it and hands it back autoreleased, or null when allocation
// or init fails. A failed widget is dropped with release() because the destructors are protected.
template <class T, class Init>
T* make(const Init& init) {
    auto* widget = new (std::nothrow) T();
    if (widget && init(widget)) {
        widget->autorelease();
        return widget;
    }
    if (widget) widget->release();
    return nullptr;
}
}  // namespace

// --- radio button --------------------------------------------------------------------------------

RadioButton::~RadioButton() {
    _radioButtonEventCallback = nullptr;
    _group = nullptr;
}

RadioButton* RadioButton::create() {
    return make<RadioButton>([](RadioButton* b) { return b->init(); });
}

RadioButton* RadioButton::create(const std::string& backGround, const std::string& backGroundSelected,
                                 const std::string& cross, const std::string& backGroundDisabled,
                                 const std::string& frontCrossDisabled, TextureResType texType) {
    return make<RadioButton>([&](RadioButton* b) {
        return b->init(backGround, backGroundSelected, cross, backGroundDisabled, frontCrossDisabled, texType);
    });
}

RadioButton* RadioButton::create(const std::string& backGround, const std::string& cross, TextureResType texType) {
    return create(backGround, "", cross, "", "", texType);
}

Ref* RadioButton::createInstance() { return RadioButton::create(); }

std::string RadioButton::getDescription() const { return "RadioButton"; }

void RadioButton::fireTouchEnded() {
    Widget::fireTouchEnded();
    // A tap on the selected button changes nothing and sends no second event; a radio button is
    // unselected by its group, not by tapping.
    if (isSelected()) return;
    setSelected(true);
    dispatchSelectChangedEvent(true);
}

void RadioButton::dispatchSelectChangedEvent(bool selected) {
    // Held because a listener may drop the last reference, while _group and the other members are
    // still read below.
    retain();
    const EventType type = selected ? EventType::SELECTED : EventType::UNSELECTED;
    if (_radioButtonEventCallback) _radioButtonEventCallback(this, type);
    if (_widgetEventCallback) _widgetEventCallback(this, static_cast<int>(type));
    // Only a selection is passed on. The group itself triggers the unselect report from
    // deselect(), and forwarding that would make it announce the outgoing button as a new choice.
    if (selected && _group) _group->onChangedRadioButtonSelect(this);
    release();
}

Widget* RadioButton::createCloneInstance() { return RadioButton::create(); }

void RadioButton::copyClassProperties(Widget* widget) {
    AbstractCheckButton::copyClassProperties(widget);
    if (auto* model = dynamic_cast<RadioButton*>(widget)) {
        _radioButtonEventCallback = model->_radioButtonEventCallback;
        _widgetEventCallback = model->_widgetEventCallback;
        // A clone joins no group: the group would not list it, and its pointer
        // would outlive the group.
    }
}

// --- group ---------------------------------------------------------------------------------------

RadioButtonGroup::~RadioButtonGroup() {
    _radioButtonGroupEventCallback = nullptr;
    _selectedRadioButton = nullptr;
    // Buttons can outlive the group. Without this, their next selection would call into a
    // destroyed object.
    for (RadioButton* button : _radioButtons) button->_group = nullptr;
    _radioButtons.clear();
}

RadioButtonGroup* RadioButtonGroup::create() {
    return make<RadioButtonGroup>([](RadioButtonGroup* g) { return g->init(); });
}

std::string RadioButtonGroup::getDescription() const { return "RadioButtonGroup"; }

int RadioButtonGroup::getSelectedButtonIndex() const {
    // Gives -1 when nothing is selected, because null is never added to the list.
    return static_cast<int>(_radioButtons.getIndex(_selectedRadioButton));
}

// Guards the at() calls of the index overloads; operation only names the caller in the log. With 3
// buttons, 0 to 2 pass and 3 or -1 is logged and refused.
bool RadioButtonGroup::validIndex(int index, const char* operation) const {
    if (index >= 0 && index < static_cast<int>(_radioButtons.size())) return true;
    log("RadioButtonGroup::%s: index %d is outside the %d buttons of the group", operation, index,
        static_cast<int>(_radioButtons.size()));
    return false;
}

void RadioButtonGroup::setSelectedButton(int index) {
    if (!validIndex(index, "setSelectedButton")) return;
    setSelectedButton(_radioButtons.at(static_cast<ssize_t>(index)));
}

void RadioButtonGroup::setSelectedButton(RadioButton* radioButton) {
    ScopedRetain keep(this);
    // The report below follows even when this call changes nothing, for example when the button is
    // already selected.
    setSelectedButtonWithoutEvent(radioButton);
    // Reports the selection, with the index of the button asked for (-1 when
    // it is not a member).
    reportSelection(static_cast<int>(_radioButtons.getIndex(radioButton)));
}

void RadioButtonGroup::setSelectedButtonWithoutEvent(int index) {
    if (!validIndex(index, "setSelectedButtonWithoutEvent")) return;
    setSelectedButtonWithoutEvent(_radioButtons.at(static_cast<ssize_t>(index)));
}

// The missing event is the group's own. The button losing the selection still reports UNSELECTED
// through deselect(), while the new one is set without a dispatch.
void RadioButtonGroup::setSelectedButtonWithoutEvent(RadioButton* radioButton) {
    // Null means clearing the selection, which is refused unless the group may be without one.
    if (!_allowedNoSelection && !radioButton) return;
    if (_selectedRadioButton == radioButton) return;
    // The old button's report may free this group, or take the new button
    // out of it.
    ScopedRetain keep(this);
    ScopedRetain keepButton(radioButton);
    if (!radioButton) {
        deselect();
        return;
    }
    // Tested before deselect(), so that asking for a stranger does not cost the current selection.
    if (!_radioButtons.contains(radioButton)) return;
    deselect();
    // The selection is a member, never a button the report took out.
    if (!_radioButtons.contains(radioButton)) return;
    _selectedRadioButton = radioButton;
    _selectedRadioButton->setSelected(true);
}

// Called by a button that has already selected itself. With A at 0 selected and B at 1 tapped, A
// is unselected and reports, B becomes the selection, and the group callback receives B and 1.
void RadioButtonGroup::onChangedRadioButtonSelect(RadioButton* radioButton) {
    ScopedRetain keep(this);
    if (_selectedRadioButton != radioButton) {
        deselect();
        // The old button's listener may have removed the new button meanwhile; the selection then
        // stays null and the index below is -1.
        if (_radioButtons.contains(radioButton)) _selectedRadioButton = radioButton;
    }
    reportSelection(static_cast<int>(_radioButtons.getIndex(radioButton)));
}

// The callback receives the current selection, which need not be the button at the given index:
// after a request for a non-member the index is -1 while the old selection remains.
void RadioButtonGroup::reportSelection(int index) {
    retain();
    if (_radioButtonGroupEventCallback) {
        _radioButtonGroupEventCallback(_selectedRadioButton, index, EventType::SELECT_CHANGED);
    }
    if (_widgetEventCallback) _widgetEventCallback(this, static_cast<int>(EventType::SELECT_CHANGED));
    release();
}

void RadioButtonGroup::deselect() {
    // The button's UNSELECTED listener may remove this group from its last
    // owner: held until the selection is cleared.
    ScopedRetain keep(this);
    if (_selectedRadioButton) {
        // The field still names the old button while its listeners run and is cleared only
        // afterwards, so a query from such a listener returns the outgoing button.
        RadioButton* previous = _selectedRadioButton;
        previous->setSelected(false);
        previous->dispatchSelectChangedEvent(false);
    }
    _selectedRadioButton = nullptr;
}

void RadioButtonGroup::addRadioButton(RadioButton* radioButton) {
    if (!radioButton) return;
    radioButton->_group = this;
    _radioButtons.pushBack(radioButton);
    // The first button added becomes the selection unless none is required: adding A and then B to
    // an empty group selects A. The group callback is not called for this.
    if (!_allowedNoSelection && !_selectedRadioButton) setSelectedButtonWithoutEvent(radioButton);
}

void RadioButtonGroup::removeRadioButton(RadioButton* radioButton) {
    if (!radioButton) return;
    const ssize_t index = _radioButtons.getIndex(radioButton);
    if (index < 0) return;
    ScopedRetain keep(this);
    ScopedRetain keepButton(radioButton);
    // Detached before deselect() runs listeners, so a selection made on this button from there no
    // longer reaches the group.
    radioButton->_group = nullptr;
    if (radioButton == _selectedRadioButton) deselect();
    // Found again: the button's report may have changed the list.
    _radioButtons.eraseObject(radioButton);
    // The front button takes over when the selected one leaves: removing B from A, B, C selects A,
    // without a group event.
    if (!_allowedNoSelection && !_selectedRadioButton && !_radioButtons.empty()) setSelectedButtonWithoutEvent(0);
}

void RadioButtonGroup::removeAllRadioButtons() {
    // When a selection is required, removing the selected front button selects the next one.
    // Emptying A, B, C with A selected therefore makes each button report UNSELECTED in turn.
    ScopedRetain keep(this);
    while (!_radioButtons.empty()) removeRadioButton(_radioButtons.at(0));
}

RadioButton* RadioButtonGroup::getRadioButtonByIndex(int index) const {
    if (index < 0 || index >= static_cast<int>(_radioButtons.size())) return nullptr;
    return _radioButtons.at(static_cast<ssize_t>(index));
}

void RadioButtonGroup::setAllowedNoSelection(bool allowed) {
    ScopedRetain keep(this);
    _allowedNoSelection = allowed;
    // Withdrawing the permission while nothing is selected picks the first button, and unlike
    // addRadioButton() it does report the change.
    if (!allowed && !_selectedRadioButton && !_radioButtons.empty()) setSelectedButton(_radioButtons.at(0));
}

Widget* RadioButtonGroup::createCloneInstance() { return RadioButtonGroup::create(); }

void RadioButtonGroup::copyClassProperties(Widget* widget) {
    auto* model = dynamic_cast<RadioButtonGroup*>(widget);
    if (!model) return;
    _radioButtonGroupEventCallback = model->_radioButtonGroupEventCallback;
    _widgetEventCallback = model->_widgetEventCallback;
    _selectedRadioButton = model->_selectedRadioButton;
    _allowedNoSelection = model->_allowedNoSelection;
    _radioButtons.clear();
    for (RadioButton* button : model->_radioButtons) _radioButtons.pushBack(button);
}

}  // namespace stage2d::ui
