/*
 * Declares a radio button and its group, which work as a pair and are friends of each other. The
 * button calls the group's private change handler when it becomes selected; the group sets the
 * button's back pointer and calls its protected dispatch to report an unselect. Either can be used
 * from outside through its own callback.
 */
#pragma once

#include "foundation/base/Vector.h"
#include "ui/button/AbstractCheckButton.h"

namespace stage2d::ui {

class RadioButtonGroup;

// A two-state button that a tap selects but never unselects; in a group,
// selecting it unselects the group's other button.
class RadioButton : public AbstractCheckButton {
public:
    // Passed to the general widget callback as an int, where SELECTED is 0.
    enum class EventType : int32_t { SELECTED = 0, UNSELECTED = 1 };
    using ccRadioButtonCallback = std::function<void(RadioButton*, EventType)>;

    static RadioButton* create();
    static RadioButton* create(const std::string& backGround, const std::string& backGroundSelected,
                               const std::string& cross, const std::string& backGroundDisabled,
                               const std::string& frontCrossDisabled, TextureResType texType = TextureResType::LOCAL);
    static RadioButton* create(const std::string& backGround, const std::string& cross,
                               TextureResType texType = TextureResType::LOCAL);
    static Ref* createInstance();

    std::string getDescription() const override;
    void addEventListener(const ccRadioButtonCallback& callback) { _radioButtonEventCallback = callback; }
    RadioButtonGroup* getGroup() const { return _group; }

    RadioButton() = default;

protected:
    ~RadioButton() override;

    // Taps are taken here, not in onTouchEnded() as in the check box.
    void fireTouchEnded() override;
    void dispatchSelectChangedEvent(bool selected) override;
    Widget* createCloneInstance() override;
    void copyClassProperties(Widget* model) override;

private:
    friend class RadioButtonGroup;

    ccRadioButtonCallback _radioButtonEventCallback;
    // Plain pointer, set by addRadioButton() and cleared by removeRadioButton() and the group's
    // destructor. Null means the button stands alone.
    RadioButtonGroup* _group = nullptr;
};

// Keeps its radio buttons' selection exclusive and reports changes. It neither
// places nor draws them.
class RadioButtonGroup : public Widget {
public:
    enum class EventType : int32_t { SELECT_CHANGED = 0 };
    using ccRadioButtonGroupCallback = std::function<void(RadioButton*, int, EventType)>;

    static RadioButtonGroup* create();

    std::string getDescription() const override;
    void addEventListener(const ccRadioButtonGroupCallback& callback) { _radioButtonGroupEventCallback = callback; }

    // Returns -1 when no button is selected.
    virtual int getSelectedButtonIndex() const;
    // An index outside the list is ignored (logged).
    virtual void setSelectedButton(int index);
    // A literal 0 picks the int overload and means the first button, while nullptr picks this one
    // and asks for no selection.
    virtual void setSelectedButton(RadioButton* radioButton);
    // Silences the group's event only; the button that loses the selection still reports.
    virtual void setSelectedButtonWithoutEvent(int index);
    virtual void setSelectedButtonWithoutEvent(RadioButton* radioButton);
    virtual void addRadioButton(RadioButton* radioButton);
    virtual void removeRadioButton(RadioButton* radioButton);
    virtual void removeAllRadioButtons();
    ssize_t getNumberOfRadioButtons() const { return _radioButtons.size(); }
    RadioButton* getRadioButtonByIndex(int index) const;
    void setAllowedNoSelection(bool allowed);
    bool isAllowedNoSelection() const { return _allowedNoSelection; }

    RadioButtonGroup() = default;

protected:
    ~RadioButtonGroup() override;

    Widget* createCloneInstance() override;
    void copyClassProperties(Widget* model) override;

private:
    friend class RadioButton;

    // Entry point for a member that has just selected itself; it expects the button's own state to
    // be set already.
    void onChangedRadioButtonSelect(RadioButton* radioButton);
    void reportSelection(int index);
    void deselect();
    bool validIndex(int index, const char* operation) const;

    Vector<RadioButton*> _radioButtons;
    ccRadioButtonGroupCallback _radioButtonGroupEventCallback;
    // Null or a button of the list. Paths that run listeners check the list again before storing
    // here.
    RadioButton* _selectedRadioButton = nullptr;
    // While false, the first button added is selected at once and a removed selection is replaced
    // by the front button.
    bool _allowedNoSelection = false;
};

}  // namespace stage2d::ui
