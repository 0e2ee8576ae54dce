#pragma once

#include <memory>

#include "app/shell/PlayerProtocol.h"

namespace stage2d::player {

class PlayerFileDialogServiceLinux;
class PlayerMessageBoxServiceLinux;
class PlayerMenuServiceLinux;
class PlayerEditBoxServiceLinux;
class PlayerTaskServiceLinux;

// The desktop player: each service is made on its first request and lives
// until the player goes (deleted in the order file dialog, message box,
// menu, edit box, task). Main thread only.
class PlayerLinux : public PlayerProtocol {
public:
    PlayerLinux();
    ~PlayerLinux() override;

    PlayerFileDialogServiceProtocol* getFileDialogService() override;
    PlayerMessageBoxServiceProtocol* getMessageBoxService() override;
    PlayerMenuServiceProtocol* getMenuService() override;
    PlayerEditBoxServiceProtocol* getEditBoxService() override;
    PlayerTaskServiceProtocol* getTaskService() override;

    // The same services with their desktop types.
    PlayerMessageBoxServiceLinux* messageBoxService();
    PlayerMenuServiceLinux* menuService();

private:
    std::unique_ptr<PlayerFileDialogServiceLinux> _fileDialogService;
    std::unique_ptr<PlayerMessageBoxServiceLinux> _messageBoxService;
    std::unique_ptr<PlayerMenuServiceLinux> _menuService;
    std::unique_ptr<PlayerEditBoxServiceLinux> _editBoxService;
    std::unique_ptr<PlayerTaskServiceLinux> _taskService;
};

}  // namespace stage2d::player
