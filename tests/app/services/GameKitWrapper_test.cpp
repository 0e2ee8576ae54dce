/*
 * Drives GameKitWrapper against the fake game service: a test sets the fake's state, calls the
 * wrapper, runs the queue where an effect is posted, then reads the recorded calls, alerts and log
 * lines. Views and warnings wait for the queue, while scores and achievement reports go through
 * within the call. The last test uses the process-wide shared wrapper, and puts null back at its
 * end so that later tests don't meet its fake.
 */
#include <gtest/gtest.h>

#include "FakeServices.h"
#include "ServiceLog.h"
#include "app/services/DeviceQueries.h"

namespace stage2d {
namespace {

TEST(GameKitWrapper, AvailabilityBySystemVersion) {
    const struct {
        bool playerClass;
        std::optional<std::pair<int, int>> version;
        bool available;
    } cases[] = {
        {true, std::make_pair(10, 7), false}, {true, std::make_pair(10, 8), true},
        {true, std::make_pair(10, 15), true}, {true, std::make_pair(11, 0), true},
        {true, std::nullopt, false},          {false, std::make_pair(12, 1), false},
    };
    for (const auto& c : cases) {
        test::FakeGameKit kit;
        kit.state->playerClass = c.playerClass;
        kit.state->version = c.version;
        EXPECT_EQ(kit.make()->isGameCenterAPIAvailable(), c.available)
            << (c.version ? c.version->first : -1) << "." << (c.version ? c.version->second : -1);
    }
}

// On 10.7 even a signed-in player gets the not-supported warning; on 10.9 the login decides
// between warning and view. Achievements and leaderboard must behave alike, so each case runs for
// both.
TEST(GameKitWrapper, LeaderboardShowsTheViewOrAWarningOnTheMainThread) {
    const struct {
        std::pair<int, int> version;
        bool authenticated;
        const char* alert;  // null: the view is shown
    } cases[] = {
        {{10, 7}, true, GameKitWrapper::kNotSupportedText},
        {{10, 9}, false, GameKitWrapper::kLoginFirstText},
        {{10, 9}, true, nullptr},
    };
    for (const auto& c : cases) {
        for (bool achievements : {false, true}) {
            test::FakeGameKit kit;
            kit.state->version = c.version;
            kit.state->authenticated = c.authenticated;
            auto wrapper = kit.make();
            achievements ? wrapper->showAchievements() : wrapper->showLeaderboard();
            // Nothing is shown before the main thread's queue runs.
            EXPECT_TRUE(kit.alerts->empty());
            EXPECT_EQ(kit.state->views, 0);
            kit.runQueued();
            if (c.alert != nullptr) {
                EXPECT_EQ(*kit.alerts, std::vector<std::string>{c.alert});
                EXPECT_EQ(kit.state->views, 0);
            } else {
                EXPECT_TRUE(kit.alerts->empty());
                EXPECT_EQ(kit.state->views, 1);
            }
        }
    }
}

TEST(GameKitWrapper, ReportsOnlyWhileAuthenticated) {
    test::ServiceLog log;
    test::FakeGameKit kit;
    auto wrapper = kit.make();
    // Without a login both reports are dropped without a warning and are not kept for later: the
    // list checked after the login holds the second score alone.
    wrapper->reportScore(1200, "rating");
    wrapper->reportAchievement("first.win", 100.0f);
    kit.runQueued();
    EXPECT_TRUE(kit.state->scores.empty());
    EXPECT_TRUE(kit.alerts->empty());

    kit.state->authenticated = true;
    // 2^40 needs more than 32 bits; cut to 32 it would arrive as 0.
    wrapper->reportScore(int64_t{1} << 40, "rating");
    EXPECT_EQ(kit.state->scores, (std::vector<std::pair<int64_t, std::string>>{{int64_t{1} << 40, "rating"}}));
    kit.state->achievementError = "offline";
    wrapper->reportAchievement("first.win", 50.0f);
    EXPECT_EQ(test::ServiceLog::lines(), std::vector<std::string>{"report achievement error: offline"});
}

TEST(GameKitWrapper, AuthenticationHandlerInstalledOnceAndFollowsLoginChanges) {
    test::ServiceLog log;
    test::FakeGameKit kit;
    auto wrapper = kit.make();
    wrapper->authenticateLocalPlayer();
    // The second call finds a handler in place and must not install another.
    wrapper->authenticateLocalPlayer();
    ASSERT_EQ(kit.state->handlersInstalled, 1);

    // true brings up the login view and logs nothing. With false the outcome follows the login
    // state: signed out logs the first line, signed in logs the second and installs the invitation
    // handler.
    kit.state->handler(true);
    EXPECT_EQ(kit.state->loginViews, 1);
    kit.state->handler(false);
    kit.state->authenticated = true;
    kit.state->alias = "Ana";
    kit.state->handler(false);
    EXPECT_EQ(kit.state->invitationHandlers, 1);
    EXPECT_EQ(test::ServiceLog::lines(),
              (std::vector<std::string>{"Game center disabled.", "user Ana authenticated!"}));

    // Unavailable service: nothing is installed.
    test::FakeGameKit old;
    // One step below the 10.8 limit.
    old.state->version = std::make_pair(10, 7);
    old.make()->authenticateLocalPlayer();
    EXPECT_EQ(old.state->handlersInstalled, 0);
}

TEST(GameKitWrapper, FriendInvitationKeepsTheFirstRecipients) {
    test::FakeGameKit kit;
    auto wrapper = kit.make();
    const std::vector<std::string> ids = {"a", "b", "c"};
    const std::string message = "play?";
    wrapper->inviteFriends(&ids, &message);
    kit.runQueued();
    EXPECT_EQ(*kit.alerts, std::vector<std::string>{GameKitWrapper::kNotAuthenticatedText});
    EXPECT_TRUE(kit.state->friendRequests.empty());

    kit.state->authenticated = true;
    wrapper->inviteFriends(&ids, &message);
    // The fake allows 2 recipients, so a, b, c becomes a, b. A null list still opens a request,
    // recorded as an empty list. The queue is not run here: once signed in, the request is
    // presented within the call.
    wrapper->inviteFriends(nullptr, nullptr);
    EXPECT_EQ(kit.state->friendRequests, (std::vector<std::vector<std::string>>{{"a", "b"}, {}}));
}

TEST(GameKitWrapper, DesktopServiceIsUnavailableAndPlayerFallsBackToTheMachine) {
    // Null selects the desktop's own wrapper: sharedWrapper() still returns an object, but its
    // service is unavailable.
    GameKitWrapper::installSharedWrapper(nullptr);
    EXPECT_FALSE(GameKitWrapper::sharedWrapper()->isGameCenterAPIAvailable());
    EXPECT_FALSE(GameKitWrapper::sharedWrapper()->isLocalPlayerAuthed());
    const std::string id = getPlayerId();
    // The fallback id must have no lower-case letters. An empty id passes as well, since the loop
    // then has nothing to check.
    for (char c : id) EXPECT_FALSE(std::islower(static_cast<unsigned char>(c))) << id;
    EXPECT_FALSE(getPlayerName().empty());

    test::FakeGameKit kit;
    kit.state->authenticated = true;
    GameKitWrapper::installSharedWrapper(kit.make());
    // A signed-in player with an empty id or alias reads as the text "null"; there is no fallback
    // to the machine's values in that case.
    EXPECT_EQ(getPlayerId(), "null");
    EXPECT_EQ(getPlayerName(), "null");
    kit.state->playerId = "G:123";
    kit.state->alias = "Ana";
    EXPECT_EQ(getPlayerId(), "G:123");
    EXPECT_EQ(getPlayerName(), "Ana");
    GameKitWrapper::installSharedWrapper(nullptr);
}

}  // namespace
}  // namespace stage2d
