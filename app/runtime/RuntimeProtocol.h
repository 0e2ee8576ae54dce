#pragma once

#include <string>

#include <rapidjson/document.h>

namespace stage2d::runtime {

// A runtime the development tool drives: how a script is started and what the
// tool's commands do to it. Every operation is empty here; a runtime overrides
// what it supports. The runtime engine owns the registered runtimes.
class RuntimeProtocol {
public:
    virtual ~RuntimeProtocol() = default;

    virtual void end() {}
    // `file` may be empty: the runtime's own entry.
    virtual void startScript(const std::string& file) {}
    // The tool's commands, with the request and the reply being built.
    virtual void onStartLogic(const rapidjson::Document& request, rapidjson::Document& reply) {}
    virtual void onClearCompile(const rapidjson::Document& request, rapidjson::Document& reply) {}
    virtual void onPrecompile(const rapidjson::Document& request, rapidjson::Document& reply) {}
    virtual void onReload(const rapidjson::Document& request, rapidjson::Document& reply) {}
    // Once per file the tool removes.
    virtual void onRemove(const std::string& file) {}

    void setProjectPath(const std::string& path) { _projectPath = path; }
    const std::string& getProjectPath() const { return _projectPath; }

private:
    std::string _projectPath;
};

}  // namespace stage2d::runtime
