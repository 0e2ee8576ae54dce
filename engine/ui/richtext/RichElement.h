#pragma once

#include "foundation/base/Ref.h"
#include "foundation/base/Types.h"
#include "foundation/math/Size.h"

#include <cstdint>
#include <string>

namespace stage2d {
class Node;
}

namespace stage2d::ui {

// One piece of a rich-text widget's content: a styled text run, an image, a
// node of the caller's or an explicit line break. Elements are plain records:
// the widget reads them when it lays its content out and never changes them.
// Main thread only.
class RichElement : public Ref {
public:
    enum class Type : int32_t { TEXT = 0, IMAGE = 1, CUSTOM = 2, NEWLINE = 3 };

    // A bare element of no kind of its own (scripts can make one); it is laid
    // out as nothing.
    RichElement() = default;

    bool init(int tag, const Color3B& color, uint8_t opacity);
    bool equalType(Type type) const { return _type == type; }
    void setColor(const Color3B& color) { _color = color; }

    Type getType() const { return _type; }
    int getTag() const { return _tag; }
    const Color3B& getColor() const { return _color; }
    uint8_t getOpacity() const { return _opacity; }

protected:
    // Scripts compare kinds by number; a bare element answers none of the four.
    static constexpr Type kBare = static_cast<Type>(-1);

    explicit RichElement(Type type) : _type(type) {}

    Type _type = kBare;
    int _tag = 0;
    Color3B _color{0, 0, 0};
    uint8_t _opacity = 255;
};

// A run of UTF-8 text in one font, size and style.
class RichElementText : public RichElement {
public:
    // Style bits of the flags word.
    enum : uint32_t {
        ITALICS_FLAG = 1 << 0,
        BOLD_FLAG = 1 << 1,
        UNDERLINE_FLAG = 1 << 2,
        STRIKETHROUGH_FLAG = 1 << 3,
        URL_FLAG = 1 << 4,
        OUTLINE_FLAG = 1 << 5,
        SHADOW_FLAG = 1 << 6,
        GLOW_FLAG = 1 << 7,
    };

    static RichElementText* create(int tag, const Color3B& color, uint8_t opacity, const std::string& text,
                                   const std::string& fontName, float fontSize, uint32_t flags = 0,
                                   const std::string& url = "", const Color3B& outlineColor = Color3B::WHITE,
                                   int outlineSize = -1, const Color3B& shadowColor = Color3B::BLACK,
                                   const Size& shadowOffset = Size(2.0f, -2.0f), int shadowBlurRadius = 0,
                                   const Color3B& glowColor = Color3B::WHITE);

    RichElementText() : RichElement(Type::TEXT) {}

    bool init(int tag, const Color3B& color, uint8_t opacity, const std::string& text, const std::string& fontName,
              float fontSize, uint32_t flags, const std::string& url, const Color3B& outlineColor = Color3B::WHITE,
              int outlineSize = -1, const Color3B& shadowColor = Color3B::BLACK,
              const Size& shadowOffset = Size(2.0f, -2.0f), int shadowBlurRadius = 0,
              const Color3B& glowColor = Color3B::WHITE);

    const std::string& getText() const { return _text; }
    const std::string& getFontName() const { return _fontName; }
    float getFontSize() const { return _fontSize; }
    uint32_t getFlags() const { return _flags; }
    const std::string& getUrl() const { return _url; }
    const Color3B& getOutlineColor() const { return _outlineColor; }
    int getOutlineSize() const { return _outlineSize; }
    const Color3B& getShadowColor() const { return _shadowColor; }
    const Size& getShadowOffset() const { return _shadowOffset; }
    int getShadowBlurRadius() const { return _shadowBlurRadius; }
    const Color3B& getGlowColor() const { return _glowColor; }

private:
    std::string _text;
    std::string _fontName;
    float _fontSize = 0.0f;
    uint32_t _flags = 0;
    std::string _url;
    Color3B _outlineColor{0, 0, 0};
    int _outlineSize = 0;
    Color3B _shadowColor{0, 0, 0};
    Size _shadowOffset;
    int _shadowBlurRadius = 0;
    Color3B _glowColor{0, 0, 0};
};

// An image file shown as a sprite, at its own size or scaled to a width or
// height (-1 keeps the image's own).
class RichElementImage : public RichElement {
public:
    static RichElementImage* create(int tag, const Color3B& color, uint8_t opacity, const std::string& filePath,
                                    const std::string& url = "");

    RichElementImage() : RichElement(Type::IMAGE) {}

    bool init(int tag, const Color3B& color, uint8_t opacity, const std::string& filePath, const std::string& url = "");
    void setWidth(int width) { _width = width; }
    void setHeight(int height) { _height = height; }
    void setUrl(const std::string& url) { _url = url; }

    const std::string& getFilePath() const { return _filePath; }
    int getWidth() const { return _width; }
    int getHeight() const { return _height; }
    const std::string& getUrl() const { return _url; }

private:
    std::string _filePath;
    int _width = -1;
    int _height = -1;
    std::string _url;
};

// A node of the caller's making, retained for the element's whole life. The
// widget re-parents it as one of its renderers, so it must not have another
// parent when the widget lays its content out.
class RichElementCustomNode : public RichElement {
public:
    // A null node is stored as no node.
    static RichElementCustomNode* create(int tag, const Color3B& color, uint8_t opacity, Node* customNode);

    RichElementCustomNode() : RichElement(Type::CUSTOM) {}
    ~RichElementCustomNode() override;

    bool init(int tag, const Color3B& color, uint8_t opacity, Node* customNode);
    Node* getCustomNode() const { return _customNode; }

private:
    Node* _customNode = nullptr;
};

// Ends the current line.
class RichElementNewLine : public RichElement {
public:
    static RichElementNewLine* create(int tag, const Color3B& color, uint8_t opacity);

    RichElementNewLine() : RichElement(Type::NEWLINE) {}
};

}  // namespace stage2d::ui
