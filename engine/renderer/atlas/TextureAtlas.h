#pragma once

#include <sys/types.h>

#include <string>

#include <epoxy/gl.h>

#include "foundation/base/Ref.h"
#include "foundation/base/Types.h"

namespace stage2d {

class Texture2D;

// Quads of one texture with their GL buffers, drawn a run at a time with one
// glDrawElements. Quad q uses vertices 4q..4q+3 and indices 6q..6q+5, which are
// always 4q, 4q+1, 4q+2, 4q+3, 4q+2, 4q+1. Edits change the client copy and
// mark it dirty; the next draw uploads it. The program, its uniforms and the
// blend function are the caller's (a batch command sets them first).
//
// Indices are 16 bits, so an atlas holds at most kMaxCapacity quads: larger
// capacities are refused rather than letting indices wrap. Edits that would
// leave the used quads or the capacity are refused with a log line. Main thread.
class TextureAtlas : public Ref {
public:
    static constexpr ssize_t kMaxCapacity = 65536 / 4;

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

    bool isDirty() const { return _dirty; }
    void setDirty(bool dirty) { _dirty = dirty; }
    std::string getDescription() const;
    ssize_t getTotalQuads() const { return _totalQuads; }
    ssize_t getCapacity() const { return _capacity; }
    Texture2D* getTexture() const { return _texture; }
    void setTexture(Texture2D* texture);
    // The caller may write through it, so the atlas counts as dirty.
    V3F_C4B_T2F_Quad* getQuads() {
        _dirty = true;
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

    GLushort* _indices = nullptr;
    GLuint _VAOname = 0;
    GLuint _buffersVBO[2] = {0, 0};
    bool _dirty = false;
    bool _usesVAO = false;
    ssize_t _totalQuads = 0;
    ssize_t _capacity = 0;
    Texture2D* _texture = nullptr;
    V3F_C4B_T2F_Quad* _quads = nullptr;
};

}  // namespace stage2d
