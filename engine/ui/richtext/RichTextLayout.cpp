// The rich-text layout: elements to renderers, renderers to lines, lines to
// positions. Runs are split in characters (never inside a UTF-8 sequence), so
// the pieces of a run are exactly the run, less one white-space character
// where a break fell on it.

#include "foundation/base/Log.h"
#include "foundation/base/NestedCallRefusal.h"
#include "foundation/base/NumberConversions.h"
#include "foundation/base/ScopedRetain.h"
#include "foundation/base/StringUtils.h"
#include "platform/FileUtils.h"
#include "renderer/texture/ContentScaleFactor.h"
#include "renderer/texture/Texture2D.h"
#include "scene/sprite/Sprite.h"
#include "text/label/Label.h"
#include "ui/richtext/ListenerComponent.h"
#include "ui/richtext/RichText.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace stage2d::ui {

namespace {

// A run's characters with the byte offset of each (and of the end), so that
// its pieces are cut from the UTF-8 text without re-encoding.
class RunText {
public:
    // False for text that is not valid UTF-8 (such a run is never split).
    bool assign(const std::string& utf8) {
        _utf8 = utf8;
        _chars.clear();
        _offsets.clear();
        if (!StringUtils::UTF8ToUTF32(utf8, _chars)) return false;
        _offsets.reserve(_chars.size() + 1);
        size_t offset = 0;
        for (char32_t c : _chars) {
            _offsets.push_back(offset);
            offset += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        }
        _offsets.push_back(offset);
        return offset == utf8.size();
    }
    size_t size() const { return _chars.size(); }
    char32_t at(size_t index) const { return _chars[index]; }
    // `count` characters from `begin`.
    std::string slice(size_t begin, size_t count) const {
        return _utf8.substr(_offsets[begin], _offsets[begin + count] - _offsets[begin]);
    }

private:
    std::string _utf8;
    std::u32string _chars;
    std::vector<size_t> _offsets;
};

// A word may break before any character that is not an ASCII letter or digit
// (every Chinese character is such a break).
bool isBreakChar(char32_t c) { return !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')); }

// The white space dropped where a break falls on it.
bool isBreakSpace(char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The width a label of the run's style gives a piece of the run, found by the
// font's metrics alone: the label's own layout for a font file (FreeType),
// the device's text layout for a system font (Pango), which measures without
// drawing. A piece is never drawn to find out whether it fits, so a run far
// wider than any texture costs no bitmap.
class RunMeasure {
public:
    RunMeasure(const RunText& run, Label* label, bool fontFile)
        : _run(run), _label(label), _fontFile(fontFile), _definition(label->getFontDefinition()) {}

    float width(size_t begin, size_t count) const {
        const std::string piece = _run.slice(begin, count);
        if (!_fontFile) return Texture2D::getStringSize(piece.c_str(), _definition).width;
        _label->setString(piece);
        return _label->getContentSize().width;
    }
    // The measuring label itself, showing that piece: the last piece of a run
    // needs no label of its own (a font file's was just laid out for it).
    Label* take(size_t begin, size_t count) const {
        _label->setString(_run.slice(begin, count));
        return _label;
    }

private:
    const RunText& _run;
    Label* _label;
    bool _fontFile;
    FontDefinition _definition;
};

// The largest index in [0, count) that fits, or -1. Prefix widths grow with
// the prefix, so the search gallops out from the estimate and then halves the
// bracket: a few measurements instead of one per candidate.
template <typename Fits>
long lastFitting(long count, long estimate, const Fits& fits) {
    if (count <= 0) return -1;
    estimate = std::clamp(estimate, 0L, count - 1);
    long low;   // fits (or -1)
    long high;  // does not fit (or count)
    if (fits(estimate)) {
        low = estimate;
        long step = 1;
        high = low + step;
        while (high < count && fits(high)) {
            low = high;
            step *= 2;
            high = low + step;
        }
        high = std::min(high, count);
    } else {
        high = estimate;
        long step = 1;
        low = high - step;
        while (low >= 0 && !fits(low)) {
            high = low;
            step *= 2;
            low = high - step;
        }
        low = std::max(low, -1L);
    }
    while (high - low > 1) {
        const long middle = low + (high - low) / 2;
        if (fits(middle)) {
            low = middle;
        } else {
            high = middle;
        }
    }
    return low;
}

// How much of the rest of a run (from `begin`) decides whether it fits in
// `available`: the characters of the first prefix found wider than that, or
// 0 when the whole rest fits. Prefixes double from a guess a little over one
// line (`guess`: what the last full line took; a short rest is measured
// whole at once), so the measuring stays proportional to the line, not to
// the rest of the run.
struct Overflow {
    size_t chars = 0;    // 0: the rest fits
    float width = 0.0f;  // of that prefix
};

Overflow firstOverflow(const RunMeasure& measure, size_t begin, size_t rest, float available, size_t guess) {
    Overflow overflow;
    size_t chars = std::min(rest, guess > 0 ? guess + guess / 4 + 8 : 256);
    for (;;) {
        const float width = measure.width(begin, chars);
        if (!(width <= available)) {
            overflow.chars = chars;
            overflow.width = width;
            return overflow;
        }
        if (chars == rest) return overflow;
        chars = std::min(rest, chars * 2);
    }
}

// How many characters of the rest go on this line when breaking between
// words: the longest prefix that ends before a break character (the run's
// last character never counts as one) and fits. Without a break: all of it
// on a fresh line, else none. When no prefix fits: the shortest one on a
// fresh line, else none. `breaks` holds the run's break positions, ascending.
size_t splitPositionByWord(const RunMeasure& measure, const RunText& run, const std::vector<size_t>& breaks,
                           size_t begin, const Overflow& overflow, float available, bool freshLine) {
    const size_t rest = run.size() - begin;
    const auto first = std::lower_bound(breaks.begin(), breaks.end(), begin);
    if (first == breaks.end()) {
        if (isBreakChar(run.at(run.size() - 1))) return freshLine ? rest - 1 : 0;
        return freshLine ? rest : 0;
    }
    // Breaks at or past the overflowing prefix cannot fit.
    const auto last = std::lower_bound(first, breaks.end(), begin + overflow.chars);
    const auto candidates = last - first;
    const float share = overflow.width > 0.0f ? available / overflow.width : 0.0f;
    const auto estimatedChars =
        begin + static_cast<size_t>(std::max(0L, truncateToInt64(share * static_cast<float>(overflow.chars))));
    const long estimate = static_cast<long>(std::upper_bound(first, last, estimatedChars) - first) - 1;
    const long found = lastFitting(static_cast<long>(candidates), estimate, [&](long index) {
        return measure.width(begin, *(first + index) - begin) <= available;
    });
    if (found >= 0) return *(first + found) - begin;
    return freshLine ? *first - begin : 0;
}

// How many characters of the rest fit when breaking anywhere: the longest
// prefix that fits, searched from a proportional estimate.
size_t splitPositionByChar(const RunMeasure& measure, size_t begin, const Overflow& overflow, float available) {
    const float share = overflow.width > 0.0f ? available / overflow.width : 0.0f;
    const long start = truncateToInt64(share * static_cast<float>(overflow.chars));
    const long found = lastFitting(static_cast<long>(overflow.chars), start, [&](long chars) {
        return measure.width(begin, static_cast<size_t>(chars)) <= available;
    });
    return found > 0 ? static_cast<size_t>(found) : 0;
}

}  // namespace

// --- whole layout ----------------------------------------------------------------------

// The renderers' exit handlers (the old layout's removal) and enter handlers
// (placing the new one) run in the middle of a layout: a layout they ask for
// is refused, and a change they make to the elements or settings leaves the
// widget to be laid out again.
void RichText::formatText() {
    if (!_formatTextDirty) return;
    if (NestedCallRefusal::refuses(_formatting, "RichText::formatText")) return;
    auto keep = ScopedRetain::ifReferenced(this);
    NestedCallRefusal underWay(_formatting);
    removeAllProtectedChildren();
    _lines.clear();
    _fontFileChecks.clear();
    _charactersLeft = kMaxLaidOutCharacters;
    _bitmapBytesLeft = kMaxTextBitmapBytes;
    startNewLine();
    // A copy: the layout keeps every element alive even if a renderer's
    // creation were to reach back into the widget. Changes from here on wait
    // for the next layout.
    const Vector<RichElement*> elements = _richElements;
    _formatTextDirty = false;
    if (_ignoreSize) {
        for (RichElement* element : elements) layoutNaturalElement(element);
    } else {
        for (RichElement* element : elements) {
            switch (element->getType()) {
                case RichElement::Type::TEXT: {
                    const auto& text = static_cast<const RichElementText&>(*element);
                    const std::string affordable = affordableText(text.getText());
                    if (affordable.empty() && !text.getText().empty()) break;  // past the budget
                    layoutTextElement(text, affordable, fontFileExists(text.getFontName()));
                    break;
                }
                case RichElement::Type::IMAGE:
                    layoutImageElement(static_cast<const RichElementImage&>(*element));
                    break;
                case RichElement::Type::CUSTOM:
                    if (Node* node = static_cast<RichElementCustomNode*>(element)->getCustomNode()) {
                        layoutNodeElement(node);
                    }
                    break;
                case RichElement::Type::NEWLINE:
                    startNewLine();
                    break;
                default:
                    break;
            }
        }
    }
    placeLineRenderers();
}

std::string RichText::affordableText(const std::string& text) {
    // Characters counted by their first bytes, so that a cut never falls
    // inside one (text that is not UTF-8 is cut somewhere all the same).
    std::size_t characters = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
        if (characters == _charactersLeft) {
            spendTextBudget();
            return text.substr(0, at);
        }
        ++characters;
    }
    _charactersLeft -= characters;
    return text;
}

bool RichText::affordsBitmapOf(Label* label, bool fontFileExists) {
    if (fontFileExists) return true;
    const Size size = label->getContentSize();  // draws the bitmap
    const double scale = contentScaleFactor();
    const double bytes = std::ceil(size.width * scale) * std::ceil(size.height * scale) * 4.0;
    if (bytes > static_cast<double>(_bitmapBytesLeft)) {
        spendTextBudget();
        return false;
    }
    _bitmapBytesLeft -= saturateToUInt64(bytes);
    return true;
}

void RichText::spendTextBudget() {
    if (_charactersLeft == 0 && _bitmapBytesLeft == 0) return;
    log("RichText: the rest of the text is not laid out (at most %zu characters and %zu MB of text bitmaps)",
        kMaxLaidOutCharacters, kMaxTextBitmapBytes >> 20);
    _charactersLeft = 0;
    _bitmapBytesLeft = 0;
}

bool RichText::fontFileExists(const std::string& fontName) {
    for (const auto& [name, exists] : _fontFileChecks) {
        if (name == fontName) return exists;
    }
    const bool exists = FileUtils::getInstance()->isFileExist(fontName);
    _fontFileChecks.emplace_back(fontName, exists);
    return exists;
}

// --- renderers ---------------------------------------------------------------------------

namespace {
Color4B opaque(const Color3B& color) { return Color4B(color.r, color.g, color.b, 255); }
}  // namespace

Label* RichText::makeLabel(const std::string& text, const RichElementText& element, bool fontFileExists,
                           bool clickable) {
    // Zero dimensions: the label itself never wraps.
    Label* label = fontFileExists ? Label::createWithTTF(text, element.getFontName(), element.getFontSize(), Size::ZERO,
                                                         TextHAlignment::LEFT, TextVAlignment::TOP)
                                  : Label::createWithSystemFont(text, element.getFontName(), element.getFontSize(),
                                                                Size::ZERO, TextHAlignment::LEFT, TextVAlignment::TOP);
    if (!label) return nullptr;
    const uint32_t flags = element.getFlags();
    if (flags & RichElementText::ITALICS_FLAG) label->enableItalics();
    if (flags & RichElementText::BOLD_FLAG) label->enableBold();
    if (flags & RichElementText::UNDERLINE_FLAG) label->enableUnderline();
    if (flags & RichElementText::STRIKETHROUGH_FLAG) label->enableStrikethrough();
    if (clickable && (flags & RichElementText::URL_FLAG)) addUrlListener(label, element.getUrl());
    if (flags & RichElementText::OUTLINE_FLAG) {
        label->enableOutline(opaque(element.getOutlineColor()), element.getOutlineSize());
    }
    if (flags & RichElementText::SHADOW_FLAG) {
        label->enableShadow(opaque(element.getShadowColor()), element.getShadowOffset(), element.getShadowBlurRadius());
    }
    if (flags & RichElementText::GLOW_FLAG) label->enableGlow(opaque(element.getGlowColor()));
    return label;
}

void RichText::addUrlListener(Node* node, const std::string& url) {
    node->addComponent(ListenerComponent::create(node, url, [this, node](const std::string& target) {
        // Only while the anchor is one of this widget's renderers: a handler of
        // an earlier touch of the same event may have removed the widget.
        if (node->getParent() == this) openUrl(target);
    }));
}

namespace {
// The image at its own size, or scaled to the width and height given (-1
// keeps that side); the content size follows the scale.
Sprite* makeImageSprite(const RichElementImage& element) {
    Sprite* sprite = Sprite::create(element.getFilePath());
    if (!sprite) return nullptr;
    const int width = element.getWidth();
    const int height = element.getHeight();
    if (width != -1 || height != -1) {
        const Size size = sprite->getContentSize();
        if (width != -1) sprite->setScaleX(static_cast<float>(width) / size.width);
        if (height != -1) sprite->setScaleY(static_cast<float>(height) / size.height);
        sprite->setContentSize(Size(size.width * sprite->getScaleX(), size.height * sprite->getScaleY()));
    }
    return sprite;
}

// A node already in another tree cannot become one of the widget's renderers.
bool isFree(Node* node) {
    if (!node->getParent()) return true;
    log("RichText: a custom node that already has a parent is not laid out");
    return false;
}
}  // namespace

// --- natural size: lines end only at new-line elements --------------------------------------

void RichText::layoutNaturalElement(RichElement* element) {
    Node* renderer = nullptr;
    switch (element->getType()) {
        case RichElement::Type::TEXT: {
            const auto& text = static_cast<const RichElementText&>(*element);
            const std::string affordable = affordableText(text.getText());
            if (affordable.empty() && !text.getText().empty()) break;  // past the budget
            const bool fontFile = fontFileExists(text.getFontName());
            Label* label = makeLabel(affordable, text, fontFile, true);
            if (label && affordsBitmapOf(label, fontFile)) renderer = label;
            break;
        }
        case RichElement::Type::IMAGE: {
            const auto& image = static_cast<const RichElementImage&>(*element);
            Sprite* sprite = makeImageSprite(image);
            if (sprite && (image.getWidth() != -1 || image.getHeight() != -1)) addUrlListener(sprite, image.getUrl());
            renderer = sprite;
            break;
        }
        case RichElement::Type::CUSTOM: {
            Node* node = static_cast<RichElementCustomNode*>(element)->getCustomNode();
            if (node && isFree(node)) renderer = node;
            break;
        }
        case RichElement::Type::NEWLINE:
            startNewLine();
            break;
        default:
            break;
    }
    if (!renderer) return;
    renderer->setColor(element->getColor());
    renderer->setOpacity(element->getOpacity());
    appendToLine(renderer);
}

// --- wrapped: runs split at the custom width -------------------------------------------------

void RichText::layoutTextElement(const RichElementText& element, const std::string& text, bool fontFileExists) {
    // The label that takes the rest of the run, made without its anchor.
    const auto placeWhole = [&](Label* label) {
        if (!affordsBitmapOf(label, fontFileExists)) return;
        _leftSpaceWidth -= label->getContentSize().width;
        if (element.getFlags() & RichElementText::URL_FLAG) addUrlListener(label, element.getUrl());
        label->setColor(element.getColor());
        label->setOpacity(element.getOpacity());
        appendToLine(label);
    };
    Label* measuring = makeLabel(std::string(), element, fontFileExists, false);
    if (!measuring) return;
    // An empty run (or one that is not valid UTF-8) is never split.
    RunText run;
    if (text.empty() || !run.assign(text)) {
        measuring->setString(text);
        placeWhole(measuring);
        return;
    }
    const RunMeasure measure(run, measuring, fontFileExists);
    const bool byChar = getWrapMode() != WRAP_PER_WORD;
    std::vector<size_t> breaks;
    if (!byChar) {
        for (size_t i = 0; i + 1 < run.size(); ++i) {
            if (isBreakChar(run.at(i))) breaks.push_back(i);
        }
    }
    size_t begin = 0;
    size_t lineGuess = 0;  // characters the last full line took
    for (;;) {
        const float available = _leftSpaceWidth;
        const size_t rest = run.size() - begin;
        const Overflow overflow = rest == 0 ? Overflow{} : firstOverflow(measure, begin, rest, available, lineGuess);
        if (overflow.chars == 0) {
            placeWhole(measure.take(begin, rest));
            return;
        }
        const bool freshLine = available == _customSize.width;
        size_t position = byChar ? splitPositionByChar(measure, begin, overflow, available)
                                 : splitPositionByWord(measure, run, breaks, begin, overflow, available, freshLine);
        // A fresh line takes at least one character, or the run would be laid
        // out on new lines forever (a white space first is progress: dropped).
        if (position == 0 && freshLine && !isBreakSpace(run.at(begin))) position = 1;
        if (position > 0) {
            Label* left = makeLabel(run.slice(begin, position), element, fontFileExists, true);
            if (left && !affordsBitmapOf(left, fontFileExists)) return;
            if (left) {
                left->setColor(element.getColor());
                left->setOpacity(element.getOpacity());
                appendToLine(left);
            }
            if (freshLine) lineGuess = position;
        }
        begin += position;
        if (begin < run.size() && isBreakSpace(run.at(begin))) ++begin;
        startNewLine();
    }
}

void RichText::layoutImageElement(const RichElementImage& element) {
    Sprite* sprite = makeImageSprite(element);
    if (!sprite) return;
    layoutNodeElement(sprite);
    addUrlListener(sprite, element.getUrl());
}

void RichText::layoutNodeElement(Node* node) {
    if (!isFree(node)) return;
    const float width = node->getContentSize().width;
    _leftSpaceWidth -= width;
    if (_leftSpaceWidth < 0.0f) {
        startNewLine();
        appendToLine(node);
        _leftSpaceWidth -= width;
    } else {
        appendToLine(node);
    }
}

// --- lines ---------------------------------------------------------------------------

void RichText::startNewLine() {
    // A width that is not a number (or infinite) cannot be wrapped against:
    // such a line takes everything, as without wrapping.
    _leftSpaceWidth = std::isfinite(_customSize.width) ? _customSize.width : std::numeric_limits<float>::infinity();
    _lines.emplace_back();
}

void RichText::appendToLine(Node* node) {
    if (!_lines.empty()) _lines.back().pushBack(node);
}

void RichText::placeLineRenderers() {
    // Taken out of the widget: the lines hold their renderers while the
    // renderers' enter handlers run.
    const std::vector<Vector<Node*>> lines = std::exchange(_lines, {});
    if (_ignoreSize) {
        float totalWidth = 0.0f;
        float y = 0.0f;
        for (const Vector<Node*>& line : lines) {
            float x = 0.0f;
            float lineHeight = 0.0f;
            for (Node* renderer : line) {
                renderer->setAnchorPoint(Vec2::ZERO);
                renderer->setPosition(x, y);
                addProtectedChild(renderer, 1);
                const Size size = renderer->getContentSize();
                totalWidth += size.width;
                x += size.width;
                lineHeight = std::max(lineHeight, size.height);
            }
            y -= lineHeight;
        }
        setContentSize(Size(totalWidth, -y));
    } else {
        const float verticalSpace = _defaults[KEY_VERTICAL_SPACE].asFloat();
        float y = _customSize.height;
        for (const Vector<Node*>& line : lines) {
            float lineHeight = 0.0f;
            for (Node* renderer : line) lineHeight = std::max(lineHeight, renderer->getContentSize().height);
            y -= lineHeight + verticalSpace;
            float x = 0.0f;
            for (Node* renderer : line) {
                renderer->setAnchorPoint(Vec2::ZERO);
                renderer->setPosition(x, y);
                addProtectedChild(renderer, 1);
                x += renderer->getContentSize().width;
            }
        }
    }
    setContentSize(_ignoreSize ? getVirtualRendererSize() : _customSize);
    fitContentSizeToTexture(_contentSize);
}

}  // namespace stage2d::ui
