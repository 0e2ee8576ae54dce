#pragma once

#include "foundation/math/Vec2.h"

#include <functional>
#include <string>

namespace stage2d {

class Node;
class Renderer;
class Texture2D;
class TextureCache;

// How the statistics labels are made and rewritten. The labels are label
// atlases, which live above the scene graph, so the layer that has them
// installs these; until then the statistics keep their figures and texts but
// draw nothing.
struct StatisticsLabelHooks {
    // A new label showing `text` from the glyph texture (cells of itemWidth x
    // itemHeight from character startCharMap on) that ignores the content
    // scale factor; null on failure. The statistics retain what they get.
    std::function<Node*(const std::string& text, Texture2D* glyphs, int itemWidth, int itemHeight, int startCharMap)>
        create;
    std::function<void(Node* label, const std::string& text)> setString;
};
void setStatisticsLabelHooks(StatisticsLabelHooks hooks);
const StatisticsLabelHooks& getStatisticsLabelHooks();

// The director's statistics display in the lower left corner: the frame rate
// with the smoothed seconds per frame, the drawn batches and the drawn
// vertices. Engine thread only.
class DirectorStatistics {
public:
    // The glyph texture's key in the texture cache.
    static constexpr const char* kGlyphTextureKey = "/cc_fps_images";

    DirectorStatistics() = default;
    ~DirectorStatistics();
    DirectorStatistics(const DirectorStatistics&) = delete;
    DirectorStatistics& operator=(const DirectorStatistics&) = delete;

    // The labels are rebuilt (keeping their texts) at the next update: a new
    // view, design resolution or content scale factor.
    void markDirty() { _dirty = true; }
    bool isDirty() const { return _dirty; }

    // One drawn frame while the display is on: rebuilds when marked, counts
    // the frame, rewrites the frame-rate text once more than 0.5 s of frames
    // have gathered and the counts' texts when the renderer's counts changed,
    // then draws the labels.
    void update(float deltaTime, float secondsPerFrame, Renderer* renderer, TextureCache* textureCache,
                float contentScaleFactor, const Vec2& visibleOrigin);

    // Drops the labels and the glyph texture (the director's reset); the next
    // update builds them again with the first texts.
    void reset(TextureCache* textureCache);

    // Seconds per frame smoothed over frames (0.1 of this frame's time, 0.9 of
    // the previous result, process-wide like the counts shown).
    static float smoothSecondsPerFrame(float frameSeconds);

    const std::string& getFrameRateText() const { return _texts[kFrameRate]; }
    const std::string& getDrawCallsText() const { return _texts[kDrawCalls]; }
    const std::string& getVerticesText() const { return _texts[kVertices]; }
    // The label of each text, null without hooks or glyphs.
    Node* getFrameRateLabel() const { return _labels[kFrameRate]; }
    Node* getDrawCallsLabel() const { return _labels[kDrawCalls]; }
    Node* getVerticesLabel() const { return _labels[kVertices]; }

private:
    enum Line { kFrameRate = 0, kDrawCalls = 1, kVertices = 2, kLineCount = 3 };

    void build(TextureCache* textureCache, float contentScaleFactor, const Vec2& visibleOrigin);
    void releaseLabels();
    void setText(Line line, const std::string& text);

    bool _dirty = true;
    unsigned int _frames = 0;
    float _accumulatedDeltaTime = 0.0f;
    std::string _texts[kLineCount] = {"00.0", "000", "00000"};
    Node* _labels[kLineCount] = {};
};

}  // namespace stage2d
