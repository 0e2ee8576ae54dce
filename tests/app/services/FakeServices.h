/*
 * Neither fake keeps data of its own: each takes its answers from a state struct held by
 * shared_ptr and records calls there. The test holds the same struct, so it can change answers and
 * read counts after the fake has moved into the object under test. For the game service,
 * FakeGameKit joins the state with a work queue and an alert list; posted work runs when the test
 * calls runQueued(). For the location service, geocode completions are stored until the test calls
 * them.
 */
#pragma once
// Back ends of the game service and the location service that tests steer.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/services/GameKitWrapper.h"
#include "app/services/ShareAirDrop.h"

namespace stage2d::test {

// Holds both the answers a test sets and the calls the fake records. The defaults describe a
// supported system, 10.15, with nobody signed in.
struct FakeGameServiceState {
    bool playerClass = true;
    std::optional<std::pair<int, int>> version = std::make_pair(10, 15);
    bool authenticated = false;
    std::string playerId;
    std::string alias;
    std::function<void(bool)> handler;
    int handlersInstalled = 0;
    int loginViews = 0;
    int invitationHandlers = 0;
    int views = 0;
    size_t maxRecipients = 2;
    std::vector<std::pair<int64_t, std::string>> scores;
    std::vector<std::vector<std::string>> friendRequests;
    std::string achievementError;
};

class FakeGameService final : public GameServiceBackend {
public:
    explicit FakeGameService(std::shared_ptr<FakeGameServiceState> state) : _state(std::move(state)) {}
    bool hasLocalPlayerClass() const override { return _state->playerClass; }
    std::optional<std::pair<int, int>> systemVersion() const override { return _state->version; }
    bool isAuthenticated() const override { return _state->authenticated; }
    std::string playerId() const override { return _state->playerId; }
    std::string playerAlias() const override { return _state->alias; }
    // Derived from the stored handler, so code that asks before installing sees its own earlier
    // installation.
    bool hasAuthenticationHandler() const override { return static_cast<bool>(_state->handler); }
    void setAuthenticationHandler(std::function<void(bool)> handler) override {
        _state->handler = std::move(handler);
        ++_state->handlersInstalled;
    }
    void presentLoginView(void*) override { ++_state->loginViews; }
    void installInvitationHandler() override { ++_state->invitationHandlers; }
    void reportScore(int64_t score, const std::string& board) override { _state->scores.emplace_back(score, board); }
    // Calls `done` before returning, so a test can check the outcome straight after the report,
    // without running the queue.
    bool reportAchievement(const std::string&, float, std::function<void(const std::string&)> done) override {
        done(_state->achievementError);
        return true;
    }
    bool presentGameCenterView(void*) override {
        ++_state->views;
        return true;
    }
    size_t maxFriendRecipients() const override { return _state->maxRecipients; }
    void presentFriendRequest(void*, const std::vector<std::string>* recipients, const std::string*) override {
        // A null list is stored as an empty one, so a test cannot tell the two apart here. The
        // message is not recorded.
        _state->friendRequests.push_back(recipients != nullptr ? *recipients : std::vector<std::string>{});
    }

private:
    std::shared_ptr<FakeGameServiceState> _state;
};

// A wrapper over the fake whose posted work waits in `queue` and whose alerts
// land in `alerts`.
struct FakeGameKit {
    std::shared_ptr<FakeGameServiceState> state = std::make_shared<FakeGameServiceState>();
    std::shared_ptr<std::vector<std::function<void()>>> queue = std::make_shared<std::vector<std::function<void()>>>();
    std::shared_ptr<std::vector<std::string>> alerts = std::make_shared<std::vector<std::string>>();

    std::unique_ptr<GameKitWrapper> make() const {
        // The callbacks copy the shared pointers and not `this`, so the wrapper may outlive this
        // struct. Wrappers made by the same kit share its state, queue and alerts.
        return std::make_unique<GameKitWrapper>(
            std::make_unique<FakeGameService>(state), [q = queue](std::function<void()> work) { q->push_back(work); },
            [a = alerts](const std::string& text) { a->push_back(text); }, [] { return static_cast<void*>(nullptr); });
    }
    void runQueued() const {
        std::vector<std::function<void()>> work;
        // Emptied before the loop, because an item may post more work, and growing the vector
        // being walked would invalidate the iteration. Such work waits for the next call.
        work.swap(*queue);
        for (auto& item : work) item();
    }
};

struct FakeLocationState {
    bool enabled = true;
    int starts = 0;
    int stops = 0;
    std::vector<LocationBackend::GeocodeCompletion> geocodes;
    std::vector<std::vector<std::string>> shared;
};

class FakeLocationService final : public LocationBackend {
public:
    explicit FakeLocationService(std::shared_ptr<FakeLocationState> state) : _state(std::move(state)) {}
    bool locationServicesEnabled() const override { return _state->enabled; }
    void startUpdating() override { ++_state->starts; }
    void stopUpdating() override { ++_state->stops; }
    void reverseGeocode(const LocationFix&, GeocodeCompletion completion) override {
        // Held back so that the test chooses when the answer comes and what it contains.
        _state->geocodes.push_back(std::move(completion));
    }
    void shareFiles(const std::vector<std::string>& urls) override { _state->shared.push_back(urls); }

private:
    std::shared_ptr<FakeLocationState> _state;
};

}  // namespace stage2d::test
