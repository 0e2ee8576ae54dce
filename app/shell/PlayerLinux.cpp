/*
 * Creates the desktop services lazily and hands out plain pointers that the player keeps owning,
 * so callers must not delete them or use them after it is gone. For message boxes and menus the
 * interface getter forwards to the desktop-typed one, so both answer the same object.
 */
#include "app/shell/PlayerLinux.h"

#include "app/shell/PlayerEditBoxService.h"
#include "app/shell/PlayerFileDialogService.h"
#include "app/shell/PlayerMenuService.h"
#include "app/shell/PlayerMessageBoxService.h"
#include "app/shell/PlayerTaskService.h"

namespace stage2d::player {

// Defined here because the header only forward-declares the services, and unique_ptr needs their
// full types to delete them.
PlayerLinux::PlayerLinux() = default;

// The explicit resets set the order; left to themselves the members would go in reverse order of
// declaration, the task service first.
PlayerLinux::~PlayerLinux() {
    _fileDialogService.reset();
    _messageBoxService.reset();
    _menuService.reset();
    _editBoxService.reset();
    _taskService.reset();
}

PlayerFileDialogServiceProtocol* PlayerLinux::getFileDialogService() {
    if (!_fileDialogService) _fileDialogService = std::make_unique<PlayerFileDialogServiceLinux>();
    return _fileDialogService.get();
}

PlayerMessageBoxServiceProtocol* PlayerLinux::getMessageBoxService() { return messageBoxService(); }

PlayerMessageBoxServiceLinux* PlayerLinux::messageBoxService() {
    if (!_messageBoxService) _messageBoxService = std::make_unique<PlayerMessageBoxServiceLinux>();
    return _messageBoxService.get();
}

PlayerMenuServiceProtocol* PlayerLinux::getMenuService() { return menuService(); }

PlayerMenuServiceLinux* PlayerLinux::menuService() {
    if (!_menuService) _menuService = std::make_unique<PlayerMenuServiceLinux>();
    return _menuService.get();
}

PlayerEditBoxServiceProtocol* PlayerLinux::getEditBoxService() {
    if (!_editBoxService) _editBoxService = std::make_unique<PlayerEditBoxServiceLinux>();
    return _editBoxService.get();
}

PlayerTaskServiceProtocol* PlayerLinux::getTaskService() {
    if (!_taskService) _taskService = std::make_unique<PlayerTaskServiceLinux>();
    return _taskService.get();
}

}  // namespace stage2d::player
