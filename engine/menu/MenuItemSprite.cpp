/*
 * Draws a menu item from up to three image nodes and keeps their visibility in step with the
 * enabled and selected state. The create overloads funnel into one init, which fills the three
 * slots through the public setters. Each setter passes through replaceImage, which swaps the child
 * and the hold on it, and then updateImagesVisibility puts the item back in its resting look. The
 * file-based and frame-based variants only build sprites and hand them to the same setters, so the
 * rules on swapping live in one place.
 */
#include "menu/MenuItemSprite.h"

#include <utility>

#include "foundation/base/NestedCallRefusal.h"
#include "foundation/base/ScopedRetain.h"

#include "scene/sprite/Sprite.h"

namespace stage2d {

namespace {

// The init call is an argument, so it has already run when this is entered. A failed item is
// deleted directly because it has not been given to the autorelease pool yet; after autorelease a
// delete would leave the pool with a dangling pointer.
template <typename T>
T* madeOrNull(T* item, bool initialised) {
    if (!initialised) {
        delete item;
        return nullptr;
    }
    item->autorelease();
    return item;
}

// Every slot may be empty, so the visibility code calls this without testing first.
void show(Node* image, bool visible) {
    if (image) image->setVisible(visible);
}

Node* spriteOrNull(const std::string& file) { return file.empty() ? nullptr : Sprite::create(file); }

}  // namespace

// --- MenuItemSprite -------------------------------------------------------------------------

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, Node* disabled) {
    return create(normal, selected, disabled, MenuCallback());
}

// The other overloads end here; those taking a target and selector turn the pair into a callback
// with wrap first.
MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, Node* disabled, const MenuCallback& callback) {
    auto* item = new MenuItemSprite();
    return madeOrNull(item, item->initWithNormalSprite(normal, selected, disabled, callback));
}

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, const MenuCallback& callback) {
    return create(normal, selected, nullptr, callback);
}

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, Ref* target, SEL_MENU selector) {
    return create(normal, selected, nullptr, wrap(target, selector));
}

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, Node* disabled, Ref* target, SEL_MENU selector) {
    return create(normal, selected, disabled, wrap(target, selector));
}

bool MenuItemSprite::initWithNormalSprite(Node* normal, Node* selected, Node* disabled, const MenuCallback& callback) {
    initWithCallback(callback);
    setNormalImage(normal);
    setSelectedImage(selected);
    setDisabledImage(disabled);
    // setNormalImage returns early when the image is already in place, so on a repeated init with
    // the same node this line is what picks up a size that changed since. Without a normal image
    // the content size stays as it was.
    if (_normalImage) setContentSize(_normalImage->getContentSize());
    // Colour and opacity set on the item reach the images only through cascading, since the images
    // are children.
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    return true;
}

MenuItemSprite::~MenuItemSprite() {
    // Gives back the hold that replaceImage took for each filled slot.
    for (Node* image : {_normalImage, _selectedImage, _disabledImage}) {
        if (image) image->release();
    }
}

// Each image is held as well as shown: a script may take it out of the item
// (removeAllChildren) and still select or enable the item. The new image's
// enter handler and the old one's exit and clean-up handlers run in the
// middle: an image change they ask for is refused, and the slot holds the new
// image before they run. The caller holds the item.
bool MenuItemSprite::replaceImage(Node*& slot, Node* image, const char* operation) {
    // Tested before anything is retained or stored, so a refused change leaves the slot, the
    // children and the reference counts as they were.
    if (NestedCallRefusal::refuses(_changingImage, operation)) return false;
    NestedCallRefusal underWay(_changingImage);
    if (image) image->retain();
    Node* leaving = std::exchange(slot, image);
    if (image) {
        addChild(image);
        // With its anchor at zero an image is placed by its lower left corner, so images of
        // different sizes share the item's origin.
        image->setAnchorPoint(Vec2::ZERO);
    }
    if (leaving) {
        // The slot's own hold is released only after the removal, so the old image outlives its
        // exit and clean-up handlers even if the parent's reference was the only other one.
        removeChild(leaving, true);
        leaving->release();
    }
    return true;
}

void MenuItemSprite::setNormalImage(Node* image) {
    if (image == _normalImage) return;
    auto keep = ScopedRetain::ifReferenced(this);  // the images' handlers may drop the item's last reference
    // A refused change must stop here, before the size and visibility are touched in the middle of
    // the change under way.
    if (!replaceImage(_normalImage, image, "MenuItemSprite::setNormalImage")) return;
    // The item takes the size of the normal image only; a larger selected or disabled image does
    // not alter it. Clearing the normal image keeps the last size.
    if (_normalImage) setContentSize(_normalImage->getContentSize());
    updateImagesVisibility();
}

void MenuItemSprite::setSelectedImage(Node* image) {
    // An image already in this role, or showing as the normal one, would be
    // added a second time while it has a parent and then removed.
    if (image == _normalImage || image == _selectedImage) return;
    auto keep = ScopedRetain::ifReferenced(this);
    // The result can be ignored: no size depends on this image, and after a refusal the update
    // below works on whatever the slots hold.
    replaceImage(_selectedImage, image, "MenuItemSprite::setSelectedImage");
    updateImagesVisibility();
}

void MenuItemSprite::setDisabledImage(Node* image) {
    if (image == _normalImage || image == _disabledImage) return;
    auto keep = ScopedRetain::ifReferenced(this);
    replaceImage(_disabledImage, image, "MenuItemSprite::setDisabledImage");
    updateImagesVisibility();
}

// Sets the look of an item that is not being pressed, so the selected image is hidden on both
// paths. A disabled item with no disabled image falls to the second path and keeps showing its
// normal one.
void MenuItemSprite::updateImagesVisibility() {
    if (!_enabled && _disabledImage) {
        show(_normalImage, false);
        show(_selectedImage, false);
        show(_disabledImage, true);
    } else {
        show(_normalImage, true);
        show(_selectedImage, false);
        show(_disabledImage, false);
    }
}

void MenuItemSprite::selected() {
    MenuItem::selected();
    // The normal image is the fallback for a missing selected one; without it the images are left
    // as they are.
    if (_normalImage == nullptr) return;
    show(_disabledImage, false);
    if (_selectedImage) {
        _normalImage->setVisible(false);
        _selectedImage->setVisible(true);
    } else {
        _normalImage->setVisible(true);
    }
}

void MenuItemSprite::unselected() {
    MenuItem::unselected();
    // Goes through the common update instead of just showing the normal image, so an item disabled
    // while pressed ends on its disabled image.
    updateImagesVisibility();
}

void MenuItemSprite::setEnabled(bool enabled) {
    if (_enabled == enabled) return;
    // The base call comes first because updateImagesVisibility reads the _enabled value it
    // changes.
    MenuItem::setEnabled(enabled);
    updateImagesVisibility();
}

// --- MenuItemImage --------------------------------------------------------------------------

MenuItemImage* MenuItemImage::create() {
    auto* item = new MenuItemImage();
    return madeOrNull(item, item->init());
}

MenuItemImage* MenuItemImage::create(const std::string& normal, const std::string& selected,
                                     const std::string& disabled) {
    return create(normal, selected, disabled, MenuCallback());
}

MenuItemImage* MenuItemImage::create(const std::string& normal, const std::string& selected,
                                     const MenuCallback& callback) {
    return create(normal, selected, "", callback);
}

MenuItemImage* MenuItemImage::create(const std::string& normal, const std::string& selected,
                                     const std::string& disabled, const MenuCallback& callback) {
    auto* item = new MenuItemImage();
    return madeOrNull(item, item->initWithNormalImage(normal, selected, disabled, callback));
}

MenuItemImage* MenuItemImage::create(const std::string& normal, const std::string& selected, Ref* target,
                                     SEL_MENU selector) {
    return create(normal, selected, "", wrap(target, selector));
}

MenuItemImage* MenuItemImage::create(const std::string& normal, const std::string& selected,
                                     const std::string& disabled, Ref* target, SEL_MENU selector) {
    return create(normal, selected, disabled, wrap(target, selector));
}

// Leaves all three slots empty; images can be supplied later through the setters or the sprite
// frame methods.
bool MenuItemImage::init() { return initWithNormalImage("", "", "", MenuCallback()); }

bool MenuItemImage::initWithNormalImage(const std::string& normal, const std::string& selected,
                                        const std::string& disabled, const MenuCallback& callback) {
    return initWithNormalSprite(spriteOrNull(normal), spriteOrNull(selected), spriteOrNull(disabled), callback);
}

// A new sprite is made on each call, so passing the same frame twice still replaces the child; the
// same-image shortcut of setNormalImage compares nodes, not frames.
void MenuItemImage::setNormalSpriteFrame(SpriteFrame* frame) { setNormalImage(Sprite::createWithSpriteFrame(frame)); }

void MenuItemImage::setSelectedSpriteFrame(SpriteFrame* frame) {
    setSelectedImage(Sprite::createWithSpriteFrame(frame));
}

void MenuItemImage::setDisabledSpriteFrame(SpriteFrame* frame) {
    setDisabledImage(Sprite::createWithSpriteFrame(frame));
}

}  // namespace stage2d
