#pragma once

#include <string>

#include "menu/MenuItem.h"

namespace stage2d {

class SpriteFrame;

// An item drawn by up to three image nodes (normal, selected, disabled), all
// children of the item, of which one shows at a time.
class MenuItemSprite : public MenuItem {
public:
    static MenuItemSprite* create(Node* normal, Node* selected, Node* disabled = nullptr);
    static MenuItemSprite* create(Node* normal, Node* selected, Node* disabled, const MenuCallback& callback);
    static MenuItemSprite* create(Node* normal, Node* selected, const MenuCallback& callback);
    static MenuItemSprite* create(Node* normal, Node* selected, Ref* target, SEL_MENU selector);
    static MenuItemSprite* create(Node* normal, Node* selected, Node* disabled, Ref* target, SEL_MENU selector);

    ~MenuItemSprite() override;

    bool initWithNormalSprite(Node* normal, Node* selected, Node* disabled, const MenuCallback& callback);

    Node* getNormalImage() const { return _normalImage; }
    Node* getSelectedImage() const { return _selectedImage; }
    Node* getDisabledImage() const { return _disabledImage; }
    // Passing an image the item already shows in that role changes nothing;
    // a change asked for by an image's exit or enter handler while another
    // is under way is refused with a log line.
    void setNormalImage(Node* image);
    void setSelectedImage(Node* image);
    void setDisabledImage(Node* image);

    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;
    virtual void updateImagesVisibility();

protected:
    // Puts image in the role held by slot: adds it, removes the old one.
    // False (logged) when asked for by an image's handler during another change.
    bool replaceImage(Node*& slot, Node* image, const char* operation);

    // Retained.
    Node* _normalImage = nullptr;
    Node* _selectedImage = nullptr;
    Node* _disabledImage = nullptr;
    // An image change is under way: one asked for by an image's handlers is refused.
    bool _changingImage = false;
};

// A sprite item whose images are made from files (an empty name: no image)
// or sprite frames.
class MenuItemImage : public MenuItemSprite {
public:
    static MenuItemImage* create();
    static MenuItemImage* create(const std::string& normal, const std::string& selected,
                                 const std::string& disabled = "");
    static MenuItemImage* create(const std::string& normal, const std::string& selected, const MenuCallback& callback);
    static MenuItemImage* create(const std::string& normal, const std::string& selected, const std::string& disabled,
                                 const MenuCallback& callback);
    static MenuItemImage* create(const std::string& normal, const std::string& selected, Ref* target,
                                 SEL_MENU selector);
    static MenuItemImage* create(const std::string& normal, const std::string& selected, const std::string& disabled,
                                 Ref* target, SEL_MENU selector);

    bool init() override;
    bool initWithNormalImage(const std::string& normal, const std::string& selected, const std::string& disabled,
                             const MenuCallback& callback);

    void setNormalSpriteFrame(SpriteFrame* frame);
    void setSelectedSpriteFrame(SpriteFrame* frame);
    void setDisabledSpriteFrame(SpriteFrame* frame);
};

}  // namespace stage2d
