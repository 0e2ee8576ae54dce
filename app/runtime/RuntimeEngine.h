#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "app/shell/ProjectConfig.h"

namespace stage2d::runtime {

class HTTPRequest;
class RuntimeProtocol;

// The simulator runtime's centre: it puts the file server's write folder and
// the project's folders in front of the search paths, chooses a runtime by
// the entry file's kind, shows the waiting screen until the development tool
// connects (the console's "sendrequest" command and the file server listen
// meanwhile) and starts the entry. The player starts it only with "-debugger".
//
// Runtime types: 1 Lua, 2 JavaScript, 4 scene files. Only type 4 is
// registered, so starting a Lua or JavaScript entry only applies the design
// resolution and tracks the launch event. Main thread only.
class RuntimeEngine {
public:
    static constexpr int kRuntimeLua = 1;
    static constexpr int kRuntimeJs = 2;
    static constexpr int kRuntimeCcs = 4;

    // The process's engine, made on first use with the scene runtime registered.
    static RuntimeEngine* getInstance();
    // A separate engine (tests); it registers the scene runtime as well.
    RuntimeEngine();
    ~RuntimeEngine();
    RuntimeEngine(const RuntimeEngine&) = delete;
    RuntimeEngine& operator=(const RuntimeEngine&) = delete;

    // Takes ownership; an existing entry for the type stays (and `runtime`
    // is then destroyed).
    void addRuntime(RuntimeProtocol* runtime, int type);
    RuntimeProtocol* getRuntime() const { return _runtime; }

    // Copies the configuration and sets the search paths from its folder.
    void setProjectConfig(const ProjectConfig& project);
    const ProjectConfig& getProjectConfig() const { return _project; }
    // Search paths, front to back: the file server's write folder, the first
    // search paths, this folder, then the paths already set. An empty folder
    // adds nothing in its place (never the file system's root).
    void setProjectPath(const std::string& path);
    // The folder the last setProjectPath took ("" for none).
    static const std::string& getRuntimeProjectPath();

    // The network branch (console command and file server listening, waiting
    // screen) when the configuration names a debugger, otherwise the runtime
    // and the entry at once.
    void start();
    bool startNetwork();
    void showUI();
    // The configuration reader's entry (relative to the project folder) and
    // bind address from the project configuration.
    void updateConfigParser();
    // Chooses the runtime by the entry's name (".lua"/".luac", ".js"/".jsc",
    // ".csb", ".csd", anywhere in the name); no match changes nothing.
    void setupRuntime();
    void applyDesignResolution();
    void startScript(const std::string& file);
    // Ends the runtimes, the console command, the file server and the
    // configuration reader.
    void end();

    const std::string& getLaunchEvent() const { return _launchEvent; }
    void setEventTrackingEnable(bool enable) { _eventTrackingEnable = enable; }
    // Where the analytics event goes and its property identifier. Unset by
    // default: nothing is ever sent until both are set and tracking is on.
    void setAnalyticsSettings(const std::string& endpointUrl, const std::string& propertyId);
    // Posts the event (TrackEvent.cpp); the started request, or null when
    // nothing was sent.
    HTTPRequest* trackEvent(const std::string& eventName);
    void trackLaunchEvent() { trackEvent(_launchEvent); }
    static std::string getRuntimeVersion() { return "2.0"; }

private:
    RuntimeProtocol* _runtime = nullptr;
    ProjectConfig _project;
    bool _eventTrackingEnable = false;
    std::string _launchEvent = "empty";
    std::unordered_map<int, std::unique_ptr<RuntimeProtocol>> _runtimes;
    std::string _analyticsUrl;
    std::string _analyticsPropertyId;
};

}  // namespace stage2d::runtime
