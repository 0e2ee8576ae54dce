#pragma once

#include <string>

#include "foundation/base/FontDefinition.h"
#include "foundation/base/Protocols.h"
#include "scene/node/Node.h"

namespace stage2d {

class Label;

// The older system-font label: a node that owns one Label as its child and
// forwards to it. Changes that can alter the size mark the wrapper, which
// copies the inner label's content size at its next visit or size query.
// Main thread only.
class LabelTTF : public Node, public BlendProtocol {
public:
    static LabelTTF* create();
    static LabelTTF* create(const std::string& text, const std::string& fontName, float fontSize,
                            const Size& dimensions = Size::ZERO, TextHAlignment hAlignment = TextHAlignment::CENTER,
                            TextVAlignment vAlignment = TextVAlignment::TOP);
    static LabelTTF* createWithFontDefinition(const std::string& text, const FontDefinition& textDefinition);

    LabelTTF();
    ~LabelTTF() override;

    bool initWithString(const std::string& text, const std::string& fontName, float fontSize,
                        const Size& dimensions = Size::ZERO, TextHAlignment hAlignment = TextHAlignment::LEFT,
                        TextVAlignment vAlignment = TextVAlignment::TOP);
    bool initWithStringAndTextDefinition(const std::string& text, const FontDefinition& textDefinition);

    void setTextDefinition(const FontDefinition& textDefinition);
    // The definition the inner label renders its text with.
    const FontDefinition& getTextDefinition();

    virtual void setString(const std::string& text);
    virtual const std::string& getString() const;
    void setHorizontalAlignment(TextHAlignment alignment);
    TextHAlignment getHorizontalAlignment() const;
    void setVerticalAlignment(TextVAlignment alignment);
    TextVAlignment getVerticalAlignment() const;
    void setDimensions(const Size& dimensions);
    const Size& getDimensions() const;
    void setFontSize(float fontSize);
    float getFontSize() const;
    void setFontName(const std::string& fontName);
    const std::string& getFontName() const;

    // The update flags are accepted and not used. Disabling the shadow or the
    // stroke switches every effect of the inner label off.
    void enableShadow(const Size& shadowOffset, float shadowOpacity, float shadowBlur, bool mustUpdateTexture = true);
    void disableShadow(bool mustUpdateTexture = true);
    void enableStroke(const Color3B& strokeColor, float strokeSize, bool mustUpdateTexture = true);
    void disableStroke(bool mustUpdateTexture = true);
    // Not a size change: the wrapper stays clean.
    void setFontFillColor(const Color3B& tintColor, bool mustUpdateTexture = true);

    void setBlendFunc(const BlendFunc& blendFunc) override;
    const BlendFunc& getBlendFunc() const override;
    // Mirror the inner label only; the wrapper's own scale stays.
    virtual void setFlippedX(bool flippedX);
    virtual void setFlippedY(bool flippedY);

    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    const Size& getContentSize() const override;
    Rect getBoundingBox() const override;
    std::string getDescription() const override;

    Label* getInnerLabel() const { return _label; }
    bool isSizeDirty() const { return _contentDirty; }

private:
    Label* _label = nullptr;
    bool _contentDirty = false;
    FontDefinition _fontDefinition;
};

}  // namespace stage2d
