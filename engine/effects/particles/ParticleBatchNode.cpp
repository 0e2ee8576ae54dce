/*
 * Keeps the quads of many particle systems in one texture atlas and submits them to the renderer
 * as one batch command. Adding a child finds its place by Z order, grows the atlas if needed,
 * reserves a range of quads and then links the child to this node; childLeft gives the range back.
 * The order of _children and the particle totals decide where each range starts, so
 * renumberAtlasIndexes has to run after a child is added, moved or taken out. An atlas must be in
 * place before children can be added.
 */
#include "effects/particles/ParticleBatchNode.h"

#include <algorithm>
#include <new>

#include "effects/particles/ParticleSystemQuad.h"
#include "foundation/base/Log.h"
#include "foundation/base/ScopedRetain.h"
#include "renderer/atlas/TextureAtlas.h"
#include "renderer/core/Renderer.h"
#include "renderer/gl/GLProgram.h"
#include "renderer/gl/GLProgramState.h"
#include "renderer/texture/Texture2D.h"
#include "renderer/texture/TextureCache.h"
#include "scene/director/Director.h"

namespace stage2d {

// The node comes back autoreleased, so a caller that wants to keep it must retain it or add it to
// a parent.
ParticleBatchNode* ParticleBatchNode::create(const std::string& imageFile, int capacity) {
    auto* node = new (std::nothrow) ParticleBatchNode();
    if (node && node->initWithFile(imageFile, capacity)) {
        node->autorelease();
        return node;
    }
    if (node) node->release();
    return nullptr;
}

ParticleBatchNode* ParticleBatchNode::createWithTexture(Texture2D* texture, int capacity) {
    auto* node = new (std::nothrow) ParticleBatchNode();
    if (node && node->initWithTexture(texture, capacity)) {
        node->autorelease();
        return node;
    }
    if (node) node->release();
    return nullptr;
}

// The static cast relies on acceptedChild, which admits nothing but ParticleSystemQuad; a new way
// of adding children must keep that check.
ParticleBatchNode::~ParticleBatchNode() {
    // A child that outlives the node (a script holds it) draws by itself again
    // instead of writing into the freed atlas.
    for (Node* child : _children) static_cast<ParticleSystemQuad*>(child)->setBatchNode(nullptr);
    if (_textureAtlas) _textureAtlas->release();
}

// Without a director or a texture cache the null texture is passed on, and initialisation goes
// ahead with an atlas that has no texture.
bool ParticleBatchNode::initWithFile(const std::string& imageFile, int capacity) {
    Director* d = director();
    TextureCache* cache = d ? d->getTextureCache() : nullptr;
    return initWithTexture(cache ? cache->addImage(imageFile) : nullptr, capacity);
}

bool ParticleBatchNode::initWithTexture(Texture2D* texture, int capacity) {
    auto* atlas = new (std::nothrow) TextureAtlas();
    if (atlas && !atlas->initWithTexture(texture, capacity)) {
        // A capacity the atlas cannot hold: an empty one that grows with its children.
        atlas->initWithTexture(texture, 0);
    }
    // The new atlas starts with one reference and the setter adds a second, so the release below
    // leaves just the node's own. Without it the atlas would outlive the node.
    setTextureAtlas(atlas);
    if (atlas) atlas->release();
    _children.reserve(static_cast<std::size_t>(capacity > 0 ? capacity : 0));
    _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    if (GLProgramState* state =
            GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR, texture)) {
        setGLProgramState(state);
    }
    return true;
}

// Retaining before releasing matters when the same atlas is set again: the opposite order could
// destroy it while it is still needed.
void ParticleBatchNode::setTextureAtlas(TextureAtlas* atlas) {
    if (atlas) atlas->retain();
    if (_textureAtlas) _textureAtlas->release();
    _textureAtlas = atlas;
}

Texture2D* ParticleBatchNode::getTexture() const { return _textureAtlas ? _textureAtlas->getTexture() : nullptr; }

void ParticleBatchNode::setTexture(Texture2D* texture) {
    if (!_textureAtlas) {
        log("ParticleBatchNode: no atlas to take the texture");
        return;
    }
    _textureAtlas->setTexture(texture);
    // The blend function changes only while it is still the premultiplied default, so one chosen
    // by the caller or taken from the first child survives a texture change.
    if (texture && !texture->hasPremultipliedAlpha() && _blendFunc == BlendFunc::ALPHA_PREMULTIPLIED) {
        _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    }
}

bool ParticleBatchNode::holdsRange(int index, int count) const {
    // The sum index + count is avoided because it could overflow an int. With a capacity of 500
    // and index 490, a count of 10 passes and 11 fails; an index beyond the capacity makes the
    // right side negative, so it fails for each count.
    return _textureAtlas && index >= 0 && count >= 0 && count <= _textureAtlas->getCapacity() - index;
}

// --- children ------------------------------------------------------------------------------

ParticleSystemQuad* ParticleBatchNode::acceptedChild(Node* child) {
    if (!child) return nullptr;
    if (!_textureAtlas) {
        log("ParticleBatchNode: no atlas yet, the child is refused");
        return nullptr;
    }
    // Other methods cast the children to ParticleSystemQuad without checking, so this is the one
    // place where the type is tested.
    auto* system = dynamic_cast<ParticleSystemQuad*>(child);
    if (!system) {
        log("ParticleBatchNode: only particle systems drawn as quads can be children");
        return nullptr;
    }
    if (refusesChild(child, "ParticleBatchNode::addChild")) return nullptr;
    // Room is made last, after the other refusals, so that a child turned away for its type or its
    // parent does not enlarge the atlas.
    if (!reserveQuads(system->getTotalParticles())) return nullptr;
    return system;
}

bool ParticleBatchNode::reserveQuads(int quads) {
    const ssize_t inUse = _textureAtlas->getTotalQuads();
    const ssize_t capacity = _textureAtlas->getCapacity();
    if (inUse + quads <= capacity) return true;
    if (!_textureAtlas->resizeCapacity(inUse + quads)) {
        log("ParticleBatchNode: the atlas cannot grow to %zd quads", inUse + quads);
        return false;
    }
    // The atlas grows to exactly the quads needed, so the added room is at its end. With a
    // capacity of 500, 450 quads in use and 100 wanted, it grows to 550 and quads 450 to 549 are
    // blanked, which keeps stale or uninitialised vertices out of the draw.
    _textureAtlas->fillWithEmptyQuadsFromIndex(_textureAtlas->getCapacity() - quads, quads);
    return true;
}

void ParticleBatchNode::addChild(Node* child, int zOrder, int tag) {
    if (ParticleSystemQuad* system = acceptedChild(child)) addChildSorted(system, zOrder, tag, nullptr);
}

// The tag 0 passed here is not stored: addChildSorted sets either the name or the tag, depending
// on whether the name pointer is null.
void ParticleBatchNode::addChild(Node* child, int zOrder, const std::string& name) {
    if (ParticleSystemQuad* system = acceptedChild(child)) addChildSorted(system, zOrder, 0, &name);
}

void ParticleBatchNode::addChildSorted(ParticleSystemQuad* child, int zOrder, int tag, const std::string* name) {
    // The child's enter handler may remove it, or this node.
    auto keep = ScopedRetain::ifReferenced(this);
    auto keepChild = ScopedRetain::ifReferenced(child);
    // One draw call has one blend function, so the first child decides it for the batch; later
    // children do not change it.
    if (_children.empty()) setBlendFunc(child->getBlendFunc());

    // After the children of an equal or lower Z order.
    std::size_t position = 0;
    while (position < _children.size() && _children.at(position)->getLocalZOrder() <= zOrder) ++position;
    _children.insert(position, child);
    if (name) {
        // The caller's string could be the child's own name, which setName is about to change, so
        // a copy is handed over.
        const std::string copy = *name;
        child->setName(copy);
    } else {
        child->setTag(tag);
    }
    child->setLocalZOrder(zOrder);
    child->setParent(this);

    // The child's range goes into the atlas before its enter handlers run:
    // they may take it or others out, add others or resize it, and each of
    // those keeps the atlas in step with the children only from a batch that
    // already is.
    int atlasIndex = 0;
    // The range starts where the previous sibling's ends: a sibling at atlas index 100 with 50
    // particles gives 150. The first child starts at 0.
    if (position > 0) {
        auto* previous = static_cast<ParticleSystem*>(_children.at(position - 1));
        atlasIndex = previous->getAtlasIndex() + previous->getTotalParticles();
    }
    insertChild(child, atlasIndex);
    child->setBatchNode(this);
    if (entersAddedChildren()) {
        // Told of this node's finished transition there, when it has finished.
        enterChild(child);
        // Added while this node enters, it hears of the finished transition
        // with the rest, from this node's own later event; moved elsewhere by
        // its enter handlers, it is no longer this node's to tell.
        if (_running && !_isTransitionFinished && child->isRunning() && child->getParent() == this) {
            child->onEnterTransitionDidFinish();
        }
    }
}

// Expects the system to be in _children already, at the place that matches index, because the
// renumbering at the end derives the ranges from that order. An index equal to the quads in use
// appends. A refusal leaves the system's atlas index as it was.
void ParticleBatchNode::insertChild(ParticleSystem* system, int index) {
    if (!system || !_textureAtlas) return;
    const ssize_t inUse = _textureAtlas->getTotalQuads();
    if (index < 0 || index > inUse) {
        log("ParticleBatchNode: atlas index %d outside the %zd quads in use", index, inUse);
        return;
    }
    const int total = system->getTotalParticles();
    if (!reserveQuads(total)) return;
    system->_atlasIndex = index;
    if (index + total != inUse) _textureAtlas->moveQuadsFromIndex(index, index + total);
    _textureAtlas->increaseTotalQuadsWith(total);
    renumberAtlasIndexes();
}

// Checks membership and leaves the atlas alone: the range is given back in childLeft, so that
// other ways of removing a child release it too.
void ParticleBatchNode::removeChild(Node* child, bool cleanup) {
    if (!child) return;
    if (!_children.contains(child)) {
        log("ParticleBatchNode: the node to remove is not a child");
        return;
    }
    Node::removeChild(child, cleanup);
}

void ParticleBatchNode::childLeft(Node* child, const Vector<Node*>& list) {
    // Every quad system this node took holds a range from its addChild on,
    // whatever a script did to its batch link meanwhile.
    if (auto* quadSystem = dynamic_cast<ParticleSystemQuad*>(child); quadSystem && _textureAtlas) {
        // The range is found through the child's old atlas index, so this must come before the
        // renumbering. If 300 quads are in use and the child holds 100 to 199, the later quads
        // close the gap, the total becomes 200 and the freed tail, 200 to 299, is blanked.
        const int total = quadSystem->getTotalParticles();
        _textureAtlas->removeQuadsAtIndex(quadSystem->getAtlasIndex(), total);
        _textureAtlas->fillWithEmptyQuadsFromIndex(_textureAtlas->getTotalQuads(), total);
    }
    if (auto* system = dynamic_cast<ParticleSystem*>(child); system && system->getBatchNode() == this) {
        system->setBatchNode(nullptr);
    }
    // Counts on the leaving child being out of _children by now; otherwise its particles would
    // still shift the ranges behind it.
    renumberAtlasIndexes();
    Node::childLeft(child, list);
}

void ParticleBatchNode::removeChildAtIndex(int index, bool cleanup) {
    if (index < 0 || static_cast<std::size_t>(index) >= _children.size()) {
        log("ParticleBatchNode: no child at %d among %zu", index, _children.size());
        return;
    }
    removeChild(_children.at(static_cast<std::size_t>(index)), cleanup);
}

void ParticleBatchNode::reorderChild(Node* child, int zOrder) {
    if (!child || !_children.contains(child)) {
        log("ParticleBatchNode: the node to reorder is not a child");
        return;
    }
    if (zOrder == child->getLocalZOrder()) return;
    auto* system = static_cast<ParticleSystemQuad*>(child);

    // The new place is before the first child with a higher Z order, or at the end. If the moved
    // child stands before that place, erasing it shifts the rest down by one, hence the decrement.
    // With Z orders 0, 1, 2, moving the first child to 1 finds index 2 and corrects it to 1;
    // moving the last to 0 finds index 1 and needs no correction.
    std::size_t newIndex = _children.size();
    std::size_t oldIndex = 0;
    bool metChild = false;
    bool foundNew = false;
    for (std::size_t i = 0; i < _children.size(); ++i) {
        Node* node = _children.at(i);
        if (!foundNew && node->getLocalZOrder() > zOrder) {
            newIndex = i;
            foundNew = true;
        }
        if (node == child) {
            oldIndex = i;
            metChild = !foundNew;
        }
    }
    if (metChild) --newIndex;

    if (oldIndex != newIndex) {
        // The extra reference keeps the child alive between the erase and the insert, when the
        // list does not hold it.
        child->retain();
        _children.erase(_children.begin() + static_cast<std::ptrdiff_t>(oldIndex));
        _children.insert(newIndex, child);
        child->release();
        // Saved before the renumbering overwrites it: the atlas needs both the old and the new
        // start to move the quads.
        const int oldAtlasIndex = system->getAtlasIndex();
        renumberAtlasIndexes();
        if (_textureAtlas) {
            _textureAtlas->moveQuadsFromIndex(oldAtlasIndex, system->getTotalParticles(), system->getAtlasIndex());
        }
        system->updateWithNoTime();
    }
    child->setLocalZOrder(zOrder);
}

// A running sum in child order: totals of 100, 50 and 200 give the indexes 0, 100 and 150. It
// changes only the indexes, so callers must move the quads themselves.
void ParticleBatchNode::renumberAtlasIndexes() {
    int index = 0;
    for (Node* child : _children) {
        auto* system = static_cast<ParticleSystem*>(child);
        system->_atlasIndex = index;
        index += system->getTotalParticles();
    }
}

// With all four corners at the same x and y the quad covers no area, so it stays in the range
// without being seen. The bound is the capacity, not the quads in use, so a free slot is accepted
// too.
void ParticleBatchNode::disableParticle(int particleIndex) {
    if (!_textureAtlas || particleIndex < 0 || particleIndex >= _textureAtlas->getCapacity()) {
        log("ParticleBatchNode: quad %d is outside the atlas", particleIndex);
        return;
    }
    V3F_C4B_T2F_Quad& quad = _textureAtlas->getQuads()[particleIndex];
    quad.tl.vertices.x = quad.tl.vertices.y = 0.0f;
    quad.bl.vertices.x = quad.bl.vertices.y = 0.0f;
    quad.tr.vertices.x = quad.tr.vertices.y = 0.0f;
    quad.br.vertices.x = quad.br.vertices.y = 0.0f;
}

// --- drawing -------------------------------------------------------------------------------

void ParticleBatchNode::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    Director* d = director();
    if (!_visible || d == nullptr) return;
    // Done before the camera test, so the transform is brought up to date even when the visiting
    // camera skips this node.
    const uint32_t flags = processParentFlags(parentTransform, parentFlags);
    if (isVisitableByVisitingCamera()) {
        using Stack = Director::MatrixStackType;
        d->pushMatrix(Stack::MATRIX_STACK_MODELVIEW);
        d->loadMatrix(Stack::MATRIX_STACK_MODELVIEW, _modelViewTransform);
        draw(renderer, _modelViewTransform, flags);
        d->popMatrix(Stack::MATRIX_STACK_MODELVIEW);
    }
}

void ParticleBatchNode::draw(Renderer* renderer, const Mat4&, uint32_t flags) {
    if (!_textureAtlas || _textureAtlas->getTotalQuads() == 0 || !renderer) return;
    // The command is a member because the renderer is given its address, and a local one would be
    // gone once this method returns.
    _batchCommand.init(_globalZOrder, getGLProgram(), _blendFunc, _textureAtlas, _modelViewTransform, flags);
    renderer->addCommand(&_batchCommand);
}

}  // namespace stage2d
