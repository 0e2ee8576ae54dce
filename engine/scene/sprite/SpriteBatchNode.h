#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

#include "foundation/base/Protocols.h"
#include "renderer/commands/BatchCommand.h"
#include "scene/node/Node.h"

namespace stage2d {

class Sprite;
class Texture2D;
class TextureAtlas;

// Draws many sprites of one texture with a single draw call. Every sprite
// added to the batch node, and every sprite below such a sprite, gets one
// quad slot of the node's texture atlas (its atlas index) and writes its quad
// there instead of drawing itself. The node keeps its descendants in
// atlas-index order: descendant i has atlas index i and its quad in slot i.
//
// The batch node does not visit its children: its draw updates the dirty
// quads and submits one batch command for the whole atlas.
//
// Children must be sprites: anything else is refused with a log line. The
// atlas indexes its quads with 16 bits, so it holds at most
// TextureAtlas::kMaxCapacity quads; a sprite whose subtree would go beyond
// that is refused with a log line (as is a failed growth).
//
// A null sprite, and a node made by the constructor alone (no atlas yet),
// make the operations below change nothing.
//
// Ownership: the atlas is the node's; the descendant list does not retain
// (the child tree does). A sprite can leave the tree by ways the batch never
// hears of (a parent no longer drawn by the batch lets it go, say): a sprite
// that goes leaves every list still holding it. Main thread only.
class SpriteBatchNode : public Node, public TextureProtocol {
public:
    static constexpr ssize_t kDefaultCapacity = 29;

    // Null when the texture is null or the file cannot be loaded. A capacity
    // of zero or less is the default.
    static SpriteBatchNode* createWithTexture(Texture2D* texture, ssize_t capacity = kDefaultCapacity);
    static SpriteBatchNode* create(const std::string& fileImage, ssize_t capacity = kDefaultCapacity);

    // Only the constructor, without init: scripts' "new" makes nodes this way.
    SpriteBatchNode() = default;

    // An empty texture and the default capacity.
    bool init() override;
    bool initWithTexture(Texture2D* texture, ssize_t capacity = kDefaultCapacity);
    bool initWithFile(const std::string& fileImage, ssize_t capacity = kDefaultCapacity);

    TextureAtlas* getTextureAtlas() const { return _textureAtlas; }
    void setTextureAtlas(TextureAtlas* textureAtlas);
    const std::vector<Sprite*>& getDescendants() const { return _descendants; }

    Texture2D* getTexture() const override;
    void setTexture(Texture2D* texture) override;
    void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }

    // Grows the atlas by a third ((capacity + 1) * 4 / 3). False, with a log
    // line, when it cannot grow (beyond the addressable quads, or no memory).
    bool increaseAtlasCapacity();
    // Grows to `newCapacity` when larger; false (with a log line) on failure.
    bool reserveCapacity(ssize_t newCapacity);

    // Gives the sprite and its sprite descendants (depth first) the next atlas
    // slots. False, with a log line and nothing changed, when they do not fit.
    bool appendChild(Sprite* sprite);
    // Takes the sprite and its descendants out of the atlas and the list.
    void removeSpriteFromAtlas(Sprite* sprite);
    // Forgets a sprite of the list given another batch (or none) by other
    // means than this node's (a script's setBatchNode or re-initialisation),
    // with its quad and its sprite descendants: the list holds no reference,
    // and a sprite taken out of this node afterwards may go at once.
    virtual void forgetDescendant(Sprite* sprite);
    // Called as a sprite goes: each batch whose list still holds it forgets
    // it (as forgetDescendant does), so no list keeps a freed sprite.
    static void forgetGoingSprite(Sprite* sprite);
    void removeChildAtIndex(ssize_t index, bool cleanup);
    void reorderBatch(bool reorder) { _reorderChildDirty = reorder; }

    // Index queries: they compute and move nothing.
    ssize_t rebuildIndexInOrder(Sprite* parent, ssize_t index);
    ssize_t highestAtlasIndexInChild(Sprite* sprite);
    ssize_t lowestAtlasIndexInChild(Sprite* sprite);
    ssize_t atlasIndexForChild(Sprite* sprite, int z);

    // For callers that manage sprites without the child list (text labels,
    // tile layers). The descendant list is not changed by the first; the
    // second adds no quad.
    void insertQuadFromSprite(Sprite* sprite, ssize_t index);
    SpriteBatchNode* addSpriteWithoutQuad(Sprite* child, int z, int tag);

    // --- node overrides ------------------------------------------------------------
    std::string getDescription() const override;
    using Node::addChild;
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    void reorderChild(Node* child, int localZOrder) override;
    void sortAllChildren() override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

protected:
    ~SpriteBatchNode() override;

    // A sprite of this batch that leaves, by whichever removal, gives its
    // slot back (and its sprite descendants theirs).
    void childLeft(Node* child, const Vector<Node*>& list) override;

    void updateBlendFunc();
    void updateAtlasIndex(Sprite* sprite, ssize_t* curIndex);
    void swapQuads(ssize_t oldIndex, ssize_t newIndex);
    // A node that may join the batch: a sprite whose subtree is all sprites
    // and fits the atlas (grown to hold it); null, with a log line, otherwise.
    Sprite* acceptedChild(Node* child);
    void appendSubtree(Sprite* sprite);
    // Every entry of the list comes and goes through these two: they keep the
    // record of the lists each sprite is in, which forgetGoingSprite reads.
    void listDescendant(std::vector<Sprite*>::iterator where, Sprite* sprite);
    std::vector<Sprite*>::iterator unlistDescendant(std::vector<Sprite*>::iterator entry);
    // The sprite's sprite children drawn by this batch draw on their own,
    // leaving the list (with their own children) as they go.
    void letGoOfSpriteChildren(Sprite* sprite);

    TextureAtlas* _textureAtlas = nullptr;
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    BatchCommand _batchCommand;
    std::vector<Sprite*> _descendants;
};

}  // namespace stage2d
