/*
 * Hands over from one scene to the next by opacity, through a child layer tagged kFadeLayerTag.
 * Each onEnter runs the base step, stops early when there are no scenes, and then starts a
 * sequence whose last call is finish. One class fades a coloured layer in and out over the live
 * scenes, the other fades a picture of the outgoing scene over a picture of the incoming one. Each
 * onExit removes the layer by the same tag, so the tag must match on both sides.
 */
#include "actions/transition/FadeTransitions.h"

#include "actions/appearance/AppearanceActions.h"
#include "actions/instant/CallFunc.h"
#include "actions/interval/Sequence.h"
#include "actions/transition/internal/MakeTransition.h"
#include "foundation/base/Log.h"
#include "foundation/base/NumberConversions.h"
#include "scene/director/Director.h"
#include "scene/layer/LayerColor.h"
#include "scene/rendertexture/RenderTexture.h"
#include "scene/sprite/Sprite.h"

namespace stage2d {

using transition_internal::makeTransition;

// --- TransitionFade ---------------------------------------------------------------

TransitionFade* TransitionFade::create(float duration, Scene* scene, const Color3B& color) {
    return makeTransition<TransitionFade>(duration, scene, color);
}

TransitionFade* TransitionFade::create(float duration, Scene* scene) {
    return create(duration, scene, Color3B(0, 0, 0));
}

bool TransitionFade::initWithDuration(float duration, Scene* scene, const Color3B& color) {
    if (!TransitionScene::initWithDuration(duration, scene)) return false;
    // Alpha 0 makes the layer start fully transparent, so the fade-in has no visible jump at its
    // start.
    _color = Color4B(color, 0);
    return true;
}

bool TransitionFade::initWithDuration(float duration, Scene* scene) {
    return initWithDuration(duration, scene, Color3B(0, 0, 0));
}

void TransitionFade::onEnter() {
    TransitionScene::onEnter();
    if (madeWithoutScenes()) return;
    LayerColor* layer = LayerColor::create(_color);
    // Kept hidden through the first half; the hideOutShowIn call between the two fades swaps the
    // scenes while the layer covers them.
    _inScene->setVisible(false);
    addChild(layer, 2, kFadeLayerTag);
    Node* fader = getChildByTag(kFadeLayerTag);
    // With a duration of 1 the layer fades in for 0.5, the scenes swap, it fades out for 0.5, and
    // finish comes last.
    runAnimation(fader,
                 Sequence::create(FadeIn::create(_duration / 2), callWhileAlive(&TransitionScene::hideOutShowIn),
                                  FadeOut::create(_duration / 2), callWhileAlive(&TransitionScene::finish), nullptr));
}

void TransitionFade::onExit() {
    TransitionScene::onExit();
    removeChildByTag(kFadeLayerTag, false);
}

// --- TransitionCrossFade ----------------------------------------------------------

TransitionCrossFade* TransitionCrossFade::create(float duration, Scene* scene) {
    return makeTransition<TransitionCrossFade>(duration, scene);
}

// Because this override draws nothing, the scenes appear only through the textures, which are
// drawn as children of the fade layer.
void TransitionCrossFade::drawAnimation(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    // Only the pictures show.
    (void)renderer;
    (void)transform;
    (void)flags;
}

namespace {

// A still picture of the scene in a render texture centred in the window;
// null (with a log line) when no render texture can be made.
RenderTexture* picture(Scene* scene, const Size& size) {
    // The size is cut to whole pixels, so a width of 800.7 gives 800. The depth and stencil format
    // lets content that uses either buffer be drawn into the picture.
    RenderTexture* texture = RenderTexture::create(truncateToInt32(size.width), truncateToInt32(size.height),
                                                   PixelFormat::RGBA8888, GL_DEPTH24_STENCIL8);
    // The sprite is checked as well as the texture, since the code below and onEnter use it
    // without a further test.
    if (!texture || !texture->getSprite()) {
        log("TransitionCrossFade: no picture of a scene can be taken; the transition ends at once");
        return nullptr;
    }
    texture->getSprite()->setAnchorPoint(Vec2(0.5f, 0.5f));
    texture->setPosition(size.width / 2, size.height / 2);
    texture->setAnchorPoint(Vec2(0.5f, 0.5f));
    texture->begin();
    // The visit must stay between begin and end, which direct its drawing into the texture.
    scene->visit();
    texture->end();
    return texture;
}

}  // namespace

void TransitionCrossFade::onEnter() {
    TransitionScene::onEnter();
    if (madeWithoutScenes()) return;
    const Size size = Director::getInstance()->getWinSize();
    LayerColor* layer = LayerColor::create(Color4B(0, 0, 0, 0));
    RenderTexture* inTexture = picture(_inScene, size);
    // A failed first picture skips the second, as the hand-over below needs both.
    RenderTexture* outTexture = inTexture ? picture(_outScene, size) : nullptr;
    if (!inTexture || !outTexture) {
        // Without its pictures the transition would stay with events off for
        // good: hand over at once instead.
        finish();
        return;
    }
    // The incoming picture is added to what lies behind it, and the outgoing one is then blended
    // over it by alpha: at alpha 0.25, a quarter of the outgoing plus three quarters of the
    // incoming.
    inTexture->getSprite()->setBlendFunc(BlendFunc{GL_ONE, GL_ONE});
    outTexture->getSprite()->setBlendFunc(BlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA});
    // The incoming picture goes in first so that the outgoing one is drawn over it and uncovers it
    // as it fades.
    layer->addChild(inTexture);
    layer->addChild(outTexture);
    inTexture->getSprite()->setOpacity(255);
    outTexture->getSprite()->setOpacity(255);
    runAnimation(outTexture->getSprite(),
                 Sequence::create(FadeTo::create(_duration, 0), callWhileAlive(&TransitionScene::hideOutShowIn),
                                  callWhileAlive(&TransitionScene::finish), nullptr));
    // Added after the early return above, so a transition that ends at once never has a tagged
    // layer.
    addChild(layer, 2, kFadeLayerTag);
}

void TransitionCrossFade::onExit() {
    removeChildByTag(kFadeLayerTag, false);
    TransitionScene::onExit();
}

}  // namespace stage2d
