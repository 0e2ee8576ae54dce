/*
 * Runs short Lua expressions through the luaval_to_* readers and the *_to_luaval writers and
 * compares the results with fixed numbers. Each reader test evaluates an expression, reads stack
 * index 1 into a C++ value, and checks both the returned bool and what was written. The writer
 * tests go the other way: a C++ value is pushed, then a Lua chunk asserts on the table it became.
 * The expected numbers pin down wrapping, defaults and rejection, so a change to a conversion rule
 * shows up here.
 */
#include <limits>

#include "ConversionFixture.h"
#include "scripting/lua/conversions/LuaValueConversions.h"

namespace {

using namespace stage2d;

TEST_F(ConversionTest, IntegerNarrowingTruncatesWithFixedLimits) {
    struct {
        const char* value;
        int int32;
        unsigned int uint32;
        // The expected values keep only the low eight bits: 300 gives 300 - 256 = 44, and -3.9 is
        // first cut to -3 and then gives 253.
        uint16_t uint16;
        unsigned short ushort;
    } cases[] = {
        {"3.9", 3, 3u, 3, 3},
        {"-3.9", -3, 4294967293u, 253, 65533},
        {"4294967296", std::numeric_limits<int>::min(), 0u, 0, 0},
        {"-1", -1, 4294967295u, 255, 65535},
        {"256", 256, 256u, 0, 256},
        {"300", 300, 300u, 44, 300},
        {"'12'", 12, 12u, 12, 12},
        {"0/0", std::numeric_limits<int>::min(), 0u, 0, 0},
    };
    // One Lua value goes through all four readers, so the rows show where they differ: 4294967296
    // and 0/0 give the lowest int for int32 but 0 for the unsigned readers.
    for (const auto& c : cases) {
        eval(c.value);
        int i = 0;
        unsigned int u = 0;
        uint16_t b = 0;
        unsigned short s = 0;
        ASSERT_TRUE(luaval_to_int32(L, 1, &i));
        ASSERT_TRUE(luaval_to_uint32(L, 1, &u));
        ASSERT_TRUE(luaval_to_uint16(L, 1, &b));
        ASSERT_TRUE(luaval_to_ushort(L, 1, &s));
        EXPECT_EQ(i, c.int32) << c.value;
        EXPECT_EQ(u, c.uint32) << c.value;
        EXPECT_EQ(b, c.uint16) << c.value;
        EXPECT_EQ(s, c.ushort) << c.value;
    }
    // A string must be numeric as a whole: '12' was accepted above, while '12a' is refused and
    // leaves the output at 7. With a null output the answer is false too.
    eval("'12a'");
    int untouched = 7;
    EXPECT_FALSE(luaval_to_int32(L, 1, &untouched));
    EXPECT_EQ(untouched, 7);
    EXPECT_FALSE(luaval_to_int32(L, 1, nullptr));
}

TEST_F(ConversionTest, StringsAndBooleans) {
    std::string text = "old";
    eval("nil");
    EXPECT_TRUE(luaval_to_std_string(L, 1, &text));
    EXPECT_EQ(text, "");
    eval("'a\\0b'");
    EXPECT_TRUE(luaval_to_std_string(L, 1, &text));
    // The explicit length 3 matters, because building the string from the literal alone would stop
    // at the embedded zero byte.
    EXPECT_EQ(text, std::string("a\0b", 3));
    eval("12");
    EXPECT_TRUE(luaval_to_std_string(L, 1, &text));
    EXPECT_EQ(text, "12");
    EXPECT_EQ(lua_type(L, 1), LUA_TSTRING);  // converted in place
    eval("{}");
    EXPECT_FALSE(luaval_to_std_string(L, 1, &text));

    // Starts as true so that the nil conversion has to write false. The number 1 is then refused,
    // although Lua itself treats it as true in a condition.
    bool flag = true;
    eval("nil");
    EXPECT_TRUE(luaval_to_boolean(L, 1, &flag));
    EXPECT_FALSE(flag);
    eval("1");
    EXPECT_FALSE(luaval_to_boolean(L, 1, &flag));
}

TEST_F(ConversionTest, RecordsReadNamedFieldsWithDefaults) {
    Vec2 v;
    eval("{x = 1}");
    ASSERT_TRUE(luaval_to_vec2(L, 1, &v));
    EXPECT_EQ(v, Vec2(1, 0));
    // A numeric string counts as a number, and a field that cannot be read as one falls back to
    // its default without failing the whole record.
    eval("{x = '2', y = 'a'}");
    ASSERT_TRUE(luaval_to_vec2(L, 1, &v));
    EXPECT_EQ(v, Vec2(2, 0));
    eval("5");
    EXPECT_FALSE(luaval_to_vec2(L, 1, &v));

    Color4B c4b;
    // The channel wraps to 44 as in the integer cases. A missing alpha becomes 255 here, but 0 for
    // Color4F below.
    eval("{r = 300}");
    ASSERT_TRUE(luaval_to_color4b(L, 1, &c4b));
    EXPECT_EQ(c4b, Color4B(44, 0, 0, 255));
    Color4F c4f;
    eval("{r = 1}");
    ASSERT_TRUE(luaval_to_color4f(L, 1, &c4f));
    EXPECT_EQ(c4f, Color4F(1, 0, 0, 0));

    Rect rect;
    eval("{x = 1, y = 2, width = 3, height = 4}");
    ASSERT_TRUE(luaval_to_rect(L, 1, &rect));
    EXPECT_TRUE(rect.equals(Rect(1, 2, 3, 4)));

    BlendFunc blend{};
    eval("{src = -1, dst = 771}");
    ASSERT_TRUE(luaval_to_blendfunc(L, 1, &blend));
    EXPECT_EQ(blend.src, 4294967295u);
    EXPECT_EQ(blend.dst, 771u);

    AffineTransform t{};
    // Unlike the records above, a transform has no defaults: leaving out ty alone makes the read
    // fail.
    eval("{a = 1, b = 0, c = 0, d = 1, tx = 5}");
    EXPECT_FALSE(luaval_to_affinetransform(L, 1, &t));
    eval("{a = 1, b = 0, c = 0, d = 1, tx = 5, ty = 6}");
    ASSERT_TRUE(luaval_to_affinetransform(L, 1, &t));
    EXPECT_EQ(t.ty, 6);

    Mat4 m;
    eval("{1,2,3,4,5,6,7,8,9,10,11,12,13,14,15}");
    EXPECT_FALSE(luaval_to_mat4(L, 1, &m));
    // Fifteen elements are too few, yet a sixteenth that is not a number is accepted and read as
    // 0. Lua index 15 lands in m.m[14].
    eval("{1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,'x'}");
    ASSERT_TRUE(luaval_to_mat4(L, 1, &m));
    EXPECT_EQ(m.m[14], 15);
    EXPECT_EQ(m.m[15], 0);
}

TEST_F(ConversionTest, PushesMakeTablesOfFloats) {
    vec2_to_luaval(L, Vec2(1, 2));
    // The math.type check matters because 1 == 1.0 in Lua, so the comparison alone would not
    // notice an integer.
    checkTop("v", "assert(v.x == 1 and math.type(v.x) == 'float' and v.y == 2)");
    rect_to_luaval(L, Rect(1, 2, 3, 4));
    checkTop("r", "assert(r.x == 1 and r.y == 2 and r.width == 3 and r.height == 4)");
    color3b_to_luaval(L, Color3B(255, 0, 7));
    checkTop("c", "assert(c.r == 255 and c.b == 7)");
    Mat4 m;
    for (int i = 0; i < 16; ++i) m.m[i] = static_cast<float>(i);
    mat4_to_luaval(L, m);
    checkTop("m", "assert(#m == 16 and m[1] == 0 and m[16] == 15)");
    Vec2 points[] = {{1, 2}, {3, 4}};
    points_to_luaval(L, points, 2);
    checkTop("p", "assert(#p == 2 and p[2].x == 3)");
}

TEST_F(ConversionTest, PointArrays) {
    Vec2* points = nullptr;
    // The -1 shows that an empty table succeeds without writing either output.
    int count = -1;
    eval("{}");
    EXPECT_TRUE(luaval_to_array_of_vec2(L, 1, &points, &count));
    EXPECT_EQ(points, nullptr);
    EXPECT_EQ(count, -1);
    eval("{{x = 1}, 5}");
    EXPECT_FALSE(luaval_to_array_of_vec2(L, 1, &points, &count));
    EXPECT_EQ(points, nullptr);
    eval("{{x = 1}, {y = 2}}");
    ASSERT_TRUE(luaval_to_array_of_vec2(L, 1, &points, &count));
    ASSERT_EQ(count, 2);
    EXPECT_EQ(points[1], Vec2(0, 2));
    // The filled array belongs to the caller, who frees it with delete[].
    delete[] points;
    EXPECT_EQ(lua_gettop(L), 1);  // the stack is left as it was found

    // A point whose field read raises: the error reaches the caller, the stack
    // and the heap are left clean (the leak checker sees the rest).
    lua_register(L, "points", [](lua_State* s) {
        Vec2* out = nullptr;
        int n = 0;
        // If a field read raises, control leaves before the delete[] below, so the conversion
        // itself has to free a partly filled array.
        lua_pushboolean(s, luaval_to_array_of_vec2(s, 1, &out, &n));
        delete[] out;
        return 1;
    });
    // The strict element comes third, so the error strikes after two good points. Level 0 keeps
    // position text out of the message, which lets err be compared with 'ran' exactly.
    EXPECT_EQ(luaL_dostring(L,
                            "local strict = setmetatable({}, {__index = function() error('ran', 0) end})\n"
                            "local ok, err = pcall(points, {{x = 1}, {y = 2}, strict})\n"
                            "assert(not ok and err == 'ran', err)\n"
                            "assert(points({{x = 1}}) == true)"),
              LUA_OK)
        << lua_tostring(L, -1);

    std::vector<Vec3> vec3s{Vec3(9, 9, 9)};
    eval("{{x = 1}, 'skip', {z = 3}}");
    // The string element is skipped rather than failing the read, so one old entry plus two new
    // ones gives size 3.
    ASSERT_TRUE(luaval_to_std_vector_vec3(L, 1, &vec3s));  // appends
    ASSERT_EQ(vec3s.size(), 3u);
    EXPECT_EQ(vec3s[2], Vec3(0, 0, 3));
}

}  // namespace
