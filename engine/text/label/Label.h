#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "foundation/base/FontDefinition.h"
#include "foundation/base/Protocols.h"
#include "foundation/base/Types.h"
#include "foundation/math/Mat4.h"
#include "foundation/math/Size.h"
#include "foundation/math/Vec2.h"
#include "renderer/commands/CustomCommand.h"
#include "renderer/commands/QuadCommand.h"
#include "scene/node/Node.h"
#include "text/font/TTFConfig.h"

namespace stage2d {

class DrawNode;
class EventListenerCustom;
class FontAtlas;
class LabelLetter;
class Sprite;
class Texture2D;
class TextureAtlas;

// What the label draws besides plain glyphs. Only NORMAL, OUTLINE and GLOW are
// ever the label's current effect; the others name what disableEffect removes.
enum class LabelEffect : int32_t {
    NORMAL = 0,
    OUTLINE = 1,
    SHADOW = 2,
    GLOW = 3,
    ITALICS = 4,
    BOLD = 5,
    UNDERLINE = 6,
    STRIKETHROUGH = 7,
    ALL = 8,
};

// A node that shows a string. It draws from one of four font sources: a
// TrueType glyph atlas, a bitmap font (FNT), a character map, or a system font
// that the platform renders into one texture.
//
// Atlas labels lay their text out (wrapping by word or character, alignment,
// the overflow modes) into one quad per visible letter, kept in one texture
// atlas per glyph page and drawn from there; nothing per letter is a node.
// Setters only mark the content dirty: the layout runs at the next visit,
// content-size query or line count.
//
// Ownership: the glyph atlas is held through the atlas cache (given back with
// FontAtlasCache::releaseFontAtlas); the page atlases and the system-font
// textures are retained by the label. Main thread only.
//
// Sections: creation; font set-up; text; layout parameters; effects and
// colours; node overrides; layout (LabelLayout.cpp); drawing (LabelDrawing.cpp).
class Label : public Node, public BlendProtocol {
public:
    enum class LabelType : int32_t { TTF = 0, BMFONT = 1, CHARMAP = 2, STRING_TEXTURE = 3 };
    enum class Overflow : int32_t { NONE = 0, CLAMP = 1, SHRINK = 2, RESIZE_HEIGHT = 3 };

    // The layout of one character of the text.
    struct LetterLayout {
        char32_t utf32Char = 0;
        bool valid = false;  // it has a glyph and is drawn
        float positionX = 0.0f;
        float positionY = 0.0f;  // top-left corner, before line and block offsets
        int atlasIndex = 0;
        int lineIndex = 0;
    };

    // The smallest font size the shrink overflow goes down to.
    static constexpr float kMinShrinkFontSize = 1.0f;

    // Told of every font size a shrinking label lays its text out at to see
    // whether it fits (each a layout of the whole text): the cost of a
    // shrink, for tests and tools that count it. Null stops it.
    static void setShrinkTrialObserver(std::function<void(float fontSize)> observer);

    // --- creation (autoreleased; null on failure) ---------------------------
    static Label* create();
    // A TrueType label when the font path exists, else a system-font label.
    static Label* create(const std::string& text, const std::string& font, float fontSize,
                         const Size& dimensions = Size::ZERO, TextHAlignment hAlignment = TextHAlignment::LEFT,
                         TextVAlignment vAlignment = TextVAlignment::TOP);
    static Label* createWithTTF(const std::string& text, const std::string& fontFilePath, float fontSize,
                                const Size& dimensions = Size::ZERO, TextHAlignment hAlignment = TextHAlignment::LEFT,
                                TextVAlignment vAlignment = TextVAlignment::TOP);
    static Label* createWithTTF(const TTFConfig& ttfConfig, const std::string& text,
                                TextHAlignment hAlignment = TextHAlignment::CENTER, int maxLineWidth = 0);
    static Label* createWithSystemFont(const std::string& text, const std::string& font, float fontSize,
                                       const Size& dimensions = Size::ZERO,
                                       TextHAlignment hAlignment = TextHAlignment::LEFT,
                                       TextVAlignment vAlignment = TextVAlignment::TOP);
    static Label* createWithBMFont(const std::string& bmfontPath, const std::string& text,
                                   TextHAlignment hAlignment = TextHAlignment::LEFT, int maxLineWidth = 0,
                                   const Vec2& imageOffset = Vec2::ZERO);
    static Label* createWithCharMap(const std::string& plistFile);
    static Label* createWithCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap);
    static Label* createWithCharMap(const std::string& charMapFile, int itemWidth, int itemHeight, int startCharMap);

    explicit Label(TextHAlignment hAlignment = TextHAlignment::LEFT, TextVAlignment vAlignment = TextVAlignment::TOP);

    // False when the file is missing or its atlas cannot be made (the label is
    // then reset to its defaults).
    bool initWithTTF(const std::string& text, const std::string& fontFilePath, float fontSize,
                     const Size& dimensions = Size::ZERO, TextHAlignment hAlignment = TextHAlignment::LEFT,
                     TextVAlignment vAlignment = TextVAlignment::TOP);
    bool initWithTTF(const TTFConfig& ttfConfig, const std::string& text,
                     TextHAlignment hAlignment = TextHAlignment::LEFT, int maxLineWidth = 0);

    // --- font set-up (false and a reset label when the font cannot be used) ---
    virtual bool setTTFConfig(const TTFConfig& ttfConfig);
    virtual const TTFConfig& getTTFConfig() const { return _ttfConfig; }
    virtual bool setBMFontFilePath(const std::string& bmfontFilePath, const Vec2& imageOffset = Vec2::ZERO,
                                   float fontSize = 0.0f);
    const std::string& getBMFontFilePath() const { return _bmFontFilePath; }
    virtual bool setCharMap(const std::string& charMapFile, int itemWidth, int itemHeight, int startCharMap);
    virtual bool setCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap);
    virtual bool setCharMap(const std::string& plistFile);
    virtual void setSystemFontName(const std::string& fontName);
    virtual const std::string& getSystemFontName() const { return _systemFontName; }
    virtual void setSystemFontSize(float fontSize);
    virtual float getSystemFontSize() const { return _systemFontSize; }
    virtual void requestSystemFontRefresh() { _systemFontDirty = true; }
    // Takes a system-font style: name, size, alignments, box, fill colour and
    // shadow (not the stroke).
    void setFontDefinition(const FontDefinition& textDefinition);
    // The definition the system-font texture is rendered with.
    FontDefinition getFontDefinition() const { return buildFontDefinition(); }
    FontAtlas* getFontAtlas() const { return _fontAtlas; }
    LabelType getLabelType() const { return _labelType; }

    // --- text ------------------------------------------------------------------
    // Invalid UTF-8 is stored as the text but leaves the laid-out text as it was.
    virtual void setString(const std::string& text);
    virtual const std::string& getString() const { return _utf8Text; }
    int getStringLength();
    int getStringNumLines();

    // --- layout parameters -----------------------------------------------------
    void setDimensions(float width, float height);
    const Size& getDimensions() const { return _dimensions; }
    void setWidth(float width) { setDimensions(width, _labelHeight); }
    float getWidth() const { return _labelWidth; }
    void setHeight(float height) { setDimensions(_labelWidth, height); }
    float getHeight() const { return _labelHeight; }
    void setMaxLineWidth(float maxLineWidth);
    float getMaxLineWidth() const { return _maxLineWidth; }
    void setLineBreakWithoutSpace(bool breakWithoutSpace);
    void setAlignment(TextHAlignment hAlignment, TextVAlignment vAlignment);
    void setAlignment(TextHAlignment hAlignment) { setAlignment(hAlignment, _vAlignment); }
    void setHorizontalAlignment(TextHAlignment hAlignment) { setAlignment(hAlignment, _vAlignment); }
    void setVerticalAlignment(TextVAlignment vAlignment) { setAlignment(_hAlignment, vAlignment); }
    TextHAlignment getHorizontalAlignment() const { return _hAlignment; }
    TextHAlignment getTextAlignment() const { return _hAlignment; }
    TextVAlignment getVerticalAlignment() const { return _vAlignment; }
    void setLineHeight(float height);
    float getLineHeight() const;
    void setLineSpacing(float height);
    float getLineSpacing() const { return _lineSpacing; }
    void setAdditionalKerning(float space);
    float getAdditionalKerning() const { return _additionalKerning; }
    void enableWrap(bool enable);
    bool isWrapEnabled() const { return _wrapEnabled; }
    void setOverflow(Overflow overflow);
    Overflow getOverflow() const { return _overflow; }
    void setBMFontSize(float fontSize);
    float getBMFontSize() const { return _bmFontSize; }
    // Stored and reported only.
    void setClipMarginEnabled(bool enabled) { _clipMarginEnabled = enabled; }
    bool isClipMarginEnabled() const { return _clipMarginEnabled; }

    // --- effects and colours (LabelDrawing.cpp) --------------------------------
    virtual void setTextColor(const Color4B& color);
    const Color4B& getTextColor() const { return _textColor; }
    // The blur radius is not used.
    virtual void enableShadow(const Color4B& shadowColor = Color4B::BLACK, const Size& offset = Size(2, -2),
                              int blurRadius = 0);
    virtual void enableOutline(const Color4B& outlineColor, int outlineSize = -1);
    virtual void enableGlow(const Color4B& glowColor);
    void enableItalics();
    void enableBold();
    void enableUnderline();
    void enableStrikethrough();
    virtual void disableEffect() { disableEffect(LabelEffect::ALL); }
    virtual void disableEffect(LabelEffect effect);
    LabelEffect getLabelEffectType() const { return _labelEffectType; }
    Color4F getEffectColor() const { return _effectColorF; }
    Size getShadowOffset() const { return _shadowOffset; }
    float getShadowBlurRadius() const { return 0.0f; }
    Color4F getShadowColor() const { return _shadowColor4F; }
    bool isShadowEnabled() const { return _shadowEnabled; }
    float getOutlineSize() const { return _outlineSize; }
    bool isBold() const { return _boldEnabled; }
    bool isUnderlined() const { return _underlineNode != nullptr; }
    // The child (local Z 100000) that draws the underline or strikethrough
    // lines; null without them.
    DrawNode* getUnderlineNode() const { return _underlineNode; }
    bool isStrikethrough() const { return _strikethroughEnabled; }
    void setBlendFunc(const BlendFunc& blendFunc) override;
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }

    // Lays the text out again now (setters only mark it).
    virtual void updateContent();

    // The sprite of one drawn character, to move, colour or hide it; null for a
    // system-font label, an index beyond the text and characters not drawn
    // (newlines, missing glyphs). The letter is a child of the label and stays
    // until the text gets shorter than its index or it is removed.
    virtual Sprite* getLetter(int letterIndex);

    // --- node overrides ----------------------------------------------------------
    std::string getDescription() const override;
    const Size& getContentSize() const override;
    Rect getBoundingBox() const override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    void updateDisplayedOpacity(uint8_t parentOpacity) override;
    void updateDisplayedColor(const Color3B& parentColor) override;
    void setOpacityModifyRGB(bool isOpacityModifyRGB) override;
    bool isOpacityModifyRGB() const override { return _isOpacityModifyRGB; }

    // --- what the layout produced (read by tests and the wrappers) -----------------
    const std::vector<LetterLayout>& getLetterLayouts() const { return _lettersInfo; }
    const std::vector<float>& getLineWidths() const { return _linesWidth; }
    const std::vector<float>& getLineOffsetsX() const { return _linesOffsetX; }
    float getTextHeight() const { return _textDesiredHeight; }
    // Where the top of the text block sits in the content box.
    float getTextOffsetY() const { return _letterOffsetY; }
    // The page atlases holding the letter quads, one per glyph page.
    const std::vector<TextureAtlas*>& getPageAtlases() const { return _pageAtlases; }
    // The font size the label lays out with (after any shrinking).
    float getRenderingFontSize() const;

protected:
    // A letter that leaves, by whichever removal, no longer writes into the
    // pages and is forgotten: getLetter makes a new one for its character.
    void childLeft(Node* child, const Vector<Node*>& list) override;
    ~Label() override;

    void updateColor() override;

private:
    // --- model and creation (Label.cpp) ---------------------------------------
    void reset();
    bool applyTTFConfig(const TTFConfig& ttfConfig);
    void setFontAtlas(FontAtlas* atlas, bool distanceFieldEnabled = false, bool useA8Shader = false);
    // The last step of the three setCharMap forms; false (and a reset) for none.
    bool useCharMapAtlas(FontAtlas* atlas);
    void clearPageAtlases();
    void releaseFontAtlas();
    void refreshLetterSprites();
    void removeUnderlineNode();
    void updateLetterTransforms();
    void restoreFontSize();
    void rescaleWithOriginalFontSize();
    void updateBMFontScale();
    void setBMFontSizeInternal(float fontSize);
    void scaleFontSize(float fontSize);
    bool updateContentIfDirty() const;
    void onFontAtlasPurged(FontAtlas* atlas);
    void onFontAtlasReset(FontAtlas* atlas);

    // --- layout (LabelLayout.cpp) ---------------------------------------------
    bool alignText();
    bool multilineTextWrapByWord();
    bool multilineTextWrapByChar();
    template <typename TokenLength>
    bool multilineTextWrap(TokenLength nextTokenLen);
    int getFirstCharLen(const std::u32string& text, int startIndex, int textLen) const;
    int getFirstWordLen(const std::u32string& text, int startIndex, int textLen) const;
    void recordLetterInfo(const Vec2& point, char32_t utf32Char, int letterIndex, int lineIndex);
    void recordPlaceholderInfo(int letterIndex, char32_t utf32Char);
    void computeAlignmentOffset();
    bool updateQuads();
    template <typename TooLarge>
    void shrinkLabelToContentSize(TooLarge tooLarge);
    bool isHorizontalClamp() const;
    bool isVerticalClamp() const { return _textDesiredHeight > _contentSize.height; }
    bool isHorizontalClamped(float letterPositionX, int lineIndex) const;
    float letterScale() const;
    bool computeHorizontalKernings(const std::u32string& stringToRender);
    bool letterDefinition(char32_t code, FontLetterDefinition& out) const;
    void addQuad(int page, const Rect& rect, float x, float y, float scale, int& atlasIndex);

    // --- drawing (LabelDrawing.cpp) ---------------------------------------------
    void updateShaderProgram();
    void updateUnderline();
    void createSpriteForSystemFont(const FontDefinition& fontDef);
    void createShadowSpriteForSystemFont(const FontDefinition& fontDef);
    FontDefinition buildFontDefinition() const;
    Texture2D* firstPageTexture() const;
    void drawTextPass(const Mat4& transform);
    void drawShadowPass(const Color4F& colour);
    void releaseSystemFontTextures();
    void fillSystemFontQuad(V3F_C4B_T2F_Quad& quad, Texture2D* texture, const Vec2& offset) const;
    Color4B quadColour() const;

    // Model.
    LabelType _labelType = LabelType::STRING_TEXTURE;
    mutable bool _contentDirty = false;
    std::u32string _utf32Text;
    std::string _utf8Text;
    int _numberOfLines = 0;
    std::string _bmFontFilePath;
    TTFConfig _ttfConfig;
    // The label's own copy of the configuration's custom glyphs: the caller's
    // text may be gone long before the label.
    std::string _customGlyphs;
    float _outlineSize = 0.0f;
    mutable bool _systemFontDirty = false;
    std::string _systemFontName = "Helvetica";
    float _systemFontSize = 12.0f;
    FontAtlas* _fontAtlas = nullptr;
    // Remembered between the purge and the reset events (not held).
    FontAtlas* _purgedAtlas = nullptr;
    std::vector<TextureAtlas*> _pageAtlases;
    // Letters handed out by getLetter, by character index (children of the label).
    std::map<int, LabelLetter*> _letters;
    std::vector<LetterLayout> _lettersInfo;
    int _lengthOfString = 0;
    float _lineHeight = 0.0f;
    float _lineSpacing = 0.0f;
    float _additionalKerning = 0.0f;
    int* _horizontalKernings = nullptr;
    bool _lineBreakWithoutSpaces = false;
    float _maxLineWidth = 0.0f;
    Size _dimensions;
    float _labelWidth = 0.0f;
    float _labelHeight = 0.0f;
    TextHAlignment _hAlignment = TextHAlignment::LEFT;
    TextVAlignment _vAlignment = TextVAlignment::TOP;
    float _textDesiredHeight = 0.0f;
    std::vector<float> _linesWidth;
    std::vector<float> _linesOffsetX;
    float _letterOffsetY = 0.0f;
    float _tailoredTopY = 0.0f;
    float _tailoredBottomY = 0.0f;
    bool _wrapEnabled = true;
    float _bmFontSize = -1.0f;
    float _bmfontScale = 1.0f;
    Overflow _overflow = Overflow::NONE;
    float _originalFontSize = 0.0f;
    bool _clipMarginEnabled = false;
    // Per-page scratch lists of the quads being built.
    std::vector<std::vector<V3F_C4B_T2F_Quad>> _pageQuads;

    // Effects and colours.
    LabelEffect _labelEffectType = LabelEffect::NORMAL;
    Color4F _effectColorF{0.0f, 0.0f, 0.0f, 1.0f};
    Color4B _textColor{255, 255, 255, 255};
    Color4F _textColorF{1.0f, 1.0f, 1.0f, 1.0f};
    bool _useDistanceField = false;
    bool _useA8Shader = false;
    bool _shadowDirty = false;
    bool _shadowEnabled = false;
    Size _shadowOffset;
    Color4F _shadowColor4F{0.0f, 0.0f, 0.0f, 0.0f};
    Color3B _shadowColor3B{0, 0, 0};
    uint8_t _shadowOpacity = 0;
    Mat4 _shadowTransform;
    int _uniformEffectColor = -1;
    int _uniformEffectType = -1;
    int _uniformTextColor = -1;
    bool _blendFuncDirty = false;
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    bool _insideBounds = true;
    bool _isOpacityModifyRGB = false;
    bool _boldEnabled = false;
    bool _strikethroughEnabled = false;

    // The system-font path: the text rendered by the platform into one texture
    // (and a second one for a shadow of another colour), drawn as one quad each.
    Texture2D* _systemFontTexture = nullptr;
    Texture2D* _shadowTexture = nullptr;
    V3F_C4B_T2F_Quad _systemFontQuad{};
    V3F_C4B_T2F_Quad _shadowQuad{};

    CustomCommand _customCommand;
    QuadCommand _quadCommand;
    QuadCommand _systemFontCommand;
    QuadCommand _shadowCommand;
    // A child, retained as well, so that a script taking it out of the label
    // leaves no dangling pointer here.
    DrawNode* _underlineNode = nullptr;

    EventListenerCustom* _purgeTextureListener = nullptr;
    EventListenerCustom* _resetTextureListener = nullptr;
    // The dispatcher both listeners are registered with, held: a script may
    // give the label another dispatcher (or none) meanwhile.
    EventDispatcher* _fontEventsDispatcher = nullptr;
};

}  // namespace stage2d
