/*
 * Turns the live particles of a particle system into textured, coloured quads and gets them drawn,
 * either from arrays of its own or through a batch node's shared atlas. updateParticleQuads writes
 * positions and colours wherever quadRange points; draw then queues commands over the own array,
 * and postStep copies that array into a GL buffer. Texture coordinates are written apart from
 * this, when the texture or the arrays change. The arrays, the GL buffers and _totalParticles have
 * to agree in size, so changes of size or batch node follow a fixed order: arrays, indices, then
 * buffers. Replaced arrays are freed late, because queued commands hold raw pointers into them.
 */
#include "effects/particles/ParticleSystemQuad.h"

#include "foundation/base/ScopedRetain.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "effects/particles/ParticleBatchNode.h"
#include "foundation/base/Log.h"
#include "foundation/base/NumberConversions.h"
#include "foundation/base/StringUtils.h"
#include "renderer/atlas/TextureAtlas.h"
#include "renderer/core/Renderer.h"
#include "renderer/gl/GLEnvironment.h"
#include "renderer/gl/GLProgram.h"
#include "renderer/gl/GLProgramState.h"
#include "renderer/gl/GLStateCache.h"
#include "renderer/texture/Texture2D.h"
#include "scene/director/Director.h"
#include "scene/sprite/SpriteFrame.h"

namespace stage2d {

namespace {

// Pi / 180: particle rotations are kept in degrees, while std::cos and std::sin take radians.
constexpr float kDegreesToRadians = 0.017453292f;
constexpr std::size_t kQuadBytes = sizeof(V3F_C4B_T2F_Quad);
constexpr std::size_t kIndicesPerQuad = 6;

// Shared ending of the create functions. An initialised system is handed to the autorelease pool;
// one whose initialiser failed loses its creation reference here, and the caller gets null.
template <class System>
System* autoreleased(System* system, bool initialised) {
    if (system && initialised) {
        system->autorelease();
        return system;
    }
    if (system) system->release();
    return nullptr;
}

// Truncated toward zero; the byte keeps the low bits, as a colour beyond 0..1 gives.
uint8_t colourByte(float value) { return static_cast<uint8_t>(truncateToInt32(value * 255.0f)); }

// Quads a queued command may still point into (the system re-initialised or
// resized after a script drew it by hand): freed once the renderer has
// emptied its queues.
void giveUpQuads(V3F_C4B_T2F_Quad* quads, GLushort* indices) {
    // The pointers are captured by value, so the caller may null or replace its members at once.
    // Null pointers may be passed, as free ignores them.
    Renderer::releaseAfterQueuedCommands([quads, indices] {
        std::free(quads);
        std::free(indices);
    });
}

// Quads and indices for `count` particles, zero-filled; both null on failure.
bool allocateQuads(int count, V3F_C4B_T2F_Quad** quads, GLushort** indices) {
    // A negative count is taken as zero before the conversion to size_t, which would otherwise
    // turn it into a huge size.
    const auto n = static_cast<std::size_t>(count < 0 ? 0 : count);
    *quads = static_cast<V3F_C4B_T2F_Quad*>(ParticleData::allocate(n * kQuadBytes));
    *indices = static_cast<GLushort*>(ParticleData::allocate(n * kIndicesPerQuad * sizeof(GLushort)));
    // The two arrays succeed or fail together, so callers need not handle one without the other.
    if (!*quads || !*indices) {
        std::free(*quads);
        std::free(*indices);
        *quads = nullptr;
        *indices = nullptr;
        return false;
    }
    // The zero fill matters beyond tidiness: updateParticleQuads sets just x and y of a vertex, so
    // z keeps the 0 written here.
    std::memset(static_cast<void*>(*quads), 0, n * kQuadBytes);
    std::memset(*indices, 0, n * kIndicesPerQuad * sizeof(GLushort));
    return true;
}

}  // namespace

ParticleSystemQuad* ParticleSystemQuad::create() {
    // The nothrow form yields null when memory runs out, and the && below then skips the
    // initialiser.
    auto* system = new (std::nothrow) ParticleSystemQuad();
    return autoreleased(system, system && system->init());
}

ParticleSystemQuad* ParticleSystemQuad::create(const std::string& filename) {
    auto* system = new (std::nothrow) ParticleSystemQuad();
    return autoreleased(system, system && system->initWithFile(filename));
}

ParticleSystemQuad* ParticleSystemQuad::create(ValueMap& dictionary) {
    auto* system = new (std::nothrow) ParticleSystemQuad();
    return autoreleased(system, system && system->initWithDictionary(dictionary));
}

ParticleSystemQuad* ParticleSystemQuad::createWithTotalParticles(int numberOfParticles) {
    auto* system = new (std::nothrow) ParticleSystemQuad();
    return autoreleased(system, system && system->initWithTotalParticles(numberOfParticles));
}

ParticleSystemQuad::~ParticleSystemQuad() {
    std::free(_quads);
    std::free(_indices);
    deleteGLBuffers();
}

std::string ParticleSystemQuad::getDescription() const {
    return StringUtils::format("<ParticleSystemQuad | Tag = %d, Total Particles = %d>", _tag, _totalParticles);
}

// Also serves to initialise a system again. The base class runs first because the steps after it
// size their work from _totalParticles, and the buffers come after the indices because they upload
// what the arrays hold at that moment.
bool ParticleSystemQuad::initWithTotalParticles(int numberOfParticles) {
    // Refused before a batched system leaves its batch node.
    if (!particleCountAllowed(numberOfParticles)) return false;
    if (_batchNode && numberOfParticles != _totalParticles) {
        if (_detaching) {
            // Its range goes back when its removal ends: a size changed now
            // would give back a range the batch never reserved.
            log("Particle system: a system leaving its batch node keeps its size until it has left");
            return false;
        }
        // Another size inside a batch node: leave it and come back, so that it
        // reserves a range of the new size.
        // The exit handlers the removal runs may let go of the batch node (or
        // of this system): both are held until it has come back.
        ParticleBatchNode* batch = _batchNode;
        ScopedRetain keepBatch(batch);
        ScopedRetain keep(this);
        // Read before the removal and handed back to addChild, so the system returns with the same
        // drawing order and tag.
        const int zOrder = _localZOrder;
        const int tag = _tag;
        batch->removeChild(this, false);
        // The qualified name bypasses virtual dispatch, so an override in a subclass is not run a
        // second time. With _batchNode cleared by the removal, the nested call skips this branch.
        // If it fails, the system stays outside the batch node.
        const bool initialised = ParticleSystemQuad::initWithTotalParticles(numberOfParticles);
        if (initialised) batch->addChild(this, zOrder, tag);
        return initialised;
    }
    if (!ParticleSystem::initWithTotalParticles(numberOfParticles)) return false;
    if (!allocateQuadArrays()) return false;
    fillQuadIndices();
    setupGLBuffers();
    if (GLProgramState* state =
            GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP)) {
        setGLProgramState(state);
    }
    return true;
}

// --- buffers ---------------------------------------------------------------------------------

bool ParticleSystemQuad::allocateQuadArrays() {
    // The old arrays go before the new ones are requested, unlike in resize. After a failure both
    // members are null, which draw, postStep and quadRange's callers take as nothing to do.
    giveUpQuads(_quads, _indices);
    _quads = nullptr;
    _indices = nullptr;
    if (!allocateQuads(_totalParticles, &_quads, &_indices)) {
        log("Particle system: not enough memory for %d quads", _totalParticles);
        return false;
    }
    return true;
}

// Writes two triangles per quad, sharing the edge between its second and third vertex. Quad 2
// starts at vertex 8 and gets 8, 9, 10 and 11, 10, 9. Indices are 16 bits wide: quad 16383 uses
// vertices 65532 to 65535, the last ones such an index can address.
void ParticleSystemQuad::fillQuadIndices() {
    if (!_indices) return;
    for (int i = 0; i < _totalParticles; ++i) {
        const auto base = static_cast<GLushort>(i * 4);
        GLushort* at = _indices + static_cast<std::size_t>(i) * kIndicesPerQuad;
        at[0] = base;
        at[1] = static_cast<GLushort>(base + 1);
        at[2] = static_cast<GLushort>(base + 2);
        at[3] = static_cast<GLushort>(base + 3);
        at[4] = static_cast<GLushort>(base + 2);
        at[5] = static_cast<GLushort>(base + 1);
    }
}

// Zeroing the names makes a repeated call harmless, and a zero _vbos[0] tells postStep that there
// is no buffer to fill. It needs the GL context current whenever a name is set.
void ParticleSystemQuad::deleteGLBuffers() {
    if (_vbos[0] || _vbos[1]) glDeleteBuffers(2, _vbos);
    _vbos[0] = _vbos[1] = 0;
    if (_vao) {
        glDeleteVertexArrays(1, &_vao);
        // Resets the binding through the state cache, so that the deleted name is not left as its
        // current VAO.
        GL::bindVAO(0);
        _vao = 0;
    }
}

void ParticleSystemQuad::setupGLBuffers() {
    if (glEnvironment().supportsShareableVAO()) {
        setupBuffersWithVAO();
    } else {
        setupBuffers();
    }
}

// Records the vertex layout and index buffer in a VAO, so that binding it restores both. The old
// names are deleted first, which lets this run again after a change of size.
void ParticleSystemQuad::setupBuffersWithVAO() {
    deleteGLBuffers();
    glGenVertexArrays(1, &_vao);
    GL::bindVAO(_vao);
    glGenBuffers(2, _vbos);
    glBindBuffer(GL_ARRAY_BUFFER, _vbos[0]);
    // Dynamic, because postStep rewrites the vertices; the indices further down depend on the quad
    // number alone and are uploaded as static.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(kQuadBytes * static_cast<std::size_t>(_totalParticles)),
                 _quads, GL_DYNAMIC_DRAW);
    const auto stride = static_cast<GLsizei>(sizeof(V3F_C4B_T2F));
    glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_POSITION);
    // Two floats are read although a vertex stores three; GL supplies 0 for z. The stride is one
    // whole vertex, since position, colour and texture coordinates are interleaved.
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const GLvoid*>(offsetof(V3F_C4B_T2F, vertices)));
    glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_COLOR);
    // GL_TRUE normalises the bytes, so 255 reaches the shader as 1.0.
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<const GLvoid*>(offsetof(V3F_C4B_T2F, colors)));
    glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_TEX_COORD);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const GLvoid*>(offsetof(V3F_C4B_T2F, texCoords)));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _vbos[1]);
    glBufferData(
        GL_ELEMENT_ARRAY_BUFFER,
        static_cast<GLsizeiptr>(sizeof(GLushort) * kIndicesPerQuad * static_cast<std::size_t>(_totalParticles)),
        _indices, GL_STATIC_DRAW);
    // The VAO has to be unbound before the index buffer: the element array binding is part of VAO
    // state, and clearing it first would strip the indices from the VAO. The array buffer is not,
    // as glVertexAttribPointer has already captured it.
    GL::bindVAO(0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Does the same uploads without a VAO. No attribute layout is recorded, so the pointers have to be
// set by whatever draws from these buffers.
void ParticleSystemQuad::setupBuffers() {
    deleteGLBuffers();
    glGenBuffers(2, _vbos);
    glBindBuffer(GL_ARRAY_BUFFER, _vbos[0]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(kQuadBytes * static_cast<std::size_t>(_totalParticles)),
                 _quads, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _vbos[1]);
    glBufferData(
        GL_ELEMENT_ARRAY_BUFFER,
        static_cast<GLsizeiptr>(sizeof(GLushort) * kIndicesPerQuad * static_cast<std::size_t>(_totalParticles)),
        _indices, GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// The names must be zero before setupGLBuffers, which begins by deleting whatever names it finds;
// in the new context those numbers could belong to other objects. The vertex data survive in the
// arrays and are uploaded again.
void ParticleSystemQuad::listenRendererRecreated(EventCustom*) {
    // The old names died with the old context: forget them without deleting.
    _vbos[0] = _vbos[1] = 0;
    _vao = 0;
    if (!_batchNode) setupGLBuffers();
}

// Uploads _totalParticles quads, not just the live ones. While batched, _quads is null and nothing
// is uploaded.
void ParticleSystemQuad::postStep() {
    if (!_quads || !_vbos[0]) return;
    glBindBuffer(GL_ARRAY_BUFFER, _vbos[0]);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(kQuadBytes * static_cast<std::size_t>(_totalParticles)),
                    _quads);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// --- texture ---------------------------------------------------------------------------------

V3F_C4B_T2F_Quad* ParticleSystemQuad::quadRange() {
    // In a batch node the pointer leads into an array shared with other systems, so a caller must
    // stay within this system's own range, counted from _atlasIndex.
    if (_batchNode) {
        TextureAtlas* atlas = _batchNode->getTextureAtlas();
        return atlas ? atlas->getQuads() + _atlasIndex : nullptr;
    }
    return _quads;
}

// Scales a rect from points to pixels and divides it by the texture's pixel size. With a scale of
// 2, a 256 x 128 texture and the rect (10, 20, 30, 40), the pixel rect is (20, 40, 60, 80): left
// is 20/256, right 80/256, top 40/128 and bottom 120/128.
void ParticleSystemQuad::setTexCoordsForRect(const Rect& pointRect) {
    Director* d = director();
    const float scale = d ? d->getContentScaleFactor() : 1.0f;
    const Rect rect(pointRect.origin.x * scale, pointRect.origin.y * scale, pointRect.size.width * scale,
                    pointRect.size.height * scale);
    float wide = pointRect.size.width;
    float high = pointRect.size.height;
    if (_texture) {
        wide = static_cast<float>(_texture->getPixelsWide());
        high = static_cast<float>(_texture->getPixelsHigh());
    }
    const float left = rect.origin.x / wide;
    const float right = (rect.origin.x + rect.size.width) / wide;
    const float top = rect.origin.y / high;
    const float bottom = (rect.origin.y + rect.size.height) / high;

    V3F_C4B_T2F_Quad* quads = quadRange();
    if (!quads) return;
    // Slots without a live particle are covered too: updateParticleQuads never touches texture
    // coordinates, so a particle born later relies on finding them in its slot.
    const int count = std::min(_totalParticles, _allocatedParticles);
    for (int i = 0; i < count; ++i) {
        quads[i].tl.texCoords = {left, top};
        quads[i].tr.texCoords = {right, top};
        quads[i].bl.texCoords = {left, bottom};
        quads[i].br.texCoords = {right, bottom};
    }
}

void ParticleSystemQuad::resetTexCoords() {
    if (!_texture) return;
    const Size size = _texture->getContentSize();
    setTexCoordsForRect(Rect(0, 0, size.width, size.height));
}

void ParticleSystemQuad::setTextureWithRect(Texture2D* texture, const Rect& rect) {
    if (!texture) {
        log("Particle system: a null texture is refused");
        return;
    }
    // Textures are compared by GL name, and an equal name keeps the current object. The call is
    // qualified because this class's own setTexture leads back here and would recurse. The
    // coordinates follow, as they divide by the size of the texture now set.
    if (!_texture || texture->getName() != _texture->getName()) ParticleSystem::setTexture(texture);
    setTexCoordsForRect(rect);
}

void ParticleSystemQuad::setTexture(Texture2D* texture) {
    if (!texture) {
        log("Particle system: a null texture is refused");
        return;
    }
    const Size size = texture->getContentSize();
    setTextureWithRect(texture, Rect(0, 0, size.width, size.height));
}

void ParticleSystemQuad::setDisplayFrame(SpriteFrame* spriteFrame) {
    if (!spriteFrame || !spriteFrame->getTexture()) {
        log("Particle system: a null sprite frame is refused");
        return;
    }
    setTextureWithRect(spriteFrame->getTexture(), spriteFrame->getRect());
}

// --- batch node and capacity ---------------------------------------------------------------------

void ParticleSystemQuad::setBatchNode(ParticleBatchNode* batchNode) {
    if (_batchNode == batchNode || !acceptsBatchNode(batchNode)) return;
    // Kept because the base call replaces _batchNode, while the texture of the old batch node is
    // still needed below.
    ParticleBatchNode* oldBatch = _batchNode;
    ParticleSystem::setBatchNode(batchNode);

    // A move straight from one batch node to another matches neither branch: such a system has no
    // arrays of its own to restore or give up.
    if (!batchNode) {
        // Drawing by itself again, with the texture it was batched with.
        if (!allocateQuadArrays()) return;
        fillQuadIndices();
        if (oldBatch && oldBatch->getTexture()) setTexture(oldBatch->getTexture());
        setupGLBuffers();
    } else if (!oldBatch) {
        // Its current quads go into its range, so it shows the same particles
        // until the next update.
        TextureAtlas* atlas = batchNode->getTextureAtlas();
        // The copy spans _totalParticles quads starting at _atlasIndex, so it is made only when
        // the batch node confirms that range; otherwise it could overwrite the quads of other
        // systems.
        if (atlas && _quads && batchNode->holdsRange(_atlasIndex, _totalParticles)) {
            std::memcpy(atlas->getQuads() + _atlasIndex, _quads,
                        kQuadBytes * static_cast<std::size_t>(_totalParticles));
        }
        giveUpQuads(_quads, _indices);
        _quads = nullptr;
        _indices = nullptr;
        deleteGLBuffers();
    }
}

void ParticleSystemQuad::setTotalParticles(int totalParticles) {
    if (totalParticles < 0) totalParticles = 0;
    // The system keeps its size and its live particles.
    if (!particleCountAllowed(totalParticles)) return;
    ParticleBatchNode* batch = _batchNode;
    // An unchanged total still resets the system below, but needs no new range and so no trip out
    // of the batch node.
    const bool rebatch = batch && totalParticles != _totalParticles;
    if (rebatch && _detaching) {
        // Its range goes back when its removal ends: a size changed now
        // would give back a range the batch never reserved.
        log("Particle system: a system leaving its batch node keeps its size until it has left");
        return;
    }
    // The exit handlers the removal below runs may let go of the batch node
    // or of this system: both are held until the system is back and reset.
    // The system is let go of last, as the batch may be what holds it.
    const ScopedRetain keep(rebatch ? this : nullptr);
    // Locals are destroyed in reverse order, so the batch node is let go of first and this system
    // second. Swapping the two declarations would reverse that.
    const ScopedRetain keepBatch(rebatch ? batch : nullptr);
    if (rebatch) {
        // The batch atlas holds the old range: leave the batch node and come
        // back with the new size, so that it reserves the new range.
        const int zOrder = _localZOrder;
        const int tag = _tag;
        batch->removeChild(this, false);
        resize(totalParticles);
        // When resize reuses the arrays it leaves the live count alone. Going from 100 to 50 with
        // 80 alive, the count drops to 50 here, before the system joins a range of 50.
        _particleCount = std::min(_particleCount, _totalParticles);
        batch->addChild(this, zOrder, tag);
    } else {
        resize(totalParticles);
    }
    // The rate at which births over one lifetime add up to the total: 150 particles living 3
    // seconds give 50 a second. It reads the member, not the argument, because resize keeps the
    // old total when memory runs out.
    _emissionRate = static_cast<float>(_totalParticles) / _life;
    resetSystem();
}

// _allocatedParticles is the size of the arrays and _totalParticles the part in use. Shrinking
// from 100 to 40 lowers just the latter, so a return to 100 needs no allocation.
void ParticleSystemQuad::resize(int totalParticles) {
    if (totalParticles <= _allocatedParticles) {
        _totalParticles = totalParticles;
        return;
    }
    // New arrays first: a failure keeps the old ones, all of one size.
    ParticleData grown;
    V3F_C4B_T2F_Quad* quads = nullptr;
    GLushort* indices = nullptr;
    // If the particle data fail, the quads are not attempted; if the quads fail, allocateQuads has
    // already freed its own arrays. That leaves only grown to release.
    if (!grown.init(totalParticles) || !allocateQuads(totalParticles, &quads, &indices)) {
        grown.release();
        log("Particle system: not enough memory for %d particles; keeping %d", totalParticles, _allocatedParticles);
        return;
    }
    _particleData.release();
    _particleData = grown;
    giveUpQuads(_quads, _indices);
    _quads = quads;
    _indices = indices;
    _allocatedParticles = totalParticles;
    _totalParticles = totalParticles;
    // The particle data are new: nothing lives in them yet.
    _particleCount = 0;
    // The new arrays are zero-filled, so indices and texture coordinates have to be written again.
    // The coordinates come after the upload and reach the GL buffer with the next postStep.
    fillQuadIndices();
    setupGLBuffers();
    resetTexCoords();
}

// --- quads ---------------------------------------------------------------------------------------

void ParticleSystemQuad::updateParticleQuads() {
    if (_particleCount <= 0) return;
    V3F_C4B_T2F_Quad* quads = quadRange();
    if (!quads) return;
    // The atlas is shared, so a live count beyond the reserved range would write over another
    // system's quads. Nothing is written in that case.
    if (_batchNode && (_particleCount > _totalParticles || !_batchNode->holdsRange(_atlasIndex, _particleCount))) {
        return;
    }
    const ParticleData& p = _particleData;
    const int count = _particleCount;
    const Vec2 current = currentOrigin();
    // Batched quads do not pass through this node's transform, so its position is added here.
    // Outside a batch node, draw hands the transform to the renderer and adding it here would
    // count it twice.
    const Vec2 offset = _batchNode ? _position : Vec2::ZERO;

    // Centres first, into the quads' top-left corners as scratch.
    if (_positionType == PositionType::FREE) {
        // Subtracts how far the emitter has moved since the particle's birth, measured in node
        // space, so the particle stays put in the world. Born with the emitter at x 100 and now at
        // 130, unrotated and unscaled, a particle at 5 is placed at 5 - 30 = -25, which is still
        // 105 in the world.
        const Mat4 worldToNode = getWorldToNodeTransform();
        Vec3 p1(current.x, current.y, 0);
        worldToNode.transformPoint(&p1);
        for (int i = 0; i < count; ++i) {
            Vec3 p2(p.startPosX[i], p.startPosY[i], 0);
            worldToNode.transformPoint(&p2);
            const float dx = p1.x - p2.x;
            const float dy = p1.y - p2.y;
            quads[i].tl.vertices.x = p.posX[i] - (dx - offset.x);
            quads[i].tl.vertices.y = p.posY[i] - (dy - offset.y);
        }
    } else if (_positionType == PositionType::RELATIVE) {
        // The same correction without the matrix, as both origins are already in one space: with
        // the origin now at 50, a start at 40 and a position of 5, x becomes -5.
        for (int i = 0; i < count; ++i) {
            quads[i].tl.vertices.x = p.posX[i] - (current.x - p.startPosX[i]) + offset.x;
            quads[i].tl.vertices.y = p.posY[i] - (current.y - p.startPosY[i]) + offset.y;
        }
    } else {
        // No correction for movement: these particles travel along with the emitter.
        for (int i = 0; i < count; ++i) {
            quads[i].tl.vertices.x = p.posX[i] + offset.x;
            quads[i].tl.vertices.y = p.posY[i] + offset.y;
        }
    }

    for (int i = 0; i < count; ++i) {
        V3F_C4B_T2F_Quad& quad = quads[i];
        // The centre must be read out before the corners are written, since the top-left corner
        // that holds it is overwritten below.
        const float cx = quad.tl.vertices.x;
        const float cy = quad.tl.vertices.y;
        const float h = p.size[i] * 0.5f;
        // Negated because a positive rotation turns clockwise, while the formula below turns
        // counter-clockwise. With size 10 and rotation 90, h is 5, c is 0 and s is -1, so the
        // bottom-left corner lands at (cx - 5, cy + 5), where the top-left one was.
        const float r = -p.rotation[i] * kDegreesToRadians;
        const float c = std::cos(r);
        const float s = std::sin(r);
        // corner (a, b) -> (a c - b s + cx, a s + b c + cy)
        quad.bl.vertices.x = -h * c + h * s + cx;
        quad.bl.vertices.y = -h * s - h * c + cy;
        quad.br.vertices.x = h * c + h * s + cx;
        quad.br.vertices.y = h * s - h * c + cy;
        quad.tr.vertices.x = h * c - h * s + cx;
        quad.tr.vertices.y = h * s + h * c + cy;
        quad.tl.vertices.x = -h * c - h * s + cx;
        quad.tl.vertices.y = -h * s + h * c + cy;
    }

    for (int i = 0; i < count; ++i) {
        const float a = p.colorA[i];
        Color4B colour;
        // With this flag the colour is multiplied by its alpha beforehand. Red 1 with alpha 0.5
        // gives bytes 127 and 127; without the flag it gives 255 and 127.
        if (_opacityModifyRGB) {
            colour = {colourByte(p.colorR[i] * a), colourByte(p.colorG[i] * a), colourByte(p.colorB[i] * a),
                      colourByte(a)};
        } else {
            colour = {colourByte(p.colorR[i]), colourByte(p.colorG[i]), colourByte(p.colorB[i]), colourByte(a)};
        }
        quads[i].tl.colors = colour;
        quads[i].bl.colors = colour;
        quads[i].tr.colors = colour;
        quads[i].br.colors = colour;
    }
}

void ParticleSystemQuad::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    // _quads is null inside a batch node, which is what keeps a batched system from drawing
    // itself.
    if (_particleCount <= 0 || !_quads || !renderer) return;
    // One command addresses at most QuadCommand::kMaxQuads quads (16-bit
    // indices): a larger system goes out as consecutive commands, which the
    // renderer still batches.
    ssize_t first = 0;
    for (std::size_t command = 0; first < _particleCount; ++command) {
        // The last command takes the remainder: a system of two full commands plus 5 quads goes
        // out as kMaxQuads, kMaxQuads and 5.
        const ssize_t count = std::min<ssize_t>(_particleCount - first, QuadCommand::kMaxQuads);
        // Commands are numbered in order, so at most one is missing at this point. They are kept
        // for later frames, and each is allocated separately because the renderer is given its
        // address, which must not move when the vector grows.
        if (command > 0 && command > _moreQuadCommands.size()) {
            _moreQuadCommands.push_back(std::make_unique<QuadCommand>());
        }
        QuadCommand& quadCommand = command == 0 ? _quadCommand : *_moreQuadCommands[command - 1];
        // The command receives a pointer into _quads, which is why replaced arrays go through
        // giveUpQuads.
        quadCommand.init(_globalZOrder, _texture, getGLProgramState(), _blendFunc, _quads + first, count, transform,
                         flags);
        renderer->addCommand(&quadCommand);
        first += count;
    }
}

}  // namespace stage2d
