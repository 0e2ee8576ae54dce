#include "ui/page/PageViewIndicator.h"

#include "foundation/base/AutoreleasedOrNull.h"
#include "foundation/base/ScopedRetain.h"
#include "scene/sprite/Sprite.h"
#include "scene/sprite/SpriteFromBase64.h"
#include "ui/extension/control/RetainedField.h"

#include <new>
#include <utility>

namespace stage2d::ui {

namespace {
// A white 32 x 32 disc with a soft edge.
constexpr const char* kCircleImage =
    "iVBORw0KGgoAAAANSUhEUgAAACAAAAAgCAQAAADZc7J/AAAAu0lEQVR42q2V6xGEIAyEUwGdpIMrxY4ogZZohRKYNercnJ44Apvlj4PhG/"
    "IgEUhjBSxIyCi"
    "otop9JdsJLdv7lppxRUvV/ugbIOJN8RmgdtUe5fM9fsc/5muviln/AXTg+IHQKyBjVPkMiJhR/AIUs9IDkKYBaQOEh7LpUUUQK1FGC+PA7sRMAi/"
    "JlMECuhWUEC"
    "Hcw+gAoF2gg0inkS4kupTpx+TwnOmG4tDSHJoq3dYdBovDaHMZrsPjfQVQTB3+tfxX4wAAAABJRU5ErkJggg==";
constexpr const char* kCircleKey = "/__circleImage";
// 255 x 0.3, truncated.
constexpr uint8_t kIndexNodeOpacity = 76;
constexpr int kCurrentIndexNodeZOrder = 1;
}  // namespace

PageViewIndicator::PageViewIndicator() = default;

PageViewIndicator::~PageViewIndicator() { extension::releaseField(_currentIndexNode); }

PageViewIndicator* PageViewIndicator::create() {
    auto* indicator = new (std::nothrow) PageViewIndicator();
    return autoreleasedOrNull(indicator, indicator && indicator->init());
}

bool PageViewIndicator::init() {
    if (!ProtectedNode::init()) return false;
    // Held as well as shown: a script may take it out of the indicator
    // (removeAllProtectedChildren) while the view still moves it.
    extension::assignRetained(_currentIndexNode, utils::createSpriteFromBase64Cached(kCircleImage, kCircleKey));
    if (!_currentIndexNode) return false;
    _currentIndexNode->setVisible(false);
    addProtectedChild(_currentIndexNode, kCurrentIndexNodeZOrder);
    return true;
}

void PageViewIndicator::setDirection(ScrollView::Direction direction) {
    _direction = direction;
    rearrange();
}

// The dots' enter, exit and clean-up handlers run while the dots change: the
// list is read again after each, a dot leaves the list before it leaves the
// indicator, and the indicator holds itself (a handler may switch it off).
void PageViewIndicator::reset(ssize_t numberOfTotalPages) {
    auto keep = ScopedRetain::ifReferenced(this);
    while (static_cast<ssize_t>(_indexNodes.size()) < numberOfTotalPages) increaseNumberOfPages();
    while (static_cast<ssize_t>(_indexNodes.size()) > numberOfTotalPages) decreaseNumberOfPages();
    rearrange();
    _currentIndexNode->setVisible(!_indexNodes.empty());
}

void PageViewIndicator::indicate(ssize_t index) {
    if (index < 0 || index >= static_cast<ssize_t>(_indexNodes.size())) return;
    _currentIndexNode->setPosition(_indexNodes.at(static_cast<std::size_t>(index))->getPosition());
}

void PageViewIndicator::clear() {
    auto keep = ScopedRetain::ifReferenced(this);
    // A dot a handler adds meanwhile stays.
    const Vector<Sprite*> leaving = std::exchange(_indexNodes, {});
    for (Sprite* node : leaving) removeProtectedChild(node, true);
    _currentIndexNode->setVisible(false);
}

void PageViewIndicator::rearrange() {
    if (_indexNodes.empty()) return;
    const bool horizontal = _direction == ScrollView::Direction::HORIZONTAL;
    // Unscaled: scaling the dots does not widen the gaps between their centres.
    const Size first = _indexNodes.front()->getContentSize();
    const float side = horizontal ? first.width : first.height;
    const auto count = static_cast<float>(_indexNodes.size());
    const float total = side * count + _spaceBetweenIndexNodes * (count - 1.0f);
    float position = -total / 2.0f + side / 2.0f;
    for (Sprite* node : _indexNodes) {
        node->setPosition(horizontal ? Vec2(position, first.height / 2.0f) : Vec2(first.width / 2.0f, -position));
        position += side + _spaceBetweenIndexNodes;
    }
}

void PageViewIndicator::setSpaceBetweenIndexNodes(float space) {
    if (_spaceBetweenIndexNodes == space) return;
    _spaceBetweenIndexNodes = space;
    rearrange();
}

void PageViewIndicator::setSelectedIndexColor(const Color3B& color) { _currentIndexNode->setColor(color); }

const Color3B& PageViewIndicator::getSelectedIndexColor() const { return _currentIndexNode->getColor(); }

void PageViewIndicator::setIndexNodesColor(const Color3B& color) {
    _indexNodesColor = color;
    for (Sprite* node : _indexNodes) node->setColor(color);
}

void PageViewIndicator::setIndexNodesScale(float scale) {
    if (_indexNodesScale == scale) return;
    _indexNodesScale = scale;
    _currentIndexNode->setScale(scale);
    for (Sprite* node : _indexNodes) node->setScale(scale);
    rearrange();
}

void PageViewIndicator::setIndexNodesTexture(const std::string& texName, Widget::TextureResType texType) {
    _useDefaultTexture = false;
    _indexNodesTextureFile = texName;
    _indexNodesTextureType = texType;
    switch (texType) {
        case Widget::TextureResType::PLIST:
            _currentIndexNode->setSpriteFrame(texName);
            for (Sprite* node : _indexNodes) node->setSpriteFrame(texName);
            break;
        case Widget::TextureResType::LOCAL:
            _currentIndexNode->setTexture(texName);
            for (Sprite* node : _indexNodes) node->setTexture(texName);
            break;
    }
    rearrange();
}

void PageViewIndicator::increaseNumberOfPages() {
    Sprite* node = nullptr;
    if (!_useDefaultTexture) {
        node = _indexNodesTextureType == Widget::TextureResType::PLIST
                   ? Sprite::createWithSpriteFrameName(_indexNodesTextureFile)
                   : Sprite::create(_indexNodesTextureFile);
    }
    // The dot count must reach the page count: an image that cannot be loaded
    // gives the built-in dot.
    if (!node) node = utils::createSpriteFromBase64(kCircleImage);
    if (!node) node = Sprite::create();
    node->setColor(_indexNodesColor);
    node->setScale(_indexNodesScale);
    node->setOpacity(kIndexNodeOpacity);
    _indexNodes.pushBack(node);
    addProtectedChild(node);
}

void PageViewIndicator::decreaseNumberOfPages() {
    if (_indexNodes.empty()) return;
    Sprite* node = _indexNodes.front();
    node->retain();
    _indexNodes.eraseObject(node);
    removeProtectedChild(node, true);
    node->release();
}

}  // namespace stage2d::ui
