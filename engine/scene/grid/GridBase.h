#pragma once

#include <cstdint>

#include "foundation/base/Ref.h"
#include "foundation/math/Rect.h"
#include "foundation/math/Size.h"
#include "foundation/math/Vec2.h"
#include "scene/director/Director.h"

namespace stage2d {

class GLProgram;
class Grabber;
class Node;
class Texture2D;

// A captured picture of a subtree drawn back through a mesh: while active, the
// node that holds it draws its subtree into the grid's texture (through the
// grabber) and the grid then draws that texture through its mesh, whose
// vertices grid actions move. This base holds the capture state and the 2D
// projection; the meshes are Grid3D (shared vertices) and TiledGrid3D
// (separate tiles). A grid made by new without an init has no texture and
// does nothing when asked to draw or lay out its mesh. Main thread only.
class GridBase : public Ref {
public:
    // Null (with a log line) when the init fails.
    static GridBase* create(const Size& gridSize);
    static GridBase* create(const Size& gridSize, Texture2D* texture, bool flipped);

    ~GridBase() override;

    // A capture texture of the window's size in pixels, each side rounded up to
    // a power of two, then the texture form.
    bool initWithSize(const Size& gridSize);
    bool initWithSize(const Size& gridSize, const Rect& rect);
    // False for a null texture, a grid size whose columns or rows are below
    // one or whose mesh would overflow its 16-bit indices, and a texture the
    // grabber cannot draw into. A zero rect means the texture's content size.
    bool initWithSize(const Size& gridSize, Texture2D* texture, bool flipped);
    bool initWithSize(const Size& gridSize, Texture2D* texture, bool flipped, const Rect& rect);

    bool isActive() const { return _active; }
    // Switching off applies the director's projection again, which rebuilds the
    // matrices the grid replaced while it drew.
    void setActive(bool active);
    int getReuseGrid() const { return _reuseGrid; }
    void setReuseGrid(int reuseGrid) { _reuseGrid = reuseGrid; }
    const Size& getGridSize() const { return _gridSize; }
    // A new size lays the mesh out again (cells over the grid rectangle), so
    // the next blit never reads arrays of the old size. Sizes init refuses are
    // refused here too (a log line; the grid keeps its size).
    void setGridSize(const Size& gridSize);
    const Vec2& getStep() const { return _step; }
    void setStep(const Vec2& step) { _step = step; }
    bool isTextureFlipped() const { return _isTextureFlipped; }
    // Lays the mesh out again when the value changes.
    void setTextureFlipped(bool flipped);
    const Rect& getGridRect() const { return _gridRect; }
    // Stores only; the mesh is laid out over it at the next recalculation.
    void setGridRect(const Rect& rect) { _gridRect = rect; }
    Texture2D* getTexture() const { return _texture; }
    bool isInitialized() const { return _texture != nullptr; }

    // An orthographic projection of the window's pixels on the projection
    // stack and an identity model-view.
    void set2DProjection();
    // Render-time steps around the captured subtree.
    void beforeDraw();
    void afterDraw(Node* target);

    virtual void beforeBlit() {}
    virtual void afterBlit() {}
    virtual void blit() {}
    // When reuse requests are pending, the current vertices become the ones at
    // rest and one request is used up.
    virtual void reuse() {}
    virtual void calculateVertexPoints() {}

    GridBase() = default;

protected:
    // Whether a mesh of this many columns and rows fits this kind of grid.
    virtual bool meshFits(int columns, int rows) const;
    int columns() const;
    int rows() const;

    bool _active = false;
    int _reuseGrid = 0;
    Size _gridSize;
    Texture2D* _texture = nullptr;
    Vec2 _step;
    Grabber* _grabber = nullptr;
    bool _isTextureFlipped = false;
    GLProgram* _shaderProgram = nullptr;
    Director::Projection _directorProjection = Director::Projection::_3D;
    Rect _gridRect;

private:
    bool checkGridSize(const Size& gridSize) const;
};

}  // namespace stage2d
