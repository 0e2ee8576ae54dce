// Tab controls and tab headers: insertion, selection by index, header and tap,
// removal, header placement by dock and the header sizes.
#include "UiTestSupport.h"

#include "scene/sprite/Sprite.h"
#include "text/label/Label.h"
#include "ui/layout/Layout.h"
#include "ui/tab/TabControl.h"
#include "ui/tab/TabHeader.h"

namespace stage2d {
namespace {

using ui::Layout;
using ui::TabControl;
using ui::TabHeader;

// The control built by makeControl writes each index its listener receives into `reports`. A test
// compares that list with what it did and empties it first when earlier steps have already
// reported something.
class TabControlTest : public test::UiSceneTest {
protected:
    // A 200 x 200 control at (100, 100) in the scene, reporting into `reports`.
    TabControl* makeControl(int tabs) {
        TabControl* control = TabControl::create();
        // With the anchor at zero, a point of the control lies at its local position plus (100,
        // 100) in the scene. The taps below rely on this.
        control->setAnchorPoint(Vec2::ZERO);
        control->setPosition(Vec2(100, 100));
        control->setTabChangedEventListener([this](int index, TabControl::EventType) { reports.push_back(index); });
        for (int i = 0; i < tabs; ++i) insert(control, i, i);
        scene->addChild(control);
        // Inserting the first tab selects it and reports 0, so the list is emptied here and a test
        // starts with only its own reports.
        reports.clear();
        return control;
    }
    // Index and tag are separate so that a test can follow a header by name after insertions and
    // removals have shifted its index.
    static void insert(TabControl* control, int index, int tag) {
        TabHeader* header = TabHeader::create();
        header->setName(std::to_string(tag));  // the control gives every header tag -1
        control->insertTab(index, header, Layout::create());
    }
    // Reads the names back in tab order. Each header in the control needs a number as its name,
    // because std::stoi throws on other text.
    static std::vector<int> headerTags(TabControl* control) {
        std::vector<int> tags;
        for (int i = 0; i < static_cast<int>(control->getTabCount()); ++i) {
            tags.push_back(std::stoi(control->getTabHeader(i)->getName()));
        }
        return tags;
    }

    std::vector<int> reports;
};

TEST_F(TabControlTest, InsertingAtTheCountAppendsAndOutsideInsertsNothing) {
    TabControl* control = makeControl(2);
    struct Case {
        const char* name;
        int index;
        std::vector<int> tags;
    };
    // The cases run on one control, and each builds on the one before. Index 2 equals the count
    // and appends, giving three tabs; 4 and -1 then change nothing; 0 puts a second 9 in front of
    // all the others.
    for (const Case& c : {Case{"at the count", 2, {0, 1, 9}}, Case{"beyond it", 4, {0, 1, 9}},
                          Case{"negative", -1, {0, 1, 9}}, Case{"at the front", 0, {9, 0, 1, 9}}}) {
        insert(control, c.index, 9);
        EXPECT_EQ(headerTags(control), c.tags) << c.name;
    }
    // A tab needs a header and a container.
    control->insertTab(0, nullptr, Layout::create());
    control->insertTab(0, TabHeader::create(), nullptr);
    // The four tabs left by the last case are still there, so neither incomplete pair was
    // inserted. Index 4 is one past the last tab, and a lookup outside the range gives null, as it
    // does for -1.
    EXPECT_EQ(control->getTabCount(), 4u);
    EXPECT_EQ(control->getTabHeader(4), nullptr);
    EXPECT_EQ(control->getTabContainer(-1), nullptr);
}

TEST_F(TabControlTest, TheFirstTabIsSelectedAtOnceAndLaterOnesStartHidden) {
    // The control is built by hand because makeControl would throw away the report this test is
    // after.
    TabControl* control = TabControl::create();
    control->setTabChangedEventListener([this](int index, TabControl::EventType) { reports.push_back(index); });
    insert(control, 0, 0);
    insert(control, 1, 1);
    EXPECT_EQ(reports, std::vector<int>{0});
    EXPECT_EQ(control->getSelectedTabIndex(), 0);
    EXPECT_TRUE(control->getTabHeader(0)->isSelected());
    // The scale is 1 plus the selected zoom, so 1.1 shows a zoom of 0.1 when none is set. A zoom
    // of 0.5 gives 1.5 in HeaderSizesAreWholeNumbers.
    EXPECT_FLOAT_EQ(control->getTabHeader(0)->getScale(), 1.1f);
    EXPECT_TRUE(control->getTabContainer(0)->isVisible());
    EXPECT_FALSE(control->getTabHeader(1)->isSelected());
    EXPECT_FALSE(control->getTabContainer(1)->isVisible());
    // The positions expected in the other tests are worked out from this default header size of 50
    // x 20.
    EXPECT_EQ(control->getTabHeader(1)->getContentSize(), Size(50, 20));
    EXPECT_EQ(control->getTabHeader(1)->getIndexInTabControl(), 1);
}

// A tab removed by the handlers its own insertion runs (the selection
// callback of a first tab, its container's enter handler) is left out: its
// nodes are not shown and the other tabs stay.
TEST_F(TabControlTest, ATabRemovedByHandlersOfItsOwnInsertionIsLeftOut) {
    TabControl* control = TabControl::create();
    scene->addChild(control);
    // This runs inside insertTab, which selects the first tab before it returns. The tab is
    // therefore removed while its own insertion is still going on.
    control->setTabChangedEventListener([control](int index, TabControl::EventType) {
        if (index == 0) control->removeTab(0);
    });
    insert(control, 0, 0);
    EXPECT_EQ(control->getTabCount(), 0u);
    EXPECT_TRUE(control->getProtectedChildren().empty());

    // Without the listener the next first tab is selected normally and stays, so the second half
    // has another tab that must survive.
    control->setTabChangedEventListener(nullptr);
    insert(control, 0, 1);
    TabHeader* header = TabHeader::create();
    header->setName("2");
    Layout* container = Layout::create();
    // The control is already in the scene, so the container's enter handler runs during insertTab.
    // The index is looked up from the header at that moment instead of being assumed.
    container->setOnEnterCallback([control, header] { control->removeTab(control->indexOfTabHeader(header)); });
    control->insertTab(0, header, container);
    EXPECT_EQ(headerTags(control), std::vector<int>{1});
    EXPECT_EQ(header->getParent(), nullptr);
    EXPECT_EQ(container->getParent(), nullptr);
    // Each tab adds two protected children, its header and its container, so 2 means that only the
    // tab named 1 is left.
    EXPECT_EQ(control->getProtectedChildren().size(), 2u);
}

TEST_F(TabControlTest, SelectingByIndexAndByHeader) {
    TabControl* control = makeControl(3);
    struct Case {
        const char* name;
        std::function<void()> select;
        int selected;
        std::vector<int> reports;
    };
    // The order matters, since each case starts from the selection the last one left. Selecting
    // the tab that is already selected reports nothing. An index or header that matches no tab
    // clears the selection and reports -1, even when nothing was selected before, as in the last
    // case.
    const std::vector<Case> cases = {
        {"index 2", [control] { control->setSelectTab(2); }, 2, {2}},
        {"the selected header", [control] { control->setSelectTab(control->getTabHeader(2)); }, 2, {}},
        {"header 1", [control] { control->setSelectTab(control->getTabHeader(1)); }, 1, {1}},
        {"index -1", [control] { control->setSelectTab(-1); }, -1, {-1}},
        {"index 0", [control] { control->setSelectTab(0); }, 0, {0}},
        {"the count", [control] { control->setSelectTab(3); }, -1, {-1}},
        {"a header of no tab", [control] { control->setSelectTab(TabHeader::create()); }, -1, {-1}},
    };
    for (const Case& c : cases) {
        reports.clear();
        c.select();
        EXPECT_EQ(control->getSelectedTabIndex(), c.selected) << c.name;
        EXPECT_EQ(reports, c.reports) << c.name;
        for (int i = 0; i < 3; ++i) {
            // With a selection of -1 the comparison is false for each i, so the same two checks
            // also prove that all tabs are hidden and unselected.
            EXPECT_EQ(control->getTabContainer(i)->isVisible(), i == c.selected) << c.name << " tab " << i;
            EXPECT_EQ(control->getTabHeader(i)->isSelected(), i == c.selected) << c.name << " tab " << i;
        }
    }
}

TEST_F(TabControlTest, TappingAHeaderSelectsItOnce) {
    TabControl* control = makeControl(3);
    // Header 1 spans x 50 to 100 and y 180 to 200 of the control.
    tap(175, 290);
    EXPECT_EQ(control->getSelectedTabIndex(), 1);
    EXPECT_EQ(reports, std::vector<int>{1});
    EXPECT_FALSE(control->getTabHeader(0)->isSelected());
    // The header is already selected, so the second tap must leave the single report as it is.
    tap(175, 290);
    EXPECT_EQ(reports, std::vector<int>{1});
    // A header in no control becomes selected and reports nothing.
    TabHeader* loose = TabHeader::create();
    int events = 0;
    loose->addWidgetEventListener([&events](Ref*, int) { ++events; });
    // The header has to stop sizing itself from its content, or the 40 x 40 set next would not
    // hold. With its anchor at the middle of the bottom edge it covers x 580 to 620 and y 500 to
    // 540, and the tap lands in the centre.
    loose->ignoreContentAdaptWithSize(false);
    loose->setContentSize(Size(40, 40));
    loose->setPosition(Vec2(600, 500));
    scene->addChild(loose);
    tap(600, 520);
    EXPECT_TRUE(loose->isSelected());
    EXPECT_EQ(events, 0);
}

TEST_F(TabControlTest, RemovingTheSelectedTabClearsTheSelectionSilently) {
    TabControl* control = makeControl(3);
    control->setSelectTab(1);
    reports.clear();
    TabHeader* removed = control->getTabHeader(1);
    // The extra reference keeps the header alive after the control lets go of it, so its index can
    // still be read. The release below balances it.
    removed->retain();
    control->removeTab(1);
    EXPECT_EQ(control->getSelectedTabIndex(), -1);
    // Removal differs here from setSelectTab(-1), which also ends with no selection but reports
    // -1.
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(headerTags(control), (std::vector<int>{0, 2}));
    EXPECT_EQ(removed->getIndexInTabControl(), -1);
    // The later header moved up into the freed place.
    EXPECT_EQ(control->getTabHeader(1)->getPosition(), Vec2(75, 180));
    removed->release();
    // Only two tabs remain, so index 5 is outside the range and the call changes nothing.
    control->removeTab(5);
    EXPECT_EQ(control->getTabCount(), 2u);
}

TEST_F(TabControlTest, HeadersAndContainersFollowTheDock) {
    TabControl* control = makeControl(3);
    struct Case {
        TabControl::Dock dock;
        Vec2 second;  // position of header 1
        Vec2 anchor;
        Vec2 containerPosition;
        Size containerSize;
    };
    // Worked from a 200 x 200 control and 50 x 20 headers. At the top, header 1 is centred at 50 +
    // 25 = 75 and its lower edge is at 200 - 20 = 180. At the left, its middle is at 200 - 20 - 10
    // = 170. The anchor lies on the edge facing the container, so a zoomed header grows away from
    // it.
    const std::vector<Case> cases = {
        {TabControl::Dock::TOP, Vec2(75, 180), Vec2(0.5f, 0), Vec2(0, 0), Size(200, 180)},
        {TabControl::Dock::LEFT, Vec2(50, 170), Vec2(1, 0.5f), Vec2(50, 0), Size(150, 200)},
        {TabControl::Dock::BOTTOM, Vec2(75, 20), Vec2(0.5f, 1), Vec2(0, 20), Size(200, 180)},
        {TabControl::Dock::RIGHT, Vec2(150, 170), Vec2(0, 0.5f), Vec2(0, 0), Size(150, 200)},
    };
    for (const Case& c : cases) {
        control->setHeaderDockPlace(c.dock);
        // The dock is turned into a number so that a failing check can print which case it belongs
        // to.
        const int dock = static_cast<int>(c.dock);
        EXPECT_EQ(control->getTabHeader(1)->getPosition(), c.second) << dock;
        EXPECT_EQ(control->getTabHeader(1)->getAnchorPoint(), c.anchor) << dock;
        // Tab 2 is not selected, which shows that hidden containers are placed and sized as well.
        EXPECT_EQ(control->getTabContainer(2)->getPosition(), c.containerPosition) << dock;
        EXPECT_EQ(control->getTabContainer(2)->getContentSize(), c.containerSize) << dock;
    }
    // Docked left, the headers' right edges stand at the header width.
    control->setHeaderDockPlace(TabControl::Dock::LEFT);
    // Header 0 is selected and zoomed, yet its right edge also stays at 50, because the anchor x
    // of 1 fixes that edge while the header scales.
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(control->getTabHeader(i)->getRightBoundary(), 50) << i;
}

TEST_F(TabControlTest, HeaderSizesAreWholeNumbers) {
    TabControl* control = makeControl(2);
    // The fraction is dropped, not rounded: 80.9 becomes 80 and 30.7 becomes 30.
    control->setHeaderWidth(80.9f);
    EXPECT_EQ(control->getHeaderWidth(), 80.0f);
    control->setHeaderHeight(30.7f);
    EXPECT_EQ(control->getHeaderHeight(), 30);
    // The second place is 80 wide and its middle is at 80 * 1.5 = 120. The y remains 200 - 20 =
    // 180, although the header height is now set to 30.
    EXPECT_EQ(control->getTabHeader(1)->getPosition(), Vec2(120, 180));
    // Existing headers keep their size; the zoom rescales the selected one.
    EXPECT_EQ(control->getTabHeader(1)->getContentSize(), Size(50, 20));
    control->setHeaderSelectedZoom(0.5f);
    EXPECT_FLOAT_EQ(control->getTabHeader(0)->getScale(), 1.5f);
    EXPECT_FLOAT_EQ(control->getTabHeader(1)->getScale(), 1.0f);
}

TEST_F(TabControlTest, AHeadersTitleIsCentred) {
    TabHeader* header = TabHeader::create("Moves", "", "");
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->getTitleText(), "Moves");
    EXPECT_FALSE(header->getRendererFrontCross()->isVisible());
    EXPECT_EQ(header->getAnchorPoint(), Vec2(0.5f, 0));
    header->ignoreContentAdaptWithSize(false);
    header->setContentSize(Size(60, 24));
    // The title stands at half the header's size: 60 / 2 = 30 and 24 / 2 = 12.
    EXPECT_EQ(header->getTitleRenderer()->getPosition(), Vec2(30, 12));
    header->setTitleFontSize(20);
    EXPECT_EQ(header->getTitleFontSize(), 20);
    header->setTitleColor(Color4B(1, 2, 3, 4));
    EXPECT_EQ(header->getTitleColor(), Color4B(1, 2, 3, 4));
}

}  // namespace
}  // namespace stage2d
