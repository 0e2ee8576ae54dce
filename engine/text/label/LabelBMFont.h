#pragma once

#include <string>

#include "foundation/base/FontDefinition.h"
#include "foundation/base/Protocols.h"
#include "foundation/math/Vec2.h"
#include "scene/node/Node.h"

namespace stage2d {

class Label;
class Sprite;

// The older bitmap-font label: a node that owns one bitmap-font Label as its
// child, forwards to it, and copies its content size after every change that
// can alter it. Main thread only.
class LabelBMFont : public Node, public BlendProtocol {
public:
    static LabelBMFont* create();
    // Null when the font file cannot be used.
    static LabelBMFont* create(const std::string& text, const std::string& fntFile, float width = 0,
                               TextHAlignment alignment = TextHAlignment::LEFT, const Vec2& imageOffset = Vec2::ZERO);

    LabelBMFont();
    ~LabelBMFont() override;

    bool initWithString(const std::string& text, const std::string& fntFile, float width = 0,
                        TextHAlignment alignment = TextHAlignment::LEFT, const Vec2& imageOffset = Vec2::ZERO);

    virtual void setString(const std::string& text);
    virtual const std::string& getString() const;
    virtual void setAlignment(TextHAlignment alignment);
    virtual void setWidth(float width);
    virtual void setLineBreakWithoutSpace(bool breakWithoutSpace);
    // A bad file leaves the inner label reset and keeps the new name.
    void setFntFile(const std::string& fntFile, const Vec2& imageOffset = Vec2::ZERO);
    const std::string& getFntFile() const { return _fntFile; }
    // The inner label's letter sprites; getChildByTag takes the tag as a
    // letter index, not as a child's tag.
    virtual Sprite* getLetter(int index);
    Node* getChildByTag(int tag) const override;
    void setBlendFunc(const BlendFunc& blendFunc) override;
    const BlendFunc& getBlendFunc() const override;

    // The inner label's colour; the wrapper's own stays.
    void setColor(const Color3B& color) override;
    void setOpacityModifyRGB(bool isOpacityModifyRGB) override;
    bool isOpacityModifyRGB() const override;
    const Size& getContentSize() const override;
    std::string getDescription() const override;

    Label* getInnerLabel() const { return _label; }

private:
    void syncSize() const;

    std::string _fntFile;
    Label* _label = nullptr;  // retained
};

}  // namespace stage2d
