// Page views and their page dots: page sizes, flings and snaps, page-turn
// reports, the indicator and cloning.
#include "ScrollTestSupport.h"

#include "scene/sprite/Sprite.h"
#include "ui/layout/Layout.h"
#include "ui/layout/LayoutComponent.h"
#include "ui/page/PageView.h"
#include "ui/page/PageViewIndicator.h"

namespace stage2d {
namespace {

using test::ScrollSceneTest;
using ui::PageView;
using ui::PageViewIndicator;
using ui::Widget;

class PageViewTest : public ScrollSceneTest {
protected:
    // A 400 x 300 page view at (100, 100) with `pages` pages tagged 0.., in the scene.
    PageView* makePageView(int pages) {
        PageView* view = PageView::create();
        view->setContentSize(Size(400, 300));
        view->setPosition(Vec2(100, 100));
        for (int i = 0; i < pages; ++i) {
            ui::Layout* page = ui::Layout::create();
            page->setTag(i);
            view->addPage(page);
        }
        scene->addChild(view);
        view->doLayout();
        return view;
    }
    void recordTurns(PageView* view) {
        view->addEventListener([this](Ref*, PageView::EventType) { turns.push_back(view_->getCurrentPageIndex()); });
    }
    // A horizontal fling of `dx` points over 0.05 s from the view's middle.
    void fling(float dx) {
        touchBegin(300, 250);
        advanceClock(50);
        touchMove(300 + dx, 250);
        touchEnd(300 + dx, 250);
    }

    PageView* view_ = nullptr;
    std::vector<ssize_t> turns;
};

TEST_F(PageViewTest, ANewPageViewIsHorizontalCentreSnappingWithoutBarsOrDots) {
    PageView* view = PageView::create();
    EXPECT_EQ(view->getDirection(), ui::ScrollView::Direction::HORIZONTAL);
    EXPECT_EQ(view->getMagneticType(), ui::ListView::MagneticType::CENTER);
    EXPECT_FALSE(view->isScrollBarEnabled());
    EXPECT_FALSE(view->getIndicatorEnabled());
    EXPECT_TRUE(view->isInertiaScrollEnabled());
    EXPECT_FALSE(view->isBounceEnabled());
    // Without an indicator the getters give the defaults of a new indicator.
    PageViewIndicator* fresh = PageViewIndicator::create();
    EXPECT_EQ(view->getIndicatorSpaceBetweenIndexNodes(), fresh->getSpaceBetweenIndexNodes());
    EXPECT_EQ(view->getIndicatorIndexNodesScale(), fresh->getIndexNodesScale());
    EXPECT_EQ(view->getIndicatorIndexNodesColor(), fresh->getIndexNodesColor());
    EXPECT_EQ(view->getIndicatorSelectedIndexColor(), fresh->getSelectedIndexColor());
    EXPECT_EQ(view->getIndicatorPosition(), Vec2::ZERO);
}

TEST_F(PageViewTest, PagesTakeTheViewsSize) {
    PageView* view = makePageView(0);
    Widget* page = Widget::create();
    page->ignoreContentAdaptWithSize(false);
    page->setContentSize(Size(50, 50));
    view->addPage(page);
    EXPECT_EQ(page->getContentSize(), Size(400, 300));
    view->setContentSize(Size(200, 100));
    view->doLayout();
    EXPECT_EQ(page->getContentSize(), Size(200, 100));
}

TEST_F(PageViewTest, AFastFlingTurnsOnePageAndASlowOneSnapsBack) {
    struct Case {
        const char* name;
        float dx;
        ssize_t expected;
        size_t turnsReported;
    };
    // 600 and 400 points per second: 30 and 20 points in 0.05 s.
    const std::vector<Case> cases = {
        {"fast to the left", -30, 3, 1},
        {"slow to the left", -20, 2, 0},
        {"fast to the right", 30, 1, 1},
    };
    for (const Case& c : cases) {
        view_ = makePageView(5);
        recordTurns(view_);
        view_->setCurrentPageIndex(2);
        EXPECT_EQ(view_->getCurrentPageIndex(), 2) << c.name;
        turns.clear();
        fling(c.dx);
        steps(30, 0.1f);
        EXPECT_FALSE(view_->isAutoScrolling()) << c.name;
        EXPECT_EQ(view_->getCurrentPageIndex(), c.expected) << c.name;
        EXPECT_EQ(turns.size(), c.turnsReported) << c.name;
        // The page ends centred.
        Widget* page = view_->getItem(c.expected);
        EXPECT_NEAR(view_->getInnerContainerPosition().x + page->getLeftBoundary(), 0, 0.01f) << c.name;
        view_->removeFromParent();
    }
}

TEST_F(PageViewTest, AFlingPastTheLastPageStaysThereWithoutATurn) {
    view_ = makePageView(3);
    recordTurns(view_);
    view_->setCurrentPageIndex(2);
    fling(-30);
    steps(30, 0.1f);
    EXPECT_EQ(view_->getCurrentPageIndex(), 2);
    EXPECT_TRUE(turns.empty());
}

TEST_F(PageViewTest, JumpsReportNoTurnAndScrollsTakeTheListsTime) {
    view_ = makePageView(5);
    recordTurns(view_);
    view_->setCurrentPageIndex(3);
    EXPECT_EQ(view_->getCurrentPageIndex(), 3);
    EXPECT_TRUE(turns.empty());
    view_->scrollToPage(1, -1);
    step(0.5f);
    EXPECT_TRUE(view_->isAutoScrolling());
    step(0.5f);
    EXPECT_FALSE(view_->isAutoScrolling());
    EXPECT_EQ(view_->getCurrentPageIndex(), 1);
    // No press since the view was made: the page before counts as none.
    EXPECT_EQ(turns, std::vector<ssize_t>{1});
}

TEST_F(PageViewTest, AScrollCallbackReplacesThePageTurningHookUntilTheNextPageListener) {
    view_ = makePageView(5);
    recordTurns(view_);
    int scrollEvents = 0;
    view_->ui::ScrollView::addEventListener([&scrollEvents](Ref*, ui::ScrollView::EventType) { ++scrollEvents; });
    view_->setCurrentPageIndex(2);
    fling(-30);
    steps(30, 0.1f);
    EXPECT_TRUE(turns.empty());
    EXPECT_GT(scrollEvents, 0);
    recordTurns(view_);
    fling(-30);
    steps(30, 0.1f);
    EXPECT_EQ(turns, std::vector<ssize_t>{4});
}

TEST_F(PageViewTest, ACloneReportsItsOwnTurns) {
    view_ = makePageView(5);
    std::vector<Ref*> senders;
    view_->addEventListener([&senders](Ref* sender, PageView::EventType) { senders.push_back(sender); });
    auto* copy = dynamic_cast<PageView*>(view_->clone());
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->getItems().size(), 5u);
    view_->removeFromParent();
    scene->addChild(copy);
    copy->doLayout();
    copy->setCurrentPageIndex(2);
    fling(-30);
    steps(30, 0.1f);
    EXPECT_EQ(copy->getCurrentPageIndex(), 3);
    EXPECT_EQ(senders, std::vector<Ref*>{copy});
}

TEST_F(PageViewTest, ThePagesThatAreLayoutsAreListedPerView) {
    PageView* first = makePageView(2);
    PageView* second = makePageView(3);
    second->addPage(Widget::create());
    Vector<ui::Layout*>& firstPages = first->getPages();
    EXPECT_EQ(second->getPages().size(), 3u);
    EXPECT_EQ(firstPages.size(), 2u);
    EXPECT_EQ(second->getPage(3), nullptr);
    EXPECT_EQ(second->getPage(5), nullptr);
    EXPECT_EQ(second->getPage(1)->getTag(), 1);
}

TEST_F(PageViewTest, ALayoutComponentRefreshLaysOutThePagesAndTheirChildren) {
    Node* parent = Node::create();
    parent->setContentSize(Size(800, 600));
    scene->addChild(parent);
    PageView* view = PageView::create();
    parent->addChild(view);
    ui::Layout* page = ui::Layout::create();
    view->addPage(page);
    Widget* inside = Widget::create();
    inside->ignoreContentAdaptWithSize(false);
    page->addChild(inside);
    ui::LayoutComponent* insideLayout = ui::LayoutComponent::bindLayoutComponent(inside);
    insideLayout->setHorizontalEdge(ui::LayoutComponent::HorizontalEdge::CENTER);
    insideLayout->setStretchWidthEnabled(true);
    ui::LayoutComponent* viewLayout = ui::LayoutComponent::bindLayoutComponent(view);
    viewLayout->setUsingPercentContentSize(true);
    viewLayout->setPercentContentSize(Vec2(0.5f, 0.5f));
    viewLayout->refreshLayout();
    EXPECT_EQ(view->getContentSize(), Size(400, 300));
    // At once, not at the next frame: the pages take the new size, then their children follow.
    EXPECT_EQ(page->getContentSize(), Size(400, 300));
    EXPECT_FLOAT_EQ(inside->getContentSize().width, 400);
}

// --- the indicator -------------------------------------------------------------------------------------

TEST_F(PageViewTest, DotsAreCentredOnTheIndicatorAndTheFrontOnesGoFirst) {
    PageViewIndicator* indicator = PageViewIndicator::create();
    EXPECT_FALSE(indicator->getCurrentIndexNode()->isVisible());
    indicator->reset(3);
    ASSERT_EQ(indicator->getIndexNodes().size(), 3u);
    const float xs[] = {-55, 0, 55};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(indicator->getIndexNodes().at(i)->getPosition(), Vec2(xs[i], 16)) << i;
        EXPECT_EQ(indicator->getIndexNodes().at(i)->getOpacity(), 76);
    }
    EXPECT_TRUE(indicator->getCurrentIndexNode()->isVisible());
    EXPECT_EQ(indicator->getCurrentIndexNode()->getOpacity(), 255);
    // Twice the size, same spacing.
    indicator->setIndexNodesScale(2);
    EXPECT_EQ(indicator->getIndexNodes().at(0)->getPosition(), Vec2(-55, 16));
    // Out-of-range pages leave the current dot where it is.
    indicator->indicate(2);
    for (ssize_t index : {ssize_t{-1}, ssize_t{3}}) {
        indicator->indicate(index);
        EXPECT_EQ(indicator->getCurrentIndexNode()->getPosition(), Vec2(55, 16));
    }
    indicator->reset(5);
    Sprite* third = indicator->getIndexNodes().at(2);
    indicator->reset(3);
    EXPECT_EQ(indicator->getIndexNodes().at(0), third);
    indicator->reset(0);
    EXPECT_FALSE(indicator->getCurrentIndexNode()->isVisible());
    // A vertical row runs from the top down.
    indicator->setDirection(ui::ScrollView::Direction::VERTICAL);
    indicator->reset(2);
    EXPECT_EQ(indicator->getIndexNodes().at(0)->getPosition(), Vec2(16, 27.5f));
}

TEST_F(PageViewTest, TheIndicatorFollowsThePagesOnceEnabled) {
    PageView* view = makePageView(4);
    view->setIndicatorEnabled(true);
    PageViewIndicator* indicator = view->getIndicator();
    ASSERT_NE(indicator, nullptr);
    EXPECT_TRUE(indicator->getIndexNodes().empty());  // dots come with the next page change
    EXPECT_EQ(view->getIndicatorPosition(), Vec2(200, 30));
    EXPECT_EQ(view->getIndicatorSelectedIndexColor(), Color3B(100, 100, 255));
    view->addPage(ui::Layout::create());
    EXPECT_EQ(indicator->getIndexNodes().size(), 5u);
    view->setCurrentPageIndex(1);
    EXPECT_EQ(indicator->getCurrentIndexNode()->getPosition(), indicator->getIndexNodes().at(1)->getPosition());
    view->setIndicatorPosition(Vec2(100, 150));
    EXPECT_EQ(view->getIndicatorPositionAsAnchorPoint(), Vec2(0.25f, 0.5f));
    view->setIndicatorEnabled(false);
    EXPECT_EQ(view->getIndicator(), nullptr);
}

TEST_F(PageViewTest, AnIndicatorPositionOnAViewWithoutSizeKeepsTheFraction) {
    PageView* view = PageView::create();
    view->setIndicatorEnabled(true);
    view->setIndicatorPosition(Vec2(40, 20));
    EXPECT_EQ(view->getIndicatorPositionAsAnchorPoint(), Vec2(0.5f, 0.1f));
    EXPECT_EQ(view->getIndicatorPosition(), Vec2(40, 20));
}

// The view holds its indicator and the indicator its current-page dot,
// however they are taken out of the protected children: page changes still
// move the dot.
TEST_F(PageViewTest, AnIndicatorAndItsDotTakenOutStillFollowThePages) {
    PageView* view = makePageView(3);
    view->setIndicatorEnabled(true);
    PageViewIndicator* indicator = view->getIndicator();
    ASSERT_NE(indicator, nullptr);
    Sprite* current = indicator->getCurrentIndexNode();
    indicator->removeAllProtectedChildren();
    PoolManager::getInstance()->getCurrentPool()->clear();
    view->addPage(ui::Layout::create());
    view->setCurrentPageIndex(1);
    EXPECT_EQ(current->getPosition(), indicator->getIndexNodes().at(1)->getPosition());
    view->removeAllProtectedChildren();
    PoolManager::getInstance()->getCurrentPool()->clear();
    view->setCurrentPageIndex(2);
    view->setIndicatorSelectedIndexColor(Color3B::RED);
    EXPECT_EQ(view->getIndicator(), indicator);
    EXPECT_EQ(indicator->getCurrentIndexNode(), current);
    EXPECT_EQ(current->getParent(), nullptr);
    EXPECT_EQ(current->getPosition(), indicator->getIndexNodes().at(2)->getPosition());
    view->setIndicatorEnabled(false);
    EXPECT_EQ(view->getIndicator(), nullptr);
}

// The indicator's own exit handler switches it on again while the view
// switches it off: the outer switch lets go of the indicator it took away,
// not of the one the handler made. Dots taken away together run handlers
// that add dots, which stay listed and shown.
TEST_F(PageViewTest, TheIndicatorAndItsDotsChangedFromTheirOwnHandlersStayTracked) {
    PageView* view = makePageView(3);
    view->setIndicatorEnabled(true);
    PageViewIndicator* first = view->getIndicator();
    ASSERT_NE(first, nullptr);
    first->setOnExitCallback([view] { view->setIndicatorEnabled(true); });
    view->setIndicatorEnabled(false);
    PageViewIndicator* second = view->getIndicator();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->getParent(), view);
    EXPECT_EQ(first->getParent(), nullptr);
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(second->getReferenceCount(), 2);  // the view's hold and its child list

    PageViewIndicator* indicator = second;
    indicator->reset(4);
    ASSERT_EQ(indicator->getIndexNodes().size(), 4u);
    // Each dot that clear() takes away asks for one dot more.
    for (Sprite* dot : indicator->getIndexNodes()) {
        dot->setOnExitCallback(
            [indicator] { indicator->reset(static_cast<ssize_t>(indicator->getIndexNodes().size()) + 1); });
    }
    indicator->clear();
    EXPECT_EQ(indicator->getIndexNodes().size(), 4u);
    for (Sprite* dot : indicator->getIndexNodes()) EXPECT_EQ(dot->getParent(), indicator);
    EXPECT_EQ(indicator->getProtectedChildren().size(), indicator->getIndexNodes().size() + 1);  // and the current dot
    view->setIndicatorEnabled(false);
    EXPECT_EQ(view->getIndicator(), nullptr);
}

// Sizing a page during the layout reaches the page's own listeners; one that
// empties the view lets the page go while the layout still works on it.
TEST_F(PageViewTest, APageItsListenerTakesOutDuringTheLayoutIsNotReadAfterwards) {
    PageView* view = makePageView(0);
    ui::ScrollView* page = ui::ScrollView::create();
    // A tall container moves when the page is sized, which reports to the page's listener.
    page->setInnerContainerSize(Size(1000, 1000));
    view->addPage(page);
    view->addPage(ui::Layout::create());
    int calls = 0;
    page->addEventListener([view, &calls](Ref*, ui::ScrollView::EventType) {
        if (calls++ == 0) view->removeAllPages();
    });
    PoolManager::getInstance()->getCurrentPool()->clear();
    view->setContentSize(Size(500, 320));
    view->doLayout();
    EXPECT_GT(calls, 0);
    EXPECT_TRUE(view->getItems().empty());
}

}  // namespace
}  // namespace stage2d
