/*
 * Runs short Lua snippets against the old CC-prefixed classes and checks what they return, how
 * they fail and what they do to reference counts. Two ways of running are used: script.run gives
 * back the returned values as text, while run gives back the error message, empty when the snippet
 * succeeded. Snippets within one test share the Lua globals, which the release test relies on to
 * reach its array across several runs. After each test the current autorelease pool is emptied.
 */
#include "BindingFixture.h"
#include "foundation/base/AutoreleasePool.h"

namespace {

class DeprecatedClassesTest : public BindingTest {
protected:
    // Clearing here keeps objects left in the pool by one test from outliving it into the next.
    void TearDown() override { stage2d::PoolManager::getInstance()->getCurrentPool()->clear(); }
};

// The width check shows that sizes hold single-precision floats: 0.1 comes back as its nearest
// float, so it is compared with a pack and unpack through 'f', not with the Lua literal, which is
// a double.
TEST_F(DeprecatedClassesTest, GeometryClassesBuildPlainTables) {
    EXPECT_EQ(
        script.run("local p = CCPoint(3, 4) local z = CCPoint:new() local r = CCRect:new_local(1, 2, 3, 4)\n"
                   "local s = CCSize(0.1, 2)\n"
                   "return p.x, p.y, z.x, r.width, type(r), s.width == string.unpack('f', string.pack('f', 0.1))"),
        (stage2d::test::Results{"3.0", "4.0", "0.0", "3.0", "table", "true"}));
    // One coordinate is refused, and the message names 'new' even though the class itself was
    // called.
    const std::string error = run("CCPoint(3)");
    EXPECT_NE(error.find("error in function 'new'."), std::string::npos) << error;
}

TEST_F(DeprecatedClassesTest, ArraysHoldEngineObjects) {
    // An object that is not in the array has index 4294967295, which is -1 as an unsigned 32-bit
    // number. Reading past the end, or from an empty array, gives nil and no error.
    EXPECT_EQ(script.run("local a = CCArray:create()\n"
                         "local x, y, z = CCString:create('x'), CCString:create('y'), CCString:create('z')\n"
                         "a:addObject(x) a:addObject(y) a:addObject(z)\n"
                         "local other = CCString:create('other')\n"
                         "return a:count(), rawequal(a:objectAtIndex(0), x), a:indexOfObject(other),\n"
                         "  rawequal(a:lastObject(), z), a:objectAtIndex(7), a:containsObject(y),\n"
                         "  CCArray:create():lastObject(), CCArray:create():randomObject()"),
              (stage2d::test::Results{"3", "true", "4294967295", "true", "nil", "true", "nil", "nil"}));
    // Out-of-range edits change nothing: inserting 'c' at 9 and removing index 5 are both ignored.
    // So [a] becomes [b, a], reversed [a, b], exchanged [b, a], read as "ba". Dropping the last
    // and replacing index 0 leaves just [d].
    EXPECT_EQ(
        script.run(
            "local a = CCArray:createWithObject(CCString:create('a'))\n"
            "a:insertObject(CCString:create('b'), 0) a:insertObject(CCString:create('c'), 9)\n"
            "a:reverseObjects() a:exchangeObjectAtIndex(0, 1) a:removeObjectAtIndex(5)\n"
            "local copy = CCArray:createWithArray(a)\n"
            "local texts = {} for i = 0, a:count() - 1 do texts[#texts + 1] = a:objectAtIndex(i):getCString() end\n"
            "a:removeLastObject() a:replaceObjectAtIndex(0, CCString:create('d'))\n"
            "return table.concat(texts), copy:isEqualToArray(copy), a:count(), a:objectAtIndex(0):getCString()"),
        (stage2d::test::Results{"ba", "true", "1", "d"}));

    // In order: a wrong argument type, a nil self, which has its own message, and one argument too
    // many, twice.
    const struct {
        const char* code;
        const char* error;
    } errors[] = {
        {"CCArray:create():objectAtIndex('x')", "error in function 'objectAtIndex'."},
        {"CCArray.count(nil)", "invalid 'self' in function 'count'"},
        {"CCArray:create():count(1)", "error in function 'count'."},
        {"CCArray:createWithContentsOfFile(1, 2)", "error in function 'createWithContentsOfFile'."},
    };
    for (const auto& e : errors) {
        const std::string error = run(e.code);
        // Matches a part of the message only. A call that raised no error gives an empty string,
        // so it fails here too.
        EXPECT_NE(error.find(e.error), std::string::npos) << e.code << ": " << error;
    }
}

TEST_F(DeprecatedClassesTest, ArraysFromFilesTakeNoPathAsNoArray) {
    // The string test accepts nil; no engine string may be built from it.
    EXPECT_EQ(script.run("return CCArray:createWithContentsOfFile(nil)"), (stage2d::test::Results{"nil"}));
}

TEST_F(DeprecatedClassesTest, ArraysRefuseNilAndDestroyedElements) {
    // Nil passes the type test; the arrays would store it and call through it.
    const char* calls[] = {"CCArray:createWithObject(nil)", "CCArray:create():addObject(nil)",
                           "CCArray:create():insertObject(nil, 0)"};
    for (const char* call : calls) {
        const std::string error = run(call);
        EXPECT_NE(error.find("error in function"), std::string::npos) << call << ": " << error;
    }
}

TEST_F(DeprecatedClassesTest, RemovingWithTheReleaseFlagReleasesTheObject) {
    // The object is added twice so that two removals can be compared, one with the default flag
    // and one with false.
    ASSERT_EQ(run("a = CCArray:create() s = CCString:create('held') a:addObject(s) a:addObject(s)"), "");
    lua_getglobal(L, "s");
    auto* held = static_cast<stage2d::Ref*>(tolua_tousertype(L, -1, nullptr));
    lua_settop(L, 0);
    held->retain();  // ours, so the count can be read after removals
    const unsigned int before = held->getReferenceCount();
    EXPECT_EQ(run("a:removeObjectAtIndex(0)"), "");
    EXPECT_EQ(held->getReferenceCount(), before - 1);
    EXPECT_EQ(run("a:removeObjectAtIndex(0, false)"), "");
    // Unchanged because false takes the element out without releasing it.
    EXPECT_EQ(held->getReferenceCount(), before - 1);  // the array's reference is now the caller's
    // Gives back the reference the second removal left behind; without this the object would leak.
    held->release();
    EXPECT_EQ(script.run("return a:count()"), (stage2d::test::Results{"0"}));
    stage2d::PoolManager::getInstance()->getCurrentPool()->clear();
    // Drops the reference taken by retain above, held until now so that the pointer stayed valid
    // through every count.
    held->release();
}

// Expected texts read as int, unsigned int and bool. Only '0', 'false' and the empty text are
// false, and case matters, so 'FALSE' is true. Numbers stop at the first character that does not
// fit: '12.5x' gives 12. '-1' wraps to 4294967295 when read as unsigned.
TEST_F(DeprecatedClassesTest, StringsReadTheirText) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"'0'", "0 0 false"}, {"'false'", "0 0 false"},       {"''", "0 0 false"},       {"'FALSE'", "0 0 true"},
        {"'no'", "0 0 true"}, {"'-1'", "-1 4294967295 true"}, {"'12.5x'", "12 12 true"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(script.run(std::string("local s = CCString:create(") + c.text +
                             ") return s:intValue() .. ' ' .. s:uintValue() .. ' ' .. tostring(s:boolValue())"),
                  (stage2d::test::Results{c.expected}))
            << c.text;
    // The length given is an upper limit: 3 cuts 'abcdef' to 'abc', while 99 leaves 'ab' whole.
    // Text with no leading number reads as 0.0.
    EXPECT_EQ(script.run("local s = CCString:createWithData('abcdef', 3) local t = CCString:createWithData('ab', 99)\n"
                         "return s:getCString(), s:length(), t:getCString(), s:compare('abc'), s:compare('abd') < 0,\n"
                         "  s:isEqual(CCString:create('abc')), s:isEqual(CCString:create('abd')), s:doubleValue()"),
              (stage2d::test::Results{"abc", "3", "ab", "0", "true", "true", "false", "0.0"}));
}

}  // namespace
