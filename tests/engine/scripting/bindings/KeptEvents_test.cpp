// A listener may keep the event it is handed where an object is held (a node's
// user object, a call-function action's target, a deprecated array): the
// event then lives on after its dispatch, with no current target, and goes
// when its last holder lets go (a deprecated array lives until the frame's
// pool is emptied, and holds the event until then). Each event the engine raises itself is tried:
// a custom event dispatched by name, and a touch through the view.
#include <string>

#include "SceneBindingFixture.h"

namespace {

struct Holder {
    const char* name;
    const char* store;   // Lua: keeps `e` in `holder`
    const char* letGo;   // Lua: lets `holder` drop it
    const char* stored;  // Lua expression: the kept object as `holder` gives it back, or true
};

const Holder kHolders[] = {
    {"UserObject", "holder = cc.Node:create() holder:retain() holder:setUserObject(e)",
     "holder:setUserObject(nil) holder:release()", "true"},
    {"CallFuncTarget", "holder = cc.CallFunc:create(function() end) holder:retain() holder:setTargetCallback(e)",
     "holder:release()", "holder:getTargetCallback() == kept"},
    {"DeprecatedArray", "holder = CCArray:create() holder:addObject(e)", "holder:removeAllObjects()",
     "holder:objectAtIndex(0) == kept"},
};

struct Source {
    const char* name;
    const char* listen;  // Lua: makes `listener` call keep(e) and adds it for `target`
    const char* raise;   // Lua: makes the engine raise the event
    const char* check;   // Lua: what the kept event still says
};

const Source kSources[] = {
    {"CustomByName",
     "listener = cc.EventListenerCustom:create('kept', function(e) keep(e) end)\n"
     "dispatcher:addEventListenerWithSceneGraphPriority(listener, target)",
     "dispatcher:dispatchCustomEvent('kept')", "assert(kept:getEventName() == 'kept')"},
    {"Touch",
     "listener = cc.EventListenerTouchOneByOne:create()\n"
     "listener:registerScriptHandler(function(t, e) keep(e) return true end, 40)\n"
     "dispatcher:addEventListenerWithSceneGraphPriority(listener, target)",
     "tap(100, 100)", "assert(kept:getType() == 0)"},
};

class KeptEventTest : public SceneBindingTest, public ::testing::WithParamInterface<std::tuple<Holder, Source>> {};

TEST_P(KeptEventTest, LivesOnWithItsHolderAndGoesWithIt) {
    const auto& [holder, source] = GetParam();
    const std::string script = std::string(
                                   "dispatcher = cc.Director:getInstance():getEventDispatcher()\n"
                                   "target = cc.Node:create()\n"
                                   "target:setContentSize(960, 640)\n"
                                   "scene:addChild(target)\n"
                                   "seenTarget = nil\n"
                                   "function keep(e)\n"
                                   "  seenTarget = e:getCurrentTarget()\n"
                                   "  if kept == nil then kept = e ") +
                               holder.store +
                               " end\n"
                               "end\n" +
                               source.listen + "\n" + source.raise +
                               "\n"
                               "collectgarbage()\n"
                               "assert(seenTarget == target, 'the listener saw its node')\n"
                               "assert(kept ~= nil, 'the event came')\n" +
                               source.check +
                               "\n"
                               "assert(kept:getCurrentTarget() == nil, 'no target once the dispatch is over')\n"
                               "assert(" +
                               holder.stored +
                               ")\n"
                               "assert(kept:getReferenceCount() == 1, 'held by its holder only')\n" +
                               holder.letGo +
                               "\n"
                               "holder = nil drain() collectgarbage()\n"
                               "local ok, message = pcall(kept.getType, kept)\n"
                               "assert(not ok and message:find('no longer exists'), tostring(message))\n"
                               "dispatcher:removeEventListener(listener)\n";
    EXPECT_EQ(run(script), "");
}

INSTANTIATE_TEST_SUITE_P(HoldersAndSources, KeptEventTest,
                         ::testing::Combine(::testing::ValuesIn(kHolders), ::testing::ValuesIn(kSources)),
                         [](const ::testing::TestParamInfo<std::tuple<Holder, Source>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
