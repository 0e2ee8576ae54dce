#pragma once
// A small stage for hot-update managers: a loopback server with a folder to
// serve, the game's own folder, a parent for storage folders, and a dispatch
// hook that records every event and hands it to the listeners registered
// here whose id is the event's name (as the event dispatcher does).

#include "NetworkTestSupport.h"
#include "core/base/AsyncTaskPool.h"
#include "core/base/EngineThreadQueue.h"
#include "core/base/EventListener.h"
#include "core/base/Scheduler.h"
#include "network/EventAssetsManagerEx.h"
#include "network/EventDispatchHook.h"
#include "platform/FileUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace stage2d::extension::test {

class UpdateHarness : public ::testing::Test {
protected:
    using Code = EventAssetsManagerEx::EventCode;
    struct Heard {
        Code code;
        std::string assetId;
        std::string message;
    };

    void SetUp() override {
        savedSearchPaths = FileUtils::getInstance()->getSearchPaths();
        setEngineThreadScheduler(&scheduler);
        network::setEventDispatchFunction([this](EventCustom* event) {
            if (auto* update = dynamic_cast<EventAssetsManagerEx*>(event)) {
                events.push_back({update->getEventCode(), update->getAssetId(), update->getMessage()});
            }
            for (EventListener* listener : listeners) {
                if (listener->getListenerID() == event->getEventName() && listener->checkAvailable()) {
                    listener->getOnEvent()(event);
                }
            }
            if (auto* update = dynamic_cast<EventAssetsManagerEx*>(event); update != nullptr && onEvent) {
                onEvent(update);
            }
        });
        server = std::make_unique<stage2d::test::LoopbackServer>(serverRoot.path().string());
    }

    void TearDown() override {
        network::setEventDispatchFunction(nullptr);
        setEngineThreadScheduler(nullptr);
        FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
    }

    // A manifest of the version whose files are served below /files/<package>/;
    // `assets` is the text of the "assets" object's members.
    std::string manifestText(const std::string& version, const std::string& package, const std::string& assets) const {
        return R"({"version": ")" + version + R"(", "packageUrl": ")" + server->url("/files/" + package) +
               R"(", "remoteManifestUrl": ")" + server->url("/files/project.manifest") + R"(", "assets": {)" + assets +
               "}}";
    }

    bool waitFor(Code code) {
        return stage2d::test::pumpUntil(scheduler, [&] { return heard(code); });
    }
    bool heard(Code code, const std::string& assetId = "*") const {
        return std::any_of(events.begin(), events.end(), [&](const Heard& event) {
            return event.code == code && (assetId == "*" || event.assetId == assetId);
        });
    }
    // Ticks until the file worker has done what it was given and the engine
    // thread has nothing more queued after a tick.
    void drainUntilIdle() {
        constexpr int kMaxTicks = 100000;  // a chain of work without end fails the test
        for (int tick = 0; tick < kMaxTicks; ++tick) {
            std::promise<void> drained;
            AsyncTaskPool::getInstance()->enqueue(AsyncTaskPool::TaskType::TASK_IO, nullptr, nullptr,
                                                  [&drained] { drained.set_value(); });
            drained.get_future().wait();
            scheduler.update(0.001f);
            if (scheduler.pendingEngineThreadFunctionCount() == 0 &&
                AsyncTaskPool::getInstance()->unfinishedTasks() == 0) {
                return;
            }
        }
        ADD_FAILURE() << "the engine thread never ran out of queued work";
    }
    std::string eventLog() const {
        std::string text;
        for (const auto& event : events) {
            text += std::to_string(static_cast<int>(event.code)) + " [" + event.assetId + "] " + event.message + "\n";
        }
        return text;
    }

    Scheduler scheduler;
    stage2d::test::ScratchFolder app;
    stage2d::test::ScratchFolder serverRoot;
    stage2d::test::ScratchFolder storageParent;
    std::unique_ptr<stage2d::test::LoopbackServer> server;
    std::vector<Heard> events;
    std::vector<EventListener*> listeners;
    std::function<void(EventAssetsManagerEx*)> onEvent;
    std::vector<std::string> savedSearchPaths;
};

}  // namespace stage2d::extension::test
