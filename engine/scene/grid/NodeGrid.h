#pragma once

#include <cstdint>

#include "foundation/math/Rect.h"
#include "renderer/commands/CustomCommand.h"
#include "renderer/commands/GroupCommand.h"
#include "scene/node/Node.h"

namespace stage2d {

class GridBase;

// Hosts a grid effect: its target and children are drawn between two commands
// of its own group; while its grid is active the first redirects drawing into
// the grid's texture and the second draws that texture back through the
// grid's mesh. Without an active grid it draws as a plain node. Main thread
// only.
class NodeGrid : public Node {
public:
    // Null when the init fails.
    static NodeGrid* create();
    // Grid actions lay their grids over `rect`.
    static NodeGrid* create(const Rect& rect);

    ~NodeGrid() override;

    GridBase* getGrid() const { return _nodeGrid; }
    // Retains the new grid before releasing the old one.
    void setGrid(GridBase* grid);
    Node* getTarget() const { return _gridTarget; }
    void setTarget(Node* target);
    const Rect& getGridRect() const { return _gridRect; }
    void setGridRect(const Rect& rect) { _gridRect = rect; }

    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;

    NodeGrid() = default;

private:
    void onGridBeginDraw();
    void onGridEndDraw();

    Node* _gridTarget = nullptr;
    GridBase* _nodeGrid = nullptr;
    GroupCommand _groupCommand;
    CustomCommand _gridBeginCommand;
    CustomCommand _gridEndCommand;
    Rect _gridRect;
};

}  // namespace stage2d
