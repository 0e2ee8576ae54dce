#pragma once

namespace stage2d::player {

// The base of the player's services: only a virtual destructor.
class PlayerServiceProtocol {
public:
    virtual ~PlayerServiceProtocol() = default;
};

class PlayerFileDialogServiceProtocol;
class PlayerMessageBoxServiceProtocol;
class PlayerMenuServiceProtocol;
class PlayerEditBoxServiceProtocol;
class PlayerTaskServiceProtocol;

// A settings record that the player stores and hands back whole (nothing
// in the program reads it).
struct PlayerSettings {
    bool openLastProject = false;
    int offsetX = 0;
    int offsetY = 0;
};

// The process-wide player: it hands out the shell's desktop services, each
// made on first request. The constructor registers the new object as the
// instance (a later player replaces the registration), the destructor clears
// it. Main thread only.
class PlayerProtocol {
public:
    virtual ~PlayerProtocol();

    static PlayerProtocol* getInstance();
    // Deletes the registered player, if any.
    static void purgeInstance();

    void setPlayerSettings(const PlayerSettings& settings) { _settings = settings; }
    PlayerSettings getPlayerSettings() const { return _settings; }

    virtual PlayerFileDialogServiceProtocol* getFileDialogService() = 0;
    virtual PlayerMessageBoxServiceProtocol* getMessageBoxService() = 0;
    virtual PlayerMenuServiceProtocol* getMenuService() = 0;
    virtual PlayerEditBoxServiceProtocol* getEditBoxService() = 0;
    virtual PlayerTaskServiceProtocol* getTaskService() = 0;

protected:
    PlayerProtocol();

private:
    PlayerSettings _settings;
};

}  // namespace stage2d::player
