#pragma once

#include "ui/button/AbstractCheckButton.h"
#include "ui/button/Button.h"

#include <cstdint>
#include <functional>

namespace stage2d {
class Label;
struct Color4B;
}  // namespace stage2d

namespace stage2d::ui {

class TabControl;

// One tab's header: a two-state button with a centred title. Tapping an
// unselected header selects it and tells the owning control, which brings it
// forward, enlarges it and shows its container. A header in no control
// reports nothing.
class TabHeader : public AbstractCheckButton {
    friend class TabControl;

public:
    enum class EventType : int32_t { SELECTED = 0, UNSELECTED };
    using FontType = Button::FontType;

    static TabHeader* create();
    static TabHeader* create(const std::string& titleStr, const std::string& backGround, const std::string& cross,
                             TextureResType texType = TextureResType::LOCAL);
    static TabHeader* create(const std::string& titleStr, const std::string& backGround,
                             const std::string& backGroundSelected, const std::string& cross,
                             const std::string& backGroundDisabled, const std::string& frontCrossDisabled,
                             TextureResType texType = TextureResType::LOCAL);

    Label* getTitleRenderer() const { return _tabLabelRender; }
    void setTitleText(const std::string& text);
    std::string getTitleText() const;
    void setTitleColor(const Color4B& color);
    const Color4B& getTitleColor() const;
    void setTitleFontSize(float size);
    float getTitleFontSize() const { return _tabLabelFontSize; }
    void setTitleFontName(const std::string& fontName);
    std::string getTitleFontName() const;
    // -1 when the header is in no control.
    int getIndexInTabControl() const;

    TabHeader();

protected:
    ~TabHeader() override;

    void initRenderer() override;
    void onSizeChanged() override;
    void fireTouchEnded() override;
    void dispatchSelectChangedEvent(bool selected) override;
    void copyClassProperties(Widget* model) override;

private:
    // The node's own size from the custom size, past the widget's size logic.
    void updateContentSize();
    void centreTitle();
    // The selected and disabled looks and both crosses, fitted to the size now.
    void refitLooks();

    Label* _tabLabelRender = nullptr;  // retained
    float _tabLabelFontSize = 12;
    TabControl* _tabView = nullptr;
    std::function<void(int, EventType)> _tabSelectedEvent;
    FontType _fontType = FontType::SYSTEM;
};

}  // namespace stage2d::ui
