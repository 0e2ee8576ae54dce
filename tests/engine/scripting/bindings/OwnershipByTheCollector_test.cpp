// tolua.takeownership hands an object to its proxy's collector, which then
// destroys it. The collector may take only what the script owns: an object a
// script constructor made (and the script gave back to it with
// tolua.releaseownership), or one of the script's own references on a
// reference-counted object. Everything else the engine owns (a singleton, the
// audio engine's profiles, a property tree's namespaces): taking it is
// refused and changes nothing, since its owner would go on with it deleted,
// or delete it as the wrong type.

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "BindingFixture.h"
#include "engine/scripting/ProgramSceneFixture.h"
#include "audio/AudioEngine.h"
#include "support/ScratchFolder.h"

namespace {

bool writeTone(const std::string& path) {
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) return false;
    std::vector<short> samples(2205);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<short>(8000 * std::sin(0.1 * static_cast<double>(i)));
    sf_writef_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    return sf_close(file) == 0;
}

// The program's scene, its audio engine on the director's scheduler (null
// output), with a sound and a property file with a namespace inside a namespace.
class OwnershipTest : public ProgramSceneTest {
protected:
    void SetUp() override {
        setenv("ALSOFT_DRIVERS", "null", 0);
        ProgramSceneTest::SetUp();
        ASSERT_TRUE(writeTone(folder.file("tone.wav")));
        std::ofstream(folder.file("tree.material")) << "material m\n{\n  name = stone\n"
                                                       "  technique t\n  {\n    pass = 1\n  }\n}\n";
        ASSERT_EQ(run("sound = '" + folder.file("tone.wav") +
                      "'\n"
                      "treeFile = '" +
                      folder.file("tree.material") + "'"),
                  "");
    }
    void TearDown() override {
        stage2d::experimental::AudioEngine::end();
        ProgramSceneTest::TearDown();
    }

    stage2d::test::ScratchFolder folder;
};

struct EngineOwned {
    const char* name;
    const char* setUp;   // run first
    const char* object;  // an expression for the object the engine hands out
    const char* check;   // uses the object again after the collection
};

const EngineOwned kEngineOwned[] = {
    {"the task pool", "", "cc.AsyncTaskPool:getInstance()",
     "assert(rawequal(cc.AsyncTaskPool:getInstance():stopTasks(0), cc.AsyncTaskPool:getInstance()))"},
    {"the audio engine's default profile", "", "ccexp.AudioEngine:getDefaultProfile()",
     "local p = ccexp.AudioEngine:getDefaultProfile()\n"
     "p.maxInstances = 3\n"
     "assert(p.maxInstances == 3)"},
    {"a profile the audio engine keeps by name",
     "local fx = ccexp.AudioProfile:new()\n"
     "fx.name = 'fx'\n"
     "assert(ccexp.AudioEngine:play2d(sound, false, 0, fx) >= 0)",
     "ccexp.AudioEngine:getProfile('fx')", "assert(ccexp.AudioEngine:getProfile('fx').name == 'fx')"},
    {"a property tree's namespace", "tree = cc.Properties:createNonRefCounted(treeFile)", "tree:getNextNamespace()",
     "tree:rewind()\n"
     "assert(tree:getNextNamespace():getNamespace() == 'material')"},
    {"a namespace of a namespace", "tree = cc.Properties:createNonRefCounted(treeFile)",
     "tree:getNextNamespace():getNextNamespace()",
     "tree:rewind()\n"
     "assert(tree:getNextNamespace():rewind():getNextNamespace():getNamespace() == 'technique')"},
};

TEST_F(OwnershipTest, TheCollectorTakesNothingTheEngineOwns) {
    for (const EngineOwned& c : kEngineOwned) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(run(c.setUp), "");
        EXPECT_EQ(run(std::string("local object = ") + c.object +
                      "\n"
                      "assert(object ~= nil and not tolua.isnull(object))\n"
                      "assert(tolua.takeownership(object) == false, 'taken')\n"
                      "assert(tolua.releaseownership(object) == false, 'given back')\n"
                      "object = nil\n"
                      "collectgarbage() collectgarbage()"),
                  "");
        EXPECT_EQ(run(c.check), "");
        ASSERT_EQ(run("tree = nil collectgarbage()"), "");
    }
}

// What a script constructor made goes back to the collector once the script
// gave it up, and the collector deletes it (a leak fails the suite).
TEST_F(OwnershipTest, WhatAScriptMadeGoesBackToTheCollector) {
    struct Made {
        const char* name;
        const char* object;
    };
    const Made made[] = {
        {"an audio profile", "ccexp.AudioProfile:new()"},
        {"a task pool", "cc.AsyncTaskPool:new()"},
        {"a property tree", "cc.Properties:createNonRefCounted(treeFile)"},
    };
    for (const Made& m : made) {
        SCOPED_TRACE(m.name);
        EXPECT_EQ(run(std::string("local object = ") + m.object +
                      "\n"
                      "assert(not tolua.takeownership(object), 'the collector owns it already')\n"
                      "assert(tolua.releaseownership(object))\n"
                      "assert(not tolua.releaseownership(object), 'given back twice')\n"
                      "collectgarbage()\n"
                      "assert(tolua.takeownership(object))\n"
                      "assert(not tolua.takeownership(object), 'taken twice')\n"
                      "object = nil\n"
                      "collectgarbage()"),
                  "");
    }
    // A tree the script holds itself still owns its namespaces.
    EXPECT_EQ(run("local tree = cc.Properties:createNonRefCounted(treeFile)\n"
                  "assert(tolua.releaseownership(tree))\n"
                  "local material = tree:getNextNamespace()\n"
                  "assert(not tolua.takeownership(material))\n"
                  "assert(tolua.takeownership(tree))\n"
                  "tree = nil\n"
                  "collectgarbage() collectgarbage()\n"
                  "assert(not pcall(material.getId, material), 'the namespace outlived its tree')"),
              "");
}

// A proxy whose collector deleted its object can be handed back to the script
// in the same collection: a table whose finalizer runs after the proxy's (its
// metatable was set first) still holds it. The proxy then refers to no object:
// isnull says so and every use raises, instead of reading freed memory.
TEST_F(OwnershipTest, AProxyKeptByALaterFinalizerOutlivesNoObject) {
    struct Owned {
        const char* name;
        const char* object;  // an expression making an object the collector owns
        const char* use;     // a call on `kept`, the proxy handed back; nullptr when it has none
        const char* error;   // what that call raises
    };
    const Owned owned[] = {
        {"a polygon mesh", "cc.PolygonInfo:new()", "kept:getArea()",
         "invalid 'self' in function 'lua_stage2d_PolygonInfo_getArea': the object no longer exists"},
        {"a mesh's field", "cc.PolygonInfo:new()", "return kept.filename",
         "invalid 'self' in function 'lua_stage2d_PolygonInfo_getFilename': the object no longer exists"},
        {"particle data", "cc.ParticleData:new()", "kept:getMaxCount()",
         "invalid 'self' in function 'lua_stage2d_ParticleData_getMaxCount': the object no longer exists"},
        {"an audio profile", "ccexp.AudioProfile:new()", "return kept.name",
         "invalid 'self' in function 'lua_stage2d_audioengine_AudioProfile_getName': the object no longer exists"},
        {"a task pool", "cc.AsyncTaskPool:new()", "kept:stopTasks(0)",
         "invalid 'self' in function 'lua_stage2d_AsyncTaskPool_stopTasks': the object no longer exists"},
        {"a property tree", "cc.Properties:createNonRefCounted(treeFile)", "kept:getId()",
         "invalid 'self' in function 'lua_stage2d_Properties_getId': the object no longer exists"},
        {"a request", "cc.XMLHttpRequest:new()", "return kept.readyState",
         "invalid 'self' in function 'getReadyState': the object no longer exists"},
        {"a polygon tracer", "cc.AutoPolygon:new(treeFile)", nullptr, nullptr},
    };
    for (const Owned& o : owned) {
        SCOPED_TRACE(o.name);
        ASSERT_EQ(run(std::string("kept = nil\n"
                                  "local holder = setmetatable({}, {__gc = function(t) kept = t.object end})\n"
                                  "holder.object = ") +
                      o.object +
                      "\n"
                      "assert(not tolua.isnull(holder.object))\n"
                      "holder = nil\n"
                      "collectgarbage()\n"
                      "assert(kept ~= nil, 'the finalizer kept nothing')\n"
                      "assert(tolua.isnull(kept), 'the proxy outlived its object')"),
                  "");
        if (o.use) {
            EXPECT_EQ(run(o.use), o.error);
        }
        ASSERT_EQ(run("kept = nil collectgarbage()"), "");
    }
}

}  // namespace

namespace {

// takeownership runs a full collection first, and a finalizer may give back
// the script's last reference on the object then, ending it. The call reads
// the script's count afterwards: on the object held meanwhile, never on freed
// memory (a state with the script interface and no script engine installed,
// as here, leaves the proxy of an ended object as it was).
class WithoutAScriptEngineTest : public BindingTest {
protected:
    void SetUp() override {
        BindingTest::SetUp();
        register_optional_modules(L);
    }
};

TEST_F(WithoutAScriptEngineTest, AFinalizerGivingBackTheLastReferenceDuringTakeOwnership) {
    EXPECT_EQ(
        run("local request = cc.XMLHttpRequest:new()\n"
            "assert(tolua.releaseownership(request))\n"
            "collectgarbage()  -- no cycle under way: the next one is takeownership's\n"
            "local gaveBack = false\n"
            "setmetatable({}, {__gc = function() request:release() gaveBack = true end})\n"
            "assert(tolua.takeownership(request) == false, 'the collector took a reference the script gave back')\n"
            "assert(gaveBack)"),
        "");
}

// With the engine's script engine, the object goes when the call lets go of
// it, and its proxy knows.
TEST_F(OwnershipTest, AFinalizerGivingBackTheLastReferenceDuringTakeOwnership) {
    EXPECT_EQ(
        run("local request = cc.XMLHttpRequest:new()\n"
            "assert(tolua.releaseownership(request))\n"
            "collectgarbage()  -- no cycle under way: the next one is takeownership's\n"
            "setmetatable({}, {__gc = function() request:release() end})\n"
            "assert(tolua.takeownership(request) == false, 'the collector took a reference the script gave back')\n"
            "assert(tolua.isnull(request))"),
        "");
}

}  // namespace
