/*
 * Drives the camera and background brush bindings from Lua and checks what scripts see: integer
 * narrowing, type numbers, nil results and exact error texts. Test bodies are mostly Lua chunks
 * handed to run, which gives back an empty string when the chunk succeeds and the error text
 * otherwise, so a failed Lua assert surfaces as a mismatch in the C++ expectation. The tests share
 * the Lua state L and the current autorelease pool, and TearDown empties both between them.
 */
#include "BindingFixture.h"
#include "foundation/base/AutoreleasePool.h"

namespace {

class CameraBindingTest : public BindingTest {
protected:
    void TearDown() override {
        // Dropping the stack values and draining the pool here keeps objects autoreleased by one
        // test from living on into the next.
        lua_settop(L, 0);
        stage2d::PoolManager::getInstance()->getCurrentPool()->clear();
    }
};

TEST_F(CameraBindingTest, DepthFlagsAndNarrowing) {
    // The depth is kept in a signed 8-bit range, so 300 reads back as 300 - 256 = 44 and 255 as
    // -1. The camera flag wraps at 16 bits: 65537 = 65536 + 1 comes back as 1.
    EXPECT_EQ(run("local c = cc.Camera:createOrthographic(100, 50, -1, 1)\n"
                  "assert(c:getDepth() == -1 and c:getType() == 2)\n"
                  "c:setDepth(300)\n"
                  "assert(c:getDepth() == 44)\n"
                  "c:setDepth(255)\n"
                  "assert(c:getDepth() == -1)\n"
                  "c:setCameraFlag(65537)\n"
                  "assert(c:getCameraFlag() == 1)\n"
                  "assert(cc.Camera:create():getDepth() == 0)\n"
                  "assert(cc.Camera:getVisitingCamera() == nil)\n"
                  "local p = cc.Camera:createPerspective(60, 1.5, 10, 1000)\n"
                  "assert(p:getType() == 1 and p:getNearPlane() == 10 and p:getFarPlane() == 1000)\n"
                  "-- lookAt with the target alone uses the up vector (0, 1, 0)\n"
                  "local q = cc.Camera:createPerspective(60, 1.5, 10, 1000)\n"
                  "p:setPosition3D({x = 5, y = 5, z = 50}); q:setPosition3D({x = 5, y = 5, z = 50})\n"
                  "p:lookAt({x = 0, y = 0, z = 0}); q:lookAt({x = 0, y = 0, z = 0}, {x = 0, y = 1, z = 0})\n"
                  "local a, b = p:getRotation3D(), q:getRotation3D()\n"
                  "assert(a.x == b.x and a.y == b.y and a.z == b.z)"),
              "");
    struct Case {
        const char* code;
        const char* error;
    };
    // Texts are compared whole, including the blanks and newlines at their ends, which differ from
    // one binding to the next. The six-argument sky-box call has the right count but a table where
    // a string belongs, and that mismatch is reported through the count message too.
    const Case cases[] = {
        {"cc.Camera:create():lookAt()", "cc.Camera:lookAt has wrong number of arguments: 0, was expecting 1 \n"},
        {"cc.Camera:create():isVisibleInFrustum({})",
         "invalid arguments in function 'lua_stage2d_Camera_isVisibleInFrustum'"},
        {"cc.Camera:create():isVisibleInFrustum(nil)",
         "invalid arguments in function 'lua_stage2d_Camera_isVisibleInFrustum'"},
        {"cc.Camera:create():setViewport({})", "invalid arguments in function 'lua_stage2d_Camera_setViewport'"},
        {"cc.Camera:new(1)", "cc.Camera:Camera has wrong number of arguments: 1, was expecting 0 \n"},
        {"cc.CameraBackgroundSkyBoxBrush:create({}, 'a', 'b', 'c', 'd', 'e')",
         "cc.CameraBackgroundSkyBoxBrush:create has wrong number of arguments: 6, was expecting 6"},
        {"cc.CameraBackgroundBrush:createDepthBrush(1, 2)",
         "cc.CameraBackgroundBrush:createDepthBrush has wrong number of arguments: 2, was expecting 0\n "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(run(c.code), c.error);
    }
}

// (The sky-box brush builds GL buffers; its drawing is tested on a GL context.)
TEST_F(CameraBindingTest, BrushesReadBackUnderTheirOwnTypes) {
    // The rawequal check on setDepth shows that the setter hands back the very same Lua object, so
    // calls can be chained. A nil brush is accepted and leaves the camera with no valid brush, and
    // sky-box names that yield no brush come back as nil rather than as an error.
    EXPECT_EQ(run("local c = cc.Camera:create()\n"
                  "local initial = c:getBackgroundBrush()\n"
                  "assert(tolua.type(initial) == 'cc.CameraBackgroundDepthBrush' and initial:getBrushType() == 1)\n"
                  "assert(cc.CameraBackgroundBrush:createDepthBrush():getBrushType() == 1)\n"
                  "local colour = cc.CameraBackgroundBrush:createColorBrush({r = 1, g = 0, b = 0, a = 1}, 1)\n"
                  "assert(colour:getBrushType() == 2 and rawequal(colour:setDepth(0.5), colour))\n"
                  "assert(cc.CameraBackgroundBrush:createNoneBrush():getBrushType() == 0)\n"

                  "c:setBackgroundBrush(nil)\n"
                  "assert(c:getBackgroundBrush() == nil and not c:isBrushValid())\n"
                  "assert(cc.CameraBackgroundBrush:createSkyboxBrush('a', 'b', 'c', 'd', 'e', 'f') == nil)"),
              "");
}

}  // namespace
