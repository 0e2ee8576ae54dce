// A frame animation made by a script and handed to an animate action lives as
// long as the action holds it once the script's own reference is drained.
// However the action goes (its node's actions removed, the node cleaned up,
// the action giving the animation up, the render pass delaying the deletion),
// the animation's proxies must then fail as gone: a proxy that still passed
// as live let a call read the freed animation.
#include <string>

#include <lua.hpp>

#include "engine/scripting/ProgramSceneFixture.h"
#include "scene/sprite/Animation.h"

namespace {

// holdInAnimate(a): leaves the animation `a` held only by `animate`, which
// runs on `sprite` (inside a sequence that lasts, so that only the case ends it).
constexpr const char* kHoldInAnimate =
    "function holdInAnimate(a)\n"
    "    sprite = cc.Sprite:create() scene:addChild(sprite)\n"
    "    animate = cc.Animate:create(a)\n"
    "    sprite:runAction(cc.Sequence:create(cc.DelayTime:create(10), animate))\n"
    "    drain()\n"
    "    assert(a:getLoops() == 1, 'the animate holds the animation')\n"
    "end\n";

// Every proxy the case made of the animation (`anim`, and `alias` when set)
// reports the animation gone.
constexpr const char* kProxiesAreGone =
    "drain()\n"
    "for _, proxy in pairs({anim, alias}) do\n"
    "    local ok, err = pcall(function() return proxy:getLoops() end)\n"
    "    assert(not ok and tostring(err):find('no longer exists', 1, true), tostring(err))\n"
    "end\n"
    "anim, alias, animate, sprite = nil, nil, nil, nil\n";

using AnimationProxyTest = ProgramSceneTest;

struct FreedCase {
    const char* name;
    const char* ending;  // Lua: ends the animate (and with it the animation)
};

const FreedCase kCases[] = {
    {"ActionsRemoved", "sprite:stopAllActions()"},
    {"ActionsRemovedByTheManager", "cc.Director:getInstance():getActionManager():removeAllActionsFromTarget(sprite)"},
    {"NodeRemovedWithCleanup", "sprite:removeFromParent(true)"},
    {"NodeCleanedUp", "sprite:cleanup()"},
    {"ParentEmptied", "scene:removeAllChildren()"},
    {"ActionsRemovedBetweenFrames", "frame() sprite:stopAllActions() frame()"},
    // The animate gives the animation up for another one.
    {"AnimationReplaced", "animate:setAnimation(cc.Animation:create())"},
    {"AnimateReinitialised", "animate:initWithAnimation(cc.Animation:create())"},
    // Proxies reached another way: the animate's own answer, a cast.
    {"ProxyFromTheAnimate", "alias = animate:getAnimation() assert(alias == anim) sprite:stopAllActions()"},
    {"ProxyCastToItsBase", "alias = tolua.cast(anim, 'cc.Ref') sprite:stopAllActions()"},
    // Kept by the cache as well, then let go there too.
    {"ThroughTheCache",
     "cc.AnimationCache:getInstance():addAnimation(anim, 'walk') sprite:stopAllActions() drain()\n"
     "assert(anim:getLoops() == 1, 'the cache holds it')\n"
     "cc.AnimationCache:getInstance():removeAnimation('walk')"},
    // Commands queued by a visit by hand hold deletions until they are drawn:
    // the animation is deleted after the delay, and its proxy hears of it then.
    {"DeletionDelayedByQueuedCommands",
     "scene:visit() sprite:stopAllActions() drain()\n"
     "assert(anim:getLoops() == 1, 'deleted once the queued commands are drawn')\n"
     "frame()"},
};

class FreedAnimationTest : public AnimationProxyTest, public ::testing::WithParamInterface<FreedCase> {};

TEST_P(FreedAnimationTest, ProxiesReportTheAnimationGone) {
    ASSERT_EQ(run(std::string(kHoldInAnimate) + "anim = cc.Animation:create() holdInAnimate(anim)"), "");
    ASSERT_EQ(run(GetParam().ending), "");
    EXPECT_EQ(run(kProxiesAreGone), "");
}

INSTANTIATE_TEST_SUITE_P(Endings, FreedAnimationTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FreedCase>& info) { return info.param.name; });

// An object that outlived the script engine it was first pushed to (kept by
// the engine, as the caches keep animations and frames, while the engine was
// made anew) is pushed to the new one: its proxy there must hear of its end as
// well, whatever its class.
struct AcrossCase {
    const char* name;
    const char* make;     // Lua, in the first engine: the object kept across
    const char* type;     // its script type, as the engine pushes it again
    const char* holding;  // Lua, in the new engine (the object is `obj`): who holds it once the engine lets go
    const char* ending;   // Lua: ends that holder, and with it the object
};

const AcrossCase kAcrossCases[] = {
    {"AnimationWithItsAnimate", "cc.Animation:create()", "cc.Animation", "anim = obj holdInAnimate(obj)",
     "sprite:stopAllActions()"},
    {"NodeWithItsParent", "cc.Node:create()", "cc.Node", "scene:addChild(obj)", "scene:removeAllChildren()"},
    {"ActionWithItsNode", "cc.DelayTime:create(10)", "cc.DelayTime",
     "sprite = cc.Sprite:create() scene:addChild(sprite) sprite:runAction(obj)", "sprite:stopAllActions()"},
};

class AcrossEnginesTest : public AnimationProxyTest, public ::testing::WithParamInterface<AcrossCase> {};

TEST_P(AcrossEnginesTest, ProxyInTheNewEngineIsGoneWhenTheObjectIs) {
    const AcrossCase& across = GetParam();
    ASSERT_EQ(run(std::string("kept = ") + across.make), "");
    lua_getglobal(L, "kept");
    auto* kept = static_cast<stage2d::Ref*>(tolua_tousertype(L, -1, nullptr));
    lua_settop(L, 0);
    ASSERT_NE(kept, nullptr);
    kept->retain();
    closeEngine();
    openEngine();

    object_to_luaval(L, across.type, kept);
    lua_setglobal(L, "obj");
    ASSERT_EQ(run(std::string(kHoldInAnimate) + across.holding), "");
    kept->release();
    ASSERT_EQ(run(std::string("drain() assert(obj:getReferenceCount() >= 1)\n") + across.ending), "");
    EXPECT_EQ(run("drain()\n"
                  "local ok, err = pcall(function() return obj:getReferenceCount() end)\n"
                  "assert(not ok and tostring(err):find('no longer exists', 1, true), tostring(err))\n"
                  "obj, anim, animate, sprite = nil, nil, nil, nil"),
              "");
}

INSTANTIATE_TEST_SUITE_P(Kept, AcrossEnginesTest, ::testing::ValuesIn(kAcrossCases),
                         [](const ::testing::TestParamInfo<AcrossCase>& info) { return info.param.name; });

}  // namespace
