/*
 * Checks the global matrix and vector functions, which take and return plain tables: 16 numbers in
 * column order, so a translation sits in entries 13 to 15, and vectors with x, y, z and sometimes
 * w fields. Each case is a Lua check that uses the globals of a shared prelude.
 */
#include "BindingFixture.h"

namespace {

using GlobalMathTest = BindingTest;

// Matrices compared entry by entry in a script.
TEST_F(GlobalMathTest, MatricesAndVectorsTravelAsTables) {
    // M scales by 2, 3, 4 and then moves by 5, 6, 7, so the point (1, 1, 1) with w = 1 becomes (7,
    // 9, 11), while w = 0 leaves out the move and gives x = 2. The tolerance in same absorbs
    // rounding in inverses and rotations.
    const char* prelude =
        "I = {1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1}\n"
        "M = {2,0,0,0, 0,3,0,0, 0,0,4,0, 5,6,7,1}\n"
        "function same(a, b) if #a ~= #b then return false end\n"
        "  for i = 1, #a do if math.abs(a[i] - b[i]) > 1e-5 then return false end end return true end\n";
    ASSERT_EQ(run(prelude), "");
    const struct {
        const char* check;
    } cases[] = {
        {"same(mat4_multiply(I, M), M) and same(mat4_multiply(M, I), M)"},
        {"same(mat4_multiply(M, mat4_getInversed(M)), I)"},
        {"local t = mat4_translate(I, {x = 1, y = 2, z = 3}) return t[13] == 1 and t[14] == 2 and t[15] == 3"},
        {"mat4_translate(I) == nil"},
        {"mat4_getInversed({1,2,3,4,5,6,7,8,9,10,11,12,13,14,15}) == nil"},
        {"local d = mat4_decompose(mat4_createTranslation(4, 5, 6), nil, nil, {}) "
         "return d.scale == nil and d.rotation == nil and d.translation.x == 4 and d.translation.z == 6"},
        {"mat4_decompose(I, nil, nil, nil) == nil and mat4_decompose(I, 5, nil, nil) == nil"},
        {"local v = mat4_transformVector(M, 1, 1, 1, 1) return v.x == 7 and v.y == 9 and v.z == 11 and v.w == nil"},
        {"mat4_transformVector(M, 1, 1, 1) == nil"},
        {"local v = mat4_transformVector(M, {x = 1, y = 1, z = 1, w = 0}) return v.x == 2 and v.w == 0"},
        {"local c = vec3_cross({x = 1}, {y = 1}) return c.x == 0 and c.y == 0 and c.z == 1"},
        {"vec3_cross({x = 1}) == nil"},
        {"same(mat4_setIdentity(M), I) and mat4_setIdentity() == nil"},
        {"local r = mat4_createRotationZ(I, math.pi / 2) "
         "local v = mat4_transformVector(r, 1, 0, 0, 1) return math.abs(v.y - 1) < 1e-5"},
        {"same(mat4_createRotation({x = 0, y = 0, z = 2}, math.pi / 2), mat4_createRotationZ(I, math.pi / 2))"},
        {"same(mat4_createRotation({x = 0, y = 0, z = 0, w = 1}), I)"},
        {"same(mat4_createTranslation({x = 5, y = 6, z = 7}), mat4_createTranslation(5, 6, 7))"},
    };
    for (const auto& c : cases) {
        // A check is an expression or a block that returns one.
        const std::string body =
            std::string(c.check).rfind("local", 0) == 0 ? c.check : std::string("return ") + c.check;
        // The function wrapper lets a block with locals serve as an expression. A check that
        // yields false or nil turns into 'differs'.
        EXPECT_EQ(script.run("return (function() " + body + " end)() and 'ok' or 'differs'"),
                  (stage2d::test::Results{"ok"}))
            << c.check;
    }
}

}  // namespace
