/*
 * Checks two kinds of ownership: a registry that keeps one Lua function id for each pair of object
 * and handler type, and LuaValue, which holds references to the objects it carries. The registry
 * tests add, replace and remove ids, then ask the registry and the Lua stack whether an id is
 * still known. The LuaValue test follows one object's reference count through copies, an
 * assignment, a move and the end of the scope.
 */
#include "EngineFixture.h"
#include "scripting/lua/LuaValue.h"

namespace stage2d::test {
namespace {

using HandlerType = ScriptHandlerMgr::HandlerType;
using ScriptHandlerMgrTest = EngineTest;

TEST_F(ScriptHandlerMgrTest, OneHandlerPerTypeAndReplacedIdsAreReleased) {
    auto* registry = ScriptHandlerMgr::getInstance();
    // Only the address serves as the key, so a plain int can stand in for a node.
    int node = 0;
    const int first = functionId("return function() return 1 end");
    const int second = functionId("return function() return 2 end");
    const int touches = functionId("return function() return 4 end");
    registry->addObjectHandler(&node, first, HandlerType::NODE);
    registry->addObjectHandler(&node, touches, HandlerType::TOUCHES);
    // Replacing an id also releases the old one in Lua, so `first` can't be pushed afterwards. A
    // caller must not go on using an id once it has been replaced.
    registry->addObjectHandler(&node, second, HandlerType::NODE);
    EXPECT_EQ(registry->getObjectHandler(&node, HandlerType::NODE), second);
    EXPECT_FALSE(stack->pushFunctionByHandler(first));

    // Removing a type the object never had, or passing a null object, leaves the other entries as
    // they are.
    registry->removeObjectHandler(&node, HandlerType::KEYPAD);
    registry->removeObjectHandler(nullptr, HandlerType::NODE);
    EXPECT_EQ(registry->getObjectHandler(&node, HandlerType::TOUCHES), touches);
    EXPECT_EQ(registry->getObjectHandler(&node, HandlerType::NODE), second);

    registry->removeObjectAllHandlers(&node);
    for (HandlerType type : {HandlerType::NODE, HandlerType::TOUCHES})
        EXPECT_EQ(registry->getObjectHandler(&node, type), 0);
    EXPECT_FALSE(stack->pushFunctionByHandler(touches));
    // A null object is not stored, and the look-up gives 0, the same answer as for a type without
    // a handler.
    registry->addObjectHandler(nullptr, first, HandlerType::NODE);
    EXPECT_EQ(registry->getObjectHandler(nullptr, HandlerType::NODE), 0);
}

// Custom types are numbered per object from 10000. `fresh` gets 10000 and 10001, while `listener`
// starts at 10000 again even though it already has a built-in handler.
TEST_F(ScriptHandlerMgrTest, CustomTypesNeverCollideWithBuiltInOnes) {
    auto* registry = ScriptHandlerMgr::getInstance();
    int fresh = 0;
    int listener = 0;
    EXPECT_EQ(static_cast<int>(registry->addCustomHandler(&fresh, 1)), 10000);
    EXPECT_EQ(static_cast<int>(registry->addCustomHandler(&fresh, 2)), 10001);
    registry->addObjectHandler(&listener, 3, HandlerType::EVENT_KEYBOARD_PRESSED);
    const HandlerType custom = registry->addCustomHandler(&listener, 4);
    EXPECT_EQ(static_cast<int>(custom), 10000);
    EXPECT_EQ(registry->getObjectHandler(&listener, HandlerType::EVENT_KEYBOARD_RELEASED), 0);
    EXPECT_EQ(registry->getObjectHandler(&listener, custom), 4);
}

// The count starts at 1. `value` makes it 2, its copy in `array` 3, and the copy of that array
// inside `copy` 4. Assigning an integer to `copy` gives one back, the move passes a reference on
// without adding one, and leaving the scope brings the count back to 1.
TEST(LuaValue, CopiesOwnTheirPayloadAndKeepObjectsAlive) {
    Probe* object = Probe::make();
    {
        LuaValue value = LuaValue::objectValue(object, "cc.Ref");
        EXPECT_EQ(object->getReferenceCount(), 2u);
        LuaValueArray array{value, LuaValue::stringValue(static_cast<const char*>(nullptr))};
        EXPECT_EQ(object->getReferenceCount(), 3u);
        LuaValue copy = LuaValue::arrayValue(array);
        EXPECT_EQ(object->getReferenceCount(), 4u);
        copy = LuaValue::intValue(3);
        EXPECT_EQ(object->getReferenceCount(), 3u);
        LuaValue moved = std::move(value);
        EXPECT_EQ(object->getReferenceCount(), 3u);
        EXPECT_EQ(moved.ccobjectValue(), object);
        EXPECT_EQ(moved.getObjectTypename(), "cc.Ref");
        EXPECT_EQ(array[1].stringValue(), "");
        EXPECT_EQ(copy.getType(), LuaValueType::TypeInt);
    }
    EXPECT_EQ(object->getReferenceCount(), 1u);
    object->release();
}

}  // namespace
}  // namespace stage2d::test
