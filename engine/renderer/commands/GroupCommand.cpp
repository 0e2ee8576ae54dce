/*
 * Hands render queue ids to group commands and takes them back for reuse, through a manager that
 * the commands share.
 */
#include "renderer/commands/GroupCommand.h"

#include "foundation/base/Log.h"
#include "renderer/core/Renderer.h"

namespace stage2d {

int GroupCommandManager::getGroupID() {
    if (!_unusedIDs.empty()) {
        const int id = _unusedIDs.back();
        _unusedIDs.pop_back();
        return id;
    }
    if (!_renderer) {
        log("GroupCommandManager: no renderer to make a render queue for a group");
        return -1;
    }
    return _renderer->createRenderQueue();
}

void GroupCommandManager::releaseGroupID(int groupID) {
    // Keeps -1, the id of a failed request, and the main queue's 0 out of the reuse list.
    if (groupID > 0) {
        _unusedIDs.push_back(groupID);
    }
}

GroupCommand::GroupCommand() : GroupCommand(Renderer::getActive()) {}

GroupCommand::GroupCommand(Renderer* renderer) {
    _type = Type::GROUP_COMMAND;
    if (!renderer) {
        log("GroupCommand: made without a renderer; it draws nothing");
        return;
    }
    // Retained: a group command that outlives its renderer can still give its id back.
    _manager = renderer->getGroupCommandManager();
    _manager->retain();
    _renderQueueID = _manager->getGroupID();
}

GroupCommand::~GroupCommand() {
    if (_manager) {
        // Given back before the release, which may destroy the manager.
        _manager->releaseGroupID(_renderQueueID);
        _manager->release();
    }
}

void GroupCommand::init(float globalOrder) {
    _globalOrder = globalOrder;
    if (_manager) {
        // The id just pushed is the first popped, so queue 5 comes back as 5; a command at -1
        // releases nothing and asks again.
        _manager->releaseGroupID(_renderQueueID);
        _renderQueueID = _manager->getGroupID();
    }
}

}  // namespace stage2d
