#pragma once

#include "ui/extension/control/Control.h"
#include "ui/extension/control/ControlUtils.h"

namespace stage2d {
class Sprite;
}

namespace stage2d::extension {

class ControlHuePicker;
class ControlSaturationBrightnessPicker;

// A panel with a hue ring and a saturation/brightness disc: it keeps the
// colour as HSV, shows it as its own node colour and sends VALUE_CHANGED when
// either component picker changes it. Its pictures are the frames of the
// sheet "extensions/CCControlColourPickerSpriteSheet.plist", found through
// the file search paths. Its origin is the panel's centre.
class ControlColourPicker : public Control {
public:
    static constexpr const char* kSheetFile = "extensions/CCControlColourPickerSpriteSheet.plist";
    static constexpr const char* kSheetTexture = "extensions/CCControlColourPickerSpriteSheet.png";

    // Null when the initialiser fails (the sheet is missing).
    static ControlColourPicker* create();

    ControlColourPicker() = default;
    ~ControlColourPicker() override;

    bool init() override;

    virtual ControlSaturationBrightnessPicker* getcolourPicker() const { return _colourPicker; }
    virtual void setcolourPicker(ControlSaturationBrightnessPicker* picker);
    virtual ControlHuePicker* getHuePicker() const { return _huePicker; }
    virtual void setHuePicker(ControlHuePicker* picker);
    virtual Sprite* getBackground() const { return _background; }
    virtual void setBackground(Sprite* sprite);

    // Sets the node colour and moves both pickers to it; sends nothing.
    void setColor(const Color3B& color) override;
    void setEnabled(bool enabled) override;
    // The component pickers take the touches.
    bool onTouchBegan(Touch* touch, Event* event) override;

    void hueSliderValueChanged(Ref* sender, EventType controlEvent);
    void colourSliderValueChanged(Ref* sender, EventType controlEvent);

    const ControlUtils::HSV& getHSV() const { return _hsv; }

protected:
    void pushColourToPickers();
    void showColour();

    ControlUtils::HSV _hsv;
    ControlSaturationBrightnessPicker* _colourPicker = nullptr;
    ControlHuePicker* _huePicker = nullptr;
    Sprite* _background = nullptr;
};

}  // namespace stage2d::extension
