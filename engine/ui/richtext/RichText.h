#pragma once

#include "foundation/base/Types.h"
#include "foundation/base/Value.h"
#include "foundation/base/Vector.h"
#include "ui/richtext/RichElement.h"
#include "ui/widget/Widget.h"

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace stage2d {
class Label;
}  // namespace stage2d

namespace stage2d::ui {

// A widget that shows, in the order they were added, styled text runs,
// images, nodes and line breaks, laid out into lines. The content is a list of
// elements, given directly or read from markup (initWithXML); it is turned into
// renderers (a label per run or per piece of a split run, a sprite per image,
// the element's node) and placed by formatText, which the widget base runs
// before every visit, so a change shows at the next frame that draws it. A
// layout asked for by a renderer's enter or exit handler while one is under
// way is refused with a log line; a change such a handler makes to the
// elements is laid out by the next one.
//
// Two layouts, chosen by the ignore-size state: at natural size (after init)
// lines break only at new-line elements and the widget takes the size of its
// content; with a custom size (ignoreContentAdaptWithSize(false)) runs are
// split at the custom width, by word or by character, and lines stack down
// from the top with the vertical space above each.
//
// Settings live in a value map under the KEY_ constants; the font settings are
// read only when markup is parsed, the wrap mode and vertical space by the
// layout. Main thread only.
//
// Sections: elements and settings (RichText.cpp); layout (RichTextLayout.cpp);
// markup (RichTextMarkup.cpp).
class RichText : public Widget {
public:
    enum WrapMode : int { WRAP_PER_WORD = 0, WRAP_PER_CHAR = 1 };

    using OpenUrlHandler = std::function<void(const std::string& url)>;

    // What one layout lays out of the text elements: at most this many
    // characters, and system-font pieces whose bitmaps take at most this many
    // bytes together. Each character of text took about 0.8 KB (a megabyte
    // of text, 837 MB); past either bound the rest of the text is left out,
    // with one log line.
    static constexpr std::size_t kMaxLaidOutCharacters = 65536;
    static constexpr std::size_t kMaxTextBitmapBytes = std::size_t{128} << 20;
    // From a tag's attributes to (style entries, element or null).
    using VisitTagHandler = std::function<std::pair<ValueMap, RichElement*>(const ValueMap& tagAttrValueMap)>;

    // Keys of the settings map (defaults of the constructor in RichText.cpp).
    static const std::string KEY_VERTICAL_SPACE;
    static const std::string KEY_WRAP_MODE;
    static const std::string KEY_FONT_COLOR_STRING;
    static const std::string KEY_FONT_SIZE;
    static const std::string KEY_FONT_SMALL;
    static const std::string KEY_FONT_BIG;
    static const std::string KEY_FONT_FACE;
    static const std::string KEY_TEXT_BOLD;
    static const std::string KEY_TEXT_ITALIC;
    static const std::string KEY_TEXT_LINE;
    static const std::string VALUE_TEXT_LINE_NONE;
    static const std::string VALUE_TEXT_LINE_DEL;
    static const std::string VALUE_TEXT_LINE_UNDER;
    static const std::string KEY_TEXT_STYLE;
    static const std::string VALUE_TEXT_STYLE_NONE;
    static const std::string VALUE_TEXT_STYLE_OUTLINE;
    static const std::string VALUE_TEXT_STYLE_SHADOW;
    static const std::string VALUE_TEXT_STYLE_GLOW;
    static const std::string KEY_TEXT_OUTLINE_COLOR;
    static const std::string KEY_TEXT_OUTLINE_SIZE;
    static const std::string KEY_TEXT_SHADOW_COLOR;
    static const std::string KEY_TEXT_SHADOW_OFFSET_WIDTH;
    static const std::string KEY_TEXT_SHADOW_OFFSET_HEIGHT;
    static const std::string KEY_TEXT_SHADOW_BLUR_RADIUS;
    static const std::string KEY_TEXT_GLOW_COLOR;
    static const std::string KEY_URL;
    static const std::string KEY_ANCHOR_FONT_COLOR_STRING;
    static const std::string KEY_ANCHOR_TEXT_BOLD;
    static const std::string KEY_ANCHOR_TEXT_ITALIC;
    static const std::string KEY_ANCHOR_TEXT_LINE;
    static const std::string KEY_ANCHOR_TEXT_STYLE;
    static const std::string KEY_ANCHOR_TEXT_OUTLINE_COLOR;
    static const std::string KEY_ANCHOR_TEXT_OUTLINE_SIZE;
    static const std::string KEY_ANCHOR_TEXT_SHADOW_COLOR;
    static const std::string KEY_ANCHOR_TEXT_SHADOW_OFFSET_WIDTH;
    static const std::string KEY_ANCHOR_TEXT_SHADOW_OFFSET_HEIGHT;
    static const std::string KEY_ANCHOR_TEXT_SHADOW_BLUR_RADIUS;
    static const std::string KEY_ANCHOR_TEXT_GLOW_COLOR;

    static RichText* create();
    // Null when the markup does not parse.
    static RichText* createWithXML(const std::string& xml, const ValueMap& defaults = ValueMap(),
                                   const OpenUrlHandler& handleOpenUrl = nullptr);

    RichText();

    bool init() override;
    // Wraps the markup in a "font" tag from the settings and appends an element
    // per run of text and per element tag. False on a parse error (elements
    // read before it stay).
    bool initWithXML(const std::string& xml, const ValueMap& defaults = ValueMap(),
                     const OpenUrlHandler& handleOpenUrl = nullptr);

    // --- the element list (each change lays the content out again) ------------
    void pushBackElement(RichElement* element);
    // Nothing for a null element or an index outside [0, count].
    void insertElement(RichElement* element, int index);
    // Nothing for an index outside [0, count - 1].
    void removeElement(int index);
    // The first occurrence, if any.
    void removeElement(RichElement* element);
    const Vector<RichElement*>& getElements() const { return _richElements; }

    // --- settings ---------------------------------------------------------------
    void setWrapMode(WrapMode wrapMode);
    WrapMode getWrapMode() const;
    void setVerticalSpace(float space);
    void setFontColor(const std::string& color);
    std::string getFontColor();
    Color3B getFontColor3B();
    void setFontSize(float size);
    float getFontSize();
    void setFontFace(const std::string& face);
    std::string getFontFace();
    void setAnchorFontColor(const std::string& color);
    std::string getAnchorFontColor();
    Color3B getAnchorFontColor3B();
    void setAnchorTextBold(bool enable);
    bool isAnchorTextBoldEnabled();
    void setAnchorTextItalic(bool enable);
    bool isAnchorTextItalicEnabled();
    // Underline and strike-through exclude each other (one line setting).
    void setAnchorTextDel(bool enable);
    bool isAnchorTextDelEnabled();
    void setAnchorTextUnderline(bool enable);
    bool isAnchorTextUnderlineEnabled();
    // One effect at a time; the parameters are stored also when disabling.
    void setAnchorTextOutline(bool enable, const Color3B& outlineColor = Color3B::WHITE, int outlineSize = -1);
    bool isAnchorTextOutlineEnabled();
    Color3B getAnchorTextOutlineColor3B();
    int getAnchorTextOutlineSize();
    void setAnchorTextShadow(bool enable, const Color3B& shadowColor = Color3B::BLACK,
                             const Size& offset = Size(2.0f, -2.0f), int blurRadius = 0);
    bool isAnchorTextShadowEnabled();
    Color3B getAnchorTextShadowColor3B();
    Size getAnchorTextShadowOffset();
    int getAnchorTextShadowBlurRadius();
    void setAnchorTextGlow(bool enable, const Color3B& glowColor = Color3B::WHITE);
    bool isAnchorTextGlowEnabled();
    Color3B getAnchorTextGlowColor3B();
    // Copies the known keys (converted to their setting's type); others are ignored.
    void setDefaults(const ValueMap& defaults);
    // A copy of the current settings.
    ValueMap getDefaults() const;

    // --- colour strings ("#rgb", "#rrggbb", "#rrggbbaa"; anything else is white)
    static Color3B color3BWithString(const std::string& color);
    static std::string stringWithColor3B(const Color3B& color3b);
    static std::string stringWithColor4B(const Color4B& color4b);

    // --- links --------------------------------------------------------------------
    // An empty handler restores the default (the desktop's URL opener).
    void setUrlHandler(const OpenUrlHandler& handleOpenUrl) { _handleOpenUrl = handleOpenUrl; }
    void openUrl(const std::string& url);

    // --- markup tags (process-wide) ------------------------------------------------
    static void setTagHandler(const std::string& tag, bool isFontElement, const VisitTagHandler& handler);
    static void removeTagHandler(const std::string& tag);

    // Lays the elements out now when they changed since the last layout.
    void formatText();

    std::string getDescription() const override;
    void ignoreContentAdaptWithSize(bool ignore) override;

    // Whether the next formatText lays the content out again (for tests).
    bool isFormatDirty() const { return _formatTextDirty; }

protected:
    ~RichText() override;

    void adaptRenderers() override;
    void initRenderer() override {}

private:
    // Layout (RichTextLayout.cpp).
    void layoutNaturalElement(RichElement* element);
    void layoutTextElement(const RichElementText& element, const std::string& text, bool fontFileExists);
    // The start of an element's text that the layout's budget still affords
    // (all of it while the budget lasts), taken from the budget.
    std::string affordableText(const std::string& text);
    // Whether the budget affords the bitmap of a system-font piece (taken
    // from it then); a font file's pieces draw from the font's atlas.
    bool affordsBitmapOf(Label* label, bool fontFileExists);
    void spendTextBudget();
    void layoutImageElement(const RichElementImage& element);
    void layoutNodeElement(Node* node);
    // A label for the run's text, with the element's style flags; the anchor's
    // listener only when `clickable` (a label made only to measure needs none).
    Label* makeLabel(const std::string& text, const RichElementText& element, bool fontFileExists, bool clickable);
    void addUrlListener(Node* node, const std::string& url);
    bool fontFileExists(const std::string& fontName);
    void startNewLine();
    void appendToLine(Node* node);
    void placeLineRenderers();

    std::string settingString(const std::string& key) const;

    bool _formatTextDirty = true;
    // A layout is under way: one asked for by its renderers' handlers is refused.
    bool _formatting = false;
    Vector<RichElement*> _richElements;
    std::vector<Vector<Node*>> _lines;
    float _leftSpaceWidth = 0.0f;
    // Font names looked up in the file system during one layout.
    std::vector<std::pair<std::string, bool>> _fontFileChecks;
    // What the layout under way may still lay out of the text.
    std::size_t _charactersLeft = kMaxLaidOutCharacters;
    std::size_t _bitmapBytesLeft = kMaxTextBitmapBytes;
    ValueMap _defaults;
    OpenUrlHandler _handleOpenUrl;
};

}  // namespace stage2d::ui
