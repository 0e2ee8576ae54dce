/*
 * Runs a container widget frame by frame: visit brings a pending child arrangement up to date,
 * then draws by one of three routes, stencil clipped, scissor clipped or unclipped. The background
 * setters store their value and pass it to the live background node, so a node built later starts
 * from the stored state. Two dirty flags carry the deferred work, one for placing children and one
 * for the cached scissor box; a size change or entering the scene raises both. The clip commands
 * are queued around the children's own, so that the clip holds just for them.
 */
#include "ui/layout/Layout.h"

#include "foundation/base/AutoreleasedOrNull.h"
#include "foundation/base/ScopedRetain.h"
#include "foundation/deprecated/ObjectFactory.h"
#include "platform/desktop/GLView.h"
#include "renderer/core/Renderer.h"
#include "scene/director/Director.h"
#include "scene/draw/DrawNode.h"
#include "scene/layer/LayerColor.h"
#include "scene/layer/LayerGradient.h"
#include "ui/extension/control/RetainedField.h"
#include "ui/layout/LayoutManager.h"
#include "ui/sprite/Scale9Sprite.h"

#include <epoxy/gl.h>

#include <cmath>
#include <limits>
#include <new>
#include <utility>

namespace stage2d::ui {

namespace {
const ObjectFactory::TInfo g_layoutFactoryInfo("Layout", &Layout::createInstance);

constexpr int kBackGroundImageZOrder = -1;
// Lower than the image's order, so the colour lies behind the image. Both are below zero, which
// puts them ahead of the layout's own drawing in stencilClippingVisit.
constexpr int kBackGroundColorZOrder = -2;
constexpr int kBackGroundTag = -1;

// Compares sizes with an absolute tolerance of about 1.2e-7. Neighbouring floats from 1 upwards
// are at least that far apart, so sizes of 1 or more count as the same only when they are
// identical. A mismatch costs the scissor handlers one more setScissorInPoints call.
bool sameRect(const Rect& a, const Rect& b) {
    constexpr float epsilon = std::numeric_limits<float>::epsilon();
    return a.origin.equals(b.origin) && std::fabs(a.size.width - b.size.width) < epsilon &&
           std::fabs(a.size.height - b.size.height) < epsilon;
}
}  // namespace

Layout::Layout() = default;

Layout::~Layout() {
    // Balances the retain in setClippingEnabled. The stencil is not among the children, so this
    // field is what keeps it.
    if (_clippingStencil) _clippingStencil->release();
    extension::releaseField(_backGroundImage);
    extension::releaseField(_colorRender);
    extension::releaseField(_gradientRender);
}

Layout* Layout::create() {
    auto* layout = new (std::nothrow) Layout();
    // The nothrow new yields null when memory runs out, and the && keeps init from being called on
    // that null.
    return autoreleasedOrNull(layout, layout && layout->init());
}

Ref* Layout::createInstance() { return Layout::create(); }

bool Layout::init() {
    if (!Widget::init()) return false;
    ignoreContentAdaptWithSize(false);
    setContentSize(Size::ZERO);
    setAnchorPoint(Vec2::ZERO);
    // The default choice of child when focus is passed in. It captures this layout, so
    // copyClassProperties does not copy it: a clone gets its own from init, where a copied one
    // would search the model's children.
    passFocusCallback = [this](FocusDirection direction, Widget* base) {
        return findNearestChildWidgetIndex(direction, base);
    };
    return true;
}

std::string Layout::getDescription() const { return "Layout"; }

// --- children ------------------------------------------------------------------------------------

void Layout::addChild(Node* child) { addChild(child, child->getLocalZOrder(), child->getTag()); }

void Layout::addChild(Node* child, int localZOrder) { addChild(child, localZOrder, child->getTag()); }

void Layout::addChild(Node* child, int localZOrder, int tag) {
    // Refused before the child is touched: Widget::addChild would refuse it after.
    if (refusesChild(child, "Layout::addChild")) return;
    // Adding a child can run handlers that let go of this layout; the hold keeps it alive for the
    // write to _doLayoutDirty at the end.
    auto keep = ScopedRetain::ifReferenced(this);
    // Done before the child joins, so a layout pass started while it is being added already finds
    // a parameter of the right kind.
    if (auto* widget = dynamic_cast<Widget*>(child)) supplyTheLayoutParameterLackToChild(widget);
    // Brings the child to the order that setGlobalZOrder gave the children already here.
    child->setGlobalZOrder(_globalZOrder);
    Widget::addChild(child, localZOrder, tag);
    _doLayoutDirty = true;
}

// Repeats the steps of the tag overload instead of calling it, because the base call differs. A
// change to one has to be made in the other as well.
void Layout::addChild(Node* child, int localZOrder, const std::string& name) {
    if (refusesChild(child, "Layout::addChild")) return;
    auto keep = ScopedRetain::ifReferenced(this);
    if (auto* widget = dynamic_cast<Widget*>(child)) supplyTheLayoutParameterLackToChild(widget);
    child->setGlobalZOrder(_globalZOrder);
    Widget::addChild(child, localZOrder, name);
    _doLayoutDirty = true;
}

void Layout::childLeft(Node* child, const Vector<Node*>& list) {
    // Raised before the base call, so a doLayout reached from there is not skipped.
    _doLayoutDirty = true;
    Widget::childLeft(child, list);
}

// Gives the child a default parameter when it has none or one of another kind; the cast yields
// null in both cases. A matching one is kept with its settings: going from VERTICAL to HORIZONTAL
// keeps a linear parameter, while going on to RELATIVE replaces it. ABSOLUTE leaves the child as
// it is.
void Layout::supplyTheLayoutParameterLackToChild(Widget* child) {
    switch (_layoutType) {
        case Type::HORIZONTAL:
        case Type::VERTICAL:
            if (!dynamic_cast<LinearLayoutParameter*>(child->getLayoutParameter())) {
                child->setLayoutParameter(LinearLayoutParameter::create());
            }
            break;
        case Type::RELATIVE:
            if (!dynamic_cast<RelativeLayoutParameter*>(child->getLayoutParameter())) {
                child->setLayoutParameter(RelativeLayoutParameter::create());
            }
            break;
        default:
            break;
    }
}

void Layout::setGlobalZOrder(float globalZOrder) {
    Widget::setGlobalZOrder(globalZOrder);
    // The stencil is not in _children, so the loop below would miss it.
    if (_clippingStencil) _clippingStencil->setGlobalZOrder(globalZOrder);
    for (Node* child : _children) child->setGlobalZOrder(globalZOrder);
}

void Layout::setCameraMask(unsigned short mask, bool applyChildren) {
    Widget::setCameraMask(mask, applyChildren);
    if (_clippingStencil) _clippingStencil->setCameraMask(mask, applyChildren);
}

// --- layout pass ---------------------------------------------------------------------------------

void Layout::setLayoutType(Type type) {
    // Set before the loop, since supplyTheLayoutParameterLackToChild picks the parameter kind from
    // _layoutType.
    _layoutType = type;
    for (Node* child : _children) {
        if (auto* widget = dynamic_cast<Widget*>(child)) supplyTheLayoutParameterLackToChild(widget);
    }
    _doLayoutDirty = true;
}

void Layout::forceDoLayout() {
    // Without this mark doLayout would return at once on a clean layout.
    requestDoLayout();
    doLayout();
}

// Places the children if something has marked the layout dirty, and costs one test otherwise. For
// ABSOLUTE there is no manager: the children are sorted, keep their positions, and the flag is
// cleared all the same.
void Layout::doLayout() {
    if (!_doLayoutDirty) return;
    // The manager reads the children through getLayoutElements, which returns this same list, so
    // it has to be in order first.
    sortAllChildren();
    if (LayoutManager* manager = createLayoutManager()) manager->doLayout(this);
    // Cleared last, so requests raised while the manager moves the children do not lead to another
    // pass on the next visit.
    _doLayoutDirty = false;
}

LayoutManager* Layout::createLayoutManager() {
    switch (_layoutType) {
        case Type::VERTICAL:
            return LinearVerticalLayoutManager::create();
        case Type::HORIZONTAL:
            return LinearHorizontalLayoutManager::create();
        case Type::RELATIVE:
            return RelativeLayoutManager::create();
        default:
            return nullptr;
    }
}

// --- background image ----------------------------------------------------------------------------

void Layout::addBackGroundImage() {
    // The background renderers are held as well as shown: a script may take
    // them out of the layout (removeAllProtectedChildren) and still call it.
    extension::assignRetained(_backGroundImage, Scale9Sprite::create());
    _backGroundImage->setRenderingType(Scale9Sprite::RenderingType::SIMPLE);
    addProtectedChild(_backGroundImage, kBackGroundImageZOrder, kBackGroundTag);
    _backGroundImage->setPosition(Vec2(_contentSize.width / 2.0f, _contentSize.height / 2.0f));
}

// Loads an image into the background sprite, building the sprite on first use. An empty name
// changes nothing and leaves a present image in place; removeBackGroundImage is the way to take it
// out.
void Layout::setBackGroundImage(const std::string& fileName, TextureResType texType) {
    if (fileName.empty()) return;
    if (!_backGroundImage) {
        addBackGroundImage();
        _backGroundImage->setRenderingType(_backGroundScale9Enabled ? Scale9Sprite::RenderingType::SLICE
                                                                    : Scale9Sprite::RenderingType::SIMPLE);
    }
    _backGroundImageFileName = fileName;
    _bgImageTexType = texType;
    switch (texType) {
        case TextureResType::LOCAL:
            _backGroundImage->initWithFile(fileName);
            break;
        case TextureResType::PLIST:
            _backGroundImage->initWithSpriteFrameName(fileName);
            break;
    }
    // Taken right after loading, before a preferred size is set, because it is the size to go back
    // to when scale9 is switched off.
    _backGroundImageTextureSize = _backGroundImage->getContentSize();
    _backGroundImage->setPosition(Vec2(_contentSize.width / 2.0f, _contentSize.height / 2.0f));
    // With a 200x100 layout and a 64x64 image, scale9 stretches the sprite to 200x100; otherwise
    // it stays 64x64. Either way it is centred at (100, 50).
    _backGroundImage->setPreferredSize(_backGroundScale9Enabled ? _contentSize : _backGroundImageTextureSize);
    // Colour and opacity may have been set while there was no sprite, in which case they were just
    // stored and reach it here.
    _backGroundImage->setColor(_backGroundImageColor);
    _backGroundImage->setOpacity(_backGroundImageOpacity);
}

// The image's exit and clean-up handlers run in the middle: it is forgotten
// before it leaves, and an image they set meanwhile stays with its file.
void Layout::removeBackGroundImage() {
    if (!_backGroundImage) return;
    auto keep = ScopedRetain::ifReferenced(this);
    Scale9Sprite* leaving = std::exchange(_backGroundImage, nullptr);
    removeProtectedChild(leaving, true);
    // Gives up the field's own retain; the removal above gave up the parent's hold.
    leaving->release();
    if (_backGroundImage) return;
    _backGroundImageFileName = "";
    _backGroundImageTextureSize = Size::ZERO;
}

void Layout::setBackGroundImageScale9Enabled(bool enabled) {
    if (_backGroundScale9Enabled == enabled) return;
    _backGroundScale9Enabled = enabled;
    // Builds the sprite even when no file name is stored. setBackGroundImage then returns at once,
    // and the sprite waits for a later file.
    if (!_backGroundImage) {
        addBackGroundImage();
        setBackGroundImage(_backGroundImageFileName, _bgImageTexType);
    }
    if (enabled) {
        _backGroundImage->setRenderingType(Scale9Sprite::RenderingType::SLICE);
        _backGroundImage->setPreferredSize(_contentSize);
    } else {
        _backGroundImage->setRenderingType(Scale9Sprite::RenderingType::SIMPLE);
        _backGroundImage->setPreferredSize(_backGroundImageTextureSize);
    }
    // Insets set while scale9 was off were stored without reaching the sprite, so they are sent
    // again now that the mode is settled.
    setBackGroundImageCapInsets(_backGroundImageCapInsets);
}

void Layout::setBackGroundImageCapInsets(const Rect& capInsets) {
    _backGroundImageCapInsets = capInsets;
    if (_backGroundScale9Enabled && _backGroundImage) _backGroundImage->setCapInsets(capInsets);
}

void Layout::setBackGroundImageColor(const Color3B& color) {
    _backGroundImageColor = color;
    if (_backGroundImage) _backGroundImage->setColor(color);
}

void Layout::setBackGroundImageOpacity(uint8_t opacity) {
    _backGroundImageOpacity = opacity;
    if (_backGroundImage) _backGroundImage->setOpacity(opacity);
}

// --- background colour ---------------------------------------------------------------------------

void Layout::setBackGroundColorType(BackGroundColorType type) {
    if (_colorType == type) return;
    // The layers' exit and clean-up handlers run in the middle: each layer is
    // forgotten before it leaves, and a colour type they set meanwhile stands.
    auto keep = ScopedRetain::ifReferenced(this);
    const BackGroundColorType before = _colorType;
    // Takes the field by reference, so the exchange clears the member itself; auto lets one lambda
    // serve both layer types.
    auto drop = [this](auto*& layer) {
        if (!layer) return;
        auto* leaving = std::exchange(layer, nullptr);
        removeProtectedChild(leaving, true);
        leaving->release();
    };
    switch (_colorType) {
        case BackGroundColorType::NONE:
            drop(_colorRender);
            drop(_gradientRender);
            break;
        case BackGroundColorType::SOLID:
            drop(_colorRender);
            break;
        case BackGroundColorType::GRADIENT:
            drop(_gradientRender);
            break;
    }
    // Going on here would overwrite the handler's type and could leave its layer beside the new
    // one.
    if (_colorType != before) return;
    _colorType = type;
    switch (_colorType) {
        case BackGroundColorType::SOLID:
            extension::assignRetained(_colorRender, LayerColor::create());
            // The layer is given the stored size, opacity and colour before it is added, so it
            // enters the scene already set up.
            _colorRender->setContentSize(_contentSize);
            _colorRender->setOpacity(_colorOpacity);
            _colorRender->setColor(_color);
            addProtectedChild(_colorRender, kBackGroundColorZOrder, kBackGroundTag);
            break;
        case BackGroundColorType::GRADIENT:
            extension::assignRetained(_gradientRender, LayerGradient::create());
            _gradientRender->setContentSize(_contentSize);
            _gradientRender->setOpacity(_colorOpacity);
            _gradientRender->setStartColor(_gradientStartColor);
            _gradientRender->setEndColor(_gradientEndColor);
            _gradientRender->setVector(_alongVector);
            addProtectedChild(_gradientRender, kBackGroundColorZOrder, kBackGroundTag);
            break;
        default:
            break;
    }
}

void Layout::setBackGroundColor(const Color3B& color) {
    _color = color;
    if (_colorRender) _colorRender->setColor(color);
}

void Layout::setBackGroundColor(const Color3B& startColor, const Color3B& endColor) {
    _gradientStartColor = startColor;
    if (_gradientRender) _gradientRender->setStartColor(startColor);
    _gradientEndColor = endColor;
    if (_gradientRender) _gradientRender->setEndColor(endColor);
}

// One opacity value serves both kinds of background, so it carries over when the type switches
// between SOLID and GRADIENT.
void Layout::setBackGroundColorOpacity(uint8_t opacity) {
    _colorOpacity = opacity;
    if (_colorType == BackGroundColorType::SOLID && _colorRender) _colorRender->setOpacity(opacity);
    if (_colorType == BackGroundColorType::GRADIENT && _gradientRender) _gradientRender->setOpacity(opacity);
}

void Layout::setBackGroundColorVector(const Vec2& vector) {
    _alongVector = vector;
    if (_gradientRender) _gradientRender->setVector(vector);
}

// --- clipping ------------------------------------------------------------------------------------

void Layout::setClippingEnabled(bool enabled) {
    if (enabled == _clippingEnabled) return;
    _clippingEnabled = enabled;
    _clippingRectDirty = true;
    // A scissor clip needs no node of its own; the flags above are enough for visit to pick it up.
    if (_clippingType != ClippingType::STENCIL) return;
    if (enabled) {
        _clippingStencil = DrawNode::create(2.0f);
        _clippingStencil->setGlobalZOrder(_globalZOrder);
        // The stencil has no parent to pass on enter and exit, so this layout calls them. When the
        // layout is not running yet, onEnter does it later.
        if (_running) _clippingStencil->onEnter();
        _clippingStencil->retain();
        // Draws the first shape now, since onSizeChanged redraws it only when the size next
        // changes.
        setStencilClippingSize();
    } else {
        // The stencil exists here: it is made whenever STENCIL clipping is switched on, and
        // setClippingType changes the type only while clipping is off.
        if (_running) _clippingStencil->onExit();
        _clippingStencil->release();
        _clippingStencil = nullptr;
    }
}

void Layout::setStencilClippingSize() {
    if (!_clippingEnabled || _clippingType != ClippingType::STENCIL || !_clippingStencil) return;
    const Vec2 rect[4] = {Vec2::ZERO, Vec2(_contentSize.width, 0), Vec2(_contentSize.width, _contentSize.height),
                          Vec2(0, _contentSize.height)};
    const Color4F green(0, 1, 0, 1);
    // Cleared first, or the old rectangle would stay in the mask and a layout that shrank would
    // still clip to its former size.
    _clippingStencil->clear();
    _clippingStencil->drawPolygon(rect, 4, green, 0, green);
}

void Layout::setClippingType(ClippingType type) {
    if (type == _clippingType) return;
    const bool clipping = _clippingEnabled;
    // Switched off under the old type and on again under the new one, so the stencil is released
    // or built by the matching branch. From STENCIL to SCISSOR, the node goes here and the last
    // call makes none.
    setClippingEnabled(false);
    _clippingType = type;
    setClippingEnabled(clipping);
}

// Returns the cached box, recomputing it when marked dirty. The reference is to the member, so its
// contents change at the next recomputation.
const Rect& Layout::getClippingRect() {
    if (!_clippingRectDirty) return _clippingRect;
    Vec2 world = convertToWorldSpace(Vec2::ZERO);
    const AffineTransform t = getNodeToWorldAffineTransform();
    float scissorWidth = _contentSize.width * t.a;
    float scissorHeight = _contentSize.height * t.d;
    // A flipped layout spans leftwards (downwards) from its origin: its box starts
    // at the far corner, with a positive size.
    if (scissorWidth < 0) {
        world.x += scissorWidth;
        scissorWidth = -scissorWidth;
    }
    if (scissorHeight < 0) {
        world.y += scissorHeight;
        scissorHeight = -scissorHeight;
    }

    // Searched at each recomputation: the layout may have moved to another parent
    // since, or the one found before may be gone.
    Layout* clippingParent = nullptr;
    // Climbs through an unbroken chain of layouts and stops at the first other kind of node. The
    // nearest clipping layout is enough, whichever clipping type it uses, because its own box is
    // already cut to those further up.
    for (Node* parent = _parent; parent; parent = parent->getParent()) {
        auto* layout = dynamic_cast<Layout*>(parent);
        if (!layout) break;
        if (layout->isClippingEnabled()) {
            clippingParent = layout;
            break;
        }
    }

    if (!clippingParent) {
        _clippingRect = Rect(world.x - scissorWidth * _anchorPoint.x, world.y - scissorHeight * _anchorPoint.y,
                             scissorWidth, scissorHeight);
    } else {
        // May recurse up the chain, refreshing each dirty box on the way.
        const Rect parentRect = clippingParent->getClippingRect();
        float finalX = world.x - scissorWidth * _anchorPoint.x;
        float finalWidth = scissorWidth;
        // With a zero anchor, a box from x 10 to 110 inside a parent from 30 to 80 gives a left
        // offset of -20, so x becomes 30 and the width 80. The right offset is 110 - 80 = 30,
        // which leaves a width of 50, ending at 80.
        const float leftOffset = world.x - parentRect.origin.x;
        if (leftOffset < 0.0f) {
            finalX = parentRect.origin.x;
            finalWidth += leftOffset;
        }
        const float rightOffset = (world.x + scissorWidth) - (parentRect.origin.x + parentRect.size.width);
        if (rightOffset > 0.0f) finalWidth -= rightOffset;
        float finalY = world.y - scissorHeight * _anchorPoint.y;
        float finalHeight = scissorHeight;
        const float topOffset = (world.y + scissorHeight) - (parentRect.origin.y + parentRect.size.height);
        if (topOffset > 0.0f) finalHeight -= topOffset;
        const float bottomOffset = world.y - parentRect.origin.y;
        if (bottomOffset < 0.0f) {
            finalY = parentRect.origin.y;
            finalHeight += bottomOffset;
        }
        // A box wholly outside the parent goes negative: 0 to 50 against a parent from 80 to 100
        // gives 50 - 80 = -30. Zero makes it an empty box instead.
        if (finalWidth < 0.0f) finalWidth = 0.0f;
        if (finalHeight < 0.0f) finalHeight = 0.0f;
        _clippingRect = Rect(finalX, finalY, finalWidth, finalHeight);
    }
    _clippingRectDirty = false;
    return _clippingRect;
}

void Layout::onBeforeVisitScissor() {
    GLView* view = Director::getInstance()->getOpenGLView();
    // Remembered for onAfterVisitScissor: if the test was already on, an enclosing clip is active
    // and must be put back rather than switched off.
    _scissorOldState = view->isScissorEnabled();
    if (!_scissorOldState) glEnable(GL_SCISSOR_TEST);
    const Rect clippingRect = getClippingRect();
    // Read before the box is replaced, as it is what the after handler restores.
    _clippingOldRect = view->getScissorRect();
    if (!sameRect(clippingRect, _clippingOldRect)) {
        view->setScissorInPoints(clippingRect.origin.x, clippingRect.origin.y, clippingRect.size.width,
                                 clippingRect.size.height);
    }
}

void Layout::onAfterVisitScissor() {
    // With the test off nothing reads the box, so it need not be restored.
    if (!_scissorOldState) {
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    // Compares with the box set for this layout; if the two were the same, nothing was changed on
    // the way in.
    if (!sameRect(_clippingOldRect, _clippingRect)) {
        GLView* view = Director::getInstance()->getOpenGLView();
        view->setScissorInPoints(_clippingOldRect.origin.x, _clippingOldRect.origin.y, _clippingOldRect.size.width,
                                 _clippingOldRect.size.height);
    }
}

// Queues, in this order, the command that prepares the stencil, the stencil shape, the command
// that switches from writing the shape to using it, the content, and the command that restores the
// state. Moving one of these would draw content without the mask or leave the mask on for later
// nodes.
void Layout::stencilClippingVisit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    const uint32_t flags = processParentFlags(parentTransform, parentFlags);
    Director* director = Director::getInstance();
    director->pushModelView(_modelViewTransform);

    _groupCommand.init(_globalZOrder);
    renderer->addCommand(&_groupCommand);
    // Commands added from here to popGroup go to the group's own queue, which keeps the stencil
    // steps and the content together as one unit among the surrounding commands.
    renderer->pushGroup(_groupCommand.getRenderQueueID());

    _beforeVisitCmdStencil.init(_globalZOrder);
    // The function points into this layout, so the layout has to live until the renderer has run
    // the command.
    _beforeVisitCmdStencil.func = [manager = &_stencilStateManager] { manager->onBeforeVisit(); };
    renderer->addCommand(&_beforeVisitCmdStencil);
    _clippingStencil->visit(renderer, _modelViewTransform, flags);
    _afterDrawStencilCmd.init(_globalZOrder);
    _afterDrawStencilCmd.func = [manager = &_stencilStateManager] { manager->onAfterDrawStencil(); };
    renderer->addCommand(&_afterDrawStencilCmd);

    // Ordinary and protected children interleaved by local Z around the layout's own drawing.
    sortAllChildren();
    sortAllProtectedChildren();
    std::size_t i = 0;
    std::size_t j = 0;
    // Children with a negative order come before the protected ones, so they lie behind the
    // background colour and image.
    for (; i < _children.size() && _children.at(i)->getLocalZOrder() < 0; ++i) {
        _children.at(i)->visit(renderer, _modelViewTransform, flags);
    }
    for (; j < _protectedChildren.size() && _protectedChildren.at(j)->getLocalZOrder() < 0; ++j) {
        _protectedChildren.at(j)->visit(renderer, _modelViewTransform, flags);
    }
    if (isVisitableByVisitingCamera()) draw(renderer, _modelViewTransform, flags);
    // From order zero up, protected children come first and ordinary children are drawn over them.
    for (; j < _protectedChildren.size(); ++j) _protectedChildren.at(j)->visit(renderer, _modelViewTransform, flags);
    for (; i < _children.size(); ++i) _children.at(i)->visit(renderer, _modelViewTransform, flags);

    _afterVisitCmdStencil.init(_globalZOrder);
    _afterVisitCmdStencil.func = [manager = &_stencilStateManager] { manager->onAfterVisit(); };
    renderer->addCommand(&_afterVisitCmdStencil);

    // Pairs with pushGroup, as popModelView does with pushModelView; an early return added in
    // between would leave both stacks unbalanced.
    renderer->popGroup();
    director->popModelView();
}

void Layout::scissorClippingVisit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    // A moved ancestor shifts this layout's world position, so the cached box no longer fits.
    if (parentFlags & FLAGS_DIRTY_MASK) _clippingRectDirty = true;
    _beforeVisitCmdScissor.init(_globalZOrder);
    // The box is applied when the renderer runs the command, not during this visit, so the layout
    // must still be alive then.
    _beforeVisitCmdScissor.func = [this] { onBeforeVisitScissor(); };
    renderer->addCommand(&_beforeVisitCmdScissor);
    ProtectedNode::visit(renderer, parentTransform, parentFlags);
    _afterVisitCmdScissor.init(_globalZOrder);
    _afterVisitCmdScissor.func = [this] { onAfterVisitScissor(); };
    renderer->addCommand(&_afterVisitCmdScissor);
}

void Layout::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    // A hidden layout keeps its dirty flags, and the pending work is done on the first visit after
    // it is shown.
    if (!_visible) return;
    adaptRenderers();
    // Must come before the children are visited, or they would be drawn at their old places.
    doLayout();
    if (_clippingEnabled && _clippingType == ClippingType::STENCIL && _clippingStencil) {
        stencilClippingVisit(renderer, parentTransform, parentFlags);
        return;
    }
    // The scissor handlers use the view without testing it; with no view the layout is drawn
    // unclipped by the call at the end.
    if (_clippingEnabled && _clippingType == ClippingType::SCISSOR &&
        Director::getInstance()->getOpenGLView() != nullptr) {
        scissorClippingVisit(renderer, parentTransform, parentFlags);
        return;
    }
    Widget::visit(renderer, parentTransform, parentFlags);
}

// --- life cycle and size -------------------------------------------------------------------------

void Layout::onEnter() {
    Widget::onEnter();
    // The stencil runs with this layout: not when a handler of the enter
    // just made it leave again.
    if (_clippingStencil && _running && !_clippingStencil->isRunning()) _clippingStencil->onEnter();
    _doLayoutDirty = true;
    // The chain of parents may differ from the last time in the scene, and the box depends on it.
    _clippingRectDirty = true;
}

void Layout::onExit() {
    Widget::onExit();
    // Mirrors onEnter: if a handler brought the layout back in during the exit, the stencil keeps
    // running with it.
    if (_clippingStencil && !_running && _clippingStencil->isRunning()) _clippingStencil->onExit();
}

// Carries the new size to whatever was built from the old one: the stencil shape, the children's
// places, the scissor box and the background nodes. A plain image is only centred again at its
// texture size, while a scale9 image is stretched.
void Layout::onSizeChanged() {
    Widget::onSizeChanged();
    setStencilClippingSize();
    _doLayoutDirty = true;
    _clippingRectDirty = true;
    if (_backGroundImage) {
        _backGroundImage->setPosition(Vec2(_contentSize.width / 2.0f, _contentSize.height / 2.0f));
        _backGroundImage->setPreferredSize(_backGroundScale9Enabled ? _contentSize : _backGroundImageTextureSize);
    }
    if (_colorRender) _colorRender->setContentSize(_contentSize);
    if (_gradientRender) _gradientRender->setContentSize(_contentSize);
}

// --- cloning -------------------------------------------------------------------------------------

Widget* Layout::createCloneInstance() { return Layout::create(); }

// Copies the model's settings through the setters, so the background nodes and the stencil are
// built for the clone and not shared. A widget that is not a Layout is ignored.
void Layout::copyClassProperties(Widget* widget) {
    auto* model = dynamic_cast<Layout*>(widget);
    if (!model) return;
    // Set before the image is loaded, so that setBackGroundImage sizes the sprite for the right
    // mode.
    setBackGroundImageScale9Enabled(model->_backGroundScale9Enabled);
    setBackGroundImage(model->_backGroundImageFileName, model->_bgImageTexType);
    setBackGroundImageCapInsets(model->_backGroundImageCapInsets);
    // Creates the layer first; the colour, opacity and vector setters below then update it as well
    // as the stored values.
    setBackGroundColorType(model->_colorType);
    setBackGroundColor(model->_color);
    setBackGroundColor(model->_gradientStartColor, model->_gradientEndColor);
    setBackGroundColorOpacity(model->_colorOpacity);
    setBackGroundColorVector(model->_alongVector);
    setLayoutType(model->_layoutType);
    setClippingEnabled(model->_clippingEnabled);
    // If clipping was just switched on under another type, this switches it off and on again, so
    // the order of these two calls does not matter.
    setClippingType(model->_clippingType);
    _isInterceptTouch = model->_isInterceptTouch;
    _loopFocus = model->_loopFocus;
    _passFocusToChild = model->_passFocusToChild;
}

}  // namespace stage2d::ui
