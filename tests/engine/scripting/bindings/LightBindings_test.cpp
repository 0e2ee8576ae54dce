/*
 * Runs Lua snippets against the light bindings: creation of the four kinds, the type numbers they
 * report, getters and setters, and the error texts for wrong calls.
 */
#include "BindingFixture.h"
#include "foundation/base/AutoreleasePool.h"

namespace {

class LightBindingTest : public BindingTest {
protected:
    void TearDown() override {
        // Emptied first, so the stack no longer holds script values when the pool below drops its
        // references.
        lua_settop(L, 0);
        stage2d::PoolManager::getInstance()->getCurrentPool()->clear();
    }
};

TEST_F(LightBindingTest, KindsPropertiesAndDirections) {
    // Angles are in radians: an inner angle of 0 gives a cosine of 1, an outer angle of pi gives
    // -1. Computed floats are compared with a tolerance, while values such as 50 and 0.5 are exact
    // in binary and compared directly.
    EXPECT_EQ(run("local white = {r = 255, g = 255, b = 255}\n"
                  "local d = cc.DirectionLight:create({x = 1, y = 0, z = 0}, white)\n"
                  "local p = cc.PointLight:create({x = 1, y = 2, z = 3}, white, 50)\n"
                  "local s = cc.SpotLight:create({x = 0, y = -1, z = 0}, {x = 0, y = 0, z = 0}, white, 0.25, 0.5, 9)\n"
                  "local a = cc.AmbientLight:create(white)\n"
                  "assert(d:getLightType() == 0 and p:getLightType() == 1)\n"
                  "assert(s:getLightType() == 2 and a:getLightType() == 3)\n"
                  "assert(cc.SpotLight:new():getLightType() == 2 and cc.PointLight:new():getLightType() == 1)\n"
                  "local dir = d:getDirection()\n"
                  "assert(math.abs(dir.x - 1) < 1e-5 and math.abs(dir.y) < 1e-5 and math.abs(dir.z) < 1e-5)\n"
                  "assert(p:getRange() == 50 and math.abs(s:getInnerAngle() - 0.25) < 1e-7)\n"
                  "s:setInnerAngle(0)\n"
                  "assert(s:getCosInnerAngle() == 1)\n"
                  "s:setOuterAngle(math.pi)\n"
                  "assert(math.abs(s:getCosOuterAngle() + 1) < 1e-6)\n"
                  "assert(rawequal(a:setLightFlag(4), a) and a:getLightFlag() == 4)\n"
                  "a:setEnabled(false)\n"
                  "assert(a:isEnabled() == false)\n"
                  "a:setIntensity(0.5)\n"
                  "assert(a:getIntensity() == 0.5)"),
              "");
    // The argument count is checked on its own: one argument fails here, where the call above
    // passed six.
    EXPECT_EQ(run("cc.SpotLight:create({x = 0, y = 0, z = 1})"),
              "cc.SpotLight:create has wrong number of arguments: 1, was expecting 6\n ");
    // Right count, wrong type: a string stands where the range belongs, so the message is the
    // general one.
    EXPECT_EQ(run("cc.PointLight:create({x = 0, y = 0, z = 1}, {r = 1, g = 2, b = 3}, 'far')"),
              "invalid arguments in function 'lua_stage2d_PointLight_create'");
    EXPECT_EQ(run("cc.DirectionLight:new(1)"),
              "cc.DirectionLight:DirectionLight has wrong number of arguments: 1, was expecting 0 \n");
}

}  // namespace
