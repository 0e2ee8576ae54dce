/*
 * Supplies the callbacks that start the debugger runtime, give it a project and end it; each
 * fetches the RuntimeEngine singleton when it is called.
 */
#include "app/runtime/DebuggerStartup.h"

#include "app/runtime/FileServer.h"
#include "app/runtime/RuntimeEngine.h"

namespace stage2d::runtime {

AppController::DebuggerRuntime debuggerRuntime() {
    AppController::DebuggerRuntime runtime;
    runtime.start = [](const ProjectConfig& project) {
        RuntimeEngine* engine = RuntimeEngine::getInstance();
        engine->setProjectConfig(project);
        engine->updateConfigParser();  // "-listen" reaches the listeners
        engine->start();
        return true;
    };
    runtime.adoptProject = [](const ProjectConfig& project) {
        RuntimeEngine::getInstance()->setProjectConfig(project);
    };
    runtime.end = [] {
        RuntimeEngine::getInstance()->end();
        // Comes last because ConsoleCommand keeps a reference to this server; deleting it also
        // joins its worker threads.
        FileServer::purge();
    };
    return runtime;
}

}  // namespace stage2d::runtime
