/*
 * Draws a tree of sprites with one render command by keeping their quads side by side in a single
 * texture atlas. A joining subtree is first checked and given room, then each sprite in it gets an
 * atlas index, an entry in the descendant list and a quad. Joining marks the order dirty; the next
 * visit sorts the children, swaps quads into drawing order, lets dirty sprites rewrite their quads
 * and queues the command. The list follows atlas order, so a removal lowers the indexes behind it.
 * A record shared by all batches maps each listed sprite to its batches, so that a sprite going
 * away can be taken out of them.
 */
#include "scene/sprite/SpriteBatchNode.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <unordered_map>

#include "foundation/base/AutoreleasedOrNull.h"
#include "foundation/base/Log.h"
#include "foundation/base/ScopedRetain.h"
#include "renderer/atlas/TextureAtlas.h"
#include "renderer/core/Renderer.h"
#include "renderer/gl/GLProgram.h"
#include "renderer/gl/GLProgramState.h"
#include "renderer/texture/Texture2D.h"
#include "renderer/texture/TextureCache.h"
#include "scene/director/Director.h"
#include "scene/sprite/Sprite.h"

namespace stage2d {

namespace {

// For each listed sprite, the batches whose lists hold it (one entry per list
// entry). Never destroyed: sprites may go during the program's exit.
std::unordered_multimap<const Sprite*, SpriteBatchNode*>& listingBatches() {
    static auto* s_listingBatches = new std::unordered_multimap<const Sprite*, SpriteBatchNode*>();
    return *s_listingBatches;
}

// Drops one record entry for the pair, to match the one list entry that goes: a sprite listed
// twice by the batch stays recorded once. The loop must end at the erase, which invalidates the
// iterator.
void unrecordListing(const Sprite* sprite, const SpriteBatchNode* batch) {
    auto& listings = listingBatches();
    const auto [first, last] = listings.equal_range(sprite);
    for (auto it = first; it != last; ++it) {
        if (it->second == batch) {
            listings.erase(it);
            return;
        }
    }
}

// The sprites a batch drew through its atlas draw on their own from now on
// (the batch goes, empties itself, or replaces the atlas their quads and
// indices were in). The list is emptied first: each sprite's batch change
// finds nothing left to forget.
void letGoOf(const SpriteBatchNode* batch, std::vector<Sprite*>& list) {
    std::vector<Sprite*> descendants;
    descendants.swap(list);
    for (Sprite* sprite : descendants) {
        unrecordListing(sprite, batch);
    }
    // A second pass, so that neither the list nor the record names one of these sprites for this
    // batch by the time the first setBatchNode call runs.
    for (Sprite* sprite : descendants) {
        sprite->setBatchNode(nullptr);
    }
}

// The sprite and every node below it, or -1 when one of them is not a sprite.
ssize_t spritesInSubtree(Node* node) {
    // A null node fails the cast too and gives -1. The count covers every level: a sprite with two
    // sprite children, one of which has a child of its own, gives 1 + 1 + 2 = 4.
    if (dynamic_cast<Sprite*>(node) == nullptr) {
        return -1;
    }
    ssize_t count = 1;
    for (Node* child : node->getChildren()) {
        const ssize_t below = spritesInSubtree(child);
        if (below < 0) {
            return -1;
        }
        count += below;
    }
    return count;
}

// The next capacity when growing by a third, never past what 16-bit indices address.
ssize_t grownCapacity(ssize_t capacity) { return std::min((capacity + 1) * 4 / 3, TextureAtlas::kMaxCapacity); }

}  // namespace

SpriteBatchNode* SpriteBatchNode::createWithTexture(Texture2D* texture, ssize_t capacity) {
    auto* node = new (std::nothrow) SpriteBatchNode();
    return autoreleasedOrNull(node, node && node->initWithTexture(texture, capacity));
}

SpriteBatchNode* SpriteBatchNode::create(const std::string& fileImage, ssize_t capacity) {
    auto* node = new (std::nothrow) SpriteBatchNode();
    return autoreleasedOrNull(node, node && node->initWithFile(fileImage, capacity));
}

SpriteBatchNode::~SpriteBatchNode() {
    // Sprites that outlive the node must not keep pointing at it.
    letGoOf(this, _descendants);
    // The sprites hold the atlas without a reference, so it is released only after they have gone
    // back to drawing on their own.
    if (_textureAtlas != nullptr) {
        _textureAtlas->release();
    }
}

bool SpriteBatchNode::init() {
    // A texture with no image behind it gives the atlas something to be built on; the capacity of
    // 0 becomes kDefaultCapacity in initWithTexture.
    auto* texture = new Texture2D();
    texture->autorelease();
    return initWithTexture(texture, 0);
}

bool SpriteBatchNode::initWithFile(const std::string& fileImage, ssize_t capacity) {
    // A null texture from the cache needs no check here: initWithTexture returns false for it.
    return initWithTexture(Director::getInstance()->getTextureCache()->addImage(fileImage), capacity);
}

bool SpriteBatchNode::initWithTexture(Texture2D* texture, ssize_t capacity) {
    if (texture == nullptr) {
        return false;
    }
    if (capacity <= 0) {
        capacity = kDefaultCapacity;
    }
    _blendFunc = texture->hasPremultipliedAlpha() ? BlendFunc::ALPHA_PREMULTIPLIED : BlendFunc::ALPHA_NON_PREMULTIPLIED;
    // The new atlas is complete before the old one is touched, so a failure leaves a batch that is
    // already in use with its atlas and sprites.
    auto* atlas = new TextureAtlas();
    if (!atlas->initWithTexture(texture, capacity)) {
        atlas->release();
        return false;
    }
    if (_textureAtlas != nullptr) {
        // Re-initialised (a script's init): the sprites' quads were the old atlas's.
        letGoOf(this, _descendants);
        _textureAtlas->release();
    }
    _textureAtlas = atlas;
    // Needs _textureAtlas to be set already, because the texture is read through it.
    updateBlendFunc();
    _children.reserve(static_cast<size_t>(capacity));
    _descendants.reserve(static_cast<size_t>(capacity));
    setGLProgramState(
        GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR, texture));
    return true;
}

// Replacing the atlas sends every listed sprite back to drawing on its own; passing the current
// atlas returns early and keeps them. Null is accepted and leaves a batch that refuses children
// until it has an atlas again. The new atlas is retained before the old one is released.
void SpriteBatchNode::setTextureAtlas(TextureAtlas* textureAtlas) {
    if (textureAtlas == _textureAtlas) {
        return;
    }
    if (textureAtlas != nullptr) {
        textureAtlas->retain();
    }
    if (_textureAtlas != nullptr) {
        letGoOf(this, _descendants);
        _textureAtlas->release();
    }
    _textureAtlas = textureAtlas;
}

Texture2D* SpriteBatchNode::getTexture() const {
    return _textureAtlas != nullptr ? _textureAtlas->getTexture() : nullptr;
}

void SpriteBatchNode::setTexture(Texture2D* texture) {
    if (_textureAtlas == nullptr) {
        return;
    }
    // The blend rules depend on whether the texture has premultiplied alpha, so they are derived
    // again after each texture change, replacing a blend function set by hand.
    _textureAtlas->setTexture(texture);
    updateBlendFunc();
}

void SpriteBatchNode::updateBlendFunc() {
    const Texture2D* texture = getTexture();
    // No texture at all counts as non-premultiplied.
    if (texture != nullptr && texture->hasPremultipliedAlpha()) {
        _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
        setOpacityModifyRGB(true);
    } else {
        _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
        setOpacityModifyRGB(false);
    }
}

// --- capacity ------------------------------------------------------------------------------

bool SpriteBatchNode::increaseAtlasCapacity() {
    if (_textureAtlas == nullptr) {
        return false;
    }
    const ssize_t capacity = _textureAtlas->getCapacity();
    // The + 1 inside grownCapacity keeps small atlases growing: 0 becomes 1, 1 becomes 2, 2
    // becomes 4, where a plain 4 / 3 would stay at 0, 1 and 2. At the limit the result equals the
    // old capacity, which is how the next test notices that no growth is left.
    const ssize_t quantity = grownCapacity(capacity);
    if (quantity <= capacity) {
        log("SpriteBatchNode: the atlas already holds the most quads 16-bit indices address (%zd)", capacity);
        return false;
    }
    if (!_textureAtlas->resizeCapacity(quantity)) {
        log("SpriteBatchNode: the atlas could not grow from %zd to %zd quads", capacity, quantity);
        return false;
    }
    return true;
}

// Grows to exactly the requested size rather than by thirds, and does not shrink: a smaller or
// equal request succeeds without touching the atlas.
bool SpriteBatchNode::reserveCapacity(ssize_t newCapacity) {
    if (_textureAtlas == nullptr) {
        return false;
    }
    if (newCapacity <= _textureAtlas->getCapacity()) {
        return true;
    }
    if (!_textureAtlas->resizeCapacity(newCapacity)) {
        log("SpriteBatchNode: the atlas could not grow to %zd quads", newCapacity);
        return false;
    }
    return true;
}

// --- joining and leaving the batch ----------------------------------------------------------

Sprite* SpriteBatchNode::acceptedChild(Node* child) {
    if (_textureAtlas == nullptr) {
        log("SpriteBatchNode: a batch node without a texture atlas (not initialised) takes no children");
        return nullptr;
    }
    // All checks and all growth happen before the child is parented or listed, so a refusal
    // changes neither the tree nor the list. Room is made for the whole subtree at once, which
    // lets appendSubtree insert quads without testing the capacity.
    const ssize_t count = spritesInSubtree(child);
    if (count < 0) {
        log("SpriteBatchNode: only sprites (with sprites below them) can join a batch; %s refused",
            child->getDescription().c_str());
        return nullptr;
    }
    const ssize_t needed = _textureAtlas->getTotalQuads() + count;
    if (needed > TextureAtlas::kMaxCapacity) {
        log("SpriteBatchNode: %zd more quads would pass the %zd a batch can index; %s refused", count,
            TextureAtlas::kMaxCapacity, child->getDescription().c_str());
        return nullptr;
    }
    // Several rounds may be needed: from 29 quads with 45 needed, the capacity goes to 40 and then
    // to 54. The limit test above guarantees that the clamped growth can reach the needed count.
    while (_textureAtlas->getCapacity() < needed) {
        if (!increaseAtlasCapacity()) {
            return nullptr;
        }
    }
    // The static cast is sound because spritesInSubtree has already cast this node successfully.
    return static_cast<Sprite*>(child);
}

// Gives a sprite and its subtree their slots without making it a child of this node, unlike
// addChild. False means that it was null or refused and nothing was listed.
bool SpriteBatchNode::appendChild(Sprite* sprite) {
    if (sprite == nullptr || acceptedChild(sprite) == nullptr) {
        return false;
    }
    appendSubtree(sprite);
    return true;
}

void SpriteBatchNode::appendSubtree(Sprite* sprite) {
    // New quads go to the end whatever their Z; the next sortAllChildren moves them to their
    // drawing position.
    _reorderChildDirty = true;
    sprite->setBatchNode(this);
    // The quad inserted below is still in the sprite's own space. The dirty flag makes the next
    // updateTransform write the transformed one over it.
    sprite->setDirty(true);
    listDescendant(_descendants.end(), sprite);
    // The index is the place of the entry just appended: with three sprites listed, the new one
    // gets 3 and its first child 4.
    const auto index = static_cast<ssize_t>(_descendants.size() - 1);
    sprite->setAtlasIndex(index);
    _textureAtlas->insertQuad(&sprite->getQuad(), index);
    // acceptedChild has checked that the whole subtree is sprites.
    for (Node* child : sprite->getChildren()) {
        appendSubtree(static_cast<Sprite*>(child));
    }
}

void SpriteBatchNode::removeSpriteFromAtlas(Sprite* sprite) {
    if (sprite == nullptr || _textureAtlas == nullptr) {
        return;
    }
    // Read before anything moves, since it locates both the quad and the list entry.
    const ssize_t index = sprite->getAtlasIndex();
    _textureAtlas->removeQuadAtIndex(index);

    // The list is in atlas-index order, so the sprite is usually where its index says.
    auto it = (index >= 0 && index < static_cast<ssize_t>(_descendants.size()) && _descendants[index] == sprite)
                  ? _descendants.begin() + index
                  : std::find(_descendants.begin(), _descendants.end(), sprite);
    if (it != _descendants.end()) {
        // The quads behind the gap move down by one, and their sprites must follow: when index 1
        // of 0 to 3 goes, 2 and 3 become 1 and 2.
        for (auto after = it + 1; after != _descendants.end(); ++after) {
            (*after)->setAtlasIndex((*after)->getAtlasIndex() - 1);
        }
        unlistDescendant(it);
    }
    // Out of the list first: the sprite's batch change then finds nothing to forget.
    sprite->setBatchNode(nullptr);
    // The children go one at a time, each by its current index, which the loop above has already
    // lowered where needed.
    for (Node* child : sprite->getChildren()) {
        if (auto* childSprite = dynamic_cast<Sprite*>(child)) {
            removeSpriteFromAtlas(childSprite);
        }
    }
}

void SpriteBatchNode::addChild(Node* child, int localZOrder, int tag) {
    if (child == nullptr || refusesChild(child, "SpriteBatchNode::addChild")) {
        return;
    }
    Sprite* sprite = acceptedChild(child);
    if (sprite == nullptr) {
        return;
    }
    // Node::addChild can run enter handlers that drop the last other reference to this node or to
    // the child; both are used again after the call.
    auto keep = ScopedRetain::ifReferenced(this);
    auto keepChild = ScopedRetain::ifReferenced(child);
    Node::addChild(child, localZOrder, tag);
    // Its enter handler may have taken it out again.
    if (child->getParent() == this) appendSubtree(sprite);
}

void SpriteBatchNode::addChild(Node* child, int localZOrder, const std::string& name) {
    if (child == nullptr || refusesChild(child, "SpriteBatchNode::addChild")) {
        return;
    }
    Sprite* sprite = acceptedChild(child);
    if (sprite == nullptr) {
        return;
    }
    auto keep = ScopedRetain::ifReferenced(this);
    auto keepChild = ScopedRetain::ifReferenced(child);
    Node::addChild(child, localZOrder, name);
    // Its enter handler may have taken it out again.
    if (child->getParent() == this) appendSubtree(sprite);
}

void SpriteBatchNode::childLeft(Node* child, const Vector<Node*>& list) {
    // Only a sprite of this batch has a slot here to give back.
    if (auto* sprite = dynamic_cast<Sprite*>(child); sprite != nullptr && sprite->getBatchNode() == this) {
        // Takes the slots of the sprite's own sprite children as well, so the whole subtree leaves
        // the atlas with it.
        removeSpriteFromAtlas(sprite);
    }
    Node::childLeft(child, list);
}

void SpriteBatchNode::removeChildAtIndex(ssize_t index, bool cleanup) {
    if (index < 0 || index >= getChildrenCount()) {
        return;
    }
    // Uses the ordinary removal by node, so both ways of removing a child follow the same path.
    removeChild(_children.at(static_cast<size_t>(index)), cleanup);
}

// Finds the slot by searching the list instead of trusting the sprite's own index, and leaves that
// sprite's batch pointer alone; removeSpriteFromAtlas does the opposite on both counts. A sprite
// that is not listed changes nothing.
void SpriteBatchNode::forgetDescendant(Sprite* sprite) {
    const auto it = std::find(_descendants.begin(), _descendants.end(), sprite);
    if (it == _descendants.end()) {
        return;
    }
    // The list is in atlas order: its place is its quad's.
    const auto index = static_cast<ssize_t>(it - _descendants.begin());
    // The list can be longer than the atlas, because addSpriteWithoutQuad adds an entry without a
    // quad.
    if (_textureAtlas != nullptr && index < _textureAtlas->getTotalQuads()) {
        _textureAtlas->removeQuadAtIndex(index);
    }
    for (auto after = it + 1; after != _descendants.end(); ++after) {
        (*after)->setAtlasIndex((*after)->getAtlasIndex() - 1);
    }
    unlistDescendant(it);
    letGoOfSpriteChildren(sprite);
}

void SpriteBatchNode::letGoOfSpriteChildren(Sprite* sprite) {
    for (Node* child : sprite->getChildren()) {
        // A child that has already moved to another batch, or that draws on its own, keeps its
        // state.
        if (auto* childSprite = dynamic_cast<Sprite*>(child);
            childSprite != nullptr && childSprite->getBatchNode() == this) {
            childSprite->setBatchNode(nullptr);
        }
    }
}

void SpriteBatchNode::forgetGoingSprite(Sprite* sprite) {
    auto& listings = listingBatches();
    // The lookup starts afresh each round because forgetDescendant erases record entries and may
    // invalidate the iterator. Each round shortens the record by at least one entry, so the loop
    // ends: a sprite listed in two batches takes two rounds.
    for (auto it = listings.find(sprite); it != listings.end(); it = listings.find(sprite)) {
        SpriteBatchNode* batch = it->second;
        const size_t before = listings.size();
        batch->forgetDescendant(sprite);
        // A list entry the batch could not find is dropped from the record all the same.
        if (listings.size() == before) listings.erase(it);
    }
}

void SpriteBatchNode::listDescendant(std::vector<Sprite*>::iterator where, Sprite* sprite) {
    // The list and the record must change together. forgetGoingSprite finds the batches through
    // the record alone, so an unrecorded entry would stay behind as a dangling pointer.
    _descendants.insert(where, sprite);
    listingBatches().emplace(sprite, this);
}

std::vector<Sprite*>::iterator SpriteBatchNode::unlistDescendant(std::vector<Sprite*>::iterator entry) {
    // Comes before the erase, while the entry can still be read.
    unrecordListing(*entry, this);
    return _descendants.erase(entry);
}

// --- ordering ----------------------------------------------------------------------------------

void SpriteBatchNode::reorderChild(Node* child, int localZOrder) {
    if (child == nullptr || localZOrder == child->getLocalZOrder()) {
        return;
    }
    Node::reorderChild(child, localZOrder);
}

void SpriteBatchNode::sortAllChildren() {
    if (!_reorderChildDirty) {
        return;
    }
    std::sort(_children.begin(), _children.end(),
              [](const Node* a, const Node* b) { return sortKeyOf(a) < sortKeyOf(b); });
    if (!_children.empty()) {
        // Every level has to be sorted before the numbering starts, since updateAtlasIndex takes
        // the children in list order and looks for the change from negative to non-negative Z.
        for (Node* child : _children) {
            child->sortAllChildren();
        }
        // Numbering starts from 0 and runs through all the subtrees, so the atlas order becomes
        // the drawing order, back to front.
        ssize_t index = 0;
        for (Node* child : _children) {
            if (auto* sprite = dynamic_cast<Sprite*>(child)) {
                updateAtlasIndex(sprite, &index);
            }
        }
    }
    _reorderChildDirty = false;
}

void SpriteBatchNode::updateAtlasIndex(Sprite* sprite, ssize_t* curIndex) {
    // Puts one sprite at the next index, swapping with whichever sprite holds it. To turn A, B, C
    // into C, A, B: C swaps with A, giving C, B, A; A, now at 2, swaps with B, giving C, A, B; B
    // is then in place.
    auto assign = [this, curIndex](Sprite* s) {
        const ssize_t oldIndex = s->getAtlasIndex();
        s->setAtlasIndex(*curIndex);
        if (oldIndex != *curIndex) {
            swapQuads(oldIndex, *curIndex);
        }
        ++*curIndex;
    };
    const auto& children = sprite->getChildren();
    if (children.empty()) {
        assign(sprite);
        return;
    }
    // Pre-order, with the sprite after its children of negative Z.
    bool assigned = false;
    if (children.at(0)->getLocalZOrder() >= 0) {
        assign(sprite);
        assigned = true;
    }
    // Children with Z of -1, 0 and 2, starting from index 5: the first child gets 5, the sprite
    // itself 6, the other two 7 and 8.
    for (Node* child : children) {
        if (!assigned && child->getLocalZOrder() >= 0) {
            assign(sprite);
            assigned = true;
        }
        if (auto* childSprite = dynamic_cast<Sprite*>(child)) {
            updateAtlasIndex(childSprite, curIndex);
        }
    }
    // All the children have negative Z, so the sprite is drawn after them.
    if (!assigned) {
        assign(sprite);
    }
}

void SpriteBatchNode::swapQuads(ssize_t oldIndex, ssize_t newIndex) {
    if (_textureAtlas == nullptr) {
        return;
    }
    const auto size = static_cast<ssize_t>(_descendants.size());
    // Both indexes must lie within the list and within the atlas, as the two can differ in length.
    if (oldIndex < 0 || newIndex < 0 || oldIndex >= size || newIndex >= size ||
        oldIndex >= _textureAtlas->getTotalQuads() || newIndex >= _textureAtlas->getTotalQuads()) {
        return;
    }
    V3F_C4B_T2F_Quad* quads = _textureAtlas->getQuads();
    std::swap(quads[oldIndex], quads[newIndex]);
    // Must come before the list swap: until then, the entry at newIndex is still the displaced
    // sprite, which takes over the old index.
    _descendants[newIndex]->setAtlasIndex(oldIndex);
    std::swap(_descendants[oldIndex], _descendants[newIndex]);
}

// --- index queries -------------------------------------------------------------------------

ssize_t SpriteBatchNode::rebuildIndexInOrder(Sprite* parent, ssize_t index) {
    if (parent == nullptr) {
        return index;
    }
    // Only renumbers and moves no quads. Negative Z comes first, then the parent, then the rest;
    // the result is the next free index. From 4, with children of Z -1 and 1, the child behind
    // gets 4, the parent 5, the other 6, and 7 is returned.
    const auto& children = parent->getChildren();
    for (Node* child : children) {
        if (auto* sprite = dynamic_cast<Sprite*>(child); sprite != nullptr && sprite->getLocalZOrder() < 0) {
            index = rebuildIndexInOrder(sprite, index);
        }
    }
    if (static_cast<Node*>(parent) != this) {
        parent->setAtlasIndex(index);
        ++index;
    }
    for (Node* child : children) {
        if (auto* sprite = dynamic_cast<Sprite*>(child); sprite != nullptr && sprite->getLocalZOrder() >= 0) {
            index = rebuildIndexInOrder(sprite, index);
        }
    }
    return index;
}

ssize_t SpriteBatchNode::highestAtlasIndexInChild(Sprite* sprite) {
    if (sprite == nullptr) {
        return -1;
    }
    // Follows the last child down each level and stops at a leaf or before a child that is not a
    // sprite. The answer relies on sorted children and on indexes already assigned.
    while (!sprite->getChildren().empty()) {
        auto* last = dynamic_cast<Sprite*>(sprite->getChildren().back());
        if (last == nullptr) {
            break;
        }
        sprite = last;
    }
    return sprite->getAtlasIndex();
}

ssize_t SpriteBatchNode::lowestAtlasIndexInChild(Sprite* sprite) {
    if (sprite == nullptr) {
        return -1;
    }
    // The mirror image of the search above, following the first child at each level.
    while (!sprite->getChildren().empty()) {
        auto* first = dynamic_cast<Sprite*>(sprite->getChildren().front());
        if (first == nullptr) {
            break;
        }
        sprite = first;
    }
    return sprite->getAtlasIndex();
}

// Works out where a sprite's quad belongs from its neighbours in the tree. The sprite must already
// be among its parent's children, and they must be in Z order; without a parent the answer is 0.
ssize_t SpriteBatchNode::atlasIndexForChild(Sprite* sprite, int z) {
    Node* parent = sprite != nullptr ? sprite->getParent() : nullptr;
    if (parent == nullptr) {
        return 0;
    }
    const auto& siblings = parent->getChildren();
    const ssize_t position = siblings.getIndex(sprite);
    Sprite* previous = nullptr;
    if (position > 0) {
        previous = dynamic_cast<Sprite*>(siblings.at(static_cast<size_t>(position - 1)));
    }
    if (parent == this) {
        // Directly below the batch node, a sprite follows the whole subtree of the sibling before
        // it: if that ends at index 6, the answer is 7.
        return (position <= 0 || previous == nullptr) ? 0 : highestAtlasIndexInChild(previous) + 1;
    }
    auto* parentSprite = dynamic_cast<Sprite*>(parent);
    if (parentSprite == nullptr) {
        return 0;
    }
    if (position <= 0 || previous == nullptr) {
        // For a first child with negative Z the answer is the parent's own index, so it comes
        // before the parent; otherwise it is the one after the parent.
        return parentSprite->getAtlasIndex() + (z >= 0 ? 1 : 0);
    }
    // With both on the same side of the parent, the sprite follows its sibling's subtree. If the
    // sibling is behind the parent and this sprite in front, the parent lies between them, so the
    // place is right after the parent.
    if ((previous->getLocalZOrder() < 0) == (z < 0)) {
        return highestAtlasIndexInChild(previous) + 1;
    }
    return parentSprite->getAtlasIndex() + 1;
}

// --- direct quad management -------------------------------------------------------------------

void SpriteBatchNode::insertQuadFromSprite(Sprite* sprite, ssize_t index) {
    if (sprite == nullptr || index < 0 || _textureAtlas == nullptr) {
        return;
    }
    // The index must fit inside the capacity and one slot must be free for the insertion. For
    // index 50 with a capacity of 29, the atlas grows to 40 and then to 54.
    while (index >= _textureAtlas->getCapacity() || _textureAtlas->getCapacity() == _textureAtlas->getTotalQuads()) {
        if (!increaseAtlasCapacity()) {
            return;
        }
    }
    sprite->setBatchNode(this);
    sprite->setAtlasIndex(index);
    _textureAtlas->insertQuad(&sprite->getQuad(), index);
    // updateTransform writes to the atlas only for a dirty sprite in batch mode, so the batch and
    // the flag are set first. The write happens here because draw updates only the node's
    // children, and this sprite is not made one.
    sprite->setDirty(true);
    sprite->updateTransform();
}

SpriteBatchNode* SpriteBatchNode::addSpriteWithoutQuad(Sprite* child, int z, int tag) {
    if (child == nullptr || refusesChild(child, "SpriteBatchNode::addSpriteWithoutQuad")) {
        return this;
    }
    auto keep = ScopedRetain::ifReferenced(this);
    // Here z serves both as the atlas index and as the local Z order.
    child->setAtlasIndex(z);
    // Inserting before the first entry whose index is not lower keeps the list ascending: with 1,
    // 4 and 7 listed, z = 5 goes before 7.
    auto it = std::find_if(_descendants.begin(), _descendants.end(),
                           [z](const Sprite* s) { return s->getAtlasIndex() >= z; });
    listDescendant(it, child);
    Node::addChild(child, z, tag);
    // Keeps the next visit from sorting and renumbering, which would replace the index given by
    // the caller.
    _reorderChildDirty = false;
    return this;
}

// --- visit and draw ------------------------------------------------------------------------------

std::string SpriteBatchNode::getDescription() const {
    // Large enough for the longest tag: 25 characters of text, 11 for the lowest 32-bit int, the
    // closing bracket and the terminator make 38.
    char text[48];
    std::snprintf(text, sizeof(text), "<SpriteBatchNode | tag = %d>", _tag);
    return text;
}

void SpriteBatchNode::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    Director* d = director();
    if (!_visible || d == nullptr) {
        return;
    }
    // Comes before the draw, because quads are drawn in atlas order. The children are not visited
    // one by one; draw handles them all.
    sortAllChildren();
    const uint32_t flags = processParentFlags(parentTransform, parentFlags);
    if (isVisitableByVisitingCamera()) {
        using Stack = Director::MatrixStackType;
        d->pushMatrix(Stack::MATRIX_STACK_MODELVIEW);
        d->loadMatrix(Stack::MATRIX_STACK_MODELVIEW, _modelViewTransform);
        draw(renderer, _modelViewTransform, flags);
        d->popMatrix(Stack::MATRIX_STACK_MODELVIEW);
    }
}

void SpriteBatchNode::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    // An empty atlas queues no command at all.
    if (_textureAtlas == nullptr || _textureAtlas->getTotalQuads() == 0) {
        return;
    }
    // Direct children are enough, as each sprite passes the update on to its own children. This
    // brings the atlas quads up to date before the command is queued.
    for (Node* child : _children) {
        child->updateTransform();
    }
    _batchCommand.init(_globalZOrder, getGLProgram(), _blendFunc, _textureAtlas, transform, flags);
    // The renderer receives the address of a member, which stays valid after this call returns; a
    // local command would not.
    renderer->addCommand(&_batchCommand);
}

}  // namespace stage2d
