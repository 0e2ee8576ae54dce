/*
 * Passes game service requests to a replaceable back end, deciding from login state and system
 * version whether each goes through, is dropped or ends in a warning. The shared wrapper is built
 * on first use over a back end that reports no service and no login, so on the desktop scores and
 * achievements vanish silently while the leaderboard and invitations warn. Authentication comes
 * first: it records the parent window that later views are given, and its handler installs the
 * invitation handler once the player is in. Alerts and the leaderboard view are posted instead of
 * opening inside the call.
 */
#include "app/services/GameKitWrapper.h"

#include <mutex>

#include "core/base/EngineThreadQueue.h"
#include "foundation/base/Log.h"
#include "platform/desktop/MessageBox.h"
#include "scene/director/Director.h"

namespace stage2d {
namespace {

class UnavailableGameService final : public GameServiceBackend {
public:
    bool hasLocalPlayerClass() const override { return false; }
    std::optional<std::pair<int, int>> systemVersion() const override { return std::nullopt; }
    bool isAuthenticated() const override { return false; }
    std::string playerId() const override { return {}; }
    std::string playerAlias() const override { return {}; }
    bool hasAuthenticationHandler() const override { return false; }
    void setAuthenticationHandler(std::function<void(bool)>) override {}
    void presentLoginView(void*) override {}
    void installInvitationHandler() override {}
    void reportScore(int64_t, const std::string&) override {}
    bool reportAchievement(const std::string&, float, std::function<void(const std::string&)>) override {
        return false;
    }
    bool presentGameCenterView(void*) override { return false; }
    size_t maxFriendRecipients() const override { return 0; }
    void presentFriendRequest(void*, const std::vector<std::string>*, const std::string*) override {}
};

// Guards the g_shared pointer only; calls on the wrapper it points to run without this lock.
std::mutex g_sharedMutex;
std::unique_ptr<GameKitWrapper> g_shared;

std::unique_ptr<GameKitWrapper> makeDesktopWrapper() {
    return std::make_unique<GameKitWrapper>(
        makeUnavailableGameService(), [](std::function<void()> work) { postFromEngineThread(std::move(work)); },
        [](const std::string& text) { MessageBox("Warning", text.c_str()); },
        []() -> void* { return Director::hasInstance() ? Director::getInstance()->getOpenGLView() : nullptr; });
}

}  // namespace

std::unique_ptr<GameServiceBackend> makeUnavailableGameService() { return std::make_unique<UnavailableGameService>(); }

// g_shared keeps ownership, so the returned pointer is valid only until installSharedWrapper
// replaces the wrapper.
GameKitWrapper* GameKitWrapper::sharedWrapper() {
    std::lock_guard<std::mutex> lock(g_sharedMutex);
    if (!g_shared) g_shared = makeDesktopWrapper();
    return g_shared.get();
}

void GameKitWrapper::installSharedWrapper(std::unique_ptr<GameKitWrapper> wrapper) {
    std::lock_guard<std::mutex> lock(g_sharedMutex);
    g_shared = std::move(wrapper);
}

GameKitWrapper::GameKitWrapper(std::unique_ptr<GameServiceBackend> backend, MainThreadPoster post, AlertPresenter alert,
                               MainWindowSource mainWindow)
    : _backend(std::move(backend)),
      _post(std::move(post)),
      _alert(std::move(alert)),
      _mainWindow(std::move(mainWindow)) {}

bool GameKitWrapper::isGameCenterAPIAvailable() const {
    if (!_backend->hasLocalPlayerClass()) return false;
    const std::optional<std::pair<int, int>> version = _backend->systemVersion();
    if (!version) return false;
    // 10.7 fails, 10.8 passes, and 11.0 passes on its major number although its minor is below 8.
    return version->first > 10 || (version->first == 10 && version->second >= 8);
}

bool GameKitWrapper::isLocalPlayerAuthed() const { return _backend->isAuthenticated(); }

void GameKitWrapper::authenticateLocalPlayer() {
    if (_backend->isAuthenticated()) return;
    // Taken before the availability check, so the window is recorded even when the service is
    // missing. Once found it is kept; after a null answer the next call asks again.
    if (_parentWindow == nullptr && _mainWindow) _parentWindow = _mainWindow();
    if (!isGameCenterAPIAvailable()) return;
    if (_backend->hasAuthenticationHandler()) return;
    // The handler captures this, so the back end must not call it once the wrapper is gone.
    _backend->setAuthenticationHandler([this](bool loginViewOffered) {
        if (loginViewOffered) {
            _backend->presentLoginView(_parentWindow);
        } else if (_backend->isAuthenticated()) {
            log("user %s authenticated!", _backend->playerAlias().c_str());
            invitationHandler();
        } else {
            log("Game center disabled.");
        }
    });
}

void GameKitWrapper::invitationHandler() { _backend->installInvitationHandler(); }

void GameKitWrapper::inviteFriends(const std::vector<std::string>* identifiers, const std::string* message) {
    if (!_backend->isAuthenticated()) {
        warn(kNotAuthenticatedText);
        return;
    }
    std::vector<std::string> recipients;
    if (identifiers != nullptr) {
        recipients = *identifiers;
        // With a limit of 8, a list of 10 keeps its first 8; the caller's own list is untouched.
        if (recipients.size() > _backend->maxFriendRecipients()) recipients.resize(_backend->maxFriendRecipients());
    }
    // A null list stays null, while an empty one is passed as an empty list. The pointer leads to
    // a local copy that ends with this call.
    _backend->presentFriendRequest(_parentWindow, identifiers != nullptr ? &recipients : nullptr, message);
}

void GameKitWrapper::reportScore(int64_t score, const std::string& category) {
    if (_backend->isAuthenticated()) _backend->reportScore(score, category);
}

void GameKitWrapper::reportAchievement(const std::string& identifier, float percentComplete) {
    if (!_backend->isAuthenticated()) return;
    // The completion captures nothing, so it may run after the wrapper is gone.
    _backend->reportAchievement(identifier, percentComplete, [](const std::string& error) {
        if (!error.empty()) log("report achievement error: %s", error.c_str());
    });
}

void GameKitWrapper::showLeaderboard() {
    // Availability is tested before login, so a desktop player reads that the service is
    // unsupported, not that a login is needed.
    if (!isGameCenterAPIAvailable()) {
        warn(kNotSupportedText);
    } else if (!_backend->isAuthenticated()) {
        warn(kLoginFirstText);
    } else {
        _post([this] { _backend->presentGameCenterView(_parentWindow); });
    }
}

void GameKitWrapper::warn(const char* text) {
    // The work holds its own copies of the presenter and the text, so a queued warning does not
    // depend on the wrapper still existing.
    _post([alert = _alert, message = std::string(text)] { alert(message); });
}

}  // namespace stage2d
