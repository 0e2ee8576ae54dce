/*
 * Keeps an array of textured quads in client memory, mirrors it into a vertex buffer and draws
 * stretches of it with a shared 16-bit index pattern. Edits change the client array and most widen
 * one dirty range; the next draw uploads that range, clamped to the quads in use, before issuing
 * its calls. An init method must succeed before anything is drawn, since it allocates the arrays
 * and creates the GL buffers. Resizing swaps in new arrays but keeps the buffer names, so a vertex
 * array object set up earlier still refers to the right buffers.
 */
#include "renderer/atlas/TextureAtlas.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "foundation/base/AutoreleasedOrNull.h"
#include "foundation/base/Log.h"
#include "foundation/base/StringUtils.h"
#include "renderer/core/ActiveTextureCache.h"
#include "renderer/core/Renderer.h"
#include "renderer/gl/GLEnvironment.h"
#include "renderer/gl/GLProgram.h"
#include "renderer/gl/GLStateCache.h"
#include "renderer/texture/Texture2D.h"
#include "renderer/texture/TextureCache.h"

namespace stage2d {
namespace {

constexpr std::size_t kQuadBytes = sizeof(V3F_C4B_T2F_Quad);
constexpr std::size_t kIndexBytesPerQuad = 6 * sizeof(GLushort);

// The vertex attributes of the bound vertex buffer, from quad `firstQuad` on:
// a run of indices past the first kMaxCapacity quads reads its vertices there.
void pointQuadAttributes(ssize_t firstQuad) {
    const auto stride = static_cast<GLsizei>(sizeof(V3F_C4B_T2F));
    // The pointer arguments below are byte offsets into the buffer bound to GL_ARRAY_BUFFER, which
    // GL records with each attribute, so the caller must bind the atlas's vertex buffer first.
    const std::size_t base = static_cast<std::size_t>(firstQuad) * kQuadBytes;
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const GLvoid*>(base + offsetof(V3F_C4B_T2F, vertices)));
    // GL_TRUE normalises the colour bytes: the shader reads 255 as 1.0.
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<const GLvoid*>(base + offsetof(V3F_C4B_T2F, colors)));
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const GLvoid*>(base + offsetof(V3F_C4B_T2F, texCoords)));
}

// Arrays an atlas gives up (grown or shrunk): a queued command may still
// point into them.
void giveUpArrays(V3F_C4B_T2F_Quad* quads, GLushort* indices) {
    // The pointers are captured by value, so the atlas can replace its members at once while the
    // old arrays live on until the callback frees them.
    Renderer::releaseAfterQueuedCommands([quads, indices] {
        std::free(quads);
        std::free(indices);
    });
}

}  // namespace

TextureAtlas* TextureAtlas::create(const std::string& file, ssize_t capacity) {
    auto* atlas = new (std::nothrow) TextureAtlas();
    // The && skips the init when the allocation gave null, so both failures reach the helper as
    // false.
    return autoreleasedOrNull(atlas, atlas && atlas->initWithFile(file, capacity));
}

TextureAtlas* TextureAtlas::createWithTexture(Texture2D* texture, ssize_t capacity) {
    auto* atlas = new (std::nothrow) TextureAtlas();
    return autoreleasedOrNull(atlas, atlas && atlas->initWithTexture(texture, capacity));
}

TextureAtlas::~TextureAtlas() {
    std::free(_quads);
    std::free(_indices);
    // The GL names stay 0 until setup has run, so an atlas whose init failed has nothing to delete
    // here.
    if (_buffersVBO[0] || _buffersVBO[1]) {
        glDeleteBuffers(2, _buffersVBO);
    }
    if (_VAOname) {
        glDeleteVertexArrays(1, &_VAOname);
        GL::bindVAO(0);
    }
    if (_texture) {
        _texture->release();
    }
}

bool TextureAtlas::initWithFile(const std::string& file, ssize_t capacity) {
    TextureCache* cache = activeTextureCache();
    // With no active cache the texture counts as not loaded, and the init fails the same way as
    // for a bad file.
    Texture2D* texture = cache ? cache->addImage(file) : nullptr;
    if (!texture) {
        log("TextureAtlas: could not load texture '%s'", file.c_str());
        return false;
    }
    return initWithTexture(texture, capacity);
}

bool TextureAtlas::initWithTexture(Texture2D* texture, ssize_t capacity) {
    // Checked against this atlas's own limit, so an owner that wants more than kMaxCapacity quads
    // must call setMaxCapacity before the init.
    if (capacity < 0 || capacity > _maxCapacity) {
        log("TextureAtlas: a capacity of %zd quads is outside 0 to %zd", capacity, _maxCapacity);
        return false;
    }
    _capacity = capacity;
    _totalQuads = 0;
    setTexture(texture);
    // calloc zeroes the quads, so slots not yet written are empty. The index array is sized by
    // indexedQuads(), which reads _capacity and so needs it set already.
    _quads = static_cast<V3F_C4B_T2F_Quad*>(std::calloc(static_cast<std::size_t>(_capacity), kQuadBytes));
    _indices = static_cast<GLushort*>(std::calloc(static_cast<std::size_t>(indexedQuads()), kIndexBytesPerQuad));
    // For a capacity of 0 calloc may return null without having failed, hence the last test. On a
    // real failure the texture reference taken above is dropped again.
    if ((!_quads || !_indices) && _capacity > 0) {
        std::free(_quads);
        std::free(_indices);
        _quads = nullptr;
        _indices = nullptr;
        setTexture(nullptr);
        return false;
    }
    // The indices must be filled in before the buffers are set up, because the setup copies both
    // client arrays into GL.
    setupIndices();
    _usesVAO = glEnvironment().supportsShareableVAO();
    if (_usesVAO) {
        setupVBOandVAO();
    } else {
        setupVBO();
    }
    setDirty(true);
    return true;
}

void TextureAtlas::setMaxCapacity(ssize_t quads) {
    // A request below kMaxCapacity is raised to it, so this can widen the limit but not take it
    // under 16,384. Neither the arrays nor the present capacity change.
    _maxCapacity = std::clamp(quads, kMaxCapacity, kMaxAllowedCapacity);
}

void TextureAtlas::setDirty(bool dirty) {
    _dirty = dirty;
    _dirtyFrom = 0;
    // The range spans the capacity rather than the used quads, so quads added before the next draw
    // are covered too; the upload clamps it to those in use.
    _dirtyTo = dirty ? _capacity : 0;
}

// Keeps one range enclosing all the changes, not a list: with [2, 5) dirty, marking [8, 9) gives
// [2, 9), and quads 5 to 7 are uploaded again unchanged. While the atlas is not dirty the old
// bounds are stale and are replaced rather than merged.
void TextureAtlas::markDirty(ssize_t from, ssize_t to) {
    if (from >= to) {
        return;
    }
    _dirtyFrom = _dirty ? std::min(_dirtyFrom, from) : from;
    _dirtyTo = _dirty ? std::max(_dirtyTo, to) : to;
    _dirty = true;
}

void TextureAtlas::setTexture(Texture2D* texture) {
    // Retaining before releasing keeps a texture alive when it is set again and the atlas holds
    // its last reference. Null is accepted and just drops the current one.
    if (texture) {
        texture->retain();
    }
    if (_texture) {
        _texture->release();
    }
    _texture = texture;
}

std::string TextureAtlas::getDescription() const {
    return StringUtils::format("<TextureAtlas | totalQuads = %d>", static_cast<int>(_totalQuads));
}

// Writes two triangles per quad over its four corners; quad 1 gets 4, 5, 6 and 7, 6, 5. The last
// indexed quad, 16,383, ends at vertex 65,535, the largest value a GLushort holds, which is why
// the loop stops at indexedQuads() and not at the capacity.
void TextureAtlas::setupIndices() {
    for (ssize_t q = 0; q < indexedQuads(); ++q) {
        const auto corner = static_cast<GLushort>(q * 4);
        GLushort* at = _indices + q * 6;
        at[0] = corner;
        at[1] = static_cast<GLushort>(corner + 1);
        at[2] = static_cast<GLushort>(corner + 2);
        at[3] = static_cast<GLushort>(corner + 3);
        at[4] = static_cast<GLushort>(corner + 2);
        at[5] = static_cast<GLushort>(corner + 1);
    }
}

void TextureAtlas::setupVBOandVAO() {
    glGenVertexArrays(1, &_VAOname);
    GL::bindVAO(_VAOname);
    glGenBuffers(2, _buffersVBO);
    glBindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(kQuadBytes * _capacity), _quads, GL_DYNAMIC_DRAW);
    glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_POSITION);
    glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_COLOR);
    glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_TEX_COORD);
    pointQuadAttributes(0);
    // The element buffer binding is part of the vertex array object's state, so binding it here
    // lets a draw get the indices by binding the object alone.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffersVBO[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(kIndexBytesPerQuad * indexedQuads()), _indices,
                 GL_STATIC_DRAW);
    // The vertex array object has to be unbound first: clearing the element buffer while it is
    // bound would detach the indices from it.
    GL::bindVAO(0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void TextureAtlas::setupVBO() {
    glGenBuffers(2, _buffersVBO);
    mapBuffers();
}

void TextureAtlas::mapBuffers() {
    // Without this, the element buffer bindings below would be recorded in whatever vertex array
    // object happens to be bound, and the 0 at the end would strip it of its indices.
    GL::bindVAO(0);
    glBindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
    // Reallocates the storage under the same buffer name at the present capacity, which is how a
    // resize reaches GL.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(kQuadBytes * _capacity), _quads, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffersVBO[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(kIndexBytesPerQuad * indexedQuads()), _indices,
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// ---- editing ---------------------------------------------------------------------------

bool TextureAtlas::inUse(ssize_t index, ssize_t amount) const {
    // Compares by subtraction so that a huge amount cannot overflow index + amount. An amount of 0
    // is accepted even at index == _totalQuads.
    return index >= 0 && amount >= 0 && index <= _totalQuads && amount <= _totalQuads - index;
}

void TextureAtlas::updateQuad(const V3F_C4B_T2F_Quad* quad, ssize_t index) {
    // Bounded by the capacity, not by the used count: writing at index 7 with 3 quads in use is
    // allowed and makes 8 the used count.
    if (index < 0 || index >= _capacity) {
        log("TextureAtlas: updateQuad at %zd outside the capacity %zd", index, _capacity);
        return;
    }
    _totalQuads = std::max(index + 1, _totalQuads);
    _quads[index] = *quad;
    markDirty(index, index + 1);
}

void TextureAtlas::insertQuad(const V3F_C4B_T2F_Quad* quad, ssize_t index) { insertQuads(quad, index, 1); }

void TextureAtlas::insertQuads(const V3F_C4B_T2F_Quad* quads, ssize_t index, ssize_t amount) {
    // An index equal to _totalQuads appends. The atlas does not grow by itself, so the caller has
    // to resize first when the free room is too small.
    if (index < 0 || index > _totalQuads || amount < 0 || amount > _capacity - _totalQuads) {
        log("TextureAtlas: inserting %zd quads at %zd into %zd of %zd", amount, index, _totalQuads, _capacity);
        return;
    }
    const ssize_t moved = _totalQuads - index;
    _totalQuads += amount;
    if (moved > 0) {
        // The ranges can overlap, so this needs memmove. With 5 quads in use, inserting 2 at index
        // 1 moves quads 1 to 4 up to 3 to 6 and leaves 1 and 2 free.
        std::memmove(_quads + index + amount, _quads + index, kQuadBytes * static_cast<std::size_t>(moved));
    }
    // The source must lie outside this atlas's array: the move above may already have shifted it,
    // and memcpy does not allow overlap.
    std::memcpy(_quads + index, quads, kQuadBytes * static_cast<std::size_t>(amount));
    // Every quad from the insertion point to the new end changed place, so _totalQuads must
    // already hold the new count.
    markDirty(index, _totalQuads);
}

void TextureAtlas::insertQuadFromIndex(ssize_t fromIndex, ssize_t newIndex) {
    if (fromIndex == newIndex) {
        return;
    }
    if (!inUse(fromIndex, 1) || !inUse(newIndex, 1)) {
        log("TextureAtlas: moving quad %zd to %zd among %zd", fromIndex, newIndex, _totalQuads);
        return;
    }
    // The quad is saved first because the shift overwrites its slot. Moving quad 4 to 1 shifts
    // quads 1 to 3 up by one and dirties [1, 5); the quads outside that span stay put.
    const V3F_C4B_T2F_Quad saved = _quads[fromIndex];
    if (fromIndex > newIndex) {
        std::memmove(_quads + newIndex + 1, _quads + newIndex,
                     kQuadBytes * static_cast<std::size_t>(fromIndex - newIndex));
    } else {
        std::memmove(_quads + fromIndex, _quads + fromIndex + 1,
                     kQuadBytes * static_cast<std::size_t>(newIndex - fromIndex));
    }
    _quads[newIndex] = saved;
    markDirty(std::min(fromIndex, newIndex), std::max(fromIndex, newIndex) + 1);
}

void TextureAtlas::removeQuadAtIndex(ssize_t index) { removeQuadsAtIndex(index, 1); }

void TextureAtlas::removeQuadsAtIndex(ssize_t index, ssize_t amount) {
    if (!inUse(index, amount)) {
        log("TextureAtlas: removing %zd quads at %zd among %zd", amount, index, _totalQuads);
        return;
    }
    // Closes the gap by moving the tail down. With 6 quads in use, removing 2 at index 1 moves
    // quads 3 to 5 to 1 to 3 and dirties [1, 4). Removing the last quads moves nothing and leaves
    // an empty range, which markDirty ignores.
    const ssize_t after = _totalQuads - index - amount;
    _totalQuads -= amount;
    if (after > 0) {
        std::memmove(_quads + index, _quads + index + amount, kQuadBytes * static_cast<std::size_t>(after));
    }
    markDirty(index, _totalQuads);
}

void TextureAtlas::increaseTotalQuadsWith(ssize_t amount) {
    // A negative amount lowers the count: with 5 quads in use, -5 is accepted and -6 refused.
    if (amount < 0 ? -amount > _totalQuads : amount > _capacity - _totalQuads) {
        log("TextureAtlas: %zd more quads than %zd leaves the capacity %zd", amount, _totalQuads, _capacity);
        return;
    }
    _totalQuads += amount;
}

void TextureAtlas::moveQuadsFromIndex(ssize_t oldIndex, ssize_t amount, ssize_t newIndex) {
    if (oldIndex == newIndex) {
        return;
    }
    // Both the old and the new place must lie wholly within the used quads, since this reorders
    // them and leaves their number alone.
    if (!inUse(oldIndex, amount) || !inUse(newIndex, amount)) {
        log("TextureAtlas: moving %zd quads from %zd to %zd among %zd", amount, oldIndex, newIndex, _totalQuads);
        return;
    }
    // The run lands at newIndex; what lay between the two places shifts into the gap.
    std::unique_ptr<V3F_C4B_T2F_Quad[]> saved(new V3F_C4B_T2F_Quad[static_cast<std::size_t>(amount)]);
    std::memcpy(saved.get(), _quads + oldIndex, kQuadBytes * static_cast<std::size_t>(amount));
    // Moving 2 quads from 1 to 4 shifts quads 3 to 5 down to 1 to 3, then puts the saved pair at 4
    // and 5; the dirty range is [1, 6).
    if (newIndex > oldIndex) {
        std::memmove(_quads + oldIndex, _quads + oldIndex + amount,
                     kQuadBytes * static_cast<std::size_t>(newIndex - oldIndex));
    } else {
        std::memmove(_quads + newIndex + amount, _quads + newIndex,
                     kQuadBytes * static_cast<std::size_t>(oldIndex - newIndex));
    }
    std::memcpy(_quads + newIndex, saved.get(), kQuadBytes * static_cast<std::size_t>(amount));
    markDirty(std::min(oldIndex, newIndex), std::max(oldIndex, newIndex) + amount);
}

void TextureAtlas::moveQuadsFromIndex(ssize_t index, ssize_t newIndex) {
    // The block may land past the used quads but must end within the capacity: with 5 in use,
    // moving from 2 to 6 fills slots 6 to 8 and needs a capacity of at least 9. The used count
    // stays the same.
    if (index < 0 || index > _totalQuads || newIndex < 0 || newIndex + (_totalQuads - index) > _capacity) {
        log("TextureAtlas: moving the quads from %zd to %zd leaves the capacity %zd", index, newIndex, _capacity);
        return;
    }
    std::memmove(_quads + newIndex, _quads + index, kQuadBytes * static_cast<std::size_t>(_totalQuads - index));
}

void TextureAtlas::fillWithEmptyQuadsFromIndex(ssize_t index, ssize_t amount) {
    // Bounded by the capacity, so slots past the used quads can be emptied as well. The used count
    // does not change.
    if (index < 0 || amount < 0 || index > _capacity || amount > _capacity - index) {
        log("TextureAtlas: emptying %zd quads at %zd leaves the capacity %zd", amount, index, _capacity);
        return;
    }
    std::memset(static_cast<void*>(_quads + index), 0, kQuadBytes * static_cast<std::size_t>(amount));
}

bool TextureAtlas::resizeCapacity(ssize_t newCapacity) {
    if (newCapacity == _capacity) {
        return true;
    }
    if (newCapacity < 0 || newCapacity > _maxCapacity) {
        log("TextureAtlas: a capacity of %zd quads is outside 0 to %zd", newCapacity, _maxCapacity);
        return false;
    }
    const ssize_t oldCapacity = _capacity;
    // New arrays, not reallocated ones: a command queued before (a node
    // drawing straight from these quads, visited by a script's hand or
    // before a draw handler grew it) still points into the old arrays, which
    // go once the renderer has drawn or dropped it.
    const ssize_t newIndexed = std::min(newCapacity, kMaxCapacity);
    // At least one byte is requested, so that null means out of memory even for a capacity of 0.
    auto* quads = static_cast<V3F_C4B_T2F_Quad*>(
        std::malloc(std::max<std::size_t>(1, kQuadBytes * static_cast<std::size_t>(newCapacity))));
    auto* indices = static_cast<GLushort*>(
        std::malloc(std::max<std::size_t>(1, kIndexBytesPerQuad * static_cast<std::size_t>(newIndexed))));
    // Either array may be the one that failed, and free accepts null. The old arrays are given up
    // as well, and with _capacity at 0 drawRanges returns before it touches the buffers.
    if (!quads || !indices) {
        std::free(quads);
        std::free(indices);
        giveUpArrays(_quads, _indices);
        _quads = nullptr;
        _indices = nullptr;
        _capacity = 0;
        _totalQuads = 0;
        log("TextureAtlas: out of memory for %zd quads", newCapacity);
        return false;
    }
    // Copies by capacity rather than by used count, so contents written past the used quads
    // survive. Growing from 10 to 15 copies 10 quads and zeroes slots 10 to 14.
    const ssize_t kept = std::min(oldCapacity, newCapacity);
    if (kept > 0 && _quads) {
        std::memcpy(static_cast<void*>(quads), _quads, kQuadBytes * static_cast<std::size_t>(kept));
    }
    // From here on, a pointer obtained earlier from getQuads() refers to an array that will be
    // freed.
    giveUpArrays(_quads, _indices);
    _quads = quads;
    _indices = indices;
    // Shrinking below the used count drops the quads at the end.
    _totalQuads = std::min(_totalQuads, newCapacity);
    _capacity = newCapacity;
    if (newCapacity > kept) {
        std::memset(static_cast<void*>(_quads + kept), 0, kQuadBytes * static_cast<std::size_t>(newCapacity - kept));
    }
    // These three calls read _capacity, and mapBuffers copies the indices that setupIndices
    // writes, so they come after the assignments and in this order.
    setupIndices();
    mapBuffers();
    setDirty(true);
    return true;
}

// ---- drawing ---------------------------------------------------------------------------

void TextureAtlas::drawNumberOfQuads(ssize_t numberOfQuads) { drawNumberOfQuads(numberOfQuads, 0); }

void TextureAtlas::drawNumberOfQuads(ssize_t numberOfQuads, ssize_t start) {
    if (numberOfQuads <= 0 || start < 0 || start >= _capacity) {
        return;
    }
    // Limited by the capacity, not the used count: with a capacity of 10, asking for 5 quads from
    // 8 draws 2.
    const QuadRange range{start, std::min(numberOfQuads, _capacity - start)};
    drawRanges(&range, 1);
}

void TextureAtlas::uploadDirtyQuads() {
    if (!_dirty) {
        return;
    }
    _dirty = false;
    // Removals can leave the range reaching past the used quads; clamping both ends skips those,
    // and nothing is uploaded when no used quad is left in it.
    const ssize_t from = std::clamp<ssize_t>(_dirtyFrom, 0, _totalQuads);
    const ssize_t to = std::clamp<ssize_t>(_dirtyTo, 0, _totalQuads);
    if (to <= from) {
        return;
    }
    glBindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
    if (_usesVAO && from == 0 && to == _totalQuads) {
        // Everything in use changed: a fresh buffer, so the driver need not
        // wait for draws still reading the old one.
        const auto usedBytes = static_cast<GLsizeiptr>(kQuadBytes * static_cast<std::size_t>(_totalQuads));
        // The new storage has the full capacity although only the used part is filled, so later
        // partial uploads still fit.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(kQuadBytes * _capacity), nullptr, GL_DYNAMIC_DRAW);
        void* mapped = glMapBuffer(GL_ARRAY_BUFFER, GL_WRITE_ONLY);
        if (mapped) {
            std::memcpy(mapped, _quads, static_cast<std::size_t>(usedBytes));
            glUnmapBuffer(GL_ARRAY_BUFFER);
        } else {
            // Mapping can fail; the same bytes then go through an ordinary upload.
            glBufferSubData(GL_ARRAY_BUFFER, 0, usedBytes, _quads);
        }
    } else {
        // Only what changed: a tile layer's atlas holds a million quads, and a
        // sprite moving in it changes one.
        glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(kQuadBytes * static_cast<std::size_t>(from)),
                        static_cast<GLsizeiptr>(kQuadBytes * static_cast<std::size_t>(to - from)), _quads + from);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Uploads once, binds the texture and buffers, then splits each range where it crosses a multiple
// of kMaxCapacity. With kMaxCapacity at 16,384, a range of 1,000 quads from 16,000 becomes two
// draws: 384 quads with the attributes at quad 0, then 616 with the attributes at quad 16,384 and
// an index offset of 0.
void TextureAtlas::drawRanges(const QuadRange* ranges, size_t count) {
    if (_capacity == 0 || count == 0) {
        return;
    }
    uploadDirtyQuads();
    GL::bindTexture2D(_texture);
    if (_usesVAO) {
        GL::bindVAO(_VAOname);
    } else {
        glBindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
        GL::enableVertexAttribs(7);
        pointQuadAttributes(0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffersVBO[1]);
    }
    // Quads past the first kMaxCapacity are drawn a run of kMaxCapacity at a
    // time, the attributes pointing at the run's first quad.
    ssize_t base = 0;
    const auto pointAt = [&](ssize_t runStart) {
        if (runStart == base) {
            return;
        }
        // Needed because binding the vertex array object does not restore GL_ARRAY_BUFFER, and the
        // pointers attach to whatever is bound there.
        glBindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
        pointQuadAttributes(runStart);
        base = runStart;
    };
    for (size_t r = 0; r < count; ++r) {
        ssize_t start = std::max<ssize_t>(ranges[r].start, 0);
        // The end comes from the start as given, before clamping: a range of 5 from -2 draws quads
        // 0 to 2. A negative count counts as 0 and draws nothing.
        const ssize_t end = std::min(ranges[r].start + std::max<ssize_t>(ranges[r].count, 0), _capacity);
        while (start < end) {
            const ssize_t runStart = start / kMaxCapacity * kMaxCapacity;
            const ssize_t quads = std::min(end, runStart + kMaxCapacity) - start;
            pointAt(runStart);
            const auto indexCount = static_cast<GLsizei>(quads * 6);
            // The index offset is relative to the run, since the index buffer covers one run only
            // and the attributes already supply the rest.
            const auto* offset =
                reinterpret_cast<const GLvoid*>(static_cast<std::size_t>(start - runStart) * kIndexBytesPerQuad);
            glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, offset);
            glEnvironment().addDrawnBatch(static_cast<std::size_t>(indexCount));
            start += quads;
        }
    }
    // A vertex array object remembers its attribute pointers, and the next draw assumes they start
    // at quad 0, so they are put back while it is still bound.
    pointAt(0);
    if (_usesVAO) {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        GL::bindVAO(0);
    } else {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
}

}  // namespace stage2d
