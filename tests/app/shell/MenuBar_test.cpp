// The drawn menu bar over a running scene: opening, submenus, clicks that
// reach the menu service, shortcuts, and clicks it keeps from the game.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/shell/AppEvent.h"
#include "app/shell/MenuBar.h"
#include "app/shell/PlayerMenuService.h"
#include "core/base/EventListenerCustom.h"
#include "core/base/EventListenerTouch.h"
#include "engine/ui/UiTestSupport.h"

namespace stage2d {
namespace {

using player::PlayerMenuItemLinux;
using K = EventKeyboard::KeyCode;

class MenuBarTest : public test::UiSceneTest {
protected:
    void SetUp() override {
        UiSceneTest::SetUp();
        menus = std::make_unique<player::PlayerMenuServiceLinux>();
        menus->addItem("FILE", "&File");
        menus->addItem("OPEN", "Open", "FILE");
        menus->addItem("SEP", "-", "FILE");
        menus->addItem("RECENT", "Recent", "FILE");
        menus->addItem("RECENT_1", "one.lua", "RECENT");
        menus->addItem("OFF", "Off", "FILE")->setEnabled(false);
        menus->addItem("VIEW", "View");
        menus->addItem("REFRESH_MENU", "Refresh", "VIEW")->setShortcut("super+r");
        bar = MenuBar::create(menus.get());
        bar->retain();
        director->setNotificationNode(bar);
        bar->attach();
        bar->refresh();

        auto* listener = EventListenerCustom::create("APP.EVENT", [this](EventCustom* event) {
            clicked.push_back(static_cast<PlayerMenuItemLinux*>(event->getUserData())->getMenuId());
        });
        director->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);
        // The game's own touch listener, under the bar.
        auto* game = EventListenerTouchOneByOne::create();
        game->touchBegan = [this](Touch*, Event*) {
            ++gameTouches;
            return true;
        };
        director->getEventDispatcher()->addEventListenerWithFixedPriority(game, 10);
    }
    void TearDown() override {
        bar->detach();
        director->setNotificationNode(nullptr);
        bar->release();
        menus.reset();
        UiSceneTest::TearDown();
    }
    PlayerMenuItemLinux* item(const std::string& id) { return static_cast<PlayerMenuItemLinux*>(menus->getItem(id)); }
    Vec2 centre(const std::string& id) {
        const Rect r = bar->itemRect(item(id));
        return Vec2(r.getMidX(), r.getMidY());
    }
    void tapAt(const Vec2& p) { tap(p.x, p.y); }

    std::unique_ptr<player::PlayerMenuServiceLinux> menus;
    MenuBar* bar = nullptr;
    std::vector<std::string> clicked;
    int gameTouches = 0;
};

TEST_F(MenuBarTest, F10OpensAndAClickOnAnItemReportsItAndCloses) {
    EXPECT_FALSE(bar->isShown());
    EXPECT_EQ(bar->getChildrenCount(), 0);
    bar->keyPressed(K::KEY_F10);
    ASSERT_TRUE(bar->isOpen());
    EXPECT_GT(bar->getChildrenCount(), 0);
    const Rect strip = bar->stripRect();
    EXPECT_FLOAT_EQ(strip.getMaxY(), 640);
    // The open menu hangs below the strip.
    const Rect open = bar->itemRect(item("OPEN"));
    EXPECT_LE(open.getMaxY(), strip.origin.y + 0.01f);

    tapAt(centre("OPEN"));
    EXPECT_EQ(clicked, std::vector<std::string>{"OPEN"});
    EXPECT_FALSE(bar->isOpen());
    EXPECT_EQ(gameTouches, 0);
}

TEST_F(MenuBarTest, SubmenusOpenBesideTheirItemAndDisabledItemsDoNothing) {
    bar->open(0);
    tapAt(centre("RECENT"));
    ASSERT_TRUE(bar->isOpen());
    const Rect recent = bar->itemRect(item("RECENT"));
    const Rect inner = bar->itemRect(item("RECENT_1"));
    ASSERT_GT(inner.size.width, 0);
    EXPECT_GE(inner.origin.x, recent.getMaxX() - 0.01f);
    tapAt(centre("OFF"));
    EXPECT_TRUE(clicked.empty());
    tapAt(centre("RECENT_1"));
    EXPECT_EQ(clicked, std::vector<std::string>{"RECENT_1"});
    EXPECT_EQ(gameTouches, 0);
}

TEST_F(MenuBarTest, ATitleClickOpensAndAClickOutsideClosesWithoutReachingTheGame) {
    // A click that only passes through the strip is the game's.
    bar->hover(Vec2(10, 635));
    EXPECT_FALSE(bar->isShown());
    tap(10, 635);
    EXPECT_EQ(gameTouches, 1);
    // Resting there shows the bar.
    for (int i = 0; i < MenuBar::kDwellFrames; ++i) bar->tick();
    EXPECT_TRUE(bar->isShown());
    tapAt(centre("VIEW"));
    EXPECT_TRUE(bar->isOpen());
    EXPECT_GT(bar->itemRect(item("REFRESH_MENU")).size.width, 0);
    EXPECT_EQ(bar->itemRect(item("OPEN")).size.width, 0);
    tap(500, 100);
    EXPECT_FALSE(bar->isOpen());
    EXPECT_EQ(gameTouches, 1);
    // Closed and away from the strip: the game has its clicks.
    bar->hover(Vec2(500, 100));
    tap(500, 100);
    EXPECT_EQ(gameTouches, 2);
}

TEST_F(MenuBarTest, ShortcutsNeedCtrlAndMenusThatAreOffTakeNoClicks) {
    EXPECT_FALSE(bar->keyPressed(K::KEY_R));
    bar->keyPressed(K::KEY_LEFT_CTRL);
    EXPECT_TRUE(bar->keyPressed(K::KEY_R));
    bar->keyReleased(K::KEY_LEFT_CTRL);
    EXPECT_EQ(clicked, std::vector<std::string>{"REFRESH_MENU"});

    menus->setMenuBarEnabled(false);
    bar->open(1);
    tapAt(centre("REFRESH_MENU"));
    menus->setMenuBarEnabled(true);
    EXPECT_EQ(clicked.size(), 1u);
}

// A menu taller than the room under the strip goes on in further columns,
// starting a column at a separator where the group after it fits: every item
// lies inside the visible area, no two overlap, and each takes its click.
TEST_F(MenuBarTest, AMenuTallerThanTheViewGoesOnInColumnsWithEveryItemInside) {
    // Refresh, then 54 items with a separator before items 20 and 40: 55 rows
    // of 22 points, far more than the 618 points under the strip.
    std::vector<std::string> ids;
    for (int i = 0; i < 54; ++i) {
        if (i == 20 || i == 40) menus->addItem("SEP_" + std::to_string(i), "-", "VIEW");
        ids.push_back("ITEM_" + std::to_string(i));
        menus->addItem(ids.back(), "Item " + std::to_string(i), "VIEW");
    }
    bar->open(1);
    const Rect strip = bar->stripRect();
    std::vector<Rect> rows;
    for (const std::string& id : ids) {
        const Rect row = bar->itemRect(item(id));
        ASSERT_GT(row.size.width, 0) << id;
        EXPECT_GE(row.origin.x, -0.01f) << id;
        EXPECT_LE(row.getMaxX(), 960.01f) << id;
        EXPECT_GE(row.origin.y, -0.01f) << id;
        EXPECT_LE(row.getMaxY(), strip.origin.y + 0.01f) << id;
        for (const Rect& other : rows) {
            // Rows may share an edge, not more.
            const float wide = std::min(row.getMaxX(), other.getMaxX()) - std::max(row.origin.x, other.origin.x);
            const float high = std::min(row.getMaxY(), other.getMaxY()) - std::max(row.origin.y, other.origin.y);
            EXPECT_FALSE(wide > 0.01f && high > 0.01f) << id;
        }
        rows.push_back(row);
    }
    // Item 26 no longer fits in the first column: the second begins after
    // the separator, with item 20, and the first ends with item 19.
    const float secondColumn = bar->itemRect(item("ITEM_20")).origin.x;
    EXPECT_GT(secondColumn, bar->itemRect(item("ITEM_19")).origin.x);
    EXPECT_FLOAT_EQ(bar->itemRect(item("ITEM_20")).getMaxY(), strip.origin.y);
    EXPECT_FLOAT_EQ(bar->itemRect(item("ITEM_19")).origin.x, bar->itemRect(item("REFRESH_MENU")).origin.x);
    tapAt(centre("ITEM_53"));
    EXPECT_EQ(clicked, std::vector<std::string>{"ITEM_53"});
}

}  // namespace
}  // namespace stage2d
