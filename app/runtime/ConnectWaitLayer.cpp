/*
 * Builds the screen shown while the runtime waits for a debugger: a background, a play button with
 * a pulsing shine, and labels for address, version and status. The constructor does all the
 * layout, choosing picture and design resolution by orientation. From then on a touch that begins
 * and ends on the button calls _play, and update copies the file server's current file name into
 * the status label. The decoded images belong to the layer until its destructor.
 */
#include "app/runtime/ConnectWaitLayer.h"

#include <string>

#include "WaitingScreenPictureData.h"
#include "actions/appearance/AppearanceActions.h"
#include "actions/interval/ActionInterval.h"
#include "actions/interval/Repeat.h"
#include "actions/interval/Sequence.h"
#include "actions/transform/TransformActions.h"
#include "app/runtime/FileServer.h"
#include "app/runtime/RuntimeAddress.h"
#include "app/runtime/RuntimeEngine.h"
#include "app/runtime/VisibleRect.h"
#include "app/shell/ConfigParser.h"
#include "core/base/EventListenerTouch.h"
#include "core/base/Touch.h"
#include "foundation/base/NumberConversions.h"
#include "platform/desktop/GLView.h"
#include "renderer/core/Configuration.h"
#include "renderer/image/Image.h"
#include "renderer/texture/TextureCache.h"
#include "scene/director/Director.h"
#include "scene/director/EventDispatcher.h"
#include "scene/sprite/Sprite.h"
#include "text/label/Label.h"

namespace stage2d::runtime {

namespace {

// The image comes back with the reference from new, which the caller owns; the layer's destructor
// releases it.
Image* decodePicture(const unsigned char* data, std::size_t length) {
    auto* image = new Image();
    image->initWithImageData(data, static_cast<ssize_t>(length));
    return image;
}

Sprite* spriteOf(Image* image, const std::string& key) {
    Texture2D* texture = Director::getInstance()->getTextureCache()->addImage(image, key);
    return Sprite::createWithTexture(texture);
}

// Whether a touch lies on the node: in its node space, inside (0, 0, width,
// height), edges included.
bool touchesNode(Touch* touch, Node* node) {
    // Testing in node space lets the hit area follow the button's position and scale, so it
    // shrinks along with the button during the press animation.
    const Vec2 local = node->convertToNodeSpace(Director::getInstance()->convertToGL(touch->getLocationInView()));
    const Size& size = node->getContentSize();
    return local.x >= 0 && local.y >= 0 && local.x <= size.width && local.y <= size.height;
}

}  // namespace

ConnectWaitLayer::ConnectWaitLayer(std::function<void()> play) : _play(std::move(play)) {
    // An empty function is replaced by the default, which sets up the runtime before it starts the
    // script.
    if (!_play) {
        _play = [] {
            RuntimeEngine::getInstance()->setupRuntime();
            RuntimeEngine::getInstance()->startScript("");
        };
    }
    Director* director = Director::getInstance();
    GLView* view = director->getOpenGLView();
    // The design resolution has to be set before the VisibleRect calls below, which place the
    // children by it. EXACT_FIT stretches 1280x800 over the window. FIXED_HEIGHT keeps the height
    // of 1280 and lets the width follow the window: a 600x1200 window gives a width of 640.
    const bool landscape = ConfigParser::getInstance()->isLandscape();
    if (landscape) {
        _backgroundImage = decodePicture(pictures::kBackgroundLandscapePng, sizeof(pictures::kBackgroundLandscapePng));
        if (view != nullptr) view->setDesignResolutionSize(1280, 800, ResolutionPolicy::EXACT_FIT);
    } else {
        _backgroundImage = decodePicture(pictures::kBackgroundPortraitPng, sizeof(pictures::kBackgroundPortraitPng));
        if (view != nullptr) view->setDesignResolutionSize(800, 1280, ResolutionPolicy::FIXED_HEIGHT);
    }
    Sprite* background = spriteOf(_backgroundImage, "play_background");
    background->setAnchorPoint(Vec2(0.5f, 0.5f));
    background->setPosition(VisibleRect::center());
    addChild(background, 9000);

    _playImage = decodePicture(pictures::kPlayButtonPng, sizeof(pictures::kPlayButtonPng));
    _playSprite = spriteOf(_playImage, "play_enable");
    // The z-orders stack the screen: background at 9000, labels from 9001 to 9003, the shine at
    // 9998 and the button above it at 9999.
    addChild(_playSprite, 9999);

    _shineImage = decodePicture(pictures::kPlayShinePng, sizeof(pictures::kPlayShinePng));
    Sprite* shine = spriteOf(_shineImage, "shine");
    shine->setOpacity(0);
    // One round lasts 0.4 + 4 x 0.8 + 0.4 = 4 seconds. It begins and ends at opacity 0, so the
    // repeat shows no jump.
    shine->runAction(RepeatForever::create(Sequence::create(DelayTime::create(0.4f), FadeTo::create(0.8f, 200),
                                                            FadeTo::create(0.8f, 255), FadeTo::create(0.8f, 200),
                                                            FadeTo::create(0.8f, 0), DelayTime::create(0.4f))));
    addChild(shine, 9998);

    std::string address = getIPAddress();
    if (address.empty()) address = "0.0.0.0";
    Label* addressLabel = Label::createWithSystemFont("IP: " + address, "", 72);
    // With the anchor at the lower left corner, positions are those of the text's bottom left. If
    // the top is at 800, this label sits at 600 and the status label, 72 below it, at 528.
    addressLabel->setAnchorPoint(Vec2(0, 0));
    addressLabel->setPosition(Vec2(VisibleRect::leftTop().x + 72, VisibleRect::top().y - 200));
    addChild(addressLabel, 9001);

    Label* versionLabel = Label::createWithSystemFont(
        "runtimeVersion:" + RuntimeEngine::getRuntimeVersion() + " \nengineVersion:" + stage2dVersion(), "", 24);
    versionLabel->setAnchorPoint(Vec2(0, 0));
    // Set against the right edge by subtracting the label's own width, cut to a whole number: a
    // right edge at 1280 and a width of 300.7 give x = 980.
    versionLabel->setPosition(
        Vec2(VisibleRect::right().x - static_cast<float>(truncateToInt32(versionLabel->getBoundingBox().size.width)),
             VisibleRect::rightBottom().y));
    versionLabel->setAlignment(TextHAlignment::LEFT);
    addChild(versionLabel, 9002);

    _statusLabel = Label::createWithSystemFont("waiting for debugger to connect ...", "", 36);
    _statusLabel->setAnchorPoint(Vec2(0, 0));
    _statusLabel->setPosition(Vec2(VisibleRect::leftTop().x + 72, addressLabel->getPosition().y - 72));
    _statusLabel->setAlignment(TextHAlignment::LEFT);
    addChild(_statusLabel, 9003);

    // Fixed points in the design resolutions chosen above, so they must change together with them.
    // The shine shares the button's position to stay behind it.
    const Vec2 buttonPosition = landscape ? Vec2(902, 400) : Vec2(400, 500);
    _playSprite->setPosition(buttonPosition);
    shine->setPosition(buttonPosition);

    auto* listener = EventListenerTouchOneByOne::create();
    // Returning false leaves the touch to other listeners, and touchEnded is then not called for
    // it.
    listener->touchBegan = [this](Touch* touch, Event*) {
        if (!touchesNode(touch, _playSprite)) return false;
        // A quick second press may catch the button in mid-animation, say at scale 0.95; ScaleBy
        // takes it to 0.855, and the absolute ScaleTo still brings it back to 1.
        _playSprite->stopAllActions();
        _playSprite->runAction(Sequence::create(ScaleBy::create(0.05f, 0.9f), ScaleTo::create(0.125f, 1.0f)));
        return true;
    };
    listener->touchEnded = [this](Touch* touch, Event*) {
        // Tested again at the end, so sliding off the button before lifting cancels the press.
        if (touchesNode(touch, _playSprite)) _play();
    };
    director->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, _playSprite);
    // Without this, update is not called and the status label keeps its first text.
    scheduleUpdate();
}

ConnectWaitLayer::~ConnectWaitLayer() {
    if (_backgroundImage != nullptr) _backgroundImage->release();
    if (_playImage != nullptr) _playImage->release();
    if (_shineImage != nullptr) _shineImage->release();
}

void ConnectWaitLayer::update(float) {
    const std::string name = FileServer::getInstance()->getTransingFileName();
    // An empty name leaves the label alone: the waiting text stays until the first transfer, and
    // later the last file name remains between transfers.
    if (!name.empty()) _statusLabel->setString(name);
}

}  // namespace stage2d::runtime
