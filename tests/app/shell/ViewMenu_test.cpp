// The View menu: what it checks at creation, what its clicks change, and a
// dropped project folder, with the window's actions recorded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell/AppEvent.h"
#include "app/shell/PlayerMenuService.h"
#include "app/shell/ProjectConfig.h"
#include "app/shell/ViewMenu.h"
#include "scene/director/Director.h"
#include "scene/director/EventDispatcher.h"
#include "support/ScratchFolder.h"

namespace stage2d {
namespace {

using player::PlayerMenuItem;
using player::PlayerMenuItemLinux;

// Holds a project, a menu service and the view built on both, and records the actions the view
// asks of its window. The view is declared after the project and the menus it points to, so it is
// destroyed before them.
class ViewMenuTest : public ::testing::Test {
protected:
    // Clicks and drops travel as events through the shared director's dispatcher, which has to be
    // enabled for them to arrive.
    void SetUp() override { Director::getInstance()->getEventDispatcher()->setEnabled(true); }

    // The project gets its size and scale before the view exists, because the view picks its
    // checked items from them at creation.
    void make(const Size& frame, float scale) {
        project.setFrameSize(frame);
        project.setFrameScale(scale);
        ViewMenuActions actions;
        // Records the project's size at the moment of the call, so the tests also prove that a new
        // size is stored before the relaunch is asked for.
        actions.relaunch = [this] { relaunches.push_back(project.getFrameSize()); };
        actions.setZoom = [this](float zoom) { zooms.push_back(zoom); };
        actions.end = [this] { ++ends; };
        actions.adoptProject = [this](const ProjectConfig& adopted) { adoptedDirs.push_back(adopted.getProjectDir()); };
        view = std::make_unique<ViewMenu>(&project, &menus, std::move(actions));
    }
    // The id must name an existing item, since the result is used at once.
    bool checked(const std::string& id) { return menus.getItem(id)->isChecked(); }
    void click(const std::string& id) { menus.click(static_cast<PlayerMenuItemLinux*>(menus.getItem(id))); }

    ProjectConfig project;
    player::PlayerMenuServiceLinux menus;
    std::unique_ptr<ViewMenu> view;
    std::vector<Size> relaunches;
    std::vector<float> zooms;
    int ends = 0;
    std::vector<std::string> adoptedDirs;
};

TEST_F(ViewMenuTest, BuildsItsItemsInOrderWithShortcuts) {
    make(Size(640, 960), 1.0f);
    const auto& items = static_cast<PlayerMenuItemLinux*>(menus.getItem("VIEW_MENU"))->children();
    // 14 size presets at 0 to 13, then 10 more: a separator at 14 and the nine ids listed below at
    // 15 to 23. A new preset shifts every index after it.
    ASSERT_EQ(items.size(), 14u + 10u);
    EXPECT_EQ(items[0]->getMenuId(), "VIEWSIZE_ITEM_MENU_0");
    EXPECT_EQ(items[14]->getTitle(), "-");
    const std::vector<std::string> tail{"DIRECTION_PORTRAIT_MENU", "DIRECTION_LANDSCAPE_MENU", "VIEW_SCALE_MENU_SEP",
                                        "VIEW_SCALE_MENU_100",     "VIEW_SCALE_MENU_75",       "VIEW_SCALE_MENU_50",
                                        "VIEW_SCALE_MENU_25",      "REFRESH_MENU_SEP",         "REFRESH_MENU"};
    for (std::size_t i = 0; i < tail.size(); ++i) EXPECT_EQ(items[15 + i]->getMenuId(), tail[i]);
    EXPECT_EQ(menus.getItem("VIEW_SCALE_MENU_75")->getTitle(), "Zoom Out (75%)");
    EXPECT_EQ(menus.getItem("VIEW_SCALE_MENU_75")->getShortcut(), "super+7");
    EXPECT_EQ(menus.getItem("REFRESH_MENU")->getShortcut(), "super+r");
    // 640 x 960 is the second preset; the frame is portrait.
    EXPECT_TRUE(checked("VIEWSIZE_ITEM_MENU_1"));
    EXPECT_TRUE(checked("DIRECTION_PORTRAIT_MENU"));
    EXPECT_FALSE(checked("DIRECTION_LANDSCAPE_MENU"));
}

TEST_F(ViewMenuTest, TheFrameScaleChecksItsZoomItem) {
    struct Case {
        float scale;
        const char* checkedId;
    };
    // 0.6 matches no zoom item and falls back to the 100% one. The other rows match their item
    // exactly.
    const Case cases[] = {{0.6f, "VIEW_SCALE_MENU_100"},
                          {1.0f, "VIEW_SCALE_MENU_100"},
                          {0.75f, "VIEW_SCALE_MENU_75"},
                          {0.5f, "VIEW_SCALE_MENU_50"},
                          {0.25f, "VIEW_SCALE_MENU_25"}};
    for (const Case& c : cases) {
        // The check is chosen at creation, so each scale needs a new view. The old view goes
        // first, then its menu, so that make() can build the same ids again.
        view.reset();
        for (const char* id : {"VIEW_MENU"}) menus.removeItem(id);
        make(Size(960, 640), c.scale);
        for (const char* id : {"VIEW_SCALE_MENU_100", "VIEW_SCALE_MENU_75", "VIEW_SCALE_MENU_50", "VIEW_SCALE_MENU_25"})
            EXPECT_EQ(checked(id), std::string(id) == c.checkedId) << c.scale << " " << id;
    }
}

TEST_F(ViewMenuTest, AZoomClickZoomsAtOnceAndMovesTheCheck) {
    // At 0.6 the 100% item is the checked one, which is why the first click below has no effect.
    make(Size(960, 640), 0.6f);
    click("VIEW_SCALE_MENU_100");  // already checked: nothing
    EXPECT_TRUE(zooms.empty());
    click("VIEW_SCALE_MENU_75");
    // Exact comparison is fine here, as 0.75 has an exact binary form.
    EXPECT_EQ(zooms, std::vector<float>{0.75f});
    EXPECT_FLOAT_EQ(project.getFrameScale(), 0.75f);
    EXPECT_TRUE(checked("VIEW_SCALE_MENU_75"));
    EXPECT_FALSE(checked("VIEW_SCALE_MENU_100"));
    // Zooming acts on the open window, while the size, orientation and refresh items go through a
    // relaunch.
    EXPECT_TRUE(relaunches.empty());
}

TEST_F(ViewMenuTest, SizesOrientationsAndRefreshRelaunch) {
    make(Size(1136, 640), 1.0f);
    // A 640 x 960 preset on a landscape project: 960 x 640.
    click("VIEWSIZE_ITEM_MENU_1");
    ASSERT_EQ(relaunches.size(), 1u);
    EXPECT_EQ(relaunches[0].width, 960);
    EXPECT_EQ(relaunches[0].height, 640);
    // The frame is now 960 x 640, left by the click before, so portrait swaps it and the width
    // becomes 640.
    click("DIRECTION_PORTRAIT_MENU");
    ASSERT_EQ(relaunches.size(), 2u);
    EXPECT_EQ(relaunches[1].width, 640);
    // Refresh changes no setting but still asks for a relaunch, the third in a row.
    click("REFRESH_MENU");
    EXPECT_EQ(relaunches.size(), 3u);
    EXPECT_EQ(ends, 0);
}

TEST_F(ViewMenuTest, PortraitOnASquareFrameKeepsTheSquare) {
    make(Size(700, 700), 1.0f);
    // Both sides are equal, so there is nothing to swap. The click still relaunches, with 700 x
    // 700 unchanged.
    click("DIRECTION_PORTRAIT_MENU");
    ASSERT_EQ(relaunches.size(), 1u);
    EXPECT_EQ(relaunches[0].width, 700);
    EXPECT_EQ(relaunches[0].height, 700);
}

TEST_F(ViewMenuTest, OtherEventsOfTheNameAreIgnored) {
    make(Size(960, 640), 1.0f);
    PlayerMenuItem* item = menus.getItem("REFRESH_MENU");
    struct Case {
        const char* data;
        void* userData;
    };
    // Each row breaks one condition: text that is no JSON, another event name, an array in place
    // of an object, and correct text without the item as user data. The first three carry a real
    // item, so only their text can be the reason they are ignored.
    const Case cases[] = {{"not json", item},
                          {R"({"data":"REFRESH_MENU","name":"other"})", item},
                          {R"(["REFRESH_MENU"])", item},
                          {R"({"data":"REFRESH_MENU","name":"menuClicked"})", nullptr}};
    for (const Case& c : cases) {
        AppEvent event("APP.EVENT", AppEvent::kMenuClicked);
        event.setDataString(c.data);
        event.setUserData(c.userData);
        Director::getInstance()->getEventDispatcher()->dispatchEvent(&event);
    }
    // A plain custom event of the name is not the player's.
    Director::getInstance()->getEventDispatcher()->dispatchCustomEvent("APP.EVENT", item);
    EXPECT_TRUE(relaunches.empty());
}

// The event's text is read without recursion: a million "[" is ignored like
// any other text that is no object, and the next click still works.
TEST_F(ViewMenuTest, ADeeplyNestedEventTextIsIgnoredWithoutOverflowingTheStack) {
    make(Size(960, 640), 1.0f);
    AppEvent event("APP.EVENT", AppEvent::kMenuClicked);
    event.setDataString(std::string(1000000, '['));
    // Kind and item are those of a real click, which leaves the nested text as the only reason to
    // ignore the event.
    event.setUserData(menus.getItem("REFRESH_MENU"));
    Director::getInstance()->getEventDispatcher()->dispatchEvent(&event);
    EXPECT_TRUE(relaunches.empty());
    click("REFRESH_MENU");
    EXPECT_EQ(relaunches.size(), 1u);
}

TEST_F(ViewMenuTest, ADroppedFolderIsAdoptedOnlyWithItsConfiguration) {
    make(Size(960, 640), 1.0f);
    test::ScratchFolder scratch;
    const std::string bare = scratch.makeFolder("bare");
    const std::string game = scratch.makeFolder("game");
    scratch.write("game/config.json", R"({"init_cfg": {"entry": "start.lua"}})");
    const std::string before = project.getProjectDir();

    // The event lives on the stack of this lambda, so the dispatch has to be finished with it on
    // return. The expectations can therefore follow a drop directly.
    const auto drop = [](const std::string& path) {
        AppEvent event("APP.EVENT.DROP", AppEvent::kFileDropped);
        event.setDataString(path);
        Director::getInstance()->getEventDispatcher()->dispatchEvent(&event);
    };
    drop(bare);
    // An absent path is treated like the folder without config.json: the project keeps its
    // directory and nothing is adopted.
    drop(scratch.file("missing"));
    EXPECT_EQ(project.getProjectDir(), before);
    EXPECT_TRUE(adoptedDirs.empty());

    drop(game);
    // Exactly one entry, so neither of the two refused drops was reported late.
    ASSERT_EQ(adoptedDirs.size(), 1u);
    // The stored directory gains a trailing slash, and the entry from init_cfg is then resolved
    // against it, giving game/start.lua.
    EXPECT_EQ(project.getProjectDir(), game + "/");
    EXPECT_EQ(project.getScriptFileFullPath(), game + "/start.lua");
    // An adopted folder is handed over through adoptProject alone, without a relaunch request as
    // well.
    EXPECT_TRUE(relaunches.empty());
}

}  // namespace
}  // namespace stage2d
