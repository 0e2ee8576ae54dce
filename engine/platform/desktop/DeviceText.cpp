// Text drawn with a system font into a premultiplied RGBA bitmap: Pango lays
// the text out (font look-up through fontconfig, wrapping, alignment,
// measuring) and Cairo draws it.
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <glib.h>
#include <hb.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/base/Log.h"
#include "foundation/base/NumberConversions.h"
#include "platform/desktop/Device.h"
#include "platform/desktop/ShortGraphemes.h"
#include "platform/desktop/StreamSafeText.h"

namespace stage2d {

namespace {

std::atomic<int> g_maxTextBitmapSide{Device::kMaxTextBitmapSide};

constexpr double kUnbounded = std::numeric_limits<double>::max();

// No installed family has a name near this long. Pango copies the name for
// every item of a layout, so a huge one (a script's megabyte string) cost
// seconds per layout; it asks for the default family, as any unknown name does.
constexpr std::size_t kLongestFamilyName = 256;

// "fonts/Arial.ttf" names the family "Arial".
std::string familyOf(const std::string& fontName) {
    std::string name = fontName;
    const std::size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) {
        name = name.substr(slash + 1);
    }
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) {
        name = name.substr(0, dot);
    }
    return name.empty() || name.size() > kLongestFamilyName ? "sans-serif" : name;
}

// Pango shapes again what is left of a word for each line it breaks out of
// it, so a word many lines long (a run of one letter, an encoded blob) costs
// the square of its length. And it keeps an item's width as an int of 1/1024
// pixels: a paragraph of a quarter of a million characters at 12 pixels
// passes it, the width turns negative and the paragraph is taken for one
// that fits on a line, which is then drawn as nothing. An item never spans
// two attribute runs: runs of an empty font description, which changes
// nothing, cut such a word into pieces at grapheme boundaries, and such a
// paragraph at places where a line may break; each line then shapes at most a
// piece of a word, and each item stays far from the int's range. Shorter words
// and paragraphs get no attribute at all. Pieces are shaped apart, so a pair
// the font kerns ("AV", "To") would draw up to a fifth of an em wider across
// a cut: a cut waits for a pair that does not kern, up to a few characters.
constexpr int kLongWordPiece = 128;                 // characters
constexpr int kLongParagraphPiece = 16384;          // characters
constexpr int kPieceCharactersTimesSize = 1 << 20;  // 1M pixels: glyphs up to 2 em wide stay within the int
constexpr int kMostCharactersACutWaits = 32;        // past a piece's length, for a pair that does not kern

// Whether the font draws two characters side by side other than each alone:
// a kerned pair, or a ligature.
class PairKerning {
public:
    PairKerning(PangoLayout* layout, const PangoFontDescription* description, int pixelSize) {
        PangoFontDescription* sized = pango_font_description_copy(description);
        pango_font_description_set_absolute_size(sized, std::clamp(pixelSize, 1, 1024) * PANGO_SCALE);
        _font = pango_context_load_font(pango_layout_get_context(layout), sized);
        pango_font_description_free(sized);
        _buffer = hb_buffer_create();
    }
    ~PairKerning() {
        hb_buffer_destroy(_buffer);
        if (_font != nullptr) {
            g_object_unref(_font);
        }
    }
    PairKerning(const PairKerning&) = delete;
    PairKerning& operator=(const PairKerning&) = delete;

    bool kerns(gunichar first, gunichar second) {
        if (_font == nullptr) {
            return false;
        }
        const hb_codepoint_t pair[] = {first, second};
        return advanceOf(pair, 2) != advanceOf(pair, 1) + advanceOf(pair + 1, 1);
    }

private:
    hb_position_t advanceOf(const hb_codepoint_t* characters, int count) {
        hb_buffer_reset(_buffer);
        hb_buffer_add_utf32(_buffer, characters, count, 0, count);
        hb_buffer_guess_segment_properties(_buffer);
        hb_shape(pango_font_get_hb_font(_font), _buffer, nullptr, 0);
        unsigned int glyphs = 0;
        const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(_buffer, &glyphs);
        hb_position_t advance = 0;
        for (unsigned int i = 0; i < glyphs; ++i) {
            advance += positions[i].x_advance;
        }
        return advance;
    }

    PangoFont* _font = nullptr;
    hb_buffer_t* _buffer = nullptr;
};

void cutLongRuns(PangoLayout* layout, std::string_view text, int pixelSize, const PangoFontDescription* font) {
    const int bytes = static_cast<int>(text.size());
    const glong characters = g_utf8_strlen(text.data(), bytes);
    const int largestPiece = std::max(1, kPieceCharactersTimesSize / std::max(1, pixelSize));
    const int wordPiece = std::min(kLongWordPiece, largestPiece);
    const int paragraphPiece = std::min(kLongParagraphPiece, largestPiece);
    if (characters <= wordPiece) {
        return;
    }
    std::vector<PangoLogAttr> attributes(static_cast<std::size_t>(characters) + 1);
    pango_get_log_attrs(text.data(), bytes, -1, pango_context_get_language(pango_layout_get_context(layout)),
                        attributes.data(), static_cast<int>(attributes.size()));
    PangoAttrList* list = nullptr;
    std::optional<PairKerning> kerning;  // made once a cut is due
    guint pieceStart = 0;
    int sinceBreak = 0;  // characters since a line could break
    int sinceCut = 0;    // characters since the paragraph or the piece began
    gunichar before = 0;
    const char* at = text.data();
    for (glong i = 0; i < characters; ++i, before = g_utf8_get_char(at), at = g_utf8_next_char(at)) {
        const PangoLogAttr& here = attributes[static_cast<std::size_t>(i)];
        bool cutsWord = !here.is_line_break && sinceBreak >= wordPiece && here.is_cursor_position;
        bool cutsParagraph = here.is_line_break && !here.is_mandatory_break && sinceCut >= paragraphPiece;
        const int waited = cutsWord ? sinceBreak - wordPiece : sinceCut - paragraphPiece;
        if ((cutsWord || cutsParagraph) && i > 0 && waited < kMostCharactersACutWaits) {
            if (!kerning) {
                kerning.emplace(layout, font, pixelSize);
            }
            if (kerning->kerns(before, g_utf8_get_char(at))) {
                cutsWord = cutsParagraph = false;  // the next place that may take a cut
            }
        }
        if (here.is_mandatory_break) {
            sinceCut = 0;
        }
        if (here.is_line_break) {
            sinceBreak = 0;
        }
        if (cutsWord || cutsParagraph) {
            if (list == nullptr) {
                list = pango_attr_list_new();
            }
            PangoFontDescription* nothing = pango_font_description_new();
            PangoAttribute* piece = pango_attr_font_desc_new(nothing);
            pango_font_description_free(nothing);
            piece->start_index = pieceStart;
            piece->end_index = static_cast<guint>(at - text.data());
            pango_attr_list_insert(list, piece);
            pieceStart = piece->end_index;
            sinceBreak = 0;
            sinceCut = 0;
        }
        ++sinceBreak;
        ++sinceCut;
    }
    if (list != nullptr) {
        pango_layout_set_attributes(layout, list);
        pango_attr_list_unref(list);
    }
}

std::function<void(std::string_view)>& layoutObserver() {
    static std::function<void(std::string_view)> observer;
    return observer;
}

struct Extent {
    double width = 0.0;
    double height = 0.0;
};

// One layout of the text at one size, for measuring and then drawing.
class TextLayout {
public:
    // `pixelSize` is the largest size the text will be laid out at.
    TextLayout(std::string_view text, const std::string& family, PangoAlignment alignment, int pixelSize)
        : _pixelSize(pixelSize) {
        _surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        _cr = cairo_create(_surface);
        _layout = pango_cairo_create_layout(_cr);
        // Hard edges: the bitmap becomes a texture that is scaled and blended
        // again, and equal texts must give equal bitmaps on every machine.
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        pango_cairo_context_set_font_options(pango_layout_get_context(_layout), options);
        cairo_font_options_destroy(options);
        pango_layout_context_changed(_layout);

        _font = pango_font_description_new();
        pango_font_description_set_family(_font, family.c_str());
        setText(text);
        pango_layout_set_wrap(_layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_alignment(_layout, alignment);
    }
    ~TextLayout() {
        pango_font_description_free(_font);
        g_object_unref(_layout);
        cairo_destroy(_cr);
        cairo_surface_destroy(_surface);
    }
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    // Another text in the same layout, which keeps its font, size, alignment
    // and context: cheaper than a layout of its own.
    void setText(std::string_view text) {
        if (layoutObserver()) {
            layoutObserver()(text);
        }
        pango_layout_set_text(_layout, text.data(), static_cast<int>(text.size()));
        pango_layout_set_attributes(_layout, nullptr);
        cutLongRuns(_layout, text, _pixelSize, _font);
    }

    // Font size in points, one point per pixel.
    void setSize(int size) {
        // Pango keeps the size as an int of 1/1024 points.
        const double points = std::min<double>(size, INT_MAX / PANGO_SCALE);
        pango_font_description_set_absolute_size(_font, points * PANGO_SCALE);
        pango_layout_set_font_description(_layout, _font);
    }

    // The box the laid-out lines take within this width.
    Extent measure(double maxWidth) {
        const PangoRectangle logical = logicalWithin(maxWidth);
        return {static_cast<double>(logical.width) / PANGO_SCALE, static_cast<double>(logical.height) / PANGO_SCALE};
    }

    // The laid-out lines' rectangle within this width, in 1/1024 pixels.
    PangoRectangle logicalWithin(double maxWidth) {
        const bool bounded = maxWidth < kUnbounded && maxWidth * PANGO_SCALE < INT_MAX;
        pango_layout_set_width(_layout, bounded ? truncateToInt32(maxWidth * PANGO_SCALE) : -1);
        PangoRectangle logical;
        pango_layout_get_extents(_layout, nullptr, &logical);
        return logical;
    }

    // The least room the whole text takes when this layout holds its start,
    // laid out as measure() last did: the lines before the last are those of
    // the whole text; the last may end early (cut in a word), so its width
    // counts only where lines are not wrapped (it starts the whole text's
    // line), less `margin` for the glyphs at the cut.
    Extent leastExtentOfTheWhole(bool wrapped, double margin) {
        PangoLayoutIter* line = pango_layout_get_iter(_layout);
        PangoRectangle last = {0, 0, 0, 0};
        double widest = 0.0;
        bool first = true;
        do {
            if (!first) {
                widest = std::max(widest, static_cast<double>(last.width) / PANGO_SCALE);
            }
            pango_layout_iter_get_line_extents(line, nullptr, &last);
            first = false;
        } while (pango_layout_iter_next_line(line));
        pango_layout_iter_free(line);
        if (!wrapped) {
            widest = std::max(widest, static_cast<double>(last.width) / PANGO_SCALE - margin);
        }
        // The last line's glyphs take at least one line of the whole text.
        const double height =
            static_cast<double>(last.y) / PANGO_SCALE + static_cast<double>(last.height) / PANGO_SCALE;
        return {std::ceil(widest), std::ceil(height)};
    }

    // Draws the lines into the box (x, y, width) of the target, y from the top.
    void draw(cairo_t* target, double x, double y, double width) {
        const PangoRectangle logical = alignWithin(target, width);
        show(target, x, y, logical.x);
    }

    // Lays the lines out again for the target, aligned within `width`; their
    // rectangle, in 1/1024 pixels.
    PangoRectangle alignWithin(cairo_t* target, double width) {
        pango_cairo_update_context(target, pango_layout_get_context(_layout));
        pango_layout_set_width(_layout, saturateToInt32(std::ceil(width * PANGO_SCALE)));
        PangoRectangle logical;
        pango_layout_get_extents(_layout, nullptr, &logical);
        return logical;
    }

    // Draws the lines as last aligned, x `left` of the layout (1/1024 pixels)
    // and its top at (x, y) of the target.
    void show(cairo_t* target, double x, double y, int left) {
        PangoRectangle logical;
        pango_layout_get_extents(_layout, nullptr, &logical);
        cairo_move_to(target, x - static_cast<double>(left) / PANGO_SCALE,
                      y - static_cast<double>(logical.y) / PANGO_SCALE);
        pango_cairo_show_layout(target, _layout);
    }

private:
    cairo_surface_t* _surface = nullptr;
    cairo_t* _cr = nullptr;
    PangoLayout* _layout = nullptr;
    PangoFontDescription* _font = nullptr;
    int _pixelSize = 0;
};

// Cairo keeps premultiplied ARGB in native 32-bit words; the engine wants
// premultiplied R, G, B, A bytes, rows packed.
unsigned char* toRGBA(cairo_surface_t* surface, int width, int height) {
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    auto* out = static_cast<unsigned char*>(std::malloc(size));
    if (out == nullptr) {
        return nullptr;
    }
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    unsigned char* dst = out;
    for (int row = 0; row < height; ++row) {
        const auto* src = reinterpret_cast<const uint32_t*>(data + static_cast<std::size_t>(row) * stride);
        for (int column = 0; column < width; ++column) {
            const uint32_t pixel = src[column];
            *dst++ = static_cast<unsigned char>(pixel >> 16);
            *dst++ = static_cast<unsigned char>(pixel >> 8);
            *dst++ = static_cast<unsigned char>(pixel);
            *dst++ = static_cast<unsigned char>(pixel >> 24);
        }
    }
    return out;
}

}  // namespace

void Device::setMaxTextBitmapSide(int side) {
    g_maxTextBitmapSide.store(side < 1 ? 1 : (side > kMaxTextBitmapSide ? kMaxTextBitmapSide : side),
                              std::memory_order_relaxed);
}

void Device::releaseSystemFontCaches() {
    // The thread's font map holds fontconfig's font sets; fontconfig keeps its
    // configuration and pattern caches until it is finalised. Objects that
    // others still hold (the desktop toolkit's own font map) stay valid, and
    // a later call initialises fontconfig again.
    pango_cairo_font_map_set_default(nullptr);
    FcFini();
}

int Device::getMaxTextBitmapSide() { return g_maxTextBitmapSide.load(std::memory_order_relaxed); }

namespace {

// Where a text goes: the extent of its laid-out lines and the bitmap's size.
struct Placement {
    Extent measured;
    double width = 0.0;
    double height = 0.0;
    bool wrapped = false;           // lines were wrapped at a width
    int size = 0;                   // the font size, in pixels, the text is laid out at
    double lineWidth = kUnbounded;  // the width its lines are laid out within
};

// The extent of the text's lines at a font size (pixels) within a width; it
// may stop once they are taller than `tallest`, as they cannot fit then.
using MeasureAt = std::function<Extent(int size, double maxWidth, double tallest)>;

MeasureAt measureWith(TextLayout& layout) {
    return [&layout](int size, double maxWidth, double) {
        layout.setSize(size);
        return layout.measure(maxWidth);
    };
}

PangoAlignment pangoAlignment(Device::TextAlign align) {
    const int horizontal = static_cast<int>(align) & 0x0F;
    return horizontal == 2 ? PANGO_ALIGN_RIGHT : (horizontal == 3 ? PANGO_ALIGN_CENTER : PANGO_ALIGN_LEFT);
}

// The font size a definition is laid out at, in pixels. A size of 0 or less
// asks for the desktop's default size. A line is taller than its size, so one
// past the largest bitmap side could never be drawn; larger sizes also break
// the font rasteriser and only slow the shrinking search.
int pixelSizeOf(const FontDefinition& textDefinition) {
    return std::min(textDefinition._fontSize > 0 ? textDefinition._fontSize : 12, Device::getMaxTextBitmapSide());
}

// Lays the text out as the definition asks (shrinking it into its box when the
// overflow says so) and gives the bitmap's size; false when nothing can be
// measured. Shared by drawing and measuring, so that the two always agree.
bool place(const MeasureAt& measureAt, const FontDefinition& textDefinition, Placement& placement) {
    const int fontSize = pixelSizeOf(textDefinition);
    placement.size = fontSize;

    // Sizes that are NaN or beyond int become the integer minimum: no box.
    const int dimensionW = truncateToInt32(textDefinition._dimensions.width);
    const int dimensionH = truncateToInt32(textDefinition._dimensions.height);
    double boxW = dimensionW;
    double boxH = dimensionH;
    Extent measured;

    if (textDefinition._overflow == 2) {
        // Shrink: the largest size from the nominal one down that fits. A
        // halving search, so a nominal size of millions of points takes a few
        // dozen layouts rather than one per point.
        const auto wrapWidth = [&] { return textDefinition._enableWrap ? boxW : kUnbounded; };
        const auto fits = [&](const Extent& box) {
            return box.width > 0 && box.height > 0 && box.width <= boxW && box.height <= boxH;
        };
        measured = measureAt(fontSize, wrapWidth(), boxH > 0 ? boxH : kUnbounded);
        if (measured.width > 0 && measured.height > 0) {
            // A side the box leaves open takes the text's extent at the nominal size.
            if (boxW <= 0) boxW = measured.width;
            if (boxH <= 0) boxH = measured.height;
        }
        if (!fits(measured)) {
            measured = {};
            int low = 0;          // sizes known to fit, or 0
            int high = fontSize;  // sizes known not to fit
            while (high - low > 1) {
                const int candidate = low + (high - low) / 2;
                const Extent box = measureAt(candidate, wrapWidth(), boxH);
                if (fits(box)) {
                    low = candidate;
                    measured = box;
                } else {
                    high = candidate;
                }
            }
            if (low > 0) placement.size = low;
        }
        placement.lineWidth = wrapWidth();
    } else {
        double limitW = dimensionW > 0 ? boxW : kUnbounded;
        if (textDefinition._overflow == 1 && !textDefinition._enableWrap) {
            limitW = kUnbounded;
        }
        const Extent box = measureAt(fontSize, limitW, kUnbounded);
        measured = {std::ceil(static_cast<float>(box.width)), std::ceil(static_cast<float>(box.height))};
        placement.wrapped = limitW < kUnbounded && limitW * PANGO_SCALE < INT_MAX;
        placement.lineWidth = limitW;
    }

    if (measured.width <= 0 || measured.height <= 0) {
        return false;
    }
    placement.measured = measured;
    placement.width = dimensionW > 0 ? dimensionW : measured.width;
    placement.height = dimensionH > 0 ? dimensionH : measured.height;
    return true;
}

// Refuses, with a log line, a bitmap wider or taller than any texture or
// larger than the memory allowed for it; `least` tells that the size given is
// only what the bitmap would at least take.
bool refusedForItsSize(double width, double height, bool least) {
    const int maxSide = Device::getMaxTextBitmapSide();
    const char* const atLeast = least ? "at least " : "";
    if (width >= maxSide + 1.0 || height >= maxSide + 1.0) {
        log("Device: a text bitmap of %s%.0f x %.0f pixels is refused (the largest side is %d)", atLeast, width, height,
            maxSide);
        return true;
    }
    const int imageW = std::max(0, truncateToInt32(width));
    const int imageH = std::max(0, truncateToInt32(height));
    if (static_cast<std::size_t>(imageW) * static_cast<std::size_t>(imageH) * 4 > Device::kMaxTextBitmapBytes) {
        log("Device: a text bitmap of %s%d x %d pixels is refused (the largest is %zu MB)", atLeast, imageW, imageH,
            Device::kMaxTextBitmapBytes >> 20);
        return true;
    }
    return false;
}

// Texts at least this long are first laid out in part, so that one whose
// bitmap could never be drawn (a script's megabyte string) is refused for
// less than its whole layout; shorter texts are laid out once.
constexpr glong kPartlyLaidOutFrom = 64 * 1024;  // characters

// For a long text, whether the layout of its start already shows that the
// bitmap would be refused for its size (logged then). The first part is a
// sixteenth of the text; when the room it takes, grown with the length, would
// cross a limit before the end, a second part reaches a quarter past that.
bool refusedFromItsStart(const char* text, const FontDefinition& textDefinition, PangoAlignment alignment) {
    if (textDefinition._overflow == 2) {
        return false;  // shrinking: the size is searched for
    }
    const glong characters = g_utf8_strlen(text, -1);
    if (characters < kPartlyLaidOutFrom) {
        return false;
    }
    const int dimensionW = truncateToInt32(textDefinition._dimensions.width);
    const int dimensionH = truncateToInt32(textDefinition._dimensions.height);
    if (dimensionW > 0 && dimensionH > 0) {
        return refusedForItsSize(dimensionW, dimensionH, false);  // the box is the bitmap
    }
    const double maxSide = Device::getMaxTextBitmapSide() + 1.0;
    const double maxPixels = static_cast<double>(Device::kMaxTextBitmapBytes / 4);
    // Pango measures in ints of 1/1024 pixel: the first part stays short
    // enough for its line to be measured at the font's size (a glyph's
    // advance is rarely past twice the size).
    const int fontSize = pixelSizeOf(textDefinition);
    double length =
        std::min<double>(static_cast<double>(characters / 16), std::max(1, INT_MAX / PANGO_SCALE / (2 * fontSize)));
    for (int part = 0; part < 2 && length < static_cast<double>(characters); ++part) {
        const char* const end = g_utf8_offset_to_pointer(text, static_cast<glong>(length));
        const std::string start(text, static_cast<std::size_t>(end - text));
        TextLayout layout(start, familyOf(textDefinition._fontName), alignment, fontSize);
        Placement placement;
        if (!place(measureWith(layout), textDefinition, placement)) {
            return false;
        }
        const Extent least = layout.leastExtentOfTheWhole(placement.wrapped, 2.0 * fontSize);
        const double width = dimensionW > 0 ? dimensionW : least.width;
        const double height = dimensionH > 0 ? dimensionH : least.height;
        if (refusedForItsSize(width, height, true)) {
            return true;
        }
        // How much longer the text may be before a side or the memory runs
        // out, were its room to grow with its length.
        double growth = maxPixels / std::max(1.0, width * height);
        if (dimensionH <= 0) {
            growth = std::min(growth, maxSide / std::max(1.0, height));
        }
        if (dimensionW <= 0 && !placement.wrapped) {
            growth = std::min(growth, maxSide / std::max(1.0, width));
        }
        length = std::ceil(length * growth * 1.25);
    }
    return false;
}

// The width a definition lays its lines out within, outside a shrink.
double lineWidthLimitOf(const FontDefinition& textDefinition) {
    const int dimensionW = truncateToInt32(textDefinition._dimensions.width);
    if (dimensionW <= 0 || (textDefinition._overflow == 1 && !textDefinition._enableWrap)) {
        return kUnbounded;
    }
    return dimensionW;
}

// Pango lays a text's paragraphs out in time that grows with the square of
// their count (16,000 lines took seconds, 65,000 nearly a minute). A text of
// more paragraphs than this is measured a block of paragraphs at a time, each
// block a layout of its own, and only the paragraphs the bitmap shows are
// laid out to be drawn; a box shows at most a few hundred lines.
constexpr std::size_t kParagraphsInOneLayout = 256;
constexpr std::size_t kParagraphsInABlock = 64;
// What a bitmap shows is drawn as one layout up to this many paragraphs (as a
// text of fewer paragraphs is: the pixels stay those of the whole text), and
// a block at a time past it.
constexpr std::size_t kParagraphsDrawnInOneLayout = 1024;

// A text's paragraphs as Pango splits them (a text that ends with a separator
// ends with an empty paragraph), grouped in blocks laid out one at a time.
class ParagraphBlocks {
public:
    // No blocks when there are too few paragraphs to be worth laying out in
    // blocks.
    explicit ParagraphBlocks(std::string_view text) : _text(text) {
        if (text.size() < kParagraphsInOneLayout) {
            return;
        }
        std::size_t start = 0;
        for (;;) {
            int delimiter = 0;
            int next = 0;
            pango_find_paragraph_boundary(text.data() + start, static_cast<int>(text.size() - start), &delimiter,
                                          &next);
            if (_paragraphs % kParagraphsInABlock == 0) {
                _blocks.push_back({start, start});
            }
            _blocks.back().end = start + static_cast<std::size_t>(delimiter);
            ++_paragraphs;
            if (next == delimiter) {
                break;  // no separator: the last paragraph
            }
            start += static_cast<std::size_t>(next);
        }
        if (_paragraphs <= kParagraphsInOneLayout) {
            _blocks.clear();
        }
    }

    bool many() const { return !_blocks.empty(); }
    std::size_t blocks() const { return _blocks.size(); }
    std::size_t paragraphsIn(std::size_t first, std::size_t end) const {
        return std::min(end * kParagraphsInABlock, _paragraphs) - first * kParagraphsInABlock;
    }
    // The text of blocks [first, end), without the separator that ends them.
    std::string_view textOf(std::size_t first, std::size_t end) const {
        return _text.substr(_blocks[first].begin, _blocks[end - 1].end - _blocks[first].begin);
    }

    // Blocks [first, end) laid out as one.
    std::unique_ptr<TextLayout> layOut(std::size_t first, std::size_t end, const std::string& family,
                                       PangoAlignment alignment, int fontSize) const {
        auto layout = std::make_unique<TextLayout>(textOf(first, end), family, alignment, fontSize);
        layout->setSize(fontSize);
        return layout;
    }

private:
    // Where a block's text begins and ends in bytes (its last separator left out).
    struct Block {
        std::size_t begin = 0;
        std::size_t end = 0;
    };
    std::string_view _text;
    std::size_t _paragraphs = 0;
    std::vector<Block> _blocks;
};

// The blocks of a text the bitmap shows, and where.
struct Shown {
    bool whole = true;  // every block, placed as the text measures
    std::size_t from = 0;
    std::size_t to = 0;
    double top = 0.0;  // else the y of the first block's top in the bitmap
};

// The rectangle of blocks laid out one below the other, in 1/1024 pixels.
struct BlocksExtent {
    long long left = LLONG_MAX;
    long long right = LLONG_MIN;
    long long height = 0;

    void add(const PangoRectangle& block) {
        height += block.height;
        if (block.width > 0) {
            left = std::min<long long>(left, block.x);
            right = std::max<long long>(right, static_cast<long long>(block.x) + block.width);
        }
    }
    Extent pixels() const {
        return {right > left ? static_cast<double>(right - left) / PANGO_SCALE : 0.0,
                static_cast<double>(height) / PANGO_SCALE};
    }
};

// Measures every block of the text, one after another in `layout` (made on
// first use), stopping once they are taller than asked.
MeasureAt measureBlocks(const ParagraphBlocks& text, std::unique_ptr<TextLayout>& layout, const std::string& family,
                        PangoAlignment alignment, int largestSize) {
    return [&text, &layout, &family, alignment, largestSize](int size, double maxWidth, double tallest) {
        BlocksExtent extent;
        for (std::size_t block = 0; block < text.blocks() && extent.pixels().height <= tallest; ++block) {
            if (layout == nullptr) {
                layout = text.layOut(block, block + 1, family, alignment, largestSize);
            } else {
                layout->setText(text.textOf(block, block + 1));
            }
            layout->setSize(size);
            extent.add(layout->logicalWithin(maxWidth));
        }
        return extent.pixels();
    };
}

// For a text of many paragraphs: its placement (as place() gives it) from
// layouts of its blocks, and what the bitmap shows of it. In a box of fixed
// size whose text is aligned to its top or bottom, blocks are laid out from
// that edge only until they fill the box: the rest could not show. When
// drawing (`refuse`), a text that grows past the bitmap limits is refused as
// soon as its blocks show it, with a log line. False when nothing can be
// measured or the text is refused.
bool placeParagraphs(const ParagraphBlocks& text, const FontDefinition& textDefinition, int vertical,
                     PangoAlignment alignment, bool refuse, Placement& placement, Shown& shown) {
    const int fontSize = pixelSizeOf(textDefinition);
    const std::string family = familyOf(textDefinition._fontName);
    const int dimensionW = truncateToInt32(textDefinition._dimensions.width);
    const int dimensionH = truncateToInt32(textDefinition._dimensions.height);
    const double limitW = lineWidthLimitOf(textDefinition);
    const bool fixedBox = dimensionW > 0 && dimensionH > 0;
    const bool fromTheTop = fixedBox && vertical == 1;
    const bool fromTheBottom = fixedBox && vertical != 1 && vertical != 3;
    const double maxSide = Device::getMaxTextBitmapSide() + 1.0;
    const std::size_t blocks = text.blocks();
    std::unique_ptr<TextLayout> layout;  // one for every block
    if (textDefinition._overflow == 2) {
        // Shrunk: the text fits in its box at the size found, every line shown.
        shown = Shown{true, 0, blocks, 0.0};
        return place(measureBlocks(text, layout, family, alignment, fontSize), textDefinition, placement);
    }

    std::vector<long long> heights(blocks, 0);  // 1/1024 pixels
    BlocksExtent extent;
    std::size_t first = 0;  // blocks [first, end) are laid out
    std::size_t end = 0;
    while (end - first < blocks) {
        const std::size_t block = fromTheBottom ? blocks - 1 - (end - first) : end;
        if (layout == nullptr) {
            layout = text.layOut(block, block + 1, family, alignment, fontSize);
        } else {
            layout->setText(text.textOf(block, block + 1));
        }
        const PangoRectangle logical = layout->logicalWithin(limitW);
        heights[block] = logical.height;
        extent.add(logical);
        if (fromTheBottom) {
            first = block;
            end = blocks;
        } else {
            ++end;
        }
        const auto [width, height] = extent.pixels();
        if ((fromTheTop || fromTheBottom) && height >= dimensionH && width > 0) {
            break;  // the box is full
        }
        if (refuse && !fixedBox && ((dimensionH <= 0 && height >= maxSide) || (dimensionW <= 0 && width >= maxSide))) {
            refusedForItsSize(dimensionW > 0 ? dimensionW : width, dimensionH > 0 ? dimensionH : height,
                              end - first < blocks);
            return false;
        }
    }
    const auto [width, height] = extent.pixels();
    const Extent measured = {std::ceil(static_cast<float>(width)), std::ceil(static_cast<float>(height))};
    if (measured.width <= 0 || measured.height <= 0) {
        return false;
    }
    placement.measured = measured;
    placement.width = dimensionW > 0 ? dimensionW : measured.width;
    placement.height = dimensionH > 0 ? dimensionH : measured.height;
    placement.wrapped = limitW < kUnbounded;
    placement.size = fontSize;
    placement.lineWidth = limitW;

    shown = Shown{true, 0, blocks, 0.0};
    if (!fixedBox || height <= dimensionH) {
        return true;  // every line shows
    }
    shown.whole = false;
    if (fromTheTop) {
        shown = Shown{false, first, end, 0.0};
    } else if (fromTheBottom) {
        shown = Shown{false, first, end, dimensionH - height};
    } else {
        // Centred: the blocks that cross the box, the text's middle.
        double y = (dimensionH - measured.height) * 0.5;
        std::size_t from = 0;
        while (from + 1 < blocks && y + static_cast<double>(heights[from]) / PANGO_SCALE <= 0.0) {
            y += static_cast<double>(heights[from++]) / PANGO_SCALE;
        }
        std::size_t to = from;
        double bottom = y;
        while (to < blocks && bottom < dimensionH) {
            bottom += static_cast<double>(heights[to++]) / PANGO_SCALE;
        }
        shown = Shown{false, from, to, y};
    }
    return true;
}

}  // namespace

namespace {

// A valid text as it is laid out: graphemes of a bounded length (the rest of
// a longer one left out), in stream-safe form; kept in `storage` when it
// differs from `text`.
const char* boundedForTheShaper(const char* text, std::string& storage) {
    std::string shortened;
    if (shortenLongGraphemes(text, shortened)) {
        storage = std::move(shortened);
        text = storage.c_str();
    }
    std::string safe;
    if (makeStreamSafe(text, safe)) {
        storage = std::move(safe);
        text = storage.c_str();
    }
    return text;
}

}  // namespace

void Device::setTextLayoutObserver(std::function<void(std::string_view text)> observer) {
    layoutObserver() = std::move(observer);
}

bool Device::measureText(const char* text, const FontDefinition& textDefinition, TextAlign align, int& width,
                         int& height) {
    if (text == nullptr || !g_utf8_validate(text, -1, nullptr)) {
        return false;
    }
    std::string boundedText;
    text = boundedForTheShaper(text, boundedText);
    const int vertical = (static_cast<int>(align) >> 4) & 0x0F;
    Placement placement;
    const ParagraphBlocks paragraphs(text);
    if (paragraphs.many()) {
        Shown shown;
        if (!placeParagraphs(paragraphs, textDefinition, vertical, pangoAlignment(align), false, placement, shown)) {
            return false;
        }
    } else {
        TextLayout layout(text, familyOf(textDefinition._fontName), pangoAlignment(align), pixelSizeOf(textDefinition));
        if (!place(measureWith(layout), textDefinition, placement)) {
            return false;
        }
    }
    const int measuredW = saturateToInt32(placement.width);
    const int measuredH = saturateToInt32(placement.height);
    if (measuredW <= 0 || measuredH <= 0) {
        return false;
    }
    width = measuredW;
    height = measuredH;
    return true;
}

Data Device::getTextureDataForText(const char* text, const FontDefinition& textDefinition, TextAlign align, int& width,
                                   int& height, bool& hasPremultipliedAlpha) {
    if (text == nullptr || !g_utf8_validate(text, -1, nullptr)) {
        return Data();
    }
    std::string boundedText;
    text = boundedForTheShaper(text, boundedText);
    const int horizontal = static_cast<int>(align) & 0x0F;
    const int vertical = (static_cast<int>(align) >> 4) & 0x0F;
    const int fontSize = pixelSizeOf(textDefinition);
    const std::string family = familyOf(textDefinition._fontName);
    const PangoAlignment alignment = pangoAlignment(align);
    Placement placement;
    Shown shown;
    std::optional<TextLayout> layout;  // the whole text, when it is laid out as one
    const ParagraphBlocks paragraphs(text);
    if (paragraphs.many()) {
        if (!placeParagraphs(paragraphs, textDefinition, vertical, alignment, true, placement, shown)) {
            return Data();
        }
    } else {
        if (refusedFromItsStart(text, textDefinition, alignment)) {
            return Data();
        }
        layout.emplace(text, family, alignment, fontSize);
        if (!place(measureWith(*layout), textDefinition, placement)) {
            return Data();
        }
        layout->setSize(placement.size);
    }
    const Extent measured = placement.measured;
    const double finalW = placement.width;
    const double finalH = placement.height;
    // Refused before anything is allocated: a box such as 30000 x 30000 would
    // take gigabytes twice over and could never become a texture.
    if (refusedForItsSize(finalW, finalH, false)) {
        return Data();
    }
    const int imageW = truncateToInt32(finalW);
    const int imageH = truncateToInt32(finalH);
    if (imageW <= 0 || imageH <= 0) {
        return Data();
    }

    // Offset of the text's bottom edge above the image's bottom edge.
    double offsetFromBottom = 0;
    if (vertical == 3) {
        offsetFromBottom = (finalH - measured.height) * 0.5;
    } else if (vertical == 1) {
        offsetFromBottom = finalH - measured.height;
    }
    const double top = shown.whole ? finalH - offsetFromBottom - measured.height : shown.top;

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, imageW, imageH);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return Data();
    }
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    const Color3B& colour = textDefinition._fontFillColor;
    cairo_set_source_rgba(cr, colour.r / 255.0, colour.g / 255.0, colour.b / 255.0, textDefinition._fontAlpha / 255.0);
    // Lines are aligned within the width of those laid out with them.
    const auto drawAt = [&](TextLayout& lines, double linesWidth, double y) {
        double offsetX = 0;
        if (horizontal == 2) {
            offsetX = finalW - linesWidth;
        } else if (horizontal == 3) {
            offsetX = (finalW - linesWidth) / 2;
        }
        lines.draw(cr, offsetX, y, linesWidth);
    };
    if (layout) {
        drawAt(*layout, measured.width, top);
    } else if (paragraphs.paragraphsIn(shown.from, shown.to) <= kParagraphsDrawnInOneLayout) {
        const auto lines = paragraphs.layOut(shown.from, shown.to, family, alignment, fontSize);
        lines->setSize(placement.size);
        drawAt(*lines,
               shown.whole ? measured.width : std::ceil(static_cast<float>(lines->measure(placement.lineWidth).width)),
               top);
    } else {
        // Too many lines for one layout (a bitmap thousands of pixels tall in
        // a small font): a block at a time, each below the last, aligned as
        // one layout would align them: within the widest line, and moved left
        // by the least room left of a line.
        std::vector<std::unique_ptr<TextLayout>> blocks;
        double widest = 0.0;
        for (std::size_t block = shown.from; block < shown.to; ++block) {
            blocks.push_back(paragraphs.layOut(block, block + 1, family, alignment, fontSize));
            blocks.back()->setSize(placement.size);
            if (!shown.whole) {
                widest = std::max(widest, blocks.back()->measure(placement.lineWidth).width);
            }
        }
        const double linesWidth = shown.whole ? measured.width : std::ceil(static_cast<float>(widest));
        std::vector<double> heights;
        int left = INT_MAX;
        for (auto& lines : blocks) {
            const PangoRectangle logical = lines->alignWithin(cr, linesWidth);
            heights.push_back(static_cast<double>(logical.height) / PANGO_SCALE);
            left = std::min(left, logical.x);
        }
        double offsetX = 0;
        if (horizontal == 2) {
            offsetX = finalW - linesWidth;
        } else if (horizontal == 3) {
            offsetX = (finalW - linesWidth) / 2;
        }
        double y = top;
        for (std::size_t i = 0; i < blocks.size() && y < imageH; ++i) {
            if (y + heights[i] > 0) {
                blocks[i]->show(cr, offsetX, y, left);
            }
            y += heights[i];
        }
    }
    cairo_destroy(cr);

    unsigned char* pixels = toRGBA(surface, imageW, imageH);
    cairo_surface_destroy(surface);
    if (pixels == nullptr) {
        return Data();
    }
    Data result;
    result.fastSet(pixels, static_cast<ssize_t>(imageW) * imageH * 4);
    width = imageW;
    height = imageH;
    hasPremultipliedAlpha = true;
    return result;
}

}  // namespace stage2d
