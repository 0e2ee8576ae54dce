// Window points taken back into the world through a camera, and an orbit
// camera's spherical position, from scripts.

#include <string>

#include "EngineBindingFixture.h"
#include "actions/camera/ActionCamera.h"
#include "foundation/base/AutoreleasePool.h"
#include "scene/node/Camera.h"

namespace {

class CameraExtrasBindingTest : public EngineBindingTest {
protected:
    // A global table {x, y, z} as a point.
    stage2d::Vec3 point(const char* name) {
        // The global is pushed on top, converted at its absolute index and popped again, so the
        // helper leaves the stack as it found it. A value that does not convert fails the test
        // under the global's name.
        lua_getglobal(L, name);
        stage2d::Vec3 value(-1, -1, -1);
        EXPECT_TRUE(luaval_to_vec3(L, lua_gettop(L), &value)) << name;
        lua_pop(L, 1);
        return value;
    }
};

// Numbers pass through Lua tables on the way back, so components are compared within 0.001 instead
// of exactly.
void expectNear(const stage2d::Vec3& actual, const stage2d::Vec3& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3);
    EXPECT_NEAR(actual.y, expected.y, 1e-3);
    EXPECT_NEAR(actual.z, expected.z, 1e-3);
}

TEST_F(CameraExtrasBindingTest, UnprojectWithTheWindowSizeOrAViewport) {
    ASSERT_EQ(run("c = cc.Camera:createPerspective(60, 1.5, 10, 1000)\n"
                  "c:setPosition3D({x = 5, y = 5, z = 50})\n"
                  "one = c:unproject({x = 10, y = 20, z = 0.5})\n"
                  "local destination = {x = 7, y = 7, z = 7}\n"
                  "three = c:unproject({width = 200, height = 100}, {x = 30, y = 40, z = -0.25}, destination)\n"
                  "assert(destination.x == 7, 'the table given stays as it was')"),
              "");
    auto* camera = global<stage2d::Camera>("c", "cc.Camera");
    ASSERT_NE(camera, nullptr);
    // Expected values come from the engine's own C++ calls on the same camera object the script
    // made, so the test checks argument and result passing, not the projection arithmetic.
    const stage2d::Vec3 expectedOne = camera->unproject(stage2d::Vec3(10, 20, 0.5f));
    stage2d::Vec3 expectedThree;
    const stage2d::Vec3 source(30, 40, -0.25f);
    camera->unproject(stage2d::Size(200, 100), &source, &expectedThree);
    stage2d::Vec3 withWindow;
    const stage2d::Vec3 windowSource(10, 20, 0.5f);
    camera->unproject(director->getWinSize(), &windowSource, &withWindow);
    EXPECT_EQ(expectedOne, withWindow) << "one point: the window is the viewport";
    // A distance above 1 means at least one component differs by more than 0.57, far beyond the
    // 0.001 allowed by expectNear. A binding that mixed up the two forms therefore could not pass
    // both checks below.
    ASSERT_GT((expectedOne - expectedThree).length(), 1) << "the two forms differ, so each is told apart";
    expectNear(point("one"), expectedOne);
    expectNear(point("three"), expectedThree);

    struct Case {
        const char* code;
        const char* error;
    };
    // One and three arguments are the accepted counts, and the count message names only 3. A
    // single argument that is no point raises an error, while a bad viewport in the three-argument
    // form raises none and returns no values, hence the select('#') check for 0. The function name
    // in the first text is part of the exact comparison.
    const Case cases[] = {
        {"c:unproject(3)", "invalid arguments in function 'lua_stage2d_Camera_project'"},
        {"c:unproject({x = 1}, {x = 2})", "cc.Camera:unproject has wrong number of arguments: 2, was expecting 3 \n"},
        {"c:unproject()", "cc.Camera:unproject has wrong number of arguments: 0, was expecting 3 \n"},
        {"assert(select('#', c:unproject(3, {}, {})) == 0)", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(run(c.code), c.error);
    }
}

// A point whose reading runs script code that releases the camera's last
// reference: the call keeps the camera alive until it returns, then it goes.
TEST_F(CameraExtrasBindingTest, UnprojectKeepsACameraReleasedWhileItsPointIsReadUntilItReturns) {
    // After retain and drain the script's own reference is the only one left. The first component
    // read calls __index, which clears c and releases that reference; later reads find c nil and
    // just return 1, so release runs once. The local named camera is only a Lua handle and does
    // not keep the object alive, which is why isnull is true after the call.
    EXPECT_EQ(run("c = cc.Camera:create()\nc:retain()\ndrain()\n"
                  "local p = setmetatable({}, {__index = function(t, k)\n"
                  "  if c then local last = c; c = nil; last:release() end\n"
                  "  return 1\n"
                  "end})\n"
                  "local camera = c\n"
                  "local point = camera:unproject(p)\n"
                  "assert(type(point.x) == 'number' and tolua.isnull(camera))"),
              "");
}

TEST_F(CameraExtrasBindingTest, SphericalRadiusGivesTheEnginesThreeValues) {
    // The three arguments stand in for the C++ out pointers: scripts must pass them, but the
    // answers arrive as three return values.
    ASSERT_EQ(run("o = cc.OrbitCamera:create(1, 10, 0, 30, 0, 45, 0)\n"
                  "o:setEye(3, 4, 0)\n"
                  "r, z, a = o:sphericalRadius(0, 0, 0)\n"
                  "assert(select('#', o:sphericalRadius(1, 2, 3)) == 3)"),
              "");
    auto* orbit = global<stage2d::OrbitCamera>("o", "cc.OrbitCamera");
    ASSERT_NE(orbit, nullptr);
    float radius = 0, zenith = 0, azimuth = 0;
    orbit->sphericalRadius(&radius, &zenith, &azimuth);
    lua_getglobal(L, "r");
    lua_getglobal(L, "z");
    lua_getglobal(L, "a");
    // The globals were pushed in the order r, z, a, so they sit at -3, -2 and -1. Lua numbers are
    // doubles and are cast back to float to compare with the engine's floats.
    EXPECT_FLOAT_EQ(static_cast<float>(lua_tonumber(L, -3)), radius);
    EXPECT_FLOAT_EQ(static_cast<float>(lua_tonumber(L, -2)), zenith);
    EXPECT_FLOAT_EQ(static_cast<float>(lua_tonumber(L, -1)), azimuth);
    lua_settop(L, 0);
    // Eye (3, 4, 0) about the origin: a quarter turn from the z axis, atan(4/3) round it.
    EXPECT_NEAR(zenith, 1.5707964f, 1e-6);
    EXPECT_NEAR(azimuth, 0.9272952f, 1e-6);

    EXPECT_EQ(run("o:sphericalRadius(1, 2)"),
              "cc.OrbitCamera:sphericalRadius has wrong number of arguments: 2, was expecting 3 \n");
    // With the right count but a string that is no number, the call returns no values and raises
    // no error, unlike the wrong count above.
    EXPECT_EQ(run("assert(select('#', o:sphericalRadius(1, 2, 'x')) == 0)"), "");
}

}  // namespace
