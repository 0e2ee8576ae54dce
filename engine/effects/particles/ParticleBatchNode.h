#pragma once

#include <string>
#include <vector>

#include "foundation/base/Protocols.h"
#include "renderer/commands/BatchCommand.h"
#include "scene/node/Node.h"

namespace stage2d {

class ParticleSystem;
class ParticleSystemQuad;
class Texture2D;
class TextureAtlas;

// Draws several particle systems of one texture and one blend function with a
// single draw call. Each child, a ParticleSystemQuad, owns a contiguous range
// of the node's texture atlas (its atlas index and its total particles) and
// writes its particles there during its update; children are never visited or
// drawn on their own. The ranges follow the children's local Z order, so the
// draw paints lower Z orders first.
//
// Refused with a log line, leaving the atlas as it was: a child that is not a
// ParticleSystemQuad, a node that is not a child, indices outside the children
// or the atlas, and a child the atlas cannot grow for. A node made by the
// constructor alone (or whose atlas a script cleared) has no atlas: it draws
// nothing and refuses children until initialised.
//
// Ownership: the node holds one reference to its atlas. Main thread only.
class ParticleBatchNode : public Node, public TextureProtocol {
public:
    static constexpr int kDefaultCapacity = 500;

    static ParticleBatchNode* create(const std::string& imageFile, int capacity = kDefaultCapacity);
    static ParticleBatchNode* createWithTexture(Texture2D* texture, int capacity = kDefaultCapacity);

    // Only the constructor: no atlas until an initialiser runs.
    ParticleBatchNode() = default;

    // Always true; a texture that cannot be loaded leaves an atlas without one.
    bool initWithTexture(Texture2D* texture, int capacity);
    bool initWithFile(const std::string& imageFile, int capacity);

    // Reserves the system's quads at atlas quad `index` (0 .. quads in use).
    void insertChild(ParticleSystem* system, int index);
    void removeChildAtIndex(int index, bool cleanup);
    // Hides one quad of the atlas (it collapses to a point).
    void disableParticle(int particleIndex);
    // Whether quads index .. index + count - 1 lie inside the atlas.
    bool holdsRange(int index, int count) const;

    TextureAtlas* getTextureAtlas() const { return _textureAtlas; }
    void setTextureAtlas(TextureAtlas* atlas);

    Texture2D* getTexture() const override;
    void setTexture(Texture2D* texture) override;
    void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }

    // --- node overrides ------------------------------------------------------------
    using Node::addChild;
    void addChild(Node* child, int zOrder, int tag) override;
    void addChild(Node* child, int zOrder, const std::string& name) override;
    void removeChild(Node* child, bool cleanup) override;
    void reorderChild(Node* child, int zOrder) override;
    // The children are kept in order as they come: nothing to sort.
    void sortAllChildren() override {}
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

    const BatchCommand& getBatchCommand() const { return _batchCommand; }

protected:
    ~ParticleBatchNode() override;

    // A system that leaves, by whichever removal, gives its range of the
    // atlas back and draws by itself again.
    void childLeft(Node* child, const Vector<Node*>& list) override;

private:
    // The child as a quad system this node can take; null (with a log line) otherwise.
    ParticleSystemQuad* acceptedChild(Node* child);
    // Makes room for `quads` more quads; false (with a log line) when the atlas cannot grow.
    bool reserveQuads(int quads);
    void addChildSorted(ParticleSystemQuad* child, int zOrder, int tag, const std::string* name);
    void renumberAtlasIndexes();

    TextureAtlas* _textureAtlas = nullptr;
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    BatchCommand _batchCommand;
};

}  // namespace stage2d
