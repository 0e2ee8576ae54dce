// The label's model: creation, font sources, the layout setters and the content
// update that ties layout and drawing together. Layout is in LabelLayout.cpp,
// drawing and effects in LabelDrawing.cpp.
#include "text/label/Label.h"

#include "foundation/base/ScopedRetain.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>

#include "core/base/EventCustom.h"
#include "core/base/EventListenerCustom.h"
#include "foundation/base/NumberConversions.h"
#include "foundation/base/StringUtils.h"
#include "platform/FileUtils.h"
#include "renderer/atlas/TextureAtlas.h"
#include "renderer/texture/ContentScaleFactor.h"
#include "renderer/texture/Texture2D.h"
#include "scene/director/EventDispatcher.h"
#include "scene/draw/DrawNode.h"
#include "text/font/FontAtlas.h"
#include "text/font/FontAtlasCache.h"
#include "text/font/FontFNT.h"
#include "text/font/FontSizeLimits.h"
#include "text/label/LabelLetter.h"
#include "text/label/TextDirectorLink.h"

namespace stage2d {

namespace {

// Deletes a label whose initialisation failed, or hands it to the pool.
Label* finish(Label* label, bool ok) {
    // Null when the allocation itself failed, as the labels are made with a nothrow new.
    if (!label) return nullptr;
    if (!ok) {
        label->release();
        return nullptr;
    }
    // The caller gets a label it does not own: it must retain it or add it to a parent before the
    // pool is drained.
    label->autorelease();
    return label;
}

}  // namespace

// --- creation ----------------------------------------------------------------------

Label* Label::create() { return finish(new (std::nothrow) Label(), true); }

Label* Label::create(const std::string& text, const std::string& font, float fontSize, const Size& dimensions,
                     TextHAlignment hAlignment, TextVAlignment vAlignment) {
    // The font argument is tried as a file first and taken as a system font's name otherwise, so a
    // path that does not exist ends up as a font name and not as a failure.
    if (FileUtils::getInstance()->isFileExist(font)) {
        return createWithTTF(text, font, fontSize, dimensions, hAlignment, vAlignment);
    }
    return createWithSystemFont(text, font, fontSize, dimensions, hAlignment, vAlignment);
}

Label* Label::createWithTTF(const std::string& text, const std::string& fontFilePath, float fontSize,
                            const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment) {
    auto* label = new (std::nothrow) Label(hAlignment, vAlignment);
    return finish(label, label && label->initWithTTF(text, fontFilePath, fontSize, dimensions, hAlignment, vAlignment));
}

Label* Label::createWithTTF(const TTFConfig& ttfConfig, const std::string& text, TextHAlignment hAlignment,
                            int maxLineWidth) {
    auto* label = new (std::nothrow) Label(hAlignment);
    return finish(label, label && label->initWithTTF(ttfConfig, text, hAlignment, maxLineWidth));
}

Label* Label::createWithSystemFont(const std::string& text, const std::string& font, float fontSize,
                                   const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment) {
    // Checked before the label is made, because setSystemFontSize() just keeps its old size when
    // it is given one that is not accepted; creation would then succeed with the default of 12.
    if (!isFontSizeAccepted(fontSize, "Label")) return nullptr;
    auto* label = new (std::nothrow) Label(hAlignment, vAlignment);
    if (label) {
        label->setSystemFontName(font);
        label->setSystemFontSize(fontSize);
        label->setDimensions(dimensions.width, dimensions.height);
        label->setString(text);
    }
    return finish(label, label != nullptr);
}

Label* Label::createWithBMFont(const std::string& bmfontPath, const std::string& text, TextHAlignment hAlignment,
                               int maxLineWidth, const Vec2& imageOffset) {
    auto* label = new (std::nothrow) Label(hAlignment);
    // Size 0 makes setBMFontFilePath() take the size from the font itself.
    const bool ok = label && label->setBMFontFilePath(bmfontPath, imageOffset, 0.0f);
    if (ok) {
        label->setMaxLineWidth(static_cast<float>(maxLineWidth));
        label->setString(text);
    }
    return finish(label, ok);
}

Label* Label::createWithCharMap(const std::string& plistFile) {
    auto* label = new (std::nothrow) Label();
    return finish(label, label && label->setCharMap(plistFile));
}

Label* Label::createWithCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap) {
    auto* label = new (std::nothrow) Label();
    return finish(label, label && label->setCharMap(texture, itemWidth, itemHeight, startCharMap));
}

Label* Label::createWithCharMap(const std::string& charMapFile, int itemWidth, int itemHeight, int startCharMap) {
    auto* label = new (std::nothrow) Label();
    return finish(label, label && label->setCharMap(charMapFile, itemWidth, itemHeight, startCharMap));
}

Label::Label(TextHAlignment hAlignment, TextVAlignment vAlignment) {
    connectTextToDirector();
    setAnchorPoint(Vec2(0.5f, 0.5f));
    reset();
    // Stored after reset(), which puts both alignments back to left and top.
    _hAlignment = hAlignment;
    _vAlignment = vAlignment;

    if (_eventDispatcher) {
        // Held: the dispatcher lets go of them when every listener is removed
        // (a restart, a script), and the label still names them when it goes.
        _purgeTextureListener = EventListenerCustom::create(FontAtlas::kPurgeEvent, [this](EventCustom* event) {
            onFontAtlasPurged(static_cast<FontAtlas*>(event->getUserData()));
        });
        _purgeTextureListener->retain();
        _eventDispatcher->addEventListenerWithFixedPriority(_purgeTextureListener, 1);
        _resetTextureListener = EventListenerCustom::create(FontAtlas::kResetEvent, [this](EventCustom* event) {
            onFontAtlasReset(static_cast<FontAtlas*>(event->getUserData()));
        });
        _resetTextureListener->retain();
        _eventDispatcher->addEventListenerWithFixedPriority(_resetTextureListener, 2);
        // The dispatcher the listeners were added to is kept apart from the node's own pointer, so
        // that the destructor removes them from this same one even if the node is given another
        // dispatcher in between.
        _fontEventsDispatcher = _eventDispatcher;
        _fontEventsDispatcher->retain();
    }
}

Label::~Label() {
    delete[] _horizontalKernings;
    if (_fontAtlas) {
        clearPageAtlases();  // first: it tells the letters, which may outlive the label
        Node::removeAllChildrenWithCleanup(true);
        _letters.clear();
        FontAtlasCache::releaseFontAtlas(_fontAtlas);
        _fontAtlas = nullptr;
    }
    if (_fontEventsDispatcher) {
        // The listeners' callbacks hold a bare pointer to the label, so they have to leave the
        // dispatcher before the label is gone. The label's own references to them are dropped
        // after that.
        if (_purgeTextureListener) _fontEventsDispatcher->removeEventListener(_purgeTextureListener);
        if (_resetTextureListener) _fontEventsDispatcher->removeEventListener(_resetTextureListener);
        _fontEventsDispatcher->release();
    }
    if (_purgeTextureListener) _purgeTextureListener->release();
    if (_resetTextureListener) _resetTextureListener->release();
    releaseSystemFontTextures();
    if (_underlineNode) _underlineNode->release();
}

bool Label::initWithTTF(const std::string& text, const std::string& fontFilePath, float fontSize,
                        const Size& dimensions, TextHAlignment, TextVAlignment) {
    // The two alignments have no names here because they are not applied: createWithTTF() has
    // already passed them to the constructor.
    if (!FileUtils::getInstance()->isFileExist(fontFilePath)) return false;
    TTFConfig ttfConfig(fontFilePath, fontSize, GlyphCollection::DYNAMIC);
    // A configuration that cannot be used is a failure: the label is reset and
    // creation gives null instead of an empty label that claims success.
    if (!setTTFConfig(ttfConfig)) return false;
    setDimensions(dimensions.width, dimensions.height);
    setString(text);
    return true;
}

bool Label::initWithTTF(const TTFConfig& ttfConfig, const std::string& text, TextHAlignment, int maxLineWidth) {
    if (!FileUtils::getInstance()->isFileExist(ttfConfig.fontFilePath) || !setTTFConfig(ttfConfig)) return false;
    // Takes effect because no width has been set on a new label; setMaxLineWidth() ignores the
    // value once setDimensions() has given one.
    setMaxLineWidth(static_cast<float>(maxLineWidth));
    setString(text);
    return true;
}

void Label::reset() {
    // The removals run the children's handlers, which may drop the label's
    // last reference; the reset still has fields to set.
    auto keep = ScopedRetain::ifReferenced(this);
    // Puts the label back to an empty system font label with default settings. Besides the
    // constructor, the font setters call this when the cache gives them no atlas, so a failed font
    // also costs the label its text, dimensions, colours and effects.
    releaseSystemFontTextures();
    clearPageAtlases();  // first: it tells the letters, which may be kept elsewhere
    Node::removeAllChildrenWithCleanup(true);
    _lettersInfo.clear();
    releaseFontAtlas();

    _labelType = LabelType::STRING_TEXTURE;
    _contentDirty = false;
    _utf32Text.clear();
    _utf8Text.clear();
    _numberOfLines = 0;
    _bmFontFilePath.clear();
    _ttfConfig = TTFConfig();
    _outlineSize = 0.0f;
    _systemFontDirty = false;
    _systemFontName = "Helvetica";
    _systemFontSize = 12.0f;
    _lengthOfString = 0;
    _lineHeight = 0.0f;
    _lineSpacing = 0.0f;
    _additionalKerning = 0.0f;
    delete[] _horizontalKernings;
    _horizontalKernings = nullptr;
    _lineBreakWithoutSpaces = false;
    _maxLineWidth = 0.0f;
    _dimensions = Size::ZERO;
    _labelWidth = 0.0f;
    _labelHeight = 0.0f;
    _hAlignment = TextHAlignment::LEFT;
    _vAlignment = TextVAlignment::TOP;
    _labelEffectType = LabelEffect::NORMAL;
    _effectColorF = Color4F(0.0f, 0.0f, 0.0f, 1.0f);
    _textColor = Color4B(255, 255, 255, 255);
    _textColorF = Color4F(1.0f, 1.0f, 1.0f, 1.0f);
    _uniformEffectColor = -1;
    _uniformEffectType = -1;
    _uniformTextColor = -1;
    _useDistanceField = false;
    _useA8Shader = false;
    _shadowDirty = false;
    _shadowEnabled = false;
    _clipMarginEnabled = false;
    _blendFuncDirty = false;
    _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    _insideBounds = true;
    _isOpacityModifyRGB = false;
    _wrapEnabled = true;
    _bmFontSize = -1.0f;
    _bmfontScale = 1.0f;
    _overflow = Overflow::NONE;
    _originalFontSize = 0.0f;
    _boldEnabled = false;
    _strikethroughEnabled = false;
    removeUnderlineNode();
    setColor(Color3B::WHITE);
    setRotationSkewX(0.0f);
}

// --- font set-up -----------------------------------------------------------------

// A configuration whose glyph bitmaps would be too large is refused before
// anything changes: the label keeps its font, atlas and text.
bool Label::setTTFConfig(const TTFConfig& ttfConfig) {
    if (!isFontSizeAccepted(ttfConfig.fontSize, "Label") || !isOutlineSizeAccepted(ttfConfig.outlineSize, "Label")) {
        return false;
    }
    // The size asked for is recorded here and not in applyTTFConfig(), which resizing goes through
    // as well. A label set to 40 and shrunk to 25 thus has 25 in _ttfConfig and still 40 here to
    // grow back to.
    _originalFontSize = ttfConfig.fontSize;
    return applyTTFConfig(ttfConfig);
}

bool Label::applyTTFConfig(const TTFConfig& ttfConfig) {
    // Tested again because restoreFontSize() and scaleFontSize() come here directly with a changed
    // size.
    if (!isFontSizeAccepted(ttfConfig.fontSize, "Label") || !isOutlineSizeAccepted(ttfConfig.outlineSize, "Label")) {
        return false;
    }
    FontAtlas* atlas = FontAtlasCache::getFontAtlasTTF(&ttfConfig);
    if (!atlas) {
        reset();
        return false;
    }
    // Set before setFontAtlas(), which resets the effect and updates the shader for the other
    // label types. For TTF it leaves both to the code below, where the effect is known.
    _labelType = LabelType::TTF;
    setFontAtlas(atlas, ttfConfig.distanceFieldEnabled, true);
    // The configuration holds a plain pointer to the custom glyphs. The label copies the
    // characters and points its stored configuration at the copy, so the caller's string need not
    // outlive this call.
    if (ttfConfig.customGlyphs) _customGlyphs = ttfConfig.customGlyphs;
    _ttfConfig = ttfConfig;
    if (_ttfConfig.customGlyphs) _ttfConfig.customGlyphs = _customGlyphs.c_str();
    // An outline and a distance field are not used together, and the outline wins. This has to
    // follow setFontAtlas(), which writes the distance field and A8 flags from its arguments.
    if (_ttfConfig.outlineSize > 0) {
        _ttfConfig.distanceFieldEnabled = false;
        _useDistanceField = false;
        _useA8Shader = false;
        _labelEffectType = LabelEffect::OUTLINE;
    } else {
        _labelEffectType = LabelEffect::NORMAL;
    }
    updateShaderProgram();
    if (ttfConfig.italics) enableItalics();
    if (ttfConfig.bold) enableBold();
    if (ttfConfig.underline) enableUnderline();
    if (ttfConfig.strikethrough) {
        enableUnderline();
        _strikethroughEnabled = true;
    }
    return true;
}

bool Label::setBMFontFilePath(const std::string& bmfontFilePath, const Vec2& imageOffset, float fontSize) {
    FontAtlas* atlas = FontAtlasCache::getFontAtlasFNT(bmfontFilePath, imageOffset);
    if (!atlas) {
        reset();
        return false;
    }
    // Zero means the font's own size, brought from pixels to points: 32 at a content scale factor
    // of 2 gives 16. A positive size is taken as it is, and a negative one leaves _bmFontSize
    // alone.
    if (std::fabs(fontSize) < FLT_EPSILON) {
        if (auto* font = dynamic_cast<FontFNT*>(atlas->getFont())) {
            _bmFontSize = static_cast<float>(font->getOriginalFontSize()) / contentScaleFactor();
        }
    }
    if (fontSize > 0.0f) _bmFontSize = fontSize;
    _bmFontFilePath = bmfontFilePath;
    _labelType = LabelType::BMFONT;
    setFontAtlas(atlas);
    return true;
}

bool Label::setCharMap(const std::string& charMapFile, int itemWidth, int itemHeight, int startCharMap) {
    FontAtlas* atlas = FontAtlasCache::getFontAtlasCharMap(charMapFile, itemWidth, itemHeight, startCharMap);
    return useCharMapAtlas(atlas);
}

bool Label::setCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap) {
    // A null texture is not passed to the cache; it goes on as a null atlas, which resets the
    // label like any other failed font.
    FontAtlas* atlas =
        texture ? FontAtlasCache::getFontAtlasCharMap(texture, itemWidth, itemHeight, startCharMap) : nullptr;
    return useCharMapAtlas(atlas);
}

bool Label::setCharMap(const std::string& plistFile) {
    FontAtlas* atlas = FontAtlasCache::getFontAtlasCharMap(plistFile);
    return useCharMapAtlas(atlas);
}

bool Label::useCharMapAtlas(FontAtlas* atlas) {
    if (!atlas) {
        reset();
        return false;
    }
    _labelType = LabelType::CHARMAP;
    // A character map has one size: shrinking would re-lay the label at the
    // same size, which asks for the shrink again, without end.
    if (_overflow == Overflow::SHRINK) _overflow = Overflow::NONE;
    setFontAtlas(atlas);
    return true;
}

void Label::setFontAtlas(FontAtlas* atlas, bool distanceFieldEnabled, bool useA8Shader) {
    // An atlas cancels a system font that is still waiting to be applied. Were the flag left set,
    // the next updateContent() would release the atlas just given.
    if (atlas) _systemFontDirty = false;
    if (atlas == _fontAtlas) return;
    if (_fontAtlas) {
        // The pages belong to the old atlas, so they go before it does.
        clearPageAtlases();
        releaseFontAtlas();
    }
    _fontAtlas = atlas;
    if (_fontAtlas) {
        // The font's line height replaces the current one, so a value from setLineHeight() does
        // not survive a change of atlas and has to be set after it.
        _lineHeight = _fontAtlas->getLineHeight();
        _contentDirty = true;
        _systemFontDirty = false;
    }
    _useDistanceField = distanceFieldEnabled;
    _useA8Shader = useA8Shader;
    if (_labelType != LabelType::TTF) {
        _labelEffectType = LabelEffect::NORMAL;
        updateShaderProgram();
    }
}

void Label::clearPageAtlases() {
    // Letters keep weak pointers to their page: they must not write into one
    // that is gone.
    for (auto& [index, letter] : _letters) letter->setTextureAtlas(nullptr);
    for (TextureAtlas* page : _pageAtlases) page->release();
    _pageAtlases.clear();
}

void Label::releaseFontAtlas() {
    if (_fontAtlas) {
        FontAtlasCache::releaseFontAtlas(_fontAtlas);
        // Cleared so that a second call does not hand the same atlas back to the cache twice.
        _fontAtlas = nullptr;
    }
}

void Label::setSystemFontName(const std::string& fontName) {
    if (fontName == _systemFontName) return;
    _systemFontName = fontName;
    _labelType = LabelType::STRING_TEXTURE;
    // The switch is only noted here. A label that was drawn from an atlas keeps it until
    // updateContent() finds this flag, releases the atlas and draws the text as a system font
    // texture.
    _systemFontDirty = true;
}

void Label::setSystemFontSize(float fontSize) {
    if (fontSize == _systemFontSize || !isFontSizeAccepted(fontSize, "Label")) return;
    _systemFontSize = fontSize;
    _originalFontSize = fontSize;
    _labelType = LabelType::STRING_TEXTURE;
    _systemFontDirty = true;
}

void Label::setFontDefinition(const FontDefinition& textDefinition) {
    _systemFontName = textDefinition._fontName;
    const auto fontSize = static_cast<float>(textDefinition._fontSize);
    if (isFontSizeAccepted(fontSize, "Label")) _systemFontSize = fontSize;
    _hAlignment = textDefinition._alignment;
    _vAlignment = textDefinition._vertAlignment;
    setDimensions(textDefinition._dimensions.width, textDefinition._dimensions.height);
    const Color3B& fill = textDefinition._fontFillColor;
    setTextColor(Color4B(fill.r, fill.g, fill.b, textDefinition._fontAlpha));
    _outlineSize = 0.0f;
    if (textDefinition._shadow._shadowEnabled) {
        // Opacity runs from 0 to 1 and alpha from 0 to 255, so 0.5 becomes 127.5 before it is made
        // whole. The saturating conversions keep a result such as 510, from an opacity of 2, from
        // wrapping round in the byte.
        const float alpha = 255.0f * textDefinition._shadow._shadowOpacity;
        enableShadow(Color4B(0, 0, 0, saturateTo<uint8_t>(saturateToInt32(alpha))),
                     textDefinition._shadow._shadowOffset, saturateToInt32(textDefinition._shadow._shadowBlur));
    }
}

// --- text ------------------------------------------------------------------------

void Label::setString(const std::string& text) {
    if (text == _utf8Text) return;
    _utf8Text = text;
    _contentDirty = true;
    std::u32string utf32;
    // Converted into a local first: if the conversion fails, _utf32Text keeps the characters it
    // had.
    if (StringUtils::UTF8ToUTF32(_utf8Text, utf32)) _utf32Text = std::move(utf32);
}

int Label::getStringLength() {
    // Counts Unicode code points and not bytes: an accented letter stored as two UTF-8 bytes
    // counts as one.
    _lengthOfString = static_cast<int>(_utf32Text.length());
    return _lengthOfString;
}

int Label::getStringNumLines() {
    // For atlas labels the number comes from the layout, so pending changes are laid out first.
    // For system fonts it is counted from the newlines below, and lines made by wrapping are not
    // included.
    if (_contentDirty) updateContent();
    if (_labelType == LabelType::STRING_TEXTURE) {
        // A trailing newline adds no line.
        if (_utf32Text.empty()) {
            _numberOfLines = 0;
        } else {
            int lines = 1;
            // Stops before the last character, so "a\nb\n" gives 2: the newline at index 1 counts
            // and the one at index 3 is not looked at.
            for (size_t i = 0; i + 1 < _utf32Text.size(); ++i) {
                if (_utf32Text[i] == U'\n') ++lines;
            }
            _numberOfLines = lines;
        }
    }
    return _numberOfLines;
}

// --- layout parameters ----------------------------------------------------------------

void Label::setDimensions(float width, float height) {
    // In this mode the height follows from the text, so a given height is dropped. This comes
    // before the comparison, so that asking again with the same width is seen as no change.
    if (_overflow == Overflow::RESIZE_HEIGHT) height = 0.0f;
    if (width == _labelWidth && height == _labelHeight) return;
    _labelWidth = width;
    _labelHeight = height;
    _dimensions.width = width;
    _dimensions.height = height;
    _maxLineWidth = width;
    _contentDirty = true;
    // Shrinking starts again from the size asked for. Otherwise text made small for a narrow box
    // would stay small in a wider one.
    if (_overflow == Overflow::SHRINK && _originalFontSize > 0.0f) restoreFontSize();
}

void Label::setMaxLineWidth(float maxLineWidth) {
    // A width from setDimensions() takes precedence and has already set the maximum line width, so
    // the value counts only while that width is 0.
    if (_labelWidth == 0.0f && _maxLineWidth != maxLineWidth) {
        _maxLineWidth = maxLineWidth;
        _contentDirty = true;
    }
}

void Label::setLineBreakWithoutSpace(bool breakWithoutSpace) {
    if (breakWithoutSpace != _lineBreakWithoutSpaces) {
        _lineBreakWithoutSpaces = breakWithoutSpace;
        _contentDirty = true;
    }
}

void Label::setAlignment(TextHAlignment hAlignment, TextVAlignment vAlignment) {
    if (hAlignment != _hAlignment || vAlignment != _vAlignment) {
        _hAlignment = hAlignment;
        _vAlignment = vAlignment;
        _contentDirty = true;
    }
}

void Label::setLineHeight(float height) {
    if (_lineHeight != height) {
        _lineHeight = height;
        _contentDirty = true;
    }
}

// Gives the state as it stands, without laying out pending changes: a system font label returns 0
// only from the moment its texture exists.
float Label::getLineHeight() const { return _systemFontTexture ? 0.0f : _lineHeight * _bmfontScale; }

void Label::setLineSpacing(float height) {
    if (_lineSpacing != height) {
        _lineSpacing = height;
        _contentDirty = true;
    }
}

void Label::setAdditionalKerning(float space) {
    // Ignored for system font labels. As a new label starts as one, kerning has to be set after
    // the font is chosen.
    if (_labelType != LabelType::STRING_TEXTURE && _additionalKerning != space) {
        _additionalKerning = space;
        _contentDirty = true;
    }
}

void Label::enableWrap(bool enable) {
    // Wrapping cannot be changed while the height follows the text; setOverflow() turned it on for
    // that mode.
    if (enable == _wrapEnabled || _overflow == Overflow::RESIZE_HEIGHT) return;
    _wrapEnabled = enable;
    // Goes back to the size asked for first, so that the layout under the new wrapping does not
    // start from a size shrunk under the old one.
    rescaleWithOriginalFontSize();
    _contentDirty = true;
}

void Label::setOverflow(Overflow overflow) {
    if (_overflow == overflow) return;
    if (_labelType == LabelType::CHARMAP && overflow == Overflow::SHRINK) return;
    if (overflow == Overflow::RESIZE_HEIGHT) {
        // Called while the old mode is still set, so the height is passed as 0 here explicitly.
        setDimensions(_dimensions.width, 0.0f);
        _wrapEnabled = true;
        rescaleWithOriginalFontSize();
    }
    _overflow = overflow;
    // Needed after the mode has changed, even if the size was restored above: that layout still
    // ran under the old mode, and shrinking may have reduced the size again.
    rescaleWithOriginalFontSize();
    _contentDirty = true;
}

void Label::setBMFontSize(float fontSize) {
    setBMFontSizeInternal(fontSize);
    // Recorded here and not in setBMFontSizeInternal(), which scaling also uses, so that a shrunk
    // label still knows the size it was given.
    _originalFontSize = fontSize;
}

void Label::setBMFontSizeInternal(float fontSize) {
    if (_labelType == LabelType::BMFONT) {
        setBMFontFilePath(_bmFontFilePath, Vec2::ZERO, fontSize);
        // Marked by hand: the same path can give the atlas already in use, for which
        // setFontAtlas() returns early, yet the new size needs a new layout.
        _contentDirty = true;
    }
}

float Label::getRenderingFontSize() const {
    switch (_labelType) {
        case LabelType::TTF:
            return _ttfConfig.fontSize;
        case LabelType::BMFONT:
            return _bmFontSize;
        case LabelType::STRING_TEXTURE:
            return _systemFontSize;
        case LabelType::CHARMAP:
            // A character map has no font size of its own, so its line height stands in for one.
            return getLineHeight();
    }
    return 0.0f;
}

void Label::restoreFontSize() {
    switch (_labelType) {
        case LabelType::TTF: {
            // Works on a copy: _ttfConfig must keep its values if the size is refused, and it is
            // overwritten when applyTTFConfig() has to reset the label. Unlike scaleFontSize(),
            // this method does not lay out the text itself but leaves that to the next update.
            TTFConfig config = _ttfConfig;
            config.fontSize = _originalFontSize;
            applyTTFConfig(config);
            break;
        }
        case LabelType::BMFONT:
            setBMFontSizeInternal(_originalFontSize);
            break;
        case LabelType::STRING_TEXTURE:
            setSystemFontSize(_originalFontSize);
            break;
        case LabelType::CHARMAP:
            break;
    }
}

void Label::rescaleWithOriginalFontSize() {
    // Acts only when the label is drawn at least one unit smaller than was asked: 24 against 20 is
    // scaled back, 24 against 23.5 is left. A larger size than the original is left too.
    if (_originalFontSize - getRenderingFontSize() >= 1.0f) scaleFontSize(_originalFontSize);
}

void Label::scaleFontSize(float fontSize) {
    switch (_labelType) {
        case LabelType::TTF: {
            TTFConfig config = _ttfConfig;
            config.fontSize = fontSize;
            applyTTFConfig(config);
            break;
        }
        case LabelType::BMFONT:
            if (std::fabs(fontSize) < FLT_EPSILON) {
                // Size 0 would make setBMFontFilePath() go back to the font's own size, so a tiny
                // size is used to mean "as small as it gets". The content stays dirty, with no
                // layout at this point.
                setBMFontSizeInternal(0.1f);
                return;
            }
            setBMFontSizeInternal(fontSize);
            break;
        case LabelType::STRING_TEXTURE:
            setSystemFontSize(fontSize);
            break;
        case LabelType::CHARMAP:
            break;
    }
    // Lays the text out at once, so the caller finds results for the new size. A layout that calls
    // this method therefore re-enters updateContent().
    updateContent();
}

// --- content update ------------------------------------------------------------------

bool Label::updateContentIfDirty() const {
    // Setters just mark the label dirty, and the work is done here when a result is needed. The
    // cast lets const getters such as getContentSize() trigger it; the return value tells whether
    // an update was run.
    if (_systemFontDirty || _contentDirty) {
        const_cast<Label*>(this)->updateContent();
        return true;
    }
    return false;
}

void Label::updateContent() {
    // Brings the drawn content in line with the fields. Having an atlas or not decides the path:
    // with one the text is laid out as letters, without one it is drawn into a texture. A pending
    // system font therefore first drops the atlas, so that the second path is taken.
    if (_systemFontDirty) {
        if (_fontAtlas) {
            clearPageAtlases();
            releaseFontAtlas();
        }
        _systemFontDirty = false;
    }
    // Dropped on both paths, so that a label which has moved to an atlas does not keep its old
    // text texture.
    releaseSystemFontTextures();

    bool finished = true;
    if (_fontAtlas) {
        std::u32string utf32;
        if (StringUtils::UTF8ToUTF32(_utf8Text, utf32)) _utf32Text = std::move(utf32);
        // Kernings are computed from the characters just converted, and before alignText(), so
        // that the layout works with those of the current text.
        computeHorizontalKernings(_utf32Text);
        finished = alignText();
    } else {
        const FontDefinition fontDef = buildFontDefinition();
        createSpriteForSystemFont(fontDef);
        if (_shadowEnabled) createShadowSpriteForSystemFont(fontDef);
    }
    if (_underlineNode) updateUnderline();
    // When alignText() reports that it did not finish, the flag stays set and the next update
    // tries the layout again.
    if (finished) _contentDirty = false;
}

const Size& Label::getContentSize() const {
    updateContentIfDirty();
    return Node::getContentSize();
}

Rect Label::getBoundingBox() const {
    // Called for its effect and not its result: pending text is laid out, so that the box is
    // computed from the current size.
    getContentSize();
    return Node::getBoundingBox();
}

std::string Label::getDescription() const {
    return StringUtils::format("<Label | Tag = %d, Label = >", _tag) + _utf8Text;
}

// --- atlas purge and reset ---------------------------------------------------------------

void Label::onFontAtlasPurged(FontAtlas* atlas) {
    if (_fontAtlas == nullptr || _labelType != LabelType::TTF || _fontAtlas != atlas) return;
    clearPageAtlases();
    releaseFontAtlas();
    // Kept to recognise the matching reset event. The label has given up its reference by now, so
    // this pointer is compared but not followed.
    _purgedAtlas = atlas;
}

void Label::onFontAtlasReset(FontAtlas* atlas) {
    if (_purgedAtlas == nullptr || _labelType != LabelType::TTF || _purgedAtlas != atlas) return;
    _purgedAtlas = nullptr;
    // Asks the cache for an atlas again with the stored configuration, as the old one was released
    // at the purge.
    setTTFConfig(_ttfConfig);
    // Handed-out letters get their page back.
    std::vector<int> indices;
    // The indices are collected first because getLetter() may change _letters, which would upset a
    // loop running over the map itself.
    for (auto& [index, letter] : _letters) indices.push_back(index);
    for (int index : indices) getLetter(index);
}

}  // namespace stage2d
