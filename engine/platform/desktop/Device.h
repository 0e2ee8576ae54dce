#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "foundation/base/Data.h"
#include "foundation/base/FontDefinition.h"

namespace stage2d {

// Static services of the machine: the screen's density and text drawn with a
// system font into a bitmap. The motion and power switches of handheld
// devices do nothing on the desktop. Main thread only.
class Device {
public:
    // Low four bits horizontal (1 left, 2 right, 3 centre), high four bits
    // vertical (1 top, 2 bottom, 3 centre).
    enum class TextAlign : uint8_t {
        CENTER = 0x33,
        TOP = 0x13,
        TOP_RIGHT = 0x12,
        RIGHT = 0x32,
        BOTTOM_RIGHT = 0x22,
        BOTTOM = 0x23,
        BOTTOM_LEFT = 0x21,
        LEFT = 0x31,
        TOP_LEFT = 0x11,
    };

    // Dots per inch of the primary screen, truncated; computed on each call.
    static int getDPI();

    static void setAccelerometerEnabled(bool isEnabled) {}
    static void setAccelerometerInterval(float interval) {}
    static void setKeepScreenOn(bool keepScreenOn) {}
    static void vibrate(float duration) {}

    // The text as premultiplied RGBA rows from the top, exactly width x height
    // x 4 bytes; on success the three outputs are set (premultiplied true).
    // Empty (outputs untouched) for invalid UTF-8, an empty text, nothing
    // measurable, or an image wider or taller than getMaxTextBitmapSide() or
    // larger than kMaxTextBitmapBytes (those two with a log line).
    static Data getTextureDataForText(const char* text, const FontDefinition& textDefinition, TextAlign align,
                                      int& width, int& height, bool& hasPremultipliedAlpha);
    // The size getTextureDataForText would give the bitmap, from the text's
    // layout alone: nothing is drawn or allocated, and sizes past the bitmap
    // limits are measured too (saturated at the int range). False (outputs
    // untouched) when there would be nothing to measure.
    static bool measureText(const char* text, const FontDefinition& textDefinition, TextAlign align, int& width,
                            int& height);

    // A seam for tests that count what is laid out: called with each text
    // handed to the layout engine, as it is handed; none by default.
    static void setTextLayoutObserver(std::function<void(std::string_view text)> observer);

    // Lets go of what drawing text with system fonts keeps for the life of
    // the thread (the font map and, through it, fontconfig's patterns and
    // font sets), so that a program ends with nothing of it left. Called at
    // the end of the program, on the thread that drew the text; text drawn
    // afterwards builds them again.
    static void releaseSystemFontCaches();

    // The largest side of a text bitmap. The renderer installs the GPU's
    // largest texture side once it knows it, as no larger bitmap could become
    // a texture; until then, and at most, kMaxTextBitmapSide. Sides below 1
    // count as 1.
    static void setMaxTextBitmapSide(int side);
    static int getMaxTextBitmapSide();

    // Sizes past 32767 cannot pass the 16-bit fields that image sizes go
    // through further on.
    static constexpr int kMaxTextBitmapSide = 32767;
    // The bitmap and Cairo's surface behind it live at once: 128 MB each is a
    // full-width line of the widest texture a few hundred lines tall, where the
    // side limit alone would let one label take gigabytes.
    static constexpr std::size_t kMaxTextBitmapBytes = std::size_t{128} << 20;
};

// The density of a screen of this width in pixels and in millimetres;
// 96, the X server's own default, when the millimetres are unknown (0 or less).
int dotsPerInch(int widthPixels, int widthMillimetres);

}  // namespace stage2d
