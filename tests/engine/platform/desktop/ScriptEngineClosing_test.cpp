#include "platform/desktop/ScriptEngineClosing.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/desktop/DesktopTestSupport.h"
#include "foundation/base/AutoreleasePool.h"
#include "foundation/base/Ref.h"
#include "foundation/script/ScriptEngineManager.h"

namespace stage2d {
namespace {

// Its destruction runs what the scripts' finalizers would when the state
// closes.
class FinalizingEngine : public ScriptEngineProtocol {
public:
    explicit FinalizingEngine(std::function<void()> finalizers) : _finalizers(std::move(finalizers)) {}
    // The destructor body runs before the members are destroyed, so the callback is still intact
    // here. It must not be empty, as calling an empty std::function throws, and that would
    // terminate the program from a destructor.
    ~FinalizingEngine() override { _finalizers(); }

    void removeScriptObjectByObject(Ref*) override {}
    int executeString(const char*) override { return 0; }
    int executeScriptFile(const char*) override { return 0; }
    int executeGlobalFunction(const char*) override { return 0; }
    int sendEvent(ScriptEvent*) override { return 0; }
    bool handleAssert(const char*) override { return false; }
    bool parseConfig(ConfigType, const std::string&) override { return false; }

private:
    std::function<void()> _finalizers;
};

// Logs its own destruction. It keeps only a reference to the log, which therefore has to outlive
// it.
class Recorded : public Ref {
public:
    explicit Recorded(std::vector<std::string>& log) : _log(log) {}
    ~Recorded() override { _log.push_back("object freed"); }

private:
    std::vector<std::string>& _log;
};

TEST(ScriptEngineClosing, WhatTheFinalizersMakeGoesBeforeItReturns) {
    std::vector<std::string> log;
    // Held outside the callback, so the director survives the engine's destruction and its calls
    // can be checked.
    std::unique_ptr<test::RecordingDirector> director;
    ScriptEngineManager::getInstance()->setScriptEngine(new FinalizingEngine([&] {
        log.push_back("finalizers");
        (new Recorded(log))->autorelease();
        // The director asked for again: it installs itself as the first did.
        director = std::make_unique<test::RecordingDirector>();
    }));

    closeScriptEngine();

    EXPECT_EQ(ScriptEngineManager::installedScriptEngine(), nullptr);
    // The order proves that the object, which did not exist before the finalizers ran, was freed
    // after them and before the return.
    EXPECT_EQ(log, (std::vector<std::string>{"finalizers", "object freed"}));
    ASSERT_NE(director, nullptr);
    EXPECT_EQ(director->calls, (std::vector<std::string>{"end", "purge"}));
}

}  // namespace
}  // namespace stage2d
