// The player's menu model: adding, ordering, removing, shortcuts and the
// click event the listeners receive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell/AppEvent.h"
#include "app/shell/PlayerMenuService.h"
#include "core/base/EventListenerCustom.h"
#include "scene/director/Director.h"
#include "scene/director/EventDispatcher.h"

namespace stage2d::player {
namespace {

// Gives the ids in the order of children(), so one comparison checks both which items a parent
// holds and how they are sorted.
std::vector<std::string> childIds(const PlayerMenuItemLinux& parent) {
    std::vector<std::string> ids;
    for (const PlayerMenuItemLinux* child : parent.children()) ids.push_back(child->getMenuId());
    return ids;
}

// The cast is unchecked. It holds here because the items passed in come from a
// PlayerMenuServiceLinux; a null item stays null.
PlayerMenuItemLinux* linuxItem(PlayerMenuItem* item) { return static_cast<PlayerMenuItemLinux*>(item); }

TEST(PlayerMenuService, RefusesEmptyAndTakenIdsAndPutsUnknownParentsAtTheTop) {
    PlayerMenuServiceLinux menus;
    ASSERT_NE(menus.addItem("A", "File"), nullptr);
    EXPECT_EQ(menus.addItem("A", "File"), nullptr);
    EXPECT_EQ(menus.addItem("", "File"), nullptr);
    EXPECT_EQ(menus.addItem("B", ""), nullptr);
    PlayerMenuItem* orphan = menus.addItem("C", "Edit", "X", 0);
    ASSERT_NE(orphan, nullptr);
    EXPECT_EQ(linuxItem(orphan)->parent(), &menus.root());
    // C named the unknown parent X and order 0, so it lands at the front of the root and pushes A
    // from 0 to 1. The refused additions left nothing behind, or their ids would be listed too.
    EXPECT_EQ(childIds(menus.root()), (std::vector<std::string>{"C", "A"}));
    EXPECT_EQ(menus.getItem("A")->getOrder(), 1);
    EXPECT_EQ(menus.getItem("nope"), nullptr);
    EXPECT_FALSE(menus.removeItem("nope"));
}

TEST(PlayerMenuService, OrdersAreClampedAndChildrenRenumbered) {
    struct Case {
        int order;
        std::vector<std::string> expected;
    };
    // The group already holds a, b and c at 0 to 2, so valid places for the new item run from 0 to
    // 3. -5 is raised to 0 and 9999 lowered to 3, the end of the list.
    const Case cases[] = {
        {1, {"a", "new", "b", "c"}}, {-5, {"new", "a", "b", "c"}}, {9999, {"a", "b", "c", "new"}},
        {3, {"a", "b", "c", "new"}}, {0, {"new", "a", "b", "c"}},
    };
    for (const Case& c : cases) {
        PlayerMenuServiceLinux menus;
        PlayerMenuItem* group = menus.addItem("G", "Group");
        // Being a group is not set by the caller: an item becomes one by having children, so the
        // answer changes once a, b and c are added.
        EXPECT_FALSE(group->isGroup());
        for (const char* id : {"a", "b", "c"}) menus.addItem(id, id, "G");
        EXPECT_TRUE(group->isGroup());
        menus.addItem("new", "New", "G", c.order);
        EXPECT_EQ(childIds(*linuxItem(group)), c.expected) << c.order;
        // The stored orders must match the positions with no gaps. For order 1, new takes 1 while
        // b moves to 2 and c to 3.
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(menus.getItem(c.expected[i])->getOrder(), static_cast<int>(i)) << c.order;
    }
}

TEST(PlayerMenuService, RemovingAGroupRemovesItsDescendantsAndRenumbers) {
    PlayerMenuServiceLinux menus;
    menus.addItem("TOP", "Top");
    menus.addItem("G", "Group", "TOP");
    menus.addItem("G1", "One", "G");
    menus.addItem("G2", "Two", "G");
    menus.addItem("G2a", "Deep", "G2");
    menus.addItem("after", "After", "TOP");
    // An item a listener still holds stays alive, out of the menu.
    PlayerMenuItem* held = menus.getItem("G2a");
    // Removal drops the menu's own reference, so without this one the title read after the removal
    // could touch a deleted item. The release at the end balances it.
    held->retain();

    EXPECT_TRUE(menus.removeItem("G"));
    for (const char* id : {"G", "G1", "G2", "G2a"}) EXPECT_EQ(menus.getItem(id), nullptr) << id;
    EXPECT_EQ(childIds(*linuxItem(menus.getItem("TOP"))), std::vector<std::string>{"after"});
    // It stood at 1 behind G and moves up to 0 once the group is gone.
    EXPECT_EQ(menus.getItem("after")->getOrder(), 0);
    EXPECT_EQ(held->getTitle(), "Deep");
    held->release();
}

TEST(PlayerMenuService, ShortcutsFollowTheirPieces) {
    struct Case {
        const char* text;
        unsigned modifiers;
        char key;
    };
    using S = MenuShortcut;
    // Pieces are split at '+'. Super counts as Ctrl, and Ctrl is set even when the text names no
    // modifier, as in "r". A key is a single letter or digit in lower case, and the last one wins,
    // so "super+a+b" gives b. "F5" is longer than one character and "super++" has only empty
    // pieces after super, so both leave the key at 0.
    const Case cases[] = {
        {"super+shift+r", S::kCtrl | S::kShift, 'r'},
        {"r", S::kCtrl, 'r'},
        {"ctrl+alt+F5", S::kCtrl | S::kAlt, 0},
        {"super+0", S::kCtrl, '0'},
        {"super+a+b", S::kCtrl, 'b'},
        {"super++", S::kCtrl, 0},
        {"shift+R", S::kCtrl | S::kShift, 'r'},
    };
    for (const Case& c : cases) {
        const MenuShortcut parsed = parseMenuShortcut(c.text);
        EXPECT_EQ(parsed.modifiers, c.modifiers) << c.text;
        EXPECT_EQ(parsed.key, c.key) << c.text;
    }

    PlayerMenuServiceLinux menus;
    menus.addItem("V", "View");
    PlayerMenuItem* refresh = menus.addItem("REFRESH_MENU", "Refresh", "V");
    refresh->setShortcut("super+r");
    PlayerMenuItem* separator = menus.addItem("SEP", "-", "V");
    separator->setShortcut("super+s");
    // A separator, titled "-", keeps its shortcut text, yet the search below must not return it,
    // since it is nothing to click.
    EXPECT_EQ(separator->getShortcut(), "super+s");
    EXPECT_EQ(menus.findShortcut('r', S::kCtrl), refresh);
    // Modifiers have to match exactly: an extra Shift is a different shortcut, not a looser match.
    EXPECT_EQ(menus.findShortcut('r', S::kCtrl | S::kShift), nullptr);
    EXPECT_EQ(menus.findShortcut('s', S::kCtrl), nullptr);
    refresh->setEnabled(false);
    EXPECT_EQ(menus.findShortcut('r', S::kCtrl), nullptr);
}

TEST(PlayerMenuService, SettersKeepTitlesAndStates) {
    PlayerMenuServiceLinux menus;
    PlayerMenuItem* item = menus.addItem("A", "Old");
    // An empty title is ignored, in line with addItem refusing one.
    item->setTitle("");
    EXPECT_EQ(item->getTitle(), "Old");
    item->setTitle("New");
    item->setChecked(true);
    EXPECT_EQ(item->getTitle(), "New");
    EXPECT_TRUE(item->isChecked());
}

TEST(PlayerMenuService, TheClickDataEscapesTheId) {
    EXPECT_EQ(menuClickData("REFRESH_MENU"), R"({"data":"REFRESH_MENU","name":"menuClicked"})");
    EXPECT_EQ(menuClickData("a\"b\\c\n\x01"), R"({"data":"a\"b\\c\n\u0001","name":"menuClicked"})");
}

class PlayerMenuClickTest : public ::testing::Test {
protected:
    // The dispatcher belongs to the shared director and outlives the test, while the listener
    // holds a reference to a local vector. Left registered, it would write to a dead vector on the
    // next such event.
    void TearDown() override { Director::getInstance()->getEventDispatcher()->removeCustomEventListeners("APP.EVENT"); }
};

TEST_F(PlayerMenuClickTest, AClickDispatchesAnAppEventWithTheItemUnlessItCannotBeClicked) {
    PlayerMenuServiceLinux menus;
    menus.addItem("V", "View");
    auto* refresh = linuxItem(menus.addItem("REFRESH_MENU", "Refresh", "V"));
    auto* other = linuxItem(menus.addItem("OTHER", "Other", "V"));

    struct Seen {
        int type;
        std::string data;
        void* item;
    };
    std::vector<Seen> seen;
    auto* listener = EventListenerCustom::create("APP.EVENT", [&seen](EventCustom* event) {
        // Listeners receive the base event type, so the cast proves that an AppEvent was sent. A
        // failed ASSERT here leaves only the lambda; the size check after the click then stops the
        // test.
        auto* app = dynamic_cast<AppEvent*>(event);
        ASSERT_NE(app, nullptr);
        seen.push_back({app->getEventType(), app->getDataString(), app->getUserData()});
    });
    // A director made without a view starts with its dispatcher off.
    Director::getInstance()->getEventDispatcher()->setEnabled(true);
    Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);

    menus.click(refresh);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].type, 1);
    EXPECT_EQ(seen[0].data, R"({"data":"REFRESH_MENU","name":"menuClicked"})");
    // The user data is the clicked item itself, so a listener can tell items apart without reading
    // the JSON.
    EXPECT_EQ(seen[0].item, refresh);

    // Groups, disabled items and a menu bar switched off give no click.
    menus.click(linuxItem(menus.getItem("V")));
    other->setEnabled(false);
    menus.click(other);
    menus.setMenuBarEnabled(false);
    EXPECT_FALSE(PlayerMenuServiceLinux::isMenuBarEnabled());
    menus.click(refresh);
    // The switch is read through a static function, so it is shared beyond this service; turning
    // it back on keeps later tests clickable.
    menus.setMenuBarEnabled(true);
    EXPECT_EQ(seen.size(), 1u);
}

}  // namespace
}  // namespace stage2d::player
