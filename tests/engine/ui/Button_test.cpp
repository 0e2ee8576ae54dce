// Buttons: looks, zoom, loading, titles.
#include "UiTestSupport.h"

#include "support/ScratchFolder.h"
#include "text/label/Label.h"
#include "ui/button/Button.h"
#include "ui/sprite/Scale9Sprite.h"

namespace stage2d {
namespace {

using test::Pixel;
using ui::Button;

class ButtonTest : public test::UiSceneTest {
protected:
    std::string image(const std::string& name, Pixel colour) {
        return test::writePng(folder.file(name), 8, 8, std::vector<Pixel>(64, colour));
    }
    test::ScratchFolder folder;
};

TEST_F(ButtonTest, WithoutAPressedImageTheNormalLookZooms) {
    Button* button = Button::create(image("normal.png", {255, 0, 0, 255}));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isNormalLoaded());
    button->setHighlighted(true);
    EXPECT_FLOAT_EQ(button->getRendererNormal()->getScaleX(), 1.1f);
    EXPECT_TRUE(button->getRendererNormal()->isVisible());
    button->setHighlighted(false);
    EXPECT_FLOAT_EQ(button->getRendererNormal()->getScaleX(), 1.0f);

    // With a pressed image the pressed look shows instead, unzoomed without the action.
    button->loadTexturePressed(image("pressed.png", {0, 255, 0, 255}));
    button->setHighlighted(true);
    EXPECT_FALSE(button->getRendererNormal()->isVisible());
    EXPECT_TRUE(button->getRendererClicked()->isVisible());
    EXPECT_FLOAT_EQ(button->getRendererNormal()->getScaleX(), 1.0f);
}

TEST_F(ButtonTest, AnImageThatDidNotLoadIsNotALook) {
    // A missing pressed image counted as loaded: the button hid its normal look
    // while pressed and showed nothing.
    Button* button = Button::create(image("normal.png", {255, 0, 0, 255}), folder.file("missing.png"));
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isPressedLoaded());
    button->setHighlighted(true);
    EXPECT_TRUE(button->getRendererNormal()->isVisible());
    EXPECT_FLOAT_EQ(button->getRendererNormal()->getScaleX(), 1.1f);

    // A type the button does not know loads nothing and is no look either.
    button->loadTextureDisabled(image("disabled.png", {0, 0, 255, 255}), static_cast<ui::Widget::TextureResType>(7));
    EXPECT_FALSE(button->isDisabledLoaded());
    button->loadTextureNormal(folder.file("missing too.png"));
    EXPECT_FALSE(button->isNormalLoaded());
}

TEST_F(ButtonTest, Titles) {
    Button* button = Button::create();
    EXPECT_EQ(button->getTitleText(), "");
    EXPECT_EQ(button->getTitleColor(), Color3B::WHITE);
    button->setTitleText("");
    EXPECT_EQ(button->getTitleLabel(), nullptr);  // an unchanged text makes no label

    button->setTitleFontSize(17.9f);
    EXPECT_EQ(button->getTitleFontSize(), 17.0f);
    button->setTitleText("Play");
    Label* title = button->getTitleLabel();
    ASSERT_NE(title, nullptr);
    // Only a title: the button takes the title's size, and centres it.
    EXPECT_EQ(button->getVirtualRendererSize(), title->getContentSize());
    EXPECT_EQ(button->getContentSize(), title->getContentSize());
    EXPECT_EQ(title->getPosition(), Vec2(button->getContentSize().width / 2, button->getContentSize().height / 2));

    button->setTitleColor(Color3B(1, 2, 3));
    EXPECT_EQ(button->getTitleColor(), Color3B(1, 2, 3));
    button->setTitleFontName("not a file");
    EXPECT_EQ(button->getTitleFontName(), "not a file");

    button->setTitleLabel(nullptr);
    EXPECT_EQ(button->getTitleLabel(), title);
}

TEST_F(ButtonTest, NineSliceTurnsContentAdaptationOffAndBack) {
    Button* button = Button::create(image("normal.png", {255, 0, 0, 255}));
    EXPECT_TRUE(button->isIgnoreContentAdaptWithSize());
    button->setScale9Enabled(true);
    EXPECT_FALSE(button->isIgnoreContentAdaptWithSize());
    button->ignoreContentAdaptWithSize(true);  // refused while sliced
    EXPECT_FALSE(button->isIgnoreContentAdaptWithSize());
    button->setScale9Enabled(false);
    EXPECT_TRUE(button->isIgnoreContentAdaptWithSize());

    button->setCapInsets(Rect(1, 1, 100, 2));
    EXPECT_TRUE(button->getCapInsetsNormalRenderer().equals(Rect(4, 1, 1, 2)));
}

TEST_F(ButtonTest, ClonesKeepLooksAndTitle) {
    Button* button = Button::create(image("normal.png", {255, 0, 0, 255}));
    button->setTitleText("Go");
    button->setZoomScale(0.3f);
    auto* copy = dynamic_cast<Button*>(button->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getDescription(), "Button");
    EXPECT_TRUE(copy->isNormalLoaded());
    EXPECT_EQ(copy->getNormalFile().file, button->getNormalFile().file);
    EXPECT_EQ(copy->getTitleText(), "Go");
    EXPECT_EQ(copy->getZoomScale(), 0.3f);
}

// A title label handed to the button replaces the old one, and the button
// holds it: taken out of the button again, it still takes the title's text.
TEST_F(ButtonTest, AGivenTitleLabelIsHeldAfterItIsTakenOut) {
    Button* button = Button::create();
    scene->addChild(button);
    button->setTitleText("Old");
    Label* given = Label::create();
    button->setTitleLabel(given);
    EXPECT_EQ(button->getTitleLabel(), given);
    EXPECT_EQ(given->getParent(), button);
    button->removeAllProtectedChildren();
    PoolManager::getInstance()->getCurrentPool()->clear();
    button->setTitleText("New");
    EXPECT_EQ(given->getString(), "New");
    EXPECT_EQ(given->getParent(), nullptr);
}

// The old title's exit handler gives the button another title while a new
// one is being set: the handler's title stands, shown and held once, and the
// outer call's label is neither shown nor held.
TEST_F(ButtonTest, ATitleSetFromTheOldTitlesExitHandlerStands) {
    Button* button = Button::create();
    scene->addChild(button);
    button->setTitleText("Old");
    Label* old = button->getTitleLabel();
    Label* outer = Label::create();
    Label* inner = Label::create();
    outer->retain();
    old->setOnExitCallback([button, inner] { button->setTitleLabel(inner); });
    button->setTitleLabel(outer);
    EXPECT_EQ(button->getTitleLabel(), inner);
    EXPECT_EQ(inner->getParent(), button);
    EXPECT_EQ(outer->getParent(), nullptr);
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(outer->getReferenceCount(), 1);
    EXPECT_EQ(inner->getReferenceCount(), 2);  // the button's hold and its child list
    outer->release();
}

}  // namespace
}  // namespace stage2d
