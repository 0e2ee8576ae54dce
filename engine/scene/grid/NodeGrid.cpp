/*
 * Wraps the drawing of a target and children in a begin and an end command, so that an active grid
 * can capture it and draw it back. visit only queues the work: it opens a group, adds the begin
 * command, visits the contents, adds the end command and closes the group. The grid's beforeDraw
 * and afterDraw run later, when the renderer executes those two commands, and each checks then
 * whether the grid is active.
 */
#include "scene/grid/NodeGrid.h"

#include <new>

#include "renderer/core/Renderer.h"
#include "scene/director/Director.h"
#include "scene/grid/GridBase.h"
#include "scene/node/internal/NodeHolders.h"

namespace stage2d {

NodeGrid* NodeGrid::create() { return create(Rect::ZERO); }

NodeGrid* NodeGrid::create(const Rect& rect) {
    auto* node = new (std::nothrow) NodeGrid();
    if (node && node->init()) {
        node->_gridRect = rect;
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

NodeGrid::~NodeGrid() {
    if (_nodeGrid) _nodeGrid->release();
    if (_gridTarget) {
        node_holders::remove(_gridTarget, this);
        _gridTarget->release();
    }
}

void NodeGrid::setGrid(GridBase* grid) {
    if (grid) grid->retain();
    if (_nodeGrid) _nodeGrid->release();
    _nodeGrid = grid;
}

void NodeGrid::setTarget(Node* target) {
    if (_gridTarget == target) return;
    // The target is visited inside this node: this node itself or one of its
    // ancestors would visit itself without end. Registered as held, the target
    // then also refuses to take this node (or an ancestor) as a child later.
    if (target && closesCycle(target, "NodeGrid::setTarget")) return;
    // The new target is retained and registered before the old one is let go. A refused target
    // returns earlier, so the old one stays in place.
    if (target) {
        target->retain();
        node_holders::add(target, this);
    }
    if (_gridTarget) {
        node_holders::remove(_gridTarget, this);
        _gridTarget->release();
    }
    _gridTarget = target;
}

void NodeGrid::onGridBeginDraw() {
    if (_nodeGrid && _nodeGrid->isActive()) _nodeGrid->beforeDraw();
}

void NodeGrid::onGridEndDraw() {
    if (_nodeGrid && _nodeGrid->isActive()) _nodeGrid->afterDraw(this);
}

void NodeGrid::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    if (!_visible) return;
    const uint32_t flags = processParentFlags(parentTransform, parentFlags) & FLAGS_TRANSFORM_DIRTY;

    _groupCommand.init(_globalZOrder);
    renderer->addCommand(&_groupCommand);
    renderer->pushGroup(_groupCommand.getRenderQueueID());

    Director* director = Director::getInstance();
    director->pushMatrix(Director::MatrixStackType::MATRIX_STACK_MODELVIEW);
    director->loadMatrix(Director::MatrixStackType::MATRIX_STACK_MODELVIEW, _modelViewTransform);

    Director::Projection beforeProjection = Director::Projection::_3D;
    // Read once, so that the projection is restored below exactly when it was replaced here, even
    // if a visit in between switches the grid on or off.
    const bool gridActive = _nodeGrid && _nodeGrid->isActive();
    if (gridActive) {
        beforeProjection = director->getProjection();
        // The matrices are replaced now as well as in beforeDraw, because the visits below run at
        // once and the begin command only at render time. This also overwrites the model-view
        // loaded above; the contents get their transform as an argument instead.
        _nodeGrid->set2DProjection();
    }

    _gridBeginCommand.init(_globalZOrder);
    // The queued command and its callback point into this node, so the node has to stay alive
    // until the frame is rendered.
    _gridBeginCommand.func = [this] { onGridBeginDraw(); };
    renderer->addCommand(&_gridBeginCommand);

    if (_gridTarget) _gridTarget->visit(renderer, _modelViewTransform, flags);

    const bool visibleByCamera = isVisitableByVisitingCamera();
    if (!_children.empty()) {
        sortAllChildren();
        std::size_t i = 0;
        // The index carries on from one loop to the next: with local orders -1, 0 and 2 the first
        // loop stops at 1, this node draws, and the children at 0 and 2 follow.
        for (; i < _children.size() && _children.at(i)->getLocalZOrder() < 0; ++i) {
            _children.at(i)->visit(renderer, _modelViewTransform, flags);
        }
        if (visibleByCamera) draw(renderer, _modelViewTransform, flags);
        for (; i < _children.size(); ++i) _children.at(i)->visit(renderer, _modelViewTransform, flags);
    } else if (visibleByCamera) {
        draw(renderer, _modelViewTransform, flags);
    }

    if (gridActive) director->setProjection(beforeProjection);

    // Added after the contents and before the group closes, so that in the order of adding the
    // capture ends behind everything it should hold.
    _gridEndCommand.init(_globalZOrder);
    _gridEndCommand.func = [this] { onGridEndDraw(); };
    renderer->addCommand(&_gridEndCommand);

    renderer->popGroup();
    director->popMatrix(Director::MatrixStackType::MATRIX_STACK_MODELVIEW);
}

}  // namespace stage2d
