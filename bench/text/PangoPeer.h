#pragma once
// The text benchmarks' peer: Pango laying out text or markup at a size and a
// wrap width (line breaking and glyph positions, no drawing), at 72 dpi so a
// pixel size means the same as the engine's points. Its font map caches fonts
// and glyph metrics across layouts, as the engine's glyph atlases do.

#include <pango/pangocairo.h>

#include <string>

class PangoPeer {
public:
    // `font` is a Pango font description such as "WenQuanYi Micro Hei 24px".
    explicit PangoPeer(const char* font)
        : _fontMap(pango_cairo_font_map_new()), _description(pango_font_description_from_string(font)) {
        pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(_fontMap), 72.0);
        _context = pango_font_map_create_context(_fontMap);
    }
    ~PangoPeer() {
        pango_font_description_free(_description);
        g_object_unref(_context);
        g_object_unref(_fontMap);
    }
    PangoPeer(const PangoPeer&) = delete;
    PangoPeer& operator=(const PangoPeer&) = delete;

    // Lays the text (or Pango markup) out wrapped at `width`, by word and then
    // by character; returns the line count.
    int layout(const std::string& text, float width, bool markup = false) {
        PangoLayout* layout = pango_layout_new(_context);
        pango_layout_set_font_description(layout, _description);
        pango_layout_set_width(layout, static_cast<int>(width) * PANGO_SCALE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        if (markup) {
            pango_layout_set_markup(layout, text.c_str(), static_cast<int>(text.size()));
        } else {
            pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
        }
        int pixelWidth = 0;
        int pixelHeight = 0;
        pango_layout_get_pixel_size(layout, &pixelWidth, &pixelHeight);
        const int lines = pango_layout_get_line_count(layout);
        g_object_unref(layout);
        return lines;
    }

private:
    PangoFontMap* _fontMap;
    PangoFontDescription* _description;
    PangoContext* _context = nullptr;
};
