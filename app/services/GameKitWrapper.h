#pragma once
// The one object through which the program talks to the platform's game
// service (leaderboards, achievements, friend requests). The desktop has no
// such service: the shared wrapper's back end reports the service's player
// class missing, so the wrapper answers "not available" and shows the warning
// alerts the service's callers expect. Tests install a wrapper over a back end
// of their own to drive the other branches.
//
// Main thread only, except sharedWrapper (locked).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace stage2d {

// Hands work to the main thread, to run after the present call returns.
using MainThreadPoster = std::function<void(std::function<void()>)>;

// What the platform's game service offers the wrapper.
class GameServiceBackend {
public:
    virtual ~GameServiceBackend() = default;

    // Whether the service's local-player class exists at all.
    virtual bool hasLocalPlayerClass() const = 0;
    // Major and minor system version; none when unreadable.
    virtual std::optional<std::pair<int, int>> systemVersion() const = 0;
    virtual bool isAuthenticated() const = 0;
    // Empty when the player has none.
    virtual std::string playerId() const = 0;
    virtual std::string playerAlias() const = 0;

    virtual bool hasAuthenticationHandler() const = 0;
    // The service calls the handler at each login change, with true when it
    // offers a login view to present.
    virtual void setAuthenticationHandler(std::function<void(bool loginViewOffered)> handler) = 0;
    virtual void presentLoginView(void* parentWindow) = 0;
    virtual void installInvitationHandler() = 0;

    virtual void reportScore(int64_t score, const std::string& leaderboard) = 0;
    // False when no achievement object can be made; else reports it and calls
    // `completion` with the error text ("" for none) when the report ends.
    virtual bool reportAchievement(const std::string& identifier, float percentComplete,
                                   std::function<void(const std::string& error)> completion) = 0;
    // False when the view cannot be made.
    virtual bool presentGameCenterView(void* parentWindow) = 0;
    virtual size_t maxFriendRecipients() const = 0;
    virtual void presentFriendRequest(void* parentWindow, const std::vector<std::string>* recipients,
                                      const std::string* message) = 0;
};

// The desktop's back end: no game service.
std::unique_ptr<GameServiceBackend> makeUnavailableGameService();

class GameKitWrapper {
public:
    // Shows a warning alert whose informative text is given; the title is "Warning".
    using AlertPresenter = std::function<void(const std::string& text)>;
    // The application's main window, null while there is none.
    using MainWindowSource = std::function<void*()>;

    static constexpr const char* kNotSupportedText = "Game Center is not support before Mac OS X 10.8";
    static constexpr const char* kLoginFirstText = "Local player is not authenticated! Please login Game Center first!";
    static constexpr const char* kNotAuthenticatedText = "Local player is not authenticated!";

    // The shared wrapper; on first use the desktop's (no game service, alerts
    // through the platform message box, work posted to the director's thread).
    static GameKitWrapper* sharedWrapper();
    // Replaces the shared wrapper (tests choose their back end this way); null
    // goes back to the desktop's on next use.
    static void installSharedWrapper(std::unique_ptr<GameKitWrapper> wrapper);

    GameKitWrapper(std::unique_ptr<GameServiceBackend> backend, MainThreadPoster post, AlertPresenter alert,
                   MainWindowSource mainWindow);

    bool isGameCenterAPIAvailable() const;
    bool isLocalPlayerAuthed() const;
    // Installs the authentication handler once per wrapper; see the .cpp.
    void authenticateLocalPlayer();
    void invitationHandler();
    // Keeps the first recipients the composer takes, in order; a null list or
    // message is left out.
    void inviteFriends(const std::vector<std::string>* identifiers, const std::string* message);
    void reportScore(int64_t score, const std::string& category);
    void reportAchievement(const std::string& identifier, float percentComplete);
    // The game service's view (queued to the main thread), or a warning alert.
    void showLeaderboard();
    void showAchievements() { showLeaderboard(); }

    void* parentWindow() const { return _parentWindow; }
    GameServiceBackend& backend() { return *_backend; }

private:
    void warn(const char* text);

    std::unique_ptr<GameServiceBackend> _backend;
    MainThreadPoster _post;
    AlertPresenter _alert;
    MainWindowSource _mainWindow;
    void* _parentWindow = nullptr;
};

}  // namespace stage2d
