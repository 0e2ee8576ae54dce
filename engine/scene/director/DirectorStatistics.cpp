/*
 * Keeps the figures and texts of an on-screen statistics display and draws them through labels
 * made by installed hooks. One update call per drawn frame builds the labels if the display is
 * marked dirty, gathers frames and time for the rate, compares the renderer's counts with those
 * last shown, then visits the labels. The three labels exist together or not at all, so null
 * checks look at the frame-rate label alone. The smoothed frame time and the last counts are
 * globals shared by all instances; texts, labels and the frame tally belong to one.
 */
#include "scene/director/DirectorStatistics.h"

#include "foundation/base/Log.h"
#include "foundation/math/Mat4.h"
#include "platform/FileUtils.h"
#include "renderer/core/Renderer.h"
#include "renderer/core/StatisticsImage.h"
#include "renderer/image/Image.h"
#include "renderer/texture/Texture2D.h"
#include "renderer/texture/TextureCache.h"
#include "scene/node/Node.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>

namespace stage2d {

namespace {

StatisticsLabelHooks& labelHooks() {
    static StatisticsLabelHooks hooks;
    return hooks;
}

// Process-wide, as the counts shown survive a restart of the director.
uint64_t g_lastDrawCallsShown = 0;
uint64_t g_lastVerticesShown = 0;
float g_previousSecondsPerFrame = 0.0f;

constexpr float kFrameRateInterval = 0.5f;
constexpr int kGlyphWidth = 12;
constexpr int kGlyphHeight = 32;
constexpr char kFirstGlyph = '.';

// A count that changed since it was last shown is written into `text`.
void showCount(uint64_t count, uint64_t& lastShown, const char* format, std::string& text, bool& changed) {
    changed = count != lastShown;
    if (!changed) return;
    char buffer[32];
    // Nine characters of caption, at most 20 digits and the terminator fit the 32 bytes; a smaller
    // count such as 42 is padded to six places.
    std::snprintf(buffer, sizeof buffer, format, static_cast<unsigned long>(count));
    text = buffer;
    lastShown = count;
}

}  // namespace

// Installing hooks builds nothing by itself. A display that already ran its build without them
// stays without labels until markDirty or reset leads to another build.
void setStatisticsLabelHooks(StatisticsLabelHooks hooks) { labelHooks() = std::move(hooks); }

const StatisticsLabelHooks& getStatisticsLabelHooks() { return labelHooks(); }

DirectorStatistics::~DirectorStatistics() { releaseLabels(); }

float DirectorStatistics::smoothSecondsPerFrame(float frameSeconds) {
    // From a start of 0, frames of 0.016 s give 0.0016, then 0.00304, and the result climbs
    // towards 0.016 as more frames come in.
    g_previousSecondsPerFrame = 0.1f * frameSeconds + 0.9f * g_previousSecondsPerFrame;
    return g_previousSecondsPerFrame;
}

void DirectorStatistics::releaseLabels() {
    for (Node*& label : _labels) {
        if (label) label->release();
        label = nullptr;
    }
}

void DirectorStatistics::reset(TextureCache* textureCache) {
    if (_labels[kFrameRate] && textureCache) textureCache->removeTextureForKey(kGlyphTextureKey);
    releaseLabels();
    _texts[kFrameRate] = "00.0";
    _texts[kDrawCalls] = "000";
    _texts[kVertices] = "00000";
    _dirty = true;
}

void DirectorStatistics::build(TextureCache* textureCache, float contentScaleFactor, const Vec2& visibleOrigin) {
    if (_labels[kFrameRate]) {
        // A rebuild keeps the texts shown and lets the glyphs be read again.
        releaseLabels();
        if (textureCache) textureCache->removeTextureForKey(kGlyphTextureKey);
        FileUtils::getInstance()->purgeCachedEntries();
    } else {
        _texts[kFrameRate] = "00.0";
        _texts[kDrawCalls] = "000";
        _texts[kVertices] = "00000";
    }
    if (!textureCache) return;

    // The glyphs are white on transparency: 4 bits a channel are plenty.
    const PixelFormat savedFormat = Texture2D::getDefaultAlphaPixelFormat();
    // The default is global to Texture2D, so both the failure exit and the normal end put the
    // saved format back.
    Texture2D::setDefaultAlphaPixelFormat(PixelFormat::RGBA4444);
    auto* image = new (std::nothrow) Image();
    if (!image || !image->initWithImageData(cc_fps_images_png(), cc_fps_images_len())) {
        log("Director: the statistics glyphs cannot be decoded");
        if (image) image->release();
        Texture2D::setDefaultAlphaPixelFormat(savedFormat);
        return;
    }
    Texture2D* glyphs = textureCache->addImage(image, kGlyphTextureKey);
    image->release();

    const StatisticsLabelHooks& hooks = labelHooks();
    if (glyphs && hooks.create) {
        const float scale = 1.0f / contentScaleFactor;
        for (int line = 0; line < kLineCount; ++line) {
            Node* label = hooks.create(_texts[line], glyphs, kGlyphWidth, kGlyphHeight, kFirstGlyph);
            if (!label) {
                // One failed label undoes those already made: the positioning below and the
                // drawing in update test the first label and then use the other two as well.
                releaseLabels();
                break;
            }
            label->retain();
            label->setScale(scale);
            _labels[line] = label;
        }
    }
    Texture2D::setDefaultAlphaPixelFormat(savedFormat);

    // A content scale factor of 1 gives 22, 2 gives 11 and 1.5 gives 14, the fraction of 14.67
    // being cut off. The factor must not be zero.
    const float spacing = std::trunc(22.0f / contentScaleFactor);
    if (_labels[kFrameRate]) {
        _labels[kVertices]->setPosition(visibleOrigin + Vec2(0, 2 * spacing));
        _labels[kDrawCalls]->setPosition(visibleOrigin + Vec2(0, spacing));
        _labels[kFrameRate]->setPosition(visibleOrigin);
    }
}

void DirectorStatistics::setText(Line line, const std::string& text) {
    _texts[line] = text;
    const StatisticsLabelHooks& hooks = labelHooks();
    if (_labels[line] && hooks.setString) hooks.setString(_labels[line], text);
}

void DirectorStatistics::update(float deltaTime, float secondsPerFrame, Renderer* renderer, TextureCache* textureCache,
                                float contentScaleFactor, const Vec2& visibleOrigin) {
    if (_dirty) {
        build(textureCache, contentScaleFactor, visibleOrigin);
        // Cleared even when the build made no labels, so a failed build is not repeated every
        // frame; the next try waits for another mark.
        _dirty = false;
    }
    ++_frames;
    _accumulatedDeltaTime += deltaTime;

    if (_accumulatedDeltaTime > kFrameRateInterval) {
        char buffer[30];
        // The interval was just exceeded, so the divisor is above 0.5. For example, 31 frames in
        // 0.516 s and a smoothed 0.016 s give "60.1 / 0.016".
        std::snprintf(buffer, sizeof buffer, "%.1f / %.3f", _frames / _accumulatedDeltaTime, secondsPerFrame);
        setText(kFrameRate, buffer);
        _accumulatedDeltaTime = 0.0f;
        _frames = 0;
    }
    if (renderer) {
        bool changed = false;
        const auto calls = static_cast<uint64_t>(renderer->getDrawnBatches());
        showCount(calls, g_lastDrawCallsShown, "GL calls:%6lu", _texts[kDrawCalls], changed);
        if (changed) setText(kDrawCalls, _texts[kDrawCalls]);
        const auto vertices = static_cast<uint64_t>(renderer->getDrawnVertices());
        showCount(vertices, g_lastVerticesShown, "GL verts:%6lu", _texts[kVertices], changed);
        if (changed) setText(kVertices, _texts[kVertices]);
    }
    if (renderer && _labels[kFrameRate]) {
        for (Line line : {kVertices, kDrawCalls, kFrameRate}) _labels[line]->visit(renderer, Mat4::IDENTITY, 0);
    }
}

}  // namespace stage2d
