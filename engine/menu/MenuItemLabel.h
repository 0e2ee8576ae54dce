#pragma once

#include <string>

#include "menu/MenuItem.h"

namespace stage2d {

// An item that shows a label node (any node; the text operations work on text
// labels and do nothing on others), zooms it by 1.2 while selected and greys it
// while disabled.
class MenuItemLabel : public MenuItem {
public:
    static MenuItemLabel* create(Node* label, const MenuCallback& callback);
    static MenuItemLabel* create(Node* label);
    static MenuItemLabel* create(Node* label, Ref* target, SEL_MENU selector);

    ~MenuItemLabel() override;

    bool initWithLabel(Node* label, const MenuCallback& callback);
    bool initWithLabel(Node* label, Ref* target, SEL_MENU selector);

    Node* getLabel() const { return _label; }
    // Shows `label` instead of the current one. A change asked for by a
    // label's exit or enter handler while one is under way is refused with a
    // log line.
    void setLabel(Node* label);
    // On a label that is not a text label (or none) these do nothing and
    // getString answers "".
    void setString(const std::string& text);
    std::string getString() const;
    const Color3B& getDisabledColor() const { return _disabledColor; }
    void setDisabledColor(const Color3B& color) { _disabledColor = color; }

    void activate() override;
    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;

    // The tag of the zoom action (a negative number as a signed tag).
    static constexpr int kZoomActionTag = static_cast<int>(0xc0c05002u);

protected:
    Color3B _colorBackup = Color3B::WHITE;
    float _originalScale = 1.0f;
    Color3B _disabledColor = Color3B(126, 126, 126);
    Node* _label = nullptr;  // retained
    // A change of label is under way: one asked for by a label's handlers is refused.
    bool _changingLabel = false;
};

// A label item whose label is a character-map label.
class MenuItemAtlasFont : public MenuItemLabel {
public:
    static MenuItemAtlasFont* create(const std::string& value, const std::string& charMapFile, int itemWidth,
                                     int itemHeight, char startCharMap);
    static MenuItemAtlasFont* create(const std::string& value, const std::string& charMapFile, int itemWidth,
                                     int itemHeight, char startCharMap, const MenuCallback& callback);
    static MenuItemAtlasFont* create(const std::string& value, const std::string& charMapFile, int itemWidth,
                                     int itemHeight, char startCharMap, Ref* target, SEL_MENU selector);

    bool initWithString(const std::string& value, const std::string& charMapFile, int itemWidth, int itemHeight,
                        char startCharMap, const MenuCallback& callback);
};

// A label item with a system-font label; new items take the process-wide
// default name and size current when they are made.
class MenuItemFont : public MenuItemLabel {
public:
    static MenuItemFont* create(const std::string& value = "");
    static MenuItemFont* create(const std::string& value, const MenuCallback& callback);
    static MenuItemFont* create(const std::string& value, Ref* target, SEL_MENU selector);

    static void setFontSize(int size);
    static int getFontSize();
    static void setFontName(const std::string& name);
    static const std::string& getFontName();

    bool initWithString(const std::string& value, const MenuCallback& callback);

    void setFontSizeObj(int size);
    int getFontSizeObj() const { return _fontSize; }
    void setFontNameObj(const std::string& name);
    const std::string& getFontNameObj() const { return _fontName; }

protected:
    int _fontSize = 0;
    std::string _fontName;
};

}  // namespace stage2d
