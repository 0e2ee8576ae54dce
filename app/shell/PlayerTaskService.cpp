/*
 * Owns the tasks by name with one reference per map entry, taken in createTask and given back on
 * replacement, removal or destruction. Removal and destruction stop the task explicitly, while
 * replacement just releases it.
 */
#include "app/shell/PlayerTaskService.h"

#include "app/shell/TaskRunner.h"

namespace stage2d::player {

PlayerTaskServiceLinux::~PlayerTaskServiceLinux() {
    // Stopping can raise events, so it is done in a pass of its own while every task in the map is
    // still retained.
    for (auto& [name, task] : _tasks) task->stop();
    for (auto& [name, task] : _tasks) task->release();
    // The service goes with the player: no program of a task outlives it.
    TaskRunner::endAllPrograms();
}

PlayerTask* PlayerTaskServiceLinux::createTask(const std::string& name, const std::string& executable,
                                               const std::string& arguments) {
    PlayerTask* task = PlayerTaskLinux::create(name, executable, arguments);
    task->retain();
    // A new name gets a null slot here, so there is no older task to release.
    PlayerTask*& slot = _tasks[name];
    if (slot != nullptr) slot->release();
    slot = task;
    return task;
}

PlayerTask* PlayerTaskServiceLinux::getTask(const std::string& name) {
    const auto found = _tasks.find(name);
    return found == _tasks.end() ? nullptr : found->second;
}

void PlayerTaskServiceLinux::removeTask(const std::string& name) {
    const auto found = _tasks.find(name);
    if (found == _tasks.end()) return;
    PlayerTask* task = found->second;
    // Erased before stop raises the end event: a listener no longer finds the task under this
    // name, and the iterator is not used after listeners have run.
    _tasks.erase(found);
    if (!task->isCompleted()) task->stop();
    task->release();
}

}  // namespace stage2d::player
