// The runtime engine without a window: search paths, the runtime chosen by
// the entry's name, the entry handed to the configuration reader.

#include "app/runtime/RuntimeEngine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/runtime/FileServer.h"
#include "app/runtime/RuntimeCCSImpl.h"
#include "app/shell/ConfigParser.h"
#include "app/shell/ProjectConfig.h"
#include "platform/FileUtils.h"
#include "support/KeptSearchPaths.h"

namespace stage2d::runtime {
namespace {

class RuntimeEngineTest : public ::testing::Test {
protected:
    // Put back after TearDown.
    test::KeptSearchPaths keptPaths;

    void SetUp() override {
        FileUtils* files = FileUtils::getInstance();
        files->setDefaultResourceRootPath("/bundle/");
        // The default root is appended to whatever is set, which is why "/bundle/" closes each
        // list expected below.
        files->setSearchPaths({"/earlier/"});
    }
    // The configuration is shared by the whole process; purging it keeps one test's entry file out
    // of the next.
    void TearDown() override { ConfigParser::purge(); }
};

TEST_F(RuntimeEngineTest, WriteFolderThenFirstPathsThenProjectGoInFrontOfTheEarlierPaths) {
    const std::string write = FileServer::getInstance()->getWritePath();
    ASSERT_FALSE(write.empty());
    EXPECT_EQ(write.back(), '/');
    EXPECT_EQ(write.find('\\'), std::string::npos);
    EXPECT_NE(write.find("/debugruntime/"), std::string::npos);

    RuntimeEngine engine;
    ProjectConfig project;
    // The semicolon separates two search paths, and each folder, the project's included, gains a
    // closing slash.
    project.parseCommandLine({"-workdir", "/p", "-first-search-path", "/one;/two"});
    engine.setProjectConfig(project);
    EXPECT_EQ(FileUtils::getInstance()->getSearchPaths(),
              (std::vector<std::string>{write, "/one/", "/two/", "/p/", "/earlier/", "/bundle/"}));
    EXPECT_EQ(RuntimeEngine::getRuntimeProjectPath(), "/p/");

    // Without a project folder nothing stands for it: never the root.
    FileUtils::getInstance()->setSearchPaths({"/earlier/"});
    // Applying a project puts its paths in front of those already set, so the list was reset
    // above; otherwise the first project's folders would still be in it.
    engine.setProjectConfig(ProjectConfig());
    EXPECT_EQ(FileUtils::getInstance()->getSearchPaths(), (std::vector<std::string>{write, "/earlier/", "/bundle/"}));
    EXPECT_EQ(RuntimeEngine::getRuntimeProjectPath(), "");
}

TEST_F(RuntimeEngineTest, TheEntrysNameChoosesTheLaunchEventAndTheRuntime) {
    struct Case {
        const char* entry;
        const char* event;
        bool sceneRuntime;
    };
    // "a.js.bak" counts as js although it does not end that way, so the kind is not taken from the
    // last extension alone.
    const Case cases[] = {
        {"src/main.lua", "lua", false}, {"main.luac", "lua", false}, {"a.js.bak", "js", false},
        {"scene.csd", "ccs", true},     {"ui.csb", "ccs", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        RuntimeEngine engine;
        ProjectConfig project;
        project.setProjectDir("/p/");
        // The placeholder stands for the project folder and is gone again from the entry that the
        // configuration reports.
        project.setScriptFile(std::string("$(PROJDIR)/") + c.entry);
        engine.setProjectConfig(project);
        engine.setupRuntime();
        EXPECT_EQ(ConfigParser::getInstance()->getEntryFile(), c.entry);
        EXPECT_EQ(engine.getLaunchEvent(), c.event);
        // The cast proves the kind of runtime and the null check rules out any other: for lua and
        // js this engine has none registered, so the event is set but the runtime stays null.
        EXPECT_EQ(dynamic_cast<RuntimeCCSImpl*>(engine.getRuntime()) != nullptr, c.sceneRuntime);
        EXPECT_EQ(engine.getRuntime() != nullptr, c.sceneRuntime);
    }

    // A name of no known kind changes nothing: neither a fresh engine nor one
    // that chose a runtime before.
    RuntimeEngine engine;
    ProjectConfig project;
    project.setProjectDir("/p/");
    project.setScriptFile("$(PROJDIR)/readme");
    engine.setProjectConfig(project);
    engine.setupRuntime();
    EXPECT_EQ(engine.getLaunchEvent(), "empty");
    EXPECT_EQ(engine.getRuntime(), nullptr);
    project.setScriptFile("$(PROJDIR)/scene.csd");
    engine.setProjectConfig(project);
    engine.setupRuntime();
    // Kept to compare by identity: after the unknown name the engine must still hold this very
    // object, not a new one of the same type.
    RuntimeProtocol* chosen = engine.getRuntime();
    project.setScriptFile("$(PROJDIR)/readme");
    engine.setProjectConfig(project);
    engine.setupRuntime();
    EXPECT_EQ(engine.getLaunchEvent(), "ccs");
    EXPECT_EQ(engine.getRuntime(), chosen);
}

TEST_F(RuntimeEngineTest, EntryLosesTheProjectFolderAndTakesForwardSlashes) {
    RuntimeEngine engine;
    ProjectConfig project;
    project.setProjectDir("/p/");
    // The leading "/p/" is cut off and both backslashes are turned, which leaves
    // "src/scenes/main.csd".
    project.setScriptFile("/p/src\\scenes\\main.csd");
    engine.setProjectConfig(project);
    engine.updateConfigParser();
    EXPECT_EQ(ConfigParser::getInstance()->getEntryFile(), "src/scenes/main.csd");
}

// Reports its destruction through a counter owned by the test, because the object itself is gone
// by the time the test looks.
class RecordingRuntime : public RuntimeProtocol {
public:
    explicit RecordingRuntime(int* destroyed) : _destroyed(destroyed) {}
    ~RecordingRuntime() override { ++*_destroyed; }

private:
    int* _destroyed;
};

TEST_F(RuntimeEngineTest, ASecondRuntimeOfARegisteredTypeLeavesTheFirstAndTheEngineOwnsThem) {
    // Declared outside the inner block, since the engine's destructor still counts into it when
    // that block ends.
    int destroyed = 0;
    {
        RuntimeEngine engine;
        // The engine already has a scene runtime of its own under this type, so the new object is
        // deleted on the spot.
        engine.addRuntime(new RecordingRuntime(&destroyed), RuntimeEngine::kRuntimeCcs);
        EXPECT_EQ(destroyed, 1);  // refused, and not leaked
        // The lua type is still free, so this one is kept and the count stays at 1 until the
        // engine goes.
        engine.addRuntime(new RecordingRuntime(&destroyed), RuntimeEngine::kRuntimeLua);
        ProjectConfig project;
        project.setProjectDir("/p/");
        project.setScriptFile("$(PROJDIR)/scene.csd");
        engine.setProjectConfig(project);
        engine.setupRuntime();
        auto* scenes = dynamic_cast<RuntimeCCSImpl*>(engine.getRuntime());
        ASSERT_NE(scenes, nullptr);
        // The scene runtime takes the given file, or the configuration's entry.
        engine.startScript("other.csb");
        EXPECT_EQ(scenes->getStartedFile(), "other.csb");
        // An empty name falls back to the configuration's entry, set by the project above as
        // scene.csd.
        engine.startScript("");
        EXPECT_EQ(scenes->getStartedFile(), "scene.csd");

        project.setScriptFile("$(PROJDIR)/main.lua");
        engine.setProjectConfig(project);
        engine.setupRuntime();
        EXPECT_EQ(dynamic_cast<RecordingRuntime*>(engine.getRuntime()) != nullptr, true);
    }
    // One deletion came from the refused runtime and one from the engine destroying the runtime it
    // had accepted.
    EXPECT_EQ(destroyed, 2);
}

TEST_F(RuntimeEngineTest, TrackingIsOffAndWithoutAnEndpointNothingIsSent) {
    RuntimeEngine engine;
    // A fresh engine has tracking switched off, so no request is made.
    EXPECT_EQ(engine.trackEvent("lua"), nullptr);
    engine.setEventTrackingEnable(true);
    EXPECT_EQ(engine.trackEvent("lua"), nullptr);  // no endpoint configured
    EXPECT_EQ(RuntimeEngine::getRuntimeVersion(), "2.0");
}

}  // namespace
}  // namespace stage2d::runtime
