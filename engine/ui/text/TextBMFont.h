#pragma once

#include "ui/widget/ResourceData.h"
#include "ui/widget/Widget.h"

namespace stage2d {
class Label;
}

namespace stage2d::ui {

// The widget form of a bitmap-font label.
class TextBMFont : public Widget {
public:
    static TextBMFont* create();
    static TextBMFont* create(const std::string& text, const std::string& filename);
    static Ref* createInstance();

    std::string getDescription() const override;

    // An empty name is ignored.
    void setFntFile(const std::string& fileName);
    void setString(const std::string& value);
    // The last text given, also after resetRender emptied the label.
    const std::string& getString() const { return _stringValue; }
    ssize_t getStringLength() const;
    ResourceData getRenderFile() const { return {static_cast<int>(TextureResType::LOCAL), _fntFileName, ""}; }
    // A new empty label in place of the old one.
    void resetRender();
    Label* getLabel() const { return _labelBMFontRenderer; }

    Node* getVirtualRenderer() override;
    Size getVirtualRendererSize() const override;

    // Makes the renderers: a widget made without init (a script's "new") is usable.
    TextBMFont();
    ~TextBMFont() override;

protected:
    void onSizeChanged() override;
    void initRenderer() override;
    void adaptRenderers() override;
    Widget* createCloneInstance() override;
    void copyClassProperties(Widget* model) override;

private:
    void updateContentSizeWithTextureSize();

    Label* _labelBMFontRenderer = nullptr;
    std::string _fntFileName;
    std::string _stringValue;
    bool _labelBMFontRendererAdaptDirty = true;
};

}  // namespace stage2d::ui
