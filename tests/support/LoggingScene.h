#pragma once
// A scene that writes its life-cycle calls into a log the test shares among
// its scenes ("<name> enter", "<name> exit", "<name> cleanup"; with the
// transition calls also "<name> enterTransitionFinish" and "<name>
// exitTransitionStart"), to check the order in which scene switches and
// transitions make them. Header only: a suite that includes it links the
// scene layer already.

#include <string>
#include <utility>
#include <vector>

#include "scene/node/Scene.h"

namespace stage2d::test {

class LoggingScene : public Scene {
public:
    using Log = std::vector<std::string>;

    LoggingScene(std::string name, Log* log, bool logsTransitionCalls = false)
        : _name(std::move(name)), _log(log), _logsTransitionCalls(logsTransitionCalls) {
        init();
    }
    void onEnter() override {
        _log->push_back(_name + " enter");
        Scene::onEnter();
    }
    void onEnterTransitionDidFinish() override {
        if (_logsTransitionCalls) _log->push_back(_name + " enterTransitionFinish");
        Scene::onEnterTransitionDidFinish();
    }
    void onExitTransitionDidStart() override {
        if (_logsTransitionCalls) _log->push_back(_name + " exitTransitionStart");
        Scene::onExitTransitionDidStart();
    }
    void onExit() override {
        _log->push_back(_name + " exit");
        Scene::onExit();
    }
    void cleanup() override {
        _log->push_back(_name + " cleanup");
        Scene::cleanup();
    }

private:
    std::string _name;
    Log* _log;
    bool _logsTransitionCalls;
};

}  // namespace stage2d::test
