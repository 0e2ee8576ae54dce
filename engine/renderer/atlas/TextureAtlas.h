#pragma once

#include <sys/types.h>

#include <algorithm>
#include <string>

#include <epoxy/gl.h>

#include "foundation/base/Ref.h"
#include "foundation/base/Types.h"

namespace stage2d {

class Texture2D;

// A run of quads of an atlas: `count` quads from `start`.
struct QuadRange {
    ssize_t start = 0;
    ssize_t count = 0;
};

// Quads of one texture with their GL buffers, drawn a run at a time with one
// glDrawElements. Quad q uses vertices 4q..4q+3 and indices 6q..6q+5, which are
// always 4q, 4q+1, 4q+2, 4q+3, 4q+2, 4q+1. Edits change the client copy and
// mark the quads they touched dirty; the next draw uploads those. The program,
// its uniforms and the blend function are the caller's (a batch command sets
// them first).
//
// Indices are 16 bits, so one draw addresses kMaxCapacity quads, and an atlas
// holds at most that many unless its owner allows more (setMaxCapacity): such
// an atlas draws in runs of kMaxCapacity quads, each from its own place in the
// vertex buffer, with the one run of indices. Capacities past the allowed one
// are refused rather than letting indices wrap. Edits that would leave the
// used quads or the capacity are refused with a log line. Main thread.
class TextureAtlas : public Ref {
public:
    static constexpr ssize_t kMaxCapacity = 65536 / 4;
    // The most an owner may allow: 4,194,304 quads, 400 MB of them.
    static constexpr ssize_t kMaxAllowedCapacity = ssize_t{1} << 22;

    // Through the active texture cache; null when the file cannot be loaded.
    static TextureAtlas* create(const std::string& file, ssize_t capacity);
    static TextureAtlas* createWithTexture(Texture2D* texture, ssize_t capacity);
    TextureAtlas() = default;
    ~TextureAtlas() override;

    bool initWithFile(const std::string& file, ssize_t capacity);
    bool initWithTexture(Texture2D* texture, ssize_t capacity);

    void updateQuad(const V3F_C4B_T2F_Quad* quad, ssize_t index);
    void insertQuad(const V3F_C4B_T2F_Quad* quad, ssize_t index);
    void insertQuads(const V3F_C4B_T2F_Quad* quads, ssize_t index, ssize_t amount);
    void insertQuadFromIndex(ssize_t fromIndex, ssize_t newIndex);
    void removeQuadAtIndex(ssize_t index);
    void removeQuadsAtIndex(ssize_t index, ssize_t amount);
    void removeAllQuads() { _totalQuads = 0; }
    // Capacity, total quads and contents as before when the size is refused;
    // an empty atlas of capacity 0 when memory runs out.
    bool resizeCapacity(ssize_t capacity);
    void increaseTotalQuadsWith(ssize_t amount);
    void moveQuadsFromIndex(ssize_t oldIndex, ssize_t amount, ssize_t newIndex);
    // The used quads from `index` on, as one block starting at `newIndex`.
    void moveQuadsFromIndex(ssize_t index, ssize_t newIndex);
    void fillWithEmptyQuadsFromIndex(ssize_t index, ssize_t amount);

    void drawNumberOfQuads(ssize_t numberOfQuads);
    void drawNumberOfQuads(ssize_t numberOfQuads, ssize_t start);
    void drawQuads() { drawNumberOfQuads(_totalQuads, 0); }
    // The runs in the order given (one upload of the dirty quads first).
    void drawRanges(const QuadRange* ranges, size_t count);

    // The largest capacity this atlas takes (kMaxCapacity until its owner
    // allows more, up to kMaxAllowedCapacity).
    ssize_t getMaxCapacity() const { return _maxCapacity; }
    void setMaxCapacity(ssize_t quads);

    bool isDirty() const { return _dirty; }
    // Marks every quad dirty, or none.
    void setDirty(bool dirty);
    std::string getDescription() const;
    ssize_t getTotalQuads() const { return _totalQuads; }
    ssize_t getCapacity() const { return _capacity; }
    Texture2D* getTexture() const { return _texture; }
    void setTexture(Texture2D* texture);
    // The caller may write through it, so every quad counts as dirty.
    V3F_C4B_T2F_Quad* getQuads() {
        setDirty(true);
        return _quads;
    }
    // The atlas takes the array over (it must hold `capacity` quads from malloc).
    void setQuads(V3F_C4B_T2F_Quad* quads) { _quads = quads; }
    const GLushort* getIndices() const { return _indices; }

private:
    void setupIndices();
    void mapBuffers();
    void setupVBOandVAO();
    void setupVBO();
    bool inUse(ssize_t index, ssize_t amount) const;
    // Quads [from, to) changed in the client copy.
    void markDirty(ssize_t from, ssize_t to);
    void uploadDirtyQuads();
    // One draw of quads that all lie in one run of kMaxCapacity.
    void drawRun(ssize_t start, ssize_t count);
    // The quads one run of indices covers: the capacity, at most kMaxCapacity.
    ssize_t indexedQuads() const { return std::min(_capacity, kMaxCapacity); }

    GLushort* _indices = nullptr;
    GLuint _VAOname = 0;
    GLuint _buffersVBO[2] = {0, 0};
    bool _dirty = false;
    // The dirty quads, [_dirtyFrom, _dirtyTo), while _dirty.
    ssize_t _dirtyFrom = 0;
    ssize_t _dirtyTo = 0;
    bool _usesVAO = false;
    ssize_t _totalQuads = 0;
    ssize_t _capacity = 0;
    ssize_t _maxCapacity = kMaxCapacity;
    Texture2D* _texture = nullptr;
    V3F_C4B_T2F_Quad* _quads = nullptr;
};

}  // namespace stage2d
