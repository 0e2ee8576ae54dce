/*
 * Draws a node into a render texture away from the screen and returns the pixels as an image
 * within the same call. The first pass records the node at its natural size. A scale other than 1
 * adds a second pass that records the first texture, as a sprite, into another texture. Both
 * passes only queue commands, so the renderer has to run before the pixels are read back.
 */
#include "scene/rendertexture/NodeCapture.h"

#include <cmath>

#include "foundation/base/NumberConversions.h"
#include "renderer/core/Renderer.h"
#include "scene/director/Director.h"
#include "scene/rendertexture/RenderTexture.h"
#include "scene/sprite/Sprite.h"

namespace stage2d::utils {

namespace {

// Sides in points of a render texture; 0 when they do not fit an int.
int side(float points) {
    // The negated test also refuses NaN, and the upper limit keeps the conversion inside an int.
    // 100.7 points give 100.
    if (!(points >= 1.0f) || points > 1.0e9f) return 0;
    return truncateToInt32(points);
}

}  // namespace

Image* captureNode(Node* startNode, float scale) {
    if (!startNode || !(scale > 0.0f)) return nullptr;
    Director* director = Director::getInstance();
    const Size size = startNode->getContentSize();
    const int wide = side(size.width);
    const int high = side(size.height);
    if (wide == 0 || high == 0) return nullptr;
    director->setNextDeltaTimeZero(true);

    RenderTexture* finalTexture = RenderTexture::create(wide, high, PixelFormat::RGBA8888, GL_DEPTH24_STENCIL8);
    if (!finalTexture) return nullptr;
    const Vec2 savedPosition = startNode->getPosition();
    const Vec2 anchor = startNode->isIgnoreAnchorPointForPosition() ? Vec2::ZERO : startNode->getAnchorPoint();
    Renderer* renderer = director->getRenderer();
    // Puts the content's bottom-left corner at the origin: a 200 x 100 node with anchor (0.5, 0.5)
    // moves to (100, 50). The old position returns right after the visit.
    startNode->setPosition(Vec2(size.width * anchor.x, size.height * anchor.y));
    finalTexture->begin();
    startNode->visit(renderer, Mat4::IDENTITY, 0);
    finalTexture->end();
    startNode->setPosition(savedPosition);

    if (std::fabs(scale - 1.0f) >= 0.000001f) {
        Sprite* sprite = Sprite::createWithTexture(finalTexture->getTexture(), Rect(0, 0, size.width, size.height));
        RenderTexture* scaled = RenderTexture::create(side(size.width * scale), side(size.height * scale),
                                                      PixelFormat::RGBA8888, GL_DEPTH24_STENCIL8);
        if (!sprite || !scaled) {
            // The first picture still has to be drawn off the queue it is in.
            renderer->render();
            return nullptr;
        }
        sprite->setAnchorPoint(Vec2::ZERO);
        sprite->setFlippedY(true);
        sprite->setScale(scale);
        scaled->begin();
        sprite->visit(renderer, Mat4::IDENTITY, 0);
        scaled->end();
        finalTexture = scaled;
    }
    // Until this runs the textures hold nothing of the node, so newImage has to come after it.
    renderer->render();
    return finalTexture->newImage(true);
}

}  // namespace stage2d::utils
