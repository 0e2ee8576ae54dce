#pragma once

#include "ui/widget/ResourceData.h"
#include "ui/widget/Widget.h"

namespace stage2d {
class Label;
}

namespace stage2d::ui {

// The widget form of a character-map label: fixed-size cells of one image.
class TextAtlas : public Widget {
public:
    static TextAtlas* create();
    static TextAtlas* create(const std::string& stringValue, const std::string& charMapFile, int itemWidth,
                             int itemHeight, const std::string& startCharMap);
    static Ref* createInstance();

    std::string getDescription() const override;

    void setProperty(const std::string& stringValue, const std::string& charMapFile, int itemWidth, int itemHeight,
                     const std::string& startCharMap);
    void setString(const std::string& value);
    const std::string& getString() const;
    ssize_t getStringLength() const;
    ResourceData getRenderFile() const { return {static_cast<int>(TextureResType::LOCAL), _charMapFileName, ""}; }
    Label* getLabel() const { return _labelAtlasRenderer; }

    Node* getVirtualRenderer() override;
    Size getVirtualRendererSize() const override;
    // Public here: scripts may fit the label before the next visit.
    void adaptRenderers() override;

    // Makes the renderers: a widget made without init (a script's "new") is usable.
    TextAtlas();
    ~TextAtlas() override;

protected:
    void onSizeChanged() override;
    void initRenderer() override;
    Widget* createCloneInstance() override;
    void copyClassProperties(Widget* model) override;

private:
    void updateContentSizeWithTextureSize();

    Label* _labelAtlasRenderer = nullptr;  // retained
    std::string _stringValue;
    std::string _charMapFileName;
    int _itemWidth = 0;
    int _itemHeight = 0;
    std::string _startCharMap;
    bool _labelAtlasRendererAdaptDirty = true;
};

}  // namespace stage2d::ui
