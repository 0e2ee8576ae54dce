/*
 * Drives the touch, keyboard and accelerometer input of a script-made layer from both ends.
 * Scripts register handlers and flip the switches, and the bindings keep the resulting settings
 * and listeners in a dictionary that is the layer's user object. The tests fetch a listener from
 * there by its key and call its callbacks directly, without going through the dispatcher. The Lua
 * function record notes what reaches the handler, and calls() reads those notes back as one
 * string.
 */
#include "ActionBindingFixture.h"
#include "core/base/EventListenerTouch.h"
#include "core/base/Touch.h"
#include "foundation/deprecated/Dictionary.h"
#include "scene/layer/Layer.h"

namespace {

// Layers made by scripts with the input of older scripts: the settings
// dictionary, the listeners it calls for and the events they hand the script
// engine, which calls the layer's handler.
class LayerInputTest : public ActionBindingTest {
protected:
    void SetUp() override {
        ActionBindingTest::SetUp();
        // record joins the phase and its arguments with spaces and flattens a table argument, so a
        // touch list turns into text such as 'began 10.0 20.0 3'. It returns true, which is what
        // claims a touch in the one-by-one mode.
        ASSERT_EQ(run("layer = cc.Layer:create()\n"
                      "calls = {}\n"
                      "function record(phase, ...)\n"
                      "  local parts = {phase}\n"
                      "  for _, v in ipairs({...}) do\n"
                      "    if type(v) == 'table' then v = table.concat(v, ' ') end\n"
                      "    parts[#parts + 1] = tostring(v)\n"
                      "  end\n"
                      "  calls[#calls + 1] = table.concat(parts, ' ')\n"
                      "  return true\n"
                      "end"),
                  "");
        lua_getglobal(L, "layer");
        // The raw pointer is taken as a Ref first and then as a Layer, so that the second cast can
        // adjust for where the Ref part lies inside a Layer.
        layer = static_cast<stage2d::Layer*>(static_cast<stage2d::Ref*>(tolua_tousertype(L, -1, nullptr)));
        lua_settop(L, 0);
        ASSERT_NE(layer, nullptr);
        layer->retain();  // scripts' proxies hold no reference
        // Identifier 3 at (10, 20): the numbers the expected call texts are made of.
        touch.setTouchInfo(3, 10, 20);
    }
    void TearDown() override {
        // Null when a test has already given its reference back, or when SetUp failed before it
        // found the layer.
        if (layer) layer->release();
        ActionBindingTest::TearDown();
    }

    // Gives null when the layer has no user object, when that object is not a dictionary, or when
    // nothing is stored under the key. The pointer is borrowed, so a test that needs the listener
    // after its layer must retain it.
    stage2d::EventListener* listener(const char* key) const {
        auto* settings = dynamic_cast<stage2d::__Dictionary*>(layer->getUserObject());
        return settings ? dynamic_cast<stage2d::EventListener*>(settings->objectForKey(key)) : nullptr;
    }
    // Returns the notes joined with '; ' and empties the list, so each read shows just what was
    // recorded since the one before.
    std::string calls() {
        lua_getglobal(L, "calls");
        std::string all;
        // The length is asked for again in each round at stack index -1, so the list must be back
        // on top by then; the pop at the end of the body sees to that.
        for (lua_Integer i = 1; i <= static_cast<lua_Integer>(lua_rawlen(L, -1)); ++i) {
            lua_rawgeti(L, -1, i);
            all += std::string(all.empty() ? "" : "; ") + lua_tostring(L, -1);
            lua_pop(L, 1);
        }
        lua_settop(L, 0);
        run("calls = {}");
        return all;
    }

    // Holds one reference of the test's own from SetUp on.
    stage2d::Layer* layer = nullptr;
    stage2d::Touch touch;
};

TEST_F(LayerInputTest, AllAtOnceTouchesReachTheHandlerAsFlatTriples) {
    // Before a handler is registered the getters return no value at all, not false or nil, which
    // is why the script counts results with select.
    EXPECT_EQ(run("assert(select('#', layer:isTouchEnabled()) == 0 and select('#', layer:getTouchMode()) == 0)\n"
                  "layer:registerScriptTouchHandler(record, true)\n"
                  "layer:setTouchEnabled(true)\n"
                  "assert(layer:isTouchEnabled() and layer:getTouchMode() == 0 and layer:isSwallowsTouches())"),
              "");
    auto* all = dynamic_cast<stage2d::EventListenerTouchAllAtOnce*>(listener("touchListenerAllAtOnce"));
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->getFixedPriority(), 0);
    all->touchesBegan({&touch}, nullptr);
    all->touchesEnded({&touch}, nullptr);
    EXPECT_EQ(calls(), "began 10.0 20.0 3; ended 10.0 20.0 3");
}

// Without a second argument the handler is registered for mode 1, one touch at a time. Registering
// does not switch touch on; the listener is looked up after setTouchEnabled.
TEST_F(LayerInputTest, AHandlerAloneAsksForSwallowingSingleTouchesThatItClaims) {
    EXPECT_EQ(run("layer:registerScriptTouchHandler(record)\n"
                  "assert(layer:getTouchMode() == 1 and layer:isSwallowsTouches() and not layer:isTouchEnabled())\n"
                  "layer:setTouchEnabled(true)"),
              "");
    auto* one = dynamic_cast<stage2d::EventListenerTouchOneByOne*>(listener("touchListenerOneByOne"));
    ASSERT_NE(one, nullptr);
    EXPECT_TRUE(one->isSwallowTouches());
    // The true comes from record's return value, passed back through the script engine.
    EXPECT_TRUE(one->touchBegan(&touch, nullptr));
    one->touchMoved(&touch, nullptr);
    EXPECT_EQ(calls().substr(0, 5), "began");
    // Switching the mode while touch is on replaces the listener at once.
    EXPECT_EQ(run("layer:setTouchMode(0)"), "");
    EXPECT_EQ(listener("touchListenerOneByOne"), nullptr);
    EXPECT_NE(listener("touchListenerAllAtOnce"), nullptr);
    // Unregistering keeps the switch on and stops the calls.
    EXPECT_EQ(run("layer:unregisterScriptTouchHandler()\n"
                  "assert(layer:isTouchEnabled())"),
              "");
    // 0 stands for no handler here.
    EXPECT_EQ(stage2d::ScriptHandlerMgr::getInstance()->getObjectHandler(layer, stage2d::ScriptHandlerType::TOUCHES),
              0);
}

TEST_F(LayerInputTest, ALayerMadeUnderTheScriptEngineForwardsItsOwnInput) {
    // The layer's own input operations (what its engine-side switches call)
    // reach the handlers registered for it.
    EXPECT_EQ(run("layer:registerScriptTouchHandler(record) layer:registerScriptKeypadHandler(record)"), "");
    // The single-touch call passes the position without the identifier, while the list call after
    // it adds the identifier 3. The two key calls together leave one note, backClicked.
    EXPECT_TRUE(layer->touchBegan(&touch, nullptr));
    layer->touchesEnded({&touch}, nullptr);
    layer->keyReleased(static_cast<stage2d::EventKeyboard::KeyCode>(6), nullptr);
    layer->keyPressed(static_cast<stage2d::EventKeyboard::KeyCode>(6), nullptr);
    EXPECT_EQ(calls(), "began 10.0 20.0; ended 10.0 20.0 3; backClicked");
}

TEST_F(LayerInputTest, AFixedPriorityListenerLeavesTheDispatcherWithItsLayer) {
    EXPECT_EQ(run("layer:registerScriptTouchHandler(record, false, 5)\n"
                  "layer:setTouchEnabled(true)"),
              "");
    stage2d::EventListener* fixed = listener("touchListenerOneByOne");
    ASSERT_NE(fixed, nullptr);
    // The third argument of the registration is the fixed priority; the all-at-once test, which
    // leaves it out, gets 0.
    EXPECT_EQ(fixed->getFixedPriority(), 5);
    // Keeps the listener alive past its layer, so that its registration can still be read at the
    // end.
    fixed->retain();
    ASSERT_TRUE(fixed->isRegistered());
    // The layer goes: nothing may be left in the dispatcher that calls it.
    EXPECT_EQ(run("layer = nil collectgarbage()"), "");
    // The script's variable is gone already. The test's reference goes here, and clearing the pool
    // then carries out the releases still waiting there. The pointer is set to null so that
    // TearDown does not release the layer a second time.
    layer->release();
    layer = nullptr;
    stage2d::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_FALSE(fixed->isRegistered());
    // The one reference left is the test's own: neither the dispatcher nor the layer's settings
    // hold the listener any longer.
    EXPECT_EQ(fixed->getReferenceCount(), 1);
    fixed->release();
}

TEST_F(LayerInputTest, KeyboardAndAccelerometerSwitchesAndTheirErrors) {
    EXPECT_EQ(run("layer:registerScriptKeypadHandler(record)\n"
                  "layer:setKeyboardEnabled(true) assert(layer:isKeyboardEnabled())"),
              "");
    // This pointer is not retained and is read again after the keyboard is switched off, so the
    // listener has to stay alive when it leaves the dispatcher.
    stage2d::EventListener* keys = listener("keyboardListener");
    ASSERT_NE(keys, nullptr);
    EXPECT_TRUE(keys->isRegistered());
    // No accelerometer handler was ever registered; unregistering one must still pass without an
    // error.
    EXPECT_EQ(run("layer:setKeyboardEnabled(false) assert(layer:isKeyboardEnabled() == false)\n"
                  "layer:setAccelerometerEnabled(true) layer:setAccelerometerInterval(0.5)\n"
                  "assert(layer:isAccelerometerEnabled())\n"
                  "layer:unregisterScriptKeypadHandler() layer:unregisterScriptAccelerateHandler()"),
              "");
    EXPECT_FALSE(keys->isRegistered());
    struct Case {
        const char* code;
        const char* error;
    } const cases[] = {
        {"layer:registerScriptTouchHandler()",
         "cc.Layer:registerScriptTouchHandler has wrong number of arguments: 0, was expecting 1\n"},
        {"layer:registerScriptTouchHandler(record, true, 1, true, 5)",
         "cc.Layer:registerScriptTouchHandler has wrong number of arguments: 5, was expecting 1\n"},
        {"layer:setTouchMode()", "cc.Layer:setTouchMode has wrong number of arguments: 0, was expecting 1\n"},
        {"layer:isTouchEnabled(1)", "cc.Layer:isTouchEnabled has wrong number of arguments: 1, was expecting 0\n"},
        {"layer:unregisterScriptKeypadHandler(1)",
         "cc.Layer:unregisterScriptKeypadHandler has wrong number of arguments: 1, was expecting 0\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.code), c.error) << c.code;
    // A user object a script set is not taken for the settings.
    EXPECT_EQ(run("local other = cc.Layer:create() other:setUserObject(cc.Node:create())\n"
                  "other:setTouchEnabled(true)\n"
                  "assert(select('#', other:isTouchEnabled()) == 0)"),
              "");
}

}  // namespace
