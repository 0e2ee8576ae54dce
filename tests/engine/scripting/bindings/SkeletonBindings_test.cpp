// Module "sp": the skeleton node classes and the animation's hand-written
// functions, driven from scripts over test-written skeleton files.

#include <gtest/gtest.h>

#include "EngineBindingFixture.h"
#include "effects/skeleton/SkeletonAnimation.h"
#include "effects/skeleton/SkeletonBatch.h"
#include "engine/effects/SkeletonNodeTestSupport.h"

void register_optional_modules(lua_State* L);

namespace {

using stage2d::SkeletonAnimation;
using HandlerType = stage2d::ScriptHandlerMgr::HandlerType;

class SkeletonBindingTest : public EngineBindingTest {
protected:
    void SetUp() override {
        EngineBindingTest::SetUp();
        register_optional_modules(L);
        stage2d::test::writeSkeletonFiles(folder, stage2d::test::kTestSkeletonJson);
        ASSERT_EQ(run("skeletonFile = scratch .. '/skeleton.json'; atlasFile = scratch .. '/parts.json'"), "");
    }
    void TearDown() override {
        lua_settop(L, 0);
        run("node = nil; collectgarbage()");
        stage2d::SkeletonBatch::destroyInstance();
        EngineBindingTest::TearDown();
    }
    // The node in the global `node`, made by sp.SkeletonAnimation:create.
    SkeletonAnimation* makeNode() {
        EXPECT_EQ(run("node = sp.SkeletonAnimation:create(skeletonFile, atlasFile)"), "");
        return global<SkeletonAnimation>("node", "sp.SkeletonAnimation");
    }
    int handlerOf(SkeletonAnimation* node, int kind) {
        return stage2d::ScriptHandlerMgr::getInstance()->getObjectHandler(node, static_cast<HandlerType>(kind));
    }
};

TEST_F(SkeletonBindingTest, ClassesAndTheirBases) {
    EXPECT_EQ(run("assert(type(sp.SkeletonRenderer) == 'table' and type(sp.SkeletonAnimation) == 'table')\n"
                  "local r = sp.SkeletonRenderer:createWithFile(skeletonFile, atlasFile)\n"
                  "assert(tolua.type(r) == 'sp.SkeletonRenderer')\n"
                  "r:setPosition(3, 4); assert(r:getPositionX() == 3)\n"
                  "r:setTimeScale(0.5); assert(r:getTimeScale() == 0.5)\n"
                  "assert(r:setSkin('red') == true and r:setSkin('blue') == false)\n"
                  "assert(r:getSkeleton() == r)\n"
                  "local n = sp.SkeletonRenderer:new(skeletonFile, atlasFile, 2)\n"
                  "assert(tolua.type(n) == 'sp.SkeletonRenderer')\n"
                  "local a = sp.SkeletonAnimation:create(skeletonFile, atlasFile)\n"
                  "assert(tolua.type(a) == 'sp.SkeletonAnimation')\n"
                  "assert(a:findAnimation('wave') == 'wave')\n"
                  "a:setDebugBonesEnabled(true); assert(a:getDebugBonesEnabled())\n"
                  "local b = sp.SkeletonAnimation:createWithJsonFile(skeletonFile, atlasFile, 1)\n"
                  "assert(tolua.type(b) == 'sp.SkeletonAnimation')"),
              "");
    EXPECT_EQ(run("sp.SkeletonRenderer:create():initWithData(1)"),
              "invalid arguments in function 'lua_stage2d_spine_SkeletonRenderer_initWithData'");
    EXPECT_EQ(run("sp.SkeletonAnimation:create(skeletonFile, atlasFile, 1, 2)"),
              "'createWithFile' function of SkeletonAnimation has wrong number of arguments: 4, was expecting 2\n");
}

TEST_F(SkeletonBindingTest, EventTypesMapToHandlerKindsWithCompleteAndDisposeCrossed) {
    SkeletonAnimation* node = makeNode();
    ASSERT_NE(node, nullptr);
    struct Case {
        int type;
        int kind;
    };
    const Case cases[] = {{0, 64}, {1, 65}, {2, 66}, {3, 68}, {4, 67}, {5, 69}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ASSERT_EQ(run("node:registerSpineEventHandler(function() end, " + std::to_string(c.type) + ")"), "");
        EXPECT_NE(handlerOf(node, c.kind), 0);
    }
    // Type 6 records nothing; unregistering 9 (or -1) removes the start handler.
    EXPECT_EQ(run("node:registerSpineEventHandler(function() end, 6)"), "");
    EXPECT_EQ(run("node:unregisterSpineEventHandler(9)"), "");
    EXPECT_EQ(handlerOf(node, 64), 0);
    EXPECT_NE(handlerOf(node, 65), 0);
    EXPECT_EQ(run("node:unregisterSpineEventHandler(4)"), "");
    EXPECT_EQ(handlerOf(node, 67), 0);
    EXPECT_NE(handlerOf(node, 68), 0);
    EXPECT_EQ(run("node:registerSpineEventHandler(5)"),
              "error in function 'registerSpineEventHandler'.\n     argument #2 is 'number'; '[not function]' "
              "expected.\n");
}

TEST_F(SkeletonBindingTest, HandlersReceiveEventTablesWithLoopCounts) {
    SkeletonAnimation* node = makeNode();
    ASSERT_EQ(run("seen = {}\n"
                  "node:registerSpineEventHandler(function(e) seen[#seen + 1] = e end, 5)\n"
                  "node:registerSpineEventHandler(function(e) completed = e end, 3)\n"
                  "node:setAnimation(0, 'wave', true)"),
              "");
    for (int i = 0; i < 5; ++i) node->update(0.5f);  // 2.5 passes: the third pass's event
    EXPECT_EQ(run("local e = seen[3]\n"
                  "assert(e.type == 'event' and e.trackIndex == 0 and e.animation == 'wave', e.type)\n"
                  "assert(e.loopCount == 2, e.loopCount)\n"
                  "assert(e.eventData.name == 'step' and e.eventData.intValue == 3)\n"
                  "assert(e.eventData.floatValue == 0 and e.eventData.stringValue == 'left')\n"
                  "assert(completed.type == 'complete' and completed.eventData == nil)"),
              "");
    // An animation that ends at 0 reports 0 loops.
    EXPECT_EQ(run("node:registerSpineEventHandler(function(e) started = e end, 0)\n"
                  "node:setAnimation(1, 'pose', true)"),
              "");
    node->update(1);
    EXPECT_EQ(run("assert(started.animation == 'pose' and started.loopCount == 0 and started.trackIndex == 1)"), "");
    // The native listener removed by the generated setter stops the handler.
    EXPECT_EQ(run("node:setEventListener(nil); n = #seen"), "");
    node->update(1);
    EXPECT_EQ(run("assert(#seen == n)"), "");
}

TEST_F(SkeletonBindingTest, TrackFunctionsConvertBeforeTheyCall) {
    SkeletonAnimation* node = makeNode();
    EXPECT_EQ(run("assert(node:setAnimation(0, 'wave', false) == node)\n"
                  "assert(node:addAnimation(0, 'walk', true) == node)\n"
                  "assert(node:addAnimation(0, 'walk', true, 0.5) == node)\n"
                  "assert(select('#', node:setAnimation('x', 'walk', true)) == 0)"),
              "");
    EXPECT_EQ(node->getCurrent(0)->animation->name(), "wave");
    EXPECT_EQ(run("node:setAnimation(0, 'wave', true, 1)"),
              "setAnimation has wrong number of arguments: 4, was expecting 3 \n");
    EXPECT_EQ(run("node:addAnimation(0, 'wave')"), "addAnimation has wrong number of arguments: 2, was expecting 3 \n");
    EXPECT_EQ(run("node:setAnimation(0, 'fly', true)"), "");
    EXPECT_TRUE(logged("Animation not found: fly"));
    EXPECT_EQ(run("node:setMix('wave', 'walk', 0.25); node:clearTrack(); node:clearTracks()"), "");
    EXPECT_EQ(node->getCurrent(0), nullptr);

    // Two numbers set the blend function and give nothing; one table is the renderer's form.
    EXPECT_EQ(run("assert(select('#', node:setBlendFunc(1, 771)) == 0)\n"
                  "local f = node:getBlendFunc(); assert(f.src == 1 and f.dst == 771)\n"
                  "assert(node:setBlendFunc({src = 770, dst = 1}) == node)\n"
                  "f = node:getBlendFunc(); assert(f.src == 770 and f.dst == 1)"),
              "");
    // A track entry has no script form.
    EXPECT_EQ(run("node:setTrackEndListener(1, 2)"),
              "invalid arguments in function 'lua_stage2d_spine_SkeletonAnimation_setTrackEndListener'");
}

// Handlers ran inside the script's own call and emptied the stack under it:
// setAnimation and clearTracks gave nil instead of the node.
TEST_F(SkeletonBindingTest, TrackCallsGiveTheNodeBackWhenHandlersRanDuringThem) {
    makeNode();
    EXPECT_EQ(run("calls = 0\n"
                  "for type = 0, 4 do\n"
                  "  node:registerSpineEventHandler(function(e) calls = calls + 1 end, type)\n"
                  "end\n"
                  "assert(node:setAnimation(0, 'wave', true) == node)\n"
                  "assert(calls == 1, calls)\n"
                  "assert(node:setAnimation(0, 'walk', true) == node)\n"
                  "assert(node:addAnimation(1, 'walk', true) == node)\n"
                  "local before = calls\n"
                  "assert(node:clearTracks() == node)\n"
                  "assert(calls > before, calls)\n"),
              "");
}

// A start handler that removes the node during the script's setAnimation
// freed the node, and the animation state running the call, under it.
TEST_F(SkeletonBindingTest, AHandlerMayRemoveTheNodeDuringTheCallThatRunsIt) {
    ASSERT_EQ(run("parent = cc.Node:create(); parent:retain()\n"
                  "node = sp.SkeletonAnimation:create(skeletonFile, atlasFile)\n"
                  "parent:addChild(node)\n"
                  "node:registerSpineEventHandler(function(e) node:removeFromParent() end, 0)\n"
                  "drain()\n"),
              "");
    EXPECT_EQ(run("local result = node:setAnimation(0, 'wave', true)\n"
                  "assert(result == node)\n"
                  "assert(parent:getChildrenCount() == 0)\n"
                  "parent:release()\n"),
              "");
}

// A dispose handler that calls setAnimation while the node is destroyed
// called through the state being released.
TEST_F(SkeletonBindingTest, ADisposeHandlerDuringTheNodesDestructionChangesNothing) {
    ASSERT_EQ(run("disposed = 0\n"
                  "local made = sp.SkeletonAnimation:createWithJsonFile(skeletonFile, atlasFile, 1)\n"
                  "made:registerSpineEventHandler(function(e)\n"
                  "  disposed = disposed + 1\n"
                  "  made:setAnimation(0, 'walk', true); made:addAnimation(0, 'walk', true)\n"
                  "  made:clearTracks(); made:clearTrack(0)\n"
                  "end, 4)\n"
                  "made:setAnimation(0, 'wave', true)\n"),
              "");
    stage2d::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(run("assert(disposed == 1, disposed)"), "");
}

TEST_F(SkeletonBindingTest, ANodeWithoutSkeletonRefusesQuietlyToScripts) {
    EXPECT_EQ(run("local n = sp.SkeletonAnimation:create(scratch .. '/none.json', atlasFile)\n"
                  "n:setAnimation(0, 'wave', true); n:setToSetupPose(); n:clearTracks()\n"
                  "local b = sp.SkeletonAnimation:createWithBinaryFile(skeletonFile, atlasFile)\n"
                  "b:initialize(); b:setMix('a', 'b', 1)"),
              "");
    EXPECT_TRUE(logged("setAnimation needs a skeleton"));
    EXPECT_TRUE(logged("not a binary skeleton"));
}

TEST_F(SkeletonBindingTest, BinarySkeletonFilesLoadThroughTheBinaryFunctions) {
    stage2d::test::writeBinarySkeleton(folder, stage2d::test::kTestSkeletonJson);
    EXPECT_EQ(run("binaryFile = scratch .. '/skeleton.skel'\n"
                  "node = sp.SkeletonAnimation:createWithBinaryFile(binaryFile, atlasFile)\n"
                  "assert(node:setSkin('red') == true)\n"
                  "assert(node:setAnimation(0, 'walk', true) == node)\n"
                  "local r = sp.SkeletonRenderer:create()\n"
                  "assert(r:setSkin('red') == false)\n"
                  "assert(r:initWithBinaryFile(binaryFile, atlasFile, 2) == r)\n"
                  "assert(r:setSkin('red') == true)"),
              "");
    SkeletonAnimation* node = global<SkeletonAnimation>("node", "sp.SkeletonAnimation");
    ASSERT_NE(node, nullptr);
    node->update(1);
    EXPECT_FLOAT_EQ(node->findBone("root")->x, 15);  // 10 + half of the walk's 10
}

// After unregisterSpineEventHandler the node's listener still ran, and each
// later event logged that the released function id was no Lua function. An
// unregistered kind, or one removed through an out-of-range type (the start
// kind), now calls nothing and logs nothing; a new registration is heard.
TEST_F(SkeletonBindingTest, UnregisteredHandlersLeaveNothingThatCallsThem) {
    SkeletonAnimation* node = makeNode();
    ASSERT_EQ(run("starts, events = 0, 0\n"
                  "node:registerSpineEventHandler(function() starts = starts + 1 end, 0)\n"
                  "node:registerSpineEventHandler(function() events = events + 1 end, 5)\n"
                  "node:setAnimation(0, 'wave', true)\n"
                  "assert(starts == 1)\n"
                  "node:unregisterSpineEventHandler(5)\n"
                  "node:unregisterSpineEventHandler(9)\n"),
              "");
    for (int i = 0; i < 4; ++i) node->update(0.5f);  // two passes, two keyed events
    EXPECT_EQ(run("node:setAnimation(0, 'walk', true)\n"
                  "assert(starts == 1 and events == 0, starts .. ' ' .. events)"),
              "");
    EXPECT_FALSE(logged("does not reference a Lua function"));
    EXPECT_EQ(run("node:registerSpineEventHandler(function() starts = starts + 1 end, 0)\n"
                  "node:setAnimation(0, 'wave', true)\n"
                  "assert(starts == 2, starts)"),
              "");
}

// A handler that re-initialises its own node freed the animation state while
// the state was still delivering the events it had queued, whether the event
// came from the script's track call or from the node's update. The
// re-initialisation is refused with a log line; the node goes on with the
// state it had, and may be re-initialised once the delivery is over.
struct ReinitCase {
    const char* name;
    int type;             // the event type the handler is registered for
    const char* trigger;  // Lua run after the registration
    int updates;          // then this many half-second updates of the node
};

const ReinitCase kReinitCases[] = {
    {"StartFromSetAnimation", 0, "node:setAnimation(0, 'wave', false)", 0},
    {"EndFromSetAnimation", 2, "node:setAnimation(0, 'wave', false); node:setAnimation(0, 'walk', true)", 0},
    {"DisposeFromClearTracks", 4, "node:setAnimation(0, 'wave', false); node:clearTracks()", 0},
    {"EventFromUpdate", 5, "node:setAnimation(0, 'wave', true)", 2},
    {"CompleteFromUpdate", 3, "node:setAnimation(0, 'wave', false)", 3},
    {"StartOfAQueuedEntryFromUpdate", 0, "node:setAnimation(0, 'wave', false); node:addAnimation(0, 'walk', true)", 3},
};

const char* const kReinitCalls[] = {"node:initialize()", "node:initWithJsonFile(skeletonFile, atlasFile)",
                                    "node:initWithJsonFile(skeletonFile, atlasFile, 2)"};

class SkeletonReinitTest : public SkeletonBindingTest,
                           public ::testing::WithParamInterface<std::tuple<ReinitCase, const char*>> {};

TEST_P(SkeletonReinitTest, FromItsOwnHandlerIsRefused) {
    const auto& [c, call] = GetParam();
    SkeletonAnimation* node = makeNode();
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(run("calls = 0\n"
                  "node:registerSpineEventHandler(function(e)\n"
                  "  calls = calls + 1\n"
                  "  if calls == 1 then " +
                  std::string(call) +
                  " end\n"
                  "end, " +
                  std::to_string(c.type) + ")\n" + c.trigger),
              "");
    for (int i = 0; i < c.updates; ++i) node->update(0.5f);
    EXPECT_EQ(run("assert(calls >= 1, 'the handler ran')"), "");
    EXPECT_TRUE(logged("from one of the node's own event handlers is refused")) << call;
    // The node kept its state and skeleton, and plays on.
    EXPECT_EQ(run("assert(node:setAnimation(1, 'walk', true) == node)"), "");
    node->update(0.5f);
    ASSERT_NE(node->getCurrent(1), nullptr);
    EXPECT_EQ(node->getCurrent(1)->animation->name(), "walk");
    // Outside a delivery the same call re-initialises: no track plays then.
    EXPECT_EQ(run(std::string(call) + "\nassert(node:setAnimation(2, 'wave', true) == node)"), "");
    EXPECT_EQ(node->getCurrent(1), nullptr);
    ASSERT_NE(node->getCurrent(2), nullptr);
}

INSTANTIATE_TEST_SUITE_P(EventsAndCalls, SkeletonReinitTest,
                         ::testing::Combine(::testing::ValuesIn(kReinitCases), ::testing::ValuesIn(kReinitCalls)),
                         [](const ::testing::TestParamInfo<std::tuple<ReinitCase, const char*>>& info) {
                             const std::string call = std::get<1>(info.param);
                             const std::string how = call.find("initialize") != std::string::npos ? "Initialize"
                                                     : call.find(", 2)") != std::string::npos     ? "InitScaled"
                                                                                                  : "InitWithJsonFile";
                             return std::string(std::get<0>(info.param).name) + "_" + how;
                         });

}  // namespace
