/*
 * Brackets the subtree's draw commands with two commands that set and restore the GL scissor.
 * visit only queues them; the callbacks run when the renderer executes the queue, so the region,
 * the enabled flag and the scales are read then, and the node must still be alive. The first
 * callback saves the enclosing state in members that the second one reads, so the two have to run
 * as a pair, in that order.
 */
#include "scene/clipping/ClippingRectangleNode.h"

#include <algorithm>
#include <new>

#include "foundation/base/NumberConversions.h"
#include "platform/desktop/GLView.h"
#include "renderer/core/Renderer.h"
#include "scene/director/Director.h"

namespace stage2d {

ClippingRectangleNode* ClippingRectangleNode::create() { return create(Rect::ZERO); }

ClippingRectangleNode* ClippingRectangleNode::create(const Rect& clippingRegion) {
    auto* node = new (std::nothrow) ClippingRectangleNode();
    if (node && node->init()) {
        node->setClippingRegion(clippingRegion);
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

void ClippingRectangleNode::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    _beforeVisitCmdScissor.init(_globalZOrder);
    _beforeVisitCmdScissor.func = [this] { onBeforeVisitScissor(); };
    renderer->addCommand(&_beforeVisitCmdScissor);
    Node::visit(renderer, parentTransform, parentFlags);
    _afterVisitCmdScissor.init(_globalZOrder);
    _afterVisitCmdScissor.func = [this] { onAfterVisitScissor(); };
    renderer->addCommand(&_afterVisitCmdScissor);
}

void ClippingRectangleNode::onBeforeVisitScissor() {
    // The flag is latched so that the restoring step matches this one even if clipping is switched
    // in between.
    _scissorApplied = _clippingEnabled;
    if (!_scissorApplied) return;
    _enclosingEnabled = glIsEnabled(GL_SCISSOR_TEST);
    glGetIntegerv(GL_SCISSOR_BOX, _enclosingBox);

    float scaleX = _scaleX;
    float scaleY = _scaleY;
    for (const Node* parent = getParent(); parent; parent = parent->getParent()) {
        scaleX *= parent->getScaleX();
        scaleY *= parent->getScaleY();
    }
    const Vec2 origin = convertToWorldSpace(_clipRegion.origin);
    float x = origin.x;
    float y = origin.y;
    float width = _clipRegion.size.width * scaleX;
    float height = _clipRegion.size.height * scaleY;
    // A mirrored node extends the other way from its origin; GL takes no
    // negative sizes.
    if (width < 0) {
        // Width 100 at scale -3 gives -300: with the origin at x = 400 the rectangle becomes x =
        // 100, width 300.
        x += width;
        width = -width;
    }
    if (height < 0) {
        y += height;
        height = -height;
    }

    glEnable(GL_SCISSOR_TEST);
    Director* director = Director::getInstance();
    if (GLView* view = director->getOpenGLView()) {
        view->setScissorInPoints(x, y, width, height);
    } else {
        // Without a view the window's points are the pixels at the content scale.
        const float scale = director->getContentScaleFactor();
        glScissor(truncateToInt32(x * scale), truncateToInt32(y * scale), truncateToInt32(width * scale),
                  truncateToInt32(height * scale));
    }
    // The box just set is read back so that both are in pixels. Own box (10, 0, 100, 50) and
    // enclosing box (50, 20, 100, 100) meet in left 50, bottom 20, right 110, top 50, so 60 x 30;
    // boxes that do not meet give size 0, which draws nothing.
    if (_enclosingEnabled) {
        GLint box[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_SCISSOR_BOX, box);
        const GLint left = std::max(box[0], _enclosingBox[0]);
        const GLint bottom = std::max(box[1], _enclosingBox[1]);
        const GLint right = std::min(box[0] + box[2], _enclosingBox[0] + _enclosingBox[2]);
        const GLint top = std::min(box[1] + box[3], _enclosingBox[1] + _enclosingBox[3]);
        glScissor(left, bottom, std::max(0, right - left), std::max(0, top - bottom));
    }
}

void ClippingRectangleNode::onAfterVisitScissor() {
    if (!_scissorApplied) return;
    _scissorApplied = false;
    // The box goes back even when the test was off, as GL keeps it for whoever enables the test
    // next.
    glScissor(_enclosingBox[0], _enclosingBox[1], _enclosingBox[2], _enclosingBox[3]);
    if (!_enclosingEnabled) glDisable(GL_SCISSOR_TEST);
}

}  // namespace stage2d
