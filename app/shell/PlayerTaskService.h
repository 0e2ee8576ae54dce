#pragma once

#include <map>
#include <string>

#include "app/shell/PlayerProtocol.h"
#include "app/shell/PlayerTask.h"

namespace stage2d::player {

// The player's named tasks.
class PlayerTaskServiceProtocol : public PlayerServiceProtocol {
public:
    virtual PlayerTask* createTask(const std::string& name, const std::string& executable,
                                   const std::string& arguments) = 0;
    virtual PlayerTask* getTask(const std::string& name) = 0;
    virtual void removeTask(const std::string& name) = 0;
};

// The desktop's task service: a map from name to task that retains its
// tasks. It lives as long as the player: its destruction stops every task,
// then ends every task program still running (TaskRunner::endAllPrograms:
// interrupt, the grace, kill), so that none outlives the player. Main thread
// only.
class PlayerTaskServiceLinux : public PlayerTaskServiceProtocol {
public:
    ~PlayerTaskServiceLinux() override;

    // A task that had the name before is dropped from the map.
    PlayerTask* createTask(const std::string& name, const std::string& executable,
                           const std::string& arguments) override;
    PlayerTask* getTask(const std::string& name) override;
    // Stops the task when it has not completed, then drops it.
    void removeTask(const std::string& name) override;

private:
    std::map<std::string, PlayerTask*> _tasks;
};

}  // namespace stage2d::player
