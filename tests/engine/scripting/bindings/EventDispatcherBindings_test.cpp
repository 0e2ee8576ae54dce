/*
 * Drives the event dispatcher from Lua chunks and compares what `run` gives back with an exact
 * text: "" for a chunk that ends without an error, otherwise the message. The chunks carry their
 * own asserts, so a failed one shows up as a text other than "". They work on dispatchers made by
 * new, and one chunk also fetches the director's, so the teardown has to let go of the director
 * before it empties the autorelease pool.
 */
#include "BindingFixture.h"
#include "foundation/base/AutoreleasePool.h"
#include "scene/director/Director.h"

namespace {

class EventDispatcherBindingTest : public BindingTest {
protected:
    void TearDown() override {
        if (stage2d::Director::hasInstance()) stage2d::Director::getInstance()->release();
        stage2d::PoolManager::getInstance()->getCurrentPool()->clear();
    }
};

// A dispatcher made by new starts disabled. rawequal shows that setEnabled and dispatchCustomEvent
// hand back the very same Lua value, since it skips any __eq of the userdata.
TEST_F(EventDispatcherBindingTest, RegistryCallsAndErrorTexts) {
    EXPECT_EQ(run("local e = cc.EventDispatcher:new()\n"
                  "assert(tolua.type(e) == 'cc.EventDispatcher')\n"
                  "assert(not e:isEnabled())\n"
                  "assert(rawequal(e:setEnabled(true), e) and e:isEnabled())\n"
                  "assert(not e:hasEventListener('APP.EVENT'))\n"
                  "-- the callback is not read: the listener is made but never added\n"
                  "e:addCustomEventListener('APP.EVENT', function() end)\n"
                  "assert(not e:hasEventListener('APP.EVENT'))\n"
                  "assert(rawequal(e:dispatchCustomEvent('APP.EVENT'), e))\n"
                  "local n = cc.Node:create()\n"
                  "e:pauseEventListenersForTarget(n)\n"
                  "e:resumeEventListenersForTarget(n, true)\n"
                  "e:removeEventListenersForTarget(n)\n"
                  "e:removeEventListenersForType(8)\n"
                  "e:removeCustomEventListeners('APP.EVENT')\n"
                  "e:removeAllEventListeners()\n"
                  "local own = cc.Director:getInstance():getEventDispatcher()\n"
                  "assert(tolua.type(own) == 'cc.EventDispatcher' and not rawequal(own, e))"),
              "");
    // A wrong argument type is reported under the C function's name, a wrong count (the next
    // check) under the Lua method's name; the trailing space and newline belong to that text.
    EXPECT_EQ(run("cc.EventDispatcher:new():dispatchCustomEvent('x', 1)"),
              "invalid arguments in function 'lua_stage2d_EventDispatcher_dispatchCustomEvent'");
    EXPECT_EQ(run("cc.EventDispatcher:new():setEnabled()"),
              "cc.EventDispatcher:setEnabled has wrong number of arguments: 0, was expecting 1 \n");
    EXPECT_EQ(run("cc.EventDispatcher:new():hasEventListener({})"),
              "invalid arguments in function 'lua_stage2d_EventDispatcher_hasEventListener'");
}

// A listener is registered once: a second add, with either priority, is
// refused, so one removal takes it out.
TEST_F(EventDispatcherBindingTest, AListenerAlreadyRegisteredIsNotAddedAgain) {
    // The first half adds by scene graph and then by fixed priority, the second half the other way
    // round. Had the second add been taken, one removal would leave an entry and hasEventListener
    // would still be true.
    EXPECT_EQ(run("local e = cc.EventDispatcher:new()\n"
                  "e:setEnabled(true)\n"
                  "local listener = cc.EventListenerCustom:create('ping', function() end)\n"
                  "local node = cc.Node:create()\n"
                  "e:addEventListenerWithSceneGraphPriority(listener, node)\n"
                  "e:addEventListenerWithFixedPriority(listener, 1)\n"
                  "e:removeEventListener(listener)\n"
                  "assert(not e:hasEventListener('ping'))\n"
                  "e:addEventListenerWithFixedPriority(listener, 1)\n"
                  "e:addEventListenerWithSceneGraphPriority(listener, node)\n"
                  "e:removeEventListener(listener)\n"
                  "assert(not e:hasEventListener('ping'))"),
              "");
}

}  // namespace
