// The layout of atlas labels: lines broken by word or by character, glyph
// positions, alignment offsets, vertical and horizontal clipping, one quad per
// visible glyph into its page's texture atlas, and the shrink overflow.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <unordered_map>

#include "foundation/base/Log.h"
#include "foundation/base/NumberConversions.h"
#include "foundation/base/StringUtils.h"
#include "renderer/atlas/TextureAtlas.h"
#include "renderer/texture/ContentScaleFactor.h"
#include "renderer/texture/Texture2D.h"
#include "text/font/FontAtlas.h"
#include "text/font/FontFNT.h"
#include "text/label/Label.h"

namespace stage2d {

namespace {

// Quads a page atlas starts with; a single page is sized for the whole text.
constexpr ssize_t kInitialPageCapacity = 29;

}  // namespace

bool Label::letterDefinition(char32_t code, FontLetterDefinition& out) const {
    return _fontAtlas->getLetterDefinition(code, out);
}

// Lays out the whole text in a fixed order: page atlases, line wrapping, alignment offsets,
// vertical shrinking, quads, then letter sprites and colour. Each stage reads what the one before
// stored in the members. A missing font atlas or an empty text gives a zero content size and
// counts as success. False means that the quads were given up for a horizontal shrink, so this
// pass has filled no atlas and refreshed no sprites or colours.
bool Label::alignText() {
    if (_fontAtlas == nullptr || _utf32Text.empty()) {
        setContentSize(Size::ZERO);
        return true;
    }
    // This must come before the page loop, because new letters can open new glyph pages and the
    // loop reads the current page number.
    _fontAtlas->prepareLetterDefinitions(_utf32Text);

    // One texture atlas per glyph page, pages numbered from 0 without gaps.
    for (int page = static_cast<int>(_pageAtlases.size()); page <= _fontAtlas->getCurrentPage(); ++page) {
        // Atlases made by an earlier layout are kept, since the loop starts at their count.
        // Stopping at the first failure keeps the index in _pageAtlases equal to the page number,
        // which addQuad relies on.
        Texture2D* texture = _fontAtlas->getTexture(page);
        if (!texture) break;
        TextureAtlas* atlas = TextureAtlas::createWithTexture(texture, kInitialPageCapacity);
        if (!atlas) break;
        // _pageAtlases holds plain pointers, so the label takes a reference of its own for as long
        // as the atlas is listed there.
        atlas->retain();
        _isOpacityModifyRGB = texture->hasPremultipliedAlpha();
        // Glyph pages hold straight alpha: blending them as premultiplied would
        // add the text colour over each letter's whole quad.
        if (!_blendFuncDirty) {
            _blendFunc =
                texture->hasPremultipliedAlpha() ? BlendFunc::ALPHA_PREMULTIPLIED : BlendFunc::ALPHA_NON_PREMULTIPLIED;
        }
        _pageAtlases.push_back(atlas);
    }
    if (_pageAtlases.empty()) return true;
    if (_pageAtlases.size() == 1) {
        // With one page, no more quads than letters can be needed, so the atlas grows once up
        // front: a text of 100 letters takes a capacity of 29 to 100. With several pages the share
        // of each is not known yet, and updateQuads grows them one by one.
        const auto wanted = static_cast<ssize_t>(_utf32Text.length());
        if (_pageAtlases[0]->getCapacity() < wanted) {
            _pageAtlases[0]->resizeCapacity(std::min(wanted, TextureAtlas::kMaxCapacity));
        }
    }

    _lengthOfString = 0;
    _textDesiredHeight = 0.0f;
    _linesWidth.clear();
    // Words matter only when there is a width to wrap to. Without one, lines end just at newlines,
    // and single letters as tokens give the same layout.
    if (_maxLineWidth > 0.0f && !_lineBreakWithoutSpaces) {
        multilineTextWrapByWord();
    } else {
        multilineTextWrapByChar();
    }
    // Needs the content size, line widths, line count and text height, all of which the wrap above
    // has just set.
    computeAlignmentOffset();

    // Height is settled before any quad is built. Width is judged later, by updateQuads, once the
    // line offsets are known.
    if (_overflow == Overflow::SHRINK && getRenderingFontSize() > 0.0f && isVerticalClamp()) {
        shrinkLabelToContentSize([this] { return isVerticalClamp(); });
    }
    if (!updateQuads()) {
        if (_overflow == Overflow::SHRINK) shrinkLabelToContentSize([this] { return isHorizontalClamp(); });
        return false;
    }
    refreshLetterSprites();
    updateColor();
    return true;
}

// Sets the factor from the font file's glyph size to the wanted size in pixels. A size of 24 at
// content scale 2 with glyphs made at 32 gives 24 * 2 / 32 = 1.5. Other label types, and fonts
// without a positive original size, use 1, which also avoids dividing by zero.
void Label::updateBMFontScale() {
    if (_labelType == LabelType::BMFONT && _fontAtlas) {
        auto* font = dynamic_cast<FontFNT*>(_fontAtlas->getFont());
        const int originalSize = font ? font->getOriginalFontSize() : 0;
        _bmfontScale = originalSize > 0 ? _bmFontSize * contentScaleFactor() / static_cast<float>(originalSize) : 1.0f;
    } else {
        _bmfontScale = 1.0f;
    }
}

// Makes each letter a token of its own, so a line may break between any two letters.
int Label::getFirstCharLen(const std::u32string&, int, int) const { return 1; }

// Returns how many letters from startIndex must stay on one line. A CJK letter, a space, a newline
// or a letter the font lacks stands alone. The result is at least 1, which the wrap loop needs in
// order to advance. startIndex must lie inside the text.
int Label::getFirstWordLen(const std::u32string& text, int startIndex, int textLen) const {
    const char32_t first = text[static_cast<size_t>(startIndex)];
    FontLetterDefinition letter;
    if (StringUtils::isCJKUnicode(first) || StringUtils::isUnicodeSpace(first) || first == U'\n' ||
        !letterDefinition(first, letter)) {
        return 1;
    }
    const float csf = contentScaleFactor();
    int length = 1;
    // The pen starts at 0 rather than at the place on the current line, so this measures the word
    // as if it opened a line.
    float nextLetterX = static_cast<float>(letter.xAdvance) * _bmfontScale + _additionalKerning;
    for (int index = startIndex + 1; index < textLen; ++index) {
        const char32_t character = text[static_cast<size_t>(index)];
        if (!letterDefinition(character, letter)) break;
        const float letterX = (nextLetterX + letter.offsetX * _bmfontScale) / csf;
        // A word wider than a whole line is cut here, and the rest becomes the next token. With a
        // limit of 100 and letters 28 wide that advance by 30, the fourth letter would end at 90 +
        // 28 = 118, so the token is three letters long.
        if (_maxLineWidth > 0.0f && letterX + letter.width * _bmfontScale > _maxLineWidth &&
            !StringUtils::isUnicodeSpace(character)) {
            break;
        }
        if (character == U'\n' || StringUtils::isUnicodeSpace(character)) break;
        nextLetterX += static_cast<float>(letter.xAdvance) * _bmfontScale + _additionalKerning;
        if (StringUtils::isCJKUnicode(character)) break;
        ++length;
    }
    return length;
}

bool Label::multilineTextWrapByWord() {
    return multilineTextWrap(
        [this](const std::u32string& text, int start, int length) { return getFirstWordLen(text, start, length); });
}

bool Label::multilineTextWrapByChar() {
    return multilineTextWrap(
        [this](const std::u32string& text, int start, int length) { return getFirstCharLen(text, start, length); });
}

// Places the text token by token, where nextTokenLen tells how many letters belong together. Pen
// positions are in pixels and are divided by the content scale when stored. The first line starts
// at y = 0 and later lines go negative; alignment offsets are added afterwards. It records one
// entry per letter in _lettersInfo and one width per line in _linesWidth, which the caller must
// have cleared.
template <typename TokenLength>
bool Label::multilineTextWrap(TokenLength nextTokenLen) {
    const int textLen = getStringLength();
    const float csf = contentScaleFactor();
    int lineIndex = 0;
    float nextTokenX = 0.0f;
    float nextTokenY = 0.0f;
    float longestLine = 0.0f;
    float letterRight = 0.0f;
    float highestY = 0.0f;
    float lowestY = 0.0f;
    const float lineSpacing = _lineSpacing * csf;
    bool nextChangeSize = true;
    updateBMFontScale();
    FontLetterDefinition letterDef;

    for (int index = 0; index < textLen;) {
        const char32_t character = _utf32Text[static_cast<size_t>(index)];
        if (character == U'\n') {
            // Each step of lineIndex comes with one width pushed, so lineIndex can index
            // _linesWidth. A text ending in a newline therefore gets a last, empty line of width
            // 0.
            _linesWidth.push_back(letterRight);
            letterRight = 0.0f;
            ++lineIndex;
            nextTokenX = 0.0f;
            nextTokenY -= _lineHeight * _bmfontScale + lineSpacing;
            recordPlaceholderInfo(index, character);
            ++index;
            continue;
        }

        const int tokenLen = nextTokenLen(_utf32Text, index, textLen);
        // The token is measured in local copies that are taken over only once all of it is placed.
        // A token that moves to the next line thus leaves no trace in the extents of the line it
        // left.
        float tokenHighestY = highestY;
        float tokenLowestY = lowestY;
        float tokenRight = letterRight;
        float nextLetterX = nextTokenX;
        bool newLine = false;
        for (int tmp = 0; tmp < tokenLen; ++tmp) {
            const int letterIndex = index + tmp;
            const char32_t c = _utf32Text[static_cast<size_t>(letterIndex)];
            if (c == U'\r') {
                recordPlaceholderInfo(letterIndex, c);
                continue;
            }
            // A backspace lets the next letter keep the pen where it is.
            if (c == U'\b') {
                nextChangeSize = false;
                recordPlaceholderInfo(letterIndex, c);
                continue;
            }
            if (!letterDefinition(c, letterDef)) {
                recordPlaceholderInfo(letterIndex, c);
                continue;
            }

            const float letterX = (nextLetterX + letterDef.offsetX * _bmfontScale) / csf;
            // Sends the whole token to a new line. With a limit of 100, a token begun at 70 whose
            // third letter sits at 92 and is 12 wide reaches 104, so the line closes and the token
            // is tried again at 0. Spaces may hang over the edge. The test on nextTokenX lets a
            // token at the start of a line stay there however wide it is; without it the same
            // token would be retried forever.
            if (_wrapEnabled && _maxLineWidth > 0.0f && nextTokenX > 0.0f &&
                letterX + letterDef.width * _bmfontScale > _maxLineWidth && !StringUtils::isUnicodeSpace(c) &&
                nextChangeSize) {
                _linesWidth.push_back(letterRight);
                letterRight = 0.0f;
                ++lineIndex;
                nextTokenX = 0.0f;
                nextTokenY -= _lineHeight * _bmfontScale + lineSpacing;
                newLine = true;
                break;
            }
            const Vec2 letterPosition(letterX, (nextTokenY - letterDef.offsetY * _bmfontScale) / csf);
            // Letters of a token that is then moved have already been recorded on the old line.
            // The retry overwrites them, as index has not advanced.
            recordLetterInfo(letterPosition, c, letterIndex, lineIndex);

            // After a backspace the letter is drawn at the pen but adds no width, so the letter
            // following it starts at the same place.
            if (nextChangeSize) {
                float advance = 0.0f;
                // The kerning applied after a letter is stored at the index of the next one, so
                // the last letter must not look it up.
                if (_horizontalKernings && letterIndex < textLen - 1) {
                    advance = static_cast<float>(_horizontalKernings[letterIndex + 1]);
                }
                advance += static_cast<float>(letterDef.xAdvance) * _bmfontScale + _additionalKerning;
                nextLetterX += advance;
                tokenRight = nextLetterX / csf;
            }
            nextChangeSize = true;
            tokenHighestY = std::max(tokenHighestY, letterPosition.y);
            tokenLowestY = std::min(tokenLowestY, letterPosition.y - letterDef.height * _bmfontScale);
        }
        // index is unchanged here, so the loop asks for the same token again at the start of the
        // new line.
        if (newLine) continue;

        nextTokenX = nextLetterX;
        letterRight = tokenRight;
        highestY = std::max(highestY, tokenHighestY);
        lowestY = std::min(lowestY, tokenLowestY);
        longestLine = std::max(longestLine, letterRight);
        index += tokenLen;
    }

    // The last line has no newline to close it, so its width is added here. From now on
    // _linesWidth holds exactly _numberOfLines entries.
    _linesWidth.push_back(letterRight);
    _numberOfLines = lineIndex + 1;
    // Spacing counts only between lines: three lines of 20 with a spacing of 4, at scale 1, give
    // 60 + 8 = 68.
    _textDesiredHeight = static_cast<float>(_numberOfLines) * _lineHeight * _bmfontScale / csf;
    if (_numberOfLines > 1) _textDesiredHeight += static_cast<float>(_numberOfLines - 1) * _lineSpacing;

    // A positive label width or height is kept as given; otherwise that side follows the text.
    Size contentSize(_labelWidth, _labelHeight);
    if (_labelWidth <= 0.0f) contentSize.width = longestLine;
    if (_labelHeight <= 0.0f) contentSize.height = _textDesiredHeight;
    setContentSize(contentSize);

    // The clip edges widen where glyphs reach beyond their lines, so accents and descenders are
    // not cut off. With a text height of 40 and a lowest glyph edge at -43, the bottom edge
    // becomes -3.
    _tailoredTopY = contentSize.height;
    _tailoredBottomY = 0.0f;
    if (highestY > 0.0f) _tailoredTopY = contentSize.height + highestY;
    if (lowestY < -_textDesiredHeight) _tailoredBottomY = _textDesiredHeight + lowestY;
    return true;
}

// Stores the position of a drawn letter, before alignment. The list grows here but does not
// shrink, so entries past the current text may be left over from a longer one; the loops over it
// stop at _lengthOfString.
void Label::recordLetterInfo(const Vec2& point, char32_t utf32Char, int letterIndex, int lineIndex) {
    if (static_cast<size_t>(letterIndex) >= _lettersInfo.size()) _lettersInfo.resize(letterIndex + 1);
    LetterLayout& info = _lettersInfo[static_cast<size_t>(letterIndex)];
    FontLetterDefinition definition;
    info.utf32Char = utf32Char;
    info.valid = _fontAtlas->getLetterDefinition(utf32Char, definition);
    info.positionX = point.x;
    info.positionY = point.y;
    info.lineIndex = lineIndex;
}

// Keeps the entry at the letter's own index for characters that draw nothing. Position and line
// keep their former values, so valid must be checked before they are read.
void Label::recordPlaceholderInfo(int letterIndex, char32_t utf32Char) {
    if (static_cast<size_t>(letterIndex) >= _lettersInfo.size()) _lettersInfo.resize(letterIndex + 1);
    LetterLayout& info = _lettersInfo[static_cast<size_t>(letterIndex)];
    info.utf32Char = utf32Char;
    info.valid = false;
}

// Turns line widths into x offsets and sets the height from which the letters hang. In a width of
// 200, a line of 140 moves by 30 when centred and by 60 when right-aligned. A line wider than the
// content gets a negative offset in both cases.
void Label::computeAlignmentOffset() {
    _linesOffsetX.clear();
    const float width = _contentSize.width;
    // Every line gets an offset, also under a number that names no alignment
    // (scripts pass any): that lays out as the left and top alignments do.
    switch (_hAlignment) {
        case TextHAlignment::CENTER:
            for (float lineWidth : _linesWidth) _linesOffsetX.push_back((width - lineWidth) / 2.0f);
            break;
        case TextHAlignment::RIGHT:
            for (float lineWidth : _linesWidth) _linesOffsetX.push_back(width - lineWidth);
            break;
        default:
            _linesOffsetX.assign(static_cast<size_t>(_numberOfLines), 0.0f);
            break;
    }
    switch (_vAlignment) {
        case TextVAlignment::CENTER:
            // Letter positions run down from 0, so the offset is the y of the text's top. With a
            // content height of 100 and a text of 40 it is 70 when centred, 40 at the bottom and
            // 100 at the top.
            _letterOffsetY = (_contentSize.height + _textDesiredHeight) / 2.0f;
            break;
        case TextVAlignment::BOTTOM:
            _letterOffsetY = _textDesiredHeight;
            break;
        default:
            _letterOffsetY = _contentSize.height;
            break;
    }
}

// Gives the scale of the quads' size on screen. A font size of practically zero yields 0, which
// collapses each quad to a point.
float Label::letterScale() const {
    if (_labelType == LabelType::BMFONT && _bmFontSize > 0.0f) return _bmfontScale;
    return std::fabs(_bmFontSize) < FLT_EPSILON ? 0.0f : 1.0f;
}

// Tells whether a single letter falls outside the content width. updateQuads passes the middle of
// the glyph, offset included, so a letter goes once more than half of it is outside. With wrapping
// on, the letter's line must itself be too wide as well.
bool Label::isHorizontalClamped(float letterPositionX, int lineIndex) const {
    const float width = _contentSize.width;
    const bool outside = letterPositionX > width || letterPositionX < 0.0f;
    if (!_wrapEnabled) return outside;
    return outside && _linesWidth[static_cast<size_t>(lineIndex)] > width;
}

// Tells whether some letter overruns the right side, as the test for horizontal shrinking. It
// reads the positions and widths left by the latest wrap, so each trial size has to be wrapped
// again before asking. A label without a fixed width can grow and is never clamped.
bool Label::isHorizontalClamp() const {
    if (_labelWidth <= 0.0f) return false;
    const float width = _contentSize.width;
    FontLetterDefinition letterDef;
    for (int i = 0; i < _lengthOfString; ++i) {
        const LetterLayout& info = _lettersInfo[static_cast<size_t>(i)];
        if (!info.valid) continue;
        letterDefinition(info.utf32Char, letterDef);
        const float px = info.positionX + letterDef.width / 2.0f * _bmfontScale;
        if (!_wrapEnabled) {
            if (px > width) return true;
        } else if (_linesWidth[static_cast<size_t>(info.lineIndex)] > width && px > width) {
            return true;
        }
    }
    return false;
}

// Appends a quad for one letter to the page's list and reports its index there. The page must be a
// valid index of both _pageAtlases and _pageQuads.
void Label::addQuad(int page, const Rect& rect, float x, float y, float scale, int& atlasIndex) {
    TextureAtlas* atlas = _pageAtlases[static_cast<size_t>(page)];
    Texture2D* texture = atlas->getTexture();
    const float csf = contentScaleFactor();
    const float pixelsWide = static_cast<float>(texture->getPixelsWide());
    const float pixelsHigh = static_cast<float>(texture->getPixelsHigh());
    // The rect is in points while the texture is measured in pixels. An x of 10 and a width of 20
    // at content scale 2 in a texture 512 wide give 20/512 and 60/512.
    const float left = rect.origin.x * csf / pixelsWide;
    const float right = (rect.origin.x + rect.size.width) * csf / pixelsWide;
    const float top = rect.origin.y * csf / pixelsHigh;
    const float bottom = (rect.origin.y + rect.size.height) * csf / pixelsHigh;

    // The letter hangs from its top-left corner at (x, y), scaled about it.
    const float x2 = x + rect.size.width * scale;
    const float y1 = y - rect.size.height * scale;
    V3F_C4B_T2F_Quad quad{};
    quad.tl.vertices = Vec3(x, y, 0.0f);
    quad.bl.vertices = Vec3(x, y1, 0.0f);
    quad.tr.vertices = Vec3(x2, y, 0.0f);
    quad.br.vertices = Vec3(x2, y1, 0.0f);
    quad.tl.texCoords = Tex2F(left, top);
    quad.bl.texCoords = Tex2F(left, bottom);
    quad.tr.texCoords = Tex2F(right, top);
    quad.br.texCoords = Tex2F(right, bottom);
    const Color4B colour = quadColour();
    quad.tl.colors = quad.bl.colors = quad.tr.colors = quad.br.colors = colour;

    auto& quads = _pageQuads[static_cast<size_t>(page)];
    atlasIndex = static_cast<int>(quads.size());
    quads.push_back(quad);
}

// Builds the quads of all pages in _pageQuads first and copies them to the atlases only at the
// end. Returning false midway therefore leaves the atlases' contents as they were.
bool Label::updateQuads() {
    _pageQuads.resize(_pageAtlases.size());
    for (auto& quads : _pageQuads) quads.clear();

    const float scale = letterScale();
    FontLetterDefinition letterDef;
    for (int index = 0; index < _lengthOfString; ++index) {
        LetterLayout& info = _lettersInfo[static_cast<size_t>(index)];
        if (!info.valid) continue;
        // A letter without a quad has no index: its sprite must write nowhere.
        info.atlasIndex = -1;
        letterDefinition(info.utf32Char, letterDef);
        // Skips letters whose page has no atlas, which can happen when alignText stopped making
        // atlases early.
        if (letterDef.textureID < 0 || static_cast<size_t>(letterDef.textureID) >= _pageAtlases.size()) continue;

        Rect rect(letterDef.U, letterDef.V, letterDef.width, letterDef.height);
        float py = info.positionY + _letterOffsetY;
        if (_labelHeight > 0.0f) {
            if (py > _tailoredTopY) {
                // Cuts the overhang from the glyph's rect and lowers the quad by the same amount,
                // so the rest is not squashed. With the edge at 100, a 20 high letter at 106 loses
                // its top 6 and keeps 14, starting at 100.
                const float clipTop = py - _tailoredTopY;
                rect.origin.y += clipTop;
                rect.size.height -= clipTop;
                py -= clipTop;
            }
            if (py - letterDef.height * _bmfontScale < _tailoredBottomY) {
                // Keeps just the part above the bottom edge: a 20 high letter whose top is 12
                // above it keeps 12. A letter wholly below gets height 0 and no quad.
                rect.size.height = py < _tailoredBottomY ? 0.0f : py - _tailoredBottomY;
            }
        }
        const float lineOffsetX = _linesOffsetX[static_cast<size_t>(info.lineIndex)];
        if (_labelWidth > 0.0f) {
            const float px = info.positionX + letterDef.width / 2.0f * _bmfontScale + lineOffsetX;
            if (isHorizontalClamped(px, info.lineIndex)) {
                if (_overflow == Overflow::CLAMP) {
                    rect.size.width = 0.0f;
                } else if (_overflow == Overflow::SHRINK) {
                    // Asks for a smaller font only if the content is wider than this letter. In a
                    // narrower label the letter is hidden instead.
                    if (_contentSize.width > letterDef.width) return false;
                    rect.size.width = 0.0f;
                }
            }
        }
        if (rect.size.height > 0.0f && rect.size.width > 0.0f) {
            addQuad(letterDef.textureID, rect, info.positionX + lineOffsetX, py, scale, info.atlasIndex);
        }
    }

    for (size_t page = 0; page < _pageAtlases.size(); ++page) {
        TextureAtlas* atlas = _pageAtlases[page];
        const auto& quads = _pageQuads[page];
        // Emptying comes before the test for zero, so a page whose letters have all gone does not
        // keep drawing its old quads.
        atlas->removeAllQuads();
        const auto count = std::min(static_cast<ssize_t>(quads.size()), TextureAtlas::kMaxCapacity);
        if (count == 0) continue;
        if (atlas->getCapacity() < count) atlas->resizeCapacity(count);
        // The capacity is read again because growing may not have reached count. Quads beyond it
        // are left out.
        atlas->insertQuads(quads.data(), 0, std::min(count, atlas->getCapacity()));
    }
    return true;
}

namespace {

std::function<void(float)>& shrinkTrialObserver() {
    // One observer serves all labels. Being a local static, it is created on first use.
    static std::function<void(float)> observer;
    return observer;
}

}  // namespace

// The observer receives each trial font size just before that size is laid out. An empty function
// turns it off.
void Label::setShrinkTrialObserver(std::function<void(float fontSize)> observer) {
    shrinkTrialObserver() = std::move(observer);
}

// The largest size, a whole number of points below the rendering size, at
// which the text fits. A smaller size never makes the text take more room, so
// the sizes are halved between one known to fit and one known not to: a
// label of 1,000 points tries ten sizes, not a thousand, each a layout of the
// whole text.
template <typename TooLarge>
void Label::shrinkLabelToContentSize(TooLarge tooLarge) {
    // The positions of the current layout answer for the present size, so a text that already fits
    // costs no trial.
    if (!tooLarge()) return;
    const float fontSize = getRenderingFontSize();
    // The atlas's table is shared with every label of the font: trials scale a
    // copy and the original goes back before the real layout at the new size.
    auto& definitions = _fontAtlas->getLetterDefinitions();
    const auto original = definitions;
    auto trial = definitions;
    const float originalLineHeight = _lineHeight;
    const auto tooLargeAt = [&](float newFontSize) {
        if (shrinkTrialObserver()) shrinkTrialObserver()(newFontSize);
        // The scale is taken from the starting size, and the swap brings in an unscaled table, so
        // trials do not build on one another. From 40 points, a trial at 30 uses 0.75 and a later
        // one at 35 uses 0.875 of the original glyphs.
        const float scale = newFontSize / fontSize;
        std::swap(definitions, trial);
        _fontAtlas->scaleFontLetterDefinition(scale);
        setLineHeight(originalLineHeight * scale);
        _linesWidth.clear();
        if (_maxLineWidth > 0.0f && !_lineBreakWithoutSpaces) {
            multilineTextWrapByWord();
        } else {
            multilineTextWrapByChar();
        }
        computeAlignmentOffset();
        const bool tooLargeThen = tooLarge();
        // The swap left the previous, possibly scaled table in trial; this makes it a fresh copy
        // for the next round.
        trial = original;
        return tooLargeThen;
    };
    // Points below the rendering size: 0 is known not to fit; `steps` is the
    // most that stays at or above the smallest size, and one past it stands
    // for "none fits".
    const int steps = std::max(0, truncateToInt32(std::floor(fontSize - kMinShrinkFontSize)));
    int tooLargeDown = 0;
    int fitsDown = steps + 1;
    // With 20 points and steps at 10, the search starts between 0 and 11. If 5 down is too large
    // while 8 and then 6 fit, the bounds meet at 5 and 6, and the size becomes 14. With steps at 0
    // no trial runs.
    while (fitsDown - tooLargeDown > 1) {
        const int down = tooLargeDown + (fitsDown - tooLargeDown) / 2;
        if (tooLargeAt(fontSize - static_cast<float>(down))) {
            tooLargeDown = down;
        } else {
            fitsDown = down;
        }
    }
    float newFontSize = fontSize - static_cast<float>(fitsDown);
    if (fitsDown > steps) {
        // Text that never fits keeps the smallest size rather than vanishing.
        log("Label: the text does not fit even at %g points; it keeps that size\n",
            static_cast<double>(kMinShrinkFontSize));
        // The minimum keeps a font already below the smallest size from being enlarged.
        newFontSize = std::min(fontSize, kMinShrinkFontSize);
    }
    // Trials leave the line height and the shared table scaled. Both must be put back before
    // scaleFontSize, or the new size would be applied on top of a trial's.
    setLineHeight(originalLineHeight);
    definitions = original;
    // The size stays equal only when it was already at or below the minimum. No trial has run in
    // that case, so the layout in place is still the right one.
    if (newFontSize < fontSize) scaleFontSize(newFontSize);
}

// Replaces the kerning array, which the label owns and frees with delete[]. Entries are looked up
// by letter index in the wrap, so the array must be made anew for each text. Without a font it
// stays null, which the wrap treats as no kerning.
bool Label::computeHorizontalKernings(const std::u32string& stringToRender) {
    delete[] _horizontalKernings;
    _horizontalKernings = nullptr;
    int letterCount = 0;
    if (_fontAtlas && _fontAtlas->getFont()) {
        _horizontalKernings = _fontAtlas->getFont()->getHorizontalKerningForTextUTF32(stringToRender, letterCount);
    }
    return _horizontalKernings != nullptr;
}

}  // namespace stage2d
