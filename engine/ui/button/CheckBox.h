/*
 * Declares a toggling button on top of AbstractCheckButton, adding the reaction to a finished
 * touch and three ways to hear of it: a callback, the inherited widget callback and a legacy
 * target with a selector.
 */
#pragma once

#include "ui/button/AbstractCheckButton.h"

namespace stage2d::ui {

// A check box: every completed tap toggles it and reports the new state.
class CheckBox : public AbstractCheckButton {
public:
    // The general widget callback receives these as plain ints, so SELECTED arrives as 0 and must
    // not be read as a boolean.
    enum class EventType : int32_t { SELECTED = 0, UNSELECTED = 1 };
    using ccCheckBoxCallback = std::function<void(Ref*, EventType)>;
    using SEL_SelectedStateEvent = void (Ref::*)(Ref*, EventType);

    static CheckBox* create();
    static CheckBox* create(const std::string& backGround, const std::string& backGroundSelected,
                            const std::string& cross, const std::string& backGroundDisabled,
                            const std::string& frontCrossDisabled, TextureResType texType = TextureResType::LOCAL);
    static CheckBox* create(const std::string& backGround, const std::string& cross,
                            TextureResType texType = TextureResType::LOCAL);
    static Ref* createInstance();

    std::string getDescription() const override;
    // Holds one callback; a second call replaces the first.
    void addEventListener(const ccCheckBoxCallback& callback) { _checkBoxEventCallback = callback; }
    void addLegacyEventListener(Ref* target, SEL_SelectedStateEvent selector);

    void onTouchEnded(Touch* touch, Event* event) override;

    CheckBox() = default;

protected:
    ~CheckBox() override;

    void dispatchSelectChangedEvent(bool selected) override;
    Widget* createCloneInstance() override;
    void copyClassProperties(Widget* model) override;

private:
    // Not retained. The legacy pair is called only when both it and the selector are set.
    Ref* _checkBoxEventListener = nullptr;
    SEL_SelectedStateEvent _checkBoxEventSelector = nullptr;
    ccCheckBoxCallback _checkBoxEventCallback;
};

}  // namespace stage2d::ui
