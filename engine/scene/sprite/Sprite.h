#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <sys/types.h>

#include "foundation/base/Protocols.h"
#include "foundation/base/Types.h"
#include "foundation/math/Mat4.h"
#include "renderer/commands/TrianglesCommand.h"
#include "scene/node/Node.h"
#include "scene/sprite/PolygonInfo.h"

namespace stage2d {

class SpriteBatchNode;
class SpriteFrame;
class Texture2D;
class TextureAtlas;

// The node that shows a rectangle of a texture. It draws itself in one of
// four render modes:
//   QUAD            a quad of four vertices built from the texture rectangle;
//   POLYGON         a mesh of its own (traced outline, polygon frame);
//   SLICE9          a 4 x 4 vertex grid whose corners keep their size while
//                   the centre column and row stretch with the content size;
//   QUAD_BATCHNODE  a quad kept in the atlas of a SpriteBatchNode, which
//                   draws every sprite below it with one command.
// The picture comes from a texture (or a file through the director's texture
// cache), a sprite frame (possibly rotated in its sheet and trimmed) or a
// polygon mesh. A null texture shows the shared white 2 x 2 texture.
//
// Units: rectangles, offsets and sizes are points; texture coordinates are
// computed from pixels (points times the content scale factor), with v
// growing downward from the texture's top row. Vertices are in the node's own
// space (origin bottom-left, y up).
//
// Ownership: the sprite retains its texture and sprite frame; the batch node
// and its atlas are weak (a batch node outlives its children). The mesh owns
// its buffers only in POLYGON mode; the nine-slice buffers are the sprite's.
//
// Main thread only; drawing allocates nothing per frame (a larger mesh than
// before once).
class Sprite : public Node, public TextureProtocol {
public:
    enum class RenderMode : int32_t {
        QUAD = 0,
        POLYGON = 1,
        SLICE9 = 2,
        QUAD_BATCHNODE = 3,
    };

    // --- creation (autoreleased; null when the init fails) ----------------------
    static Sprite* create();
    static Sprite* create(const std::string& filename);
    static Sprite* create(const std::string& filename, const Rect& rect);
    static Sprite* create(const PolygonInfo& info);
    static Sprite* createWithTexture(Texture2D* texture);
    static Sprite* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated = false);
    static Sprite* createWithSpriteFrame(SpriteFrame* spriteFrame);
    // The frame of that name in the sprite-frame cache.
    static Sprite* createWithSpriteFrameName(const std::string& spriteFrameName);

    // Only the constructor, without init: scripts' "new" makes sprites this way.
    Sprite();

    // --- initialisation ---------------------------------------------------------
    bool init() override;
    virtual bool initWithTexture(Texture2D* texture);
    virtual bool initWithPolygon(const PolygonInfo& info);
    virtual bool initWithTexture(Texture2D* texture, const Rect& rect);
    // The one that really initialises: the node, the flags, the texture, the
    // rectangle and QUAD mode.
    virtual bool initWithTexture(Texture2D* texture, const Rect& rect, bool rotated);
    virtual bool initWithSpriteFrame(SpriteFrame* spriteFrame);
    virtual bool initWithSpriteFrameName(const std::string& spriteFrameName);
    virtual bool initWithFile(const std::string& filename);
    virtual bool initWithFile(const std::string& filename, const Rect& rect);

    // --- texture -----------------------------------------------------------------
    // Through the director's texture cache; the whole texture becomes the rect.
    virtual void setTexture(const std::string& filename);
    // Sets the program state, then the texture (the white one for null) and
    // the blend rules; in batch mode only the program state changes.
    void setTexture(Texture2D* texture) override;
    Texture2D* getTexture() const override { return _texture; }

    virtual void setTextureRect(const Rect& rect);
    // `untrimmedSize` becomes the content size.
    virtual void setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize);
    virtual void setVertexRect(const Rect& rect) { _rect = rect; }
    const Rect& getTextureRect() const { return _rect; }
    bool isTextureRectRotated() const { return _rectRotated; }

    // --- sprite frames -----------------------------------------------------------------
    // An empty name, or one the sprite-frame cache does not hold, changes nothing.
    virtual void setSpriteFrame(const std::string& spriteFrameName);
    // A null frame changes nothing.
    virtual void setSpriteFrame(SpriteFrame* spriteFrame);
    virtual void setDisplayFrame(SpriteFrame* spriteFrame) { setSpriteFrame(spriteFrame); }
    virtual bool isFrameDisplayed(SpriteFrame* frame) const;
    // The frame last set, or a new autoreleased one describing what is shown.
    virtual SpriteFrame* getSpriteFrame() const;
    virtual SpriteFrame* getDisplayFrame() const { return getSpriteFrame(); }
    virtual SpriteFrame* displayFrame() const { return getSpriteFrame(); }
    // Frame `frameIndex` (from 0) of the cached animation of that name; an
    // unknown name or an index outside its frames changes nothing.
    virtual void setDisplayFrameWithAnimationName(const std::string& animationName, ssize_t frameIndex);

    // --- nine-slice stretching -----------------------------------------------------------
    // Normalised to the texture rectangle, origin at its top-left. Anything but
    // (0, 0, 1, 1) switches a QUAD sprite to SLICE9; (0, 0, 1, 1) switches back.
    // Ignored in POLYGON and QUAD_BATCHNODE mode.
    virtual void setCenterRectNormalized(const Rect& rect);
    virtual Rect getCenterRectNormalized() const;
    // In points; ignored before a texture rectangle gave the sprite a size.
    virtual void setCenterRect(const Rect& rectInPoints);
    virtual Rect getCenterRect() const;
    // Off: the image keeps its size, centred in the content size (ends nine-slicing).
    void setStretchEnabled(bool enabled);
    bool isStretchEnabled() const { return _stretchEnabled; }

    // --- flipping, polygons, blending ----------------------------------------------------
    bool isFlippedX() const { return _flippedX; }
    void setFlippedX(bool flippedX);
    bool isFlippedY() const { return _flippedY; }
    void setFlippedY(bool flippedY);

    const PolygonInfo& getPolygonInfo() const { return _polyInfo; }
    // Deep copy; switches to POLYGON mode (the content size stays).
    void setPolygonInfo(const PolygonInfo& info);

    void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }
    void setOpacityModifyRGB(bool modify) override;
    bool isOpacityModifyRGB() const override { return _opacityModifyRGB; }

    RenderMode getRenderMode() const { return _renderMode; }
    const Vec2& getOffsetPosition() const { return _offsetPosition; }
    const V3F_C4B_T2F_Quad& getQuad() const { return _quad; }
    // 0: made from an image file; 1: from a sprite-frame name.
    const std::string& getResourceName() const { return _fileName; }
    int getResourceType() const { return _fileType; }

    // --- batching (used by SpriteBatchNode) ------------------------------------------
    virtual SpriteBatchNode* getBatchNode() const { return _batchNode; }
    // A batch node switches to QUAD_BATCHNODE with its atlas; null returns to
    // QUAD (from any mode) with the quad placed unrotated at the offset.
    virtual void setBatchNode(SpriteBatchNode* batchNode);
    ssize_t getAtlasIndex() const { return _atlasIndex; }
    void setAtlasIndex(ssize_t atlasIndex) { _atlasIndex = atlasIndex; }
    TextureAtlas* getTextureAtlas() const { return _textureAtlas; }
    void setTextureAtlas(TextureAtlas* textureAtlas) { _textureAtlas = textureAtlas; }
    virtual bool isDirty() const { return _dirty; }
    virtual void setDirty(bool dirty) { _dirty = dirty; }
    virtual void setDirtyRecursively(bool value);
    virtual void setReorderChildDirtyRecursively();
    // Batch mode: a dirty sprite writes its transformed quad into the atlas
    // (collapsed when it or a batched ancestor is hidden); then the children.
    void updateTransform() override;

    // --- node overrides --------------------------------------------------------------------
    std::string getDescription() const override;
    void setScaleX(float scaleX) override;
    void setScaleY(float scaleY) override;
    void setScale(float scale) override;
    void setScale(float scaleX, float scaleY) override;
    void setPosition(const Vec2& position) override;
    void setPosition(float x, float y) override;
    void setPositionZ(float positionZ) override;
    void setSkewX(float skewX) override;
    void setSkewY(float skewY) override;
    void setAnchorPoint(const Vec2& anchorPoint) override;
    void setContentSize(const Size& size) override;
    void setVisible(bool visible) override;
    void setRotation(float rotation) override;
    void setRotationSkewX(float rotationX) override;
    void setRotationSkewY(float rotationY) override;
    void setIgnoreAnchorPointForPosition(bool ignore) override;

    using Node::addChild;
    // In batch mode only sprites are taken (anything else is refused with a
    // log line), and they join the batch node's atlas.
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    void reorderChild(Node* child, int localZOrder) override;
    void sortAllChildren() override;

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

    // The quad's texture coordinates for a rectangle in points.
    void setTextureCoords(const Rect& rect) { setTextureCoords(rect, &_quad); }

protected:
    // In batch mode a sprite child of the batch that leaves, by whichever
    // removal, gives its slot back (and its own sprite children theirs).
    void childLeft(Node* child, const Vector<Node*>& list) override;

    ~Sprite() override;

    void updateColor() override;
    virtual void setTextureCoords(const Rect& rectInPoints, V3F_C4B_T2F_Quad* outQuad);
    virtual void setVertexCoords(const Rect& rect, V3F_C4B_T2F_Quad* outQuad);
    virtual void updateBlendFunc();

    void updatePolygon();
    // Redraws after a flip: the batch quad, the mirrored polygon or the rebuilt quad.
    void applyFlip(bool horizontal);
    void updateStretchFactor();
    void populateTriangleSlice9();
    void copyCornerQuad(int index, const V3F_C4B_T2F_Quad& quad);
    void freeSliceBuffers();
    void markDirtyForTransform();
    // The mesh's corners, colours or texture coordinates were written: the
    // next draw transforms them again.
    void quadChanged() { _drawnQuadCurrent = false; }
    // Node's own content-size setter, without the stretch and mesh updates.
    void setNodeContentSize(const Size& size) { Node::setContentSize(size); }
    bool acceptsBatchedChild(Node* child) const;

    // What a moved sprite's setters and its draw read each frame come first,
    // together, so that a frame touches as few of its cache lines as it can.
    bool _dirty = true;
    bool _recursiveDirty = true;
    bool _shouldBeHidden = false;
    bool _insideBounds = true;
    // The drawn vertices hold the mesh through the command's model-view
    // matrix: _drawnQuad for a mesh of up to four vertices, _drawnMesh beyond.
    bool _drawnQuadCurrent = false;
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    Texture2D* _texture = nullptr;
    TrianglesCommand _trianglesCommand;
    V3F_C4B_T2F_Quad _drawnQuad{};
    V3F_C4B_T2F_Quad _quad{};
    PolygonInfo _polyInfo;
    TextureAtlas* _textureAtlas = nullptr;
    ssize_t _atlasIndex = -1;
    SpriteBatchNode* _batchNode = nullptr;
    Mat4 _transformToBatch;
    SpriteFrame* _spriteFrame = nullptr;
    Rect _rect;
    bool _rectRotated = false;
    Rect _centerRectNormalized{0, 0, 1, 1};
    RenderMode _renderMode = RenderMode::QUAD;
    Vec2 _stretchFactor{1, 1};
    Size _originalContentSize;
    Vec2 _offsetPosition;
    Vec2 _unflippedOffset;
    V3F_C4B_T2F* _sliceVertices = nullptr;
    unsigned short* _sliceIndices = nullptr;
    std::vector<V3F_C4B_T2F> _drawnMesh;
    bool _opacityModifyRGB = true;
    bool _flippedX = false;
    bool _flippedY = false;
    std::string _fileName;
    int _fileType = 0;
    bool _stretchEnabled = true;
};

}  // namespace stage2d
