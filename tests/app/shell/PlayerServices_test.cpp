// The player's registration and services, and the edit box service on the
// engine-drawn text fields in a running scene.
#include <gtest/gtest.h>

#include "app/shell/PlayerEditBoxService.h"
#include "app/shell/PlayerLinux.h"
#include "core/base/IMEDispatcher.h"
#include "engine/ui/UiTestSupport.h"
#include "ui/editbox/DesktopTextFields.h"

namespace stage2d::player {
namespace {

TEST(PlayerLinux, RegistersItselfAndMakesEachServiceOnce) {
    // Holds only if no earlier test in the same process left a player registered.
    EXPECT_EQ(PlayerProtocol::getInstance(), nullptr);
    auto* player = new PlayerLinux();
    EXPECT_EQ(PlayerProtocol::getInstance(), player);
    EXPECT_NE(player->getMessageBoxService(), nullptr);
    // Two calls must give the same pointer: a service is made once and then kept by the player.
    EXPECT_EQ(player->getMessageBoxService(), player->getMessageBoxService());
    EXPECT_EQ(player->getMenuService(), player->getMenuService());
    EXPECT_EQ(player->getTaskService(), player->getTaskService());
    EXPECT_EQ(player->getFileDialogService(), player->getFileDialogService());
    player->setPlayerSettings({true, 3, -4});
    EXPECT_EQ(player->getPlayerSettings().offsetY, -4);

    // A later player takes the registration; purging deletes the registered one.
    auto* second = new PlayerLinux();
    EXPECT_EQ(PlayerProtocol::getInstance(), second);
    PlayerProtocol::purgeInstance();
    EXPECT_EQ(PlayerProtocol::getInstance(), nullptr);
    // Purging deleted only the second player. The first lost its registration when the second was
    // made, so it has to be deleted by hand.
    delete player;
}

class PlayerEditBoxTest : public test::UiSceneTest {};

TEST_F(PlayerEditBoxTest, ShowsAFieldWithTheKeyboardAndReturnHidesIt) {
    PlayerEditBoxServiceLinux service;
    // Text and colour are set before any field is shown, so the checks below also prove that
    // showing the box applies them.
    service.setText("start");
    service.setFontColor(Color3B(255, 0, 0));
    service.showSingleLineEditBox(Rect(10, 20, 200, 30));
    ui::CCUITextInput* field = service.field();
    ASSERT_TRUE(field->isInWindow());
    EXPECT_EQ(field->kind(), ui::CCUITextInput::Kind::SINGLE_LINE);
    EXPECT_FALSE(field->isHidden());
    EXPECT_TRUE(field->isEditing());
    EXPECT_EQ(field->getFrame().size.width, 200);
    EXPECT_EQ(field->ccui_textColor()->r, 255);
    EXPECT_EQ(field->ccui_textColor()->g, 0);

    const std::string typed = "!";
    // The text goes through the dispatcher, as real typing does, and reaches the field only
    // because it is being edited. The "!" lands after "start", so the cursor stood at the end.
    IMEDispatcher::sharedDispatcher()->dispatchInsertText(typed.data(), typed.size());
    EXPECT_EQ(field->ccui_text(), "start!");
    IMEDispatcher::sharedDispatcher()->dispatchControlKey(EventKeyboard::KeyCode::KEY_ENTER);
    EXPECT_TRUE(field->isHidden());
    EXPECT_FALSE(field->isEditing());

    // The multi-line field takes over; hide() ends it.
    service.showMultiLineEditBox(Rect(0, 0, 300, 120));
    // field() now answers with the multi-line field, while the pointer kept from before still
    // means the single-line one. That one must stay alive and hidden, so at most one box shows at
    // a time.
    EXPECT_EQ(service.field()->kind(), ui::CCUITextInput::Kind::MULTI_LINE);
    EXPECT_TRUE(service.field()->isEditing());
    EXPECT_TRUE(field->isHidden());
    service.hide();
    EXPECT_TRUE(service.field()->isHidden());
    EXPECT_FALSE(service.field()->isEditing());
}

}  // namespace
}  // namespace stage2d::player
