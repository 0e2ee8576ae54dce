/*
 * Stands in for a real script engine in tests: calls that arrive through the engine manager are
 * stored in public vectors, and public result fields decide what some of them answer. A test
 * creates an InstalledEngine, triggers the code it wants to check, then reads the records through
 * the `engine` pointer. The manager owns the installed engine, so that pointer is good only until
 * the manager is destroyed or given another engine.
 */
#pragma once

#include <string>
#include <vector>

#include "foundation/script/ScriptEngineManager.h"

namespace stage2d::test {

// A script engine that records what the engine tells it.
class RecordingScriptEngine : public ScriptEngineProtocol {
public:
    explicit RecordingScriptEngine(ScriptType type = ScriptType::LUA, int* deaths = nullptr)
        : _type(type), _deaths(deaths) {}
    // Counts deaths in the caller's variable, which must outlive the engine; with no counter given
    // nothing is written.
    ~RecordingScriptEngine() override {
        if (_deaths != nullptr) {
            ++*_deaths;
        }
    }

    ScriptType getScriptType() override { return _type; }
    // Keeps only the address, so compare the pointer and don't follow it once the object may be
    // gone.
    void removeScriptObjectByObject(Ref* object) override { removedObjects.push_back(object); }
    void removeScriptHandler(int handler) override { removedHandlers.push_back(handler); }
    int executeString(const char*) override { return 0; }
    int executeScriptFile(const char*) override { return 0; }
    int executeGlobalFunction(const char*) override { return 0; }
    int sendEvent(ScriptEvent* event) override {
        events.push_back(event->type);
        // Payloads are read during the call and copied as plain ints, so a test can check them
        // after the sender's event data has gone. Events of other kinds leave just their kind in
        // `events`.
        if (event->type == ScriptEventKind::NODE) {
            auto* data = static_cast<ScriptObjectEventData*>(event->data);
            nodeActions.push_back(*static_cast<int*>(data->value));
        } else if (event->type == ScriptEventKind::ACTION) {
            auto* data = static_cast<ActionEventData*>(event->data);
            actionEventTypes.push_back(*data->eventType);
        }
        return sendEventResult;
    }
    bool handleAssert(const char* message) override {
        asserts.push_back(message);
        return handleAssertResult;
    }
    void setCalledFromScript(bool value) override { calledFromScript = value; }
    bool isCalledFromScript() override { return calledFromScript; }
    bool parseConfig(ConfigType, const std::string&) override { return false; }
    void removeObjectProxy(Ref* object) override { proxiesRemoved.push_back(object); }

    std::vector<Ref*> removedObjects;
    std::vector<Ref*> proxiesRemoved;
    std::vector<int> removedHandlers;
    std::vector<ScriptEventKind> events;
    std::vector<int> nodeActions;
    std::vector<int> actionEventTypes;
    std::vector<std::string> asserts;
    int sendEventResult = 0;
    bool handleAssertResult = false;
    bool calledFromScript = false;

private:
    ScriptType _type;
    int* _deaths;
};

// Installs an engine for one test and removes the manager afterwards.
class InstalledEngine {
public:
    explicit InstalledEngine(ScriptType type = ScriptType::LUA) : engine(new RecordingScriptEngine(type)) {
        ScriptEngineManager::getInstance()->setScriptEngine(engine);
    }
    // Deletes the engine together with the manager, so records must be read before this object
    // leaves its scope.
    ~InstalledEngine() { ScriptEngineManager::destroyInstance(); }

    RecordingScriptEngine* engine;
};

}  // namespace stage2d::test
