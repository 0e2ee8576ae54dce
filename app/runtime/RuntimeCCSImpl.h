#pragma once

#include <string>

#include "app/runtime/RuntimeProtocol.h"

namespace stage2d::runtime {

// The runtime of scene-file entries: startScript takes the entry to start
// and loads nothing (there is no scene-file loader), so every operation is
// without effect on the game.
class RuntimeCCSImpl : public RuntimeProtocol {
public:
    static RuntimeCCSImpl* create() { return new RuntimeCCSImpl(); }

    void startScript(const std::string& file) override;
    void onStartLogic(const rapidjson::Document&, rapidjson::Document&) override {}
    void onReload(const rapidjson::Document&, rapidjson::Document&) override {}

    // The file the last startScript took: the given one, or the
    // configuration's entry when none was given.
    const std::string& getStartedFile() const { return _startedFile; }

private:
    std::string _startedFile;
};

}  // namespace stage2d::runtime
