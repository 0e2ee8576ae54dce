#include "BindingFixture.h"

#include <new>
#include <stdexcept>
#include <string>

#include "scripting/bindings/manual/ClassFunctions.h"

namespace {

struct Probe {
    explicit Probe(int* deletions) : deletions(deletions) {}
    ~Probe() { ++*deletions; }
    int* deletions;
};

// A plain class that scripts own (made by "new") is deleted through its own
// type, destructor included, once its proxy is collected; one that is merely
// pushed is left to its owner.
TEST_F(BindingTest, ScriptOwnedPlainObjectsAreDeletedByTheirCollector) {
    int deletions = 0;
    tolua_beginmodule(L, nullptr);
    tolua_usertype(L, "test.Probe");
    tolua_cclass(L, "Probe", "test.Probe", "", stage2d::bindings::collect<Probe>);
    tolua_endmodule(L);

    Probe kept(&deletions);
    tolua_pushusertype(L, new Probe(&deletions), "test.Probe");
    ASSERT_EQ(tolua_register_gc(L, lua_gettop(L)), 1);
    tolua_pushusertype(L, &kept, "test.Probe");
    lua_settop(L, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(deletions, 1);
}

}  // namespace

namespace {

int destroyedLocals = 0;
struct CountedLocal {
    ~CountedLocal() { ++destroyedLocals; }
};

// A bound function shaped as the generated ones: a C++ local alive while the
// engine call throws.
template <class Exception>
int throwingFunction(lua_State* L) {
    stage2d::bindings::Failure failure;
    const int status = stage2d::bindings::attempt(failure, [&]() -> int {
        CountedLocal local;
        std::string text(100, 'x');  // a heap local: ASan reports it if the error skips it
        throw Exception("index 7 out of range");
    });
    return stage2d::bindings::finish(L, status, failure, "lua_stage2d_Probe_at", "", "", 0, 0);
}

struct ThrowsBadAlloc : std::bad_alloc {
    explicit ThrowsBadAlloc(const char*) {}
};

}  // namespace

// Engine exceptions become script errors once the form's locals are destroyed.
TEST_F(BindingTest, EngineExceptionsBecomeScriptErrorsAfterTheLocalsAreGone) {
    lua_register(L, "outOfRange", throwingFunction<std::out_of_range>);
    lua_register(L, "outOfMemory", throwingFunction<ThrowsBadAlloc>);
    destroyedLocals = 0;
    EXPECT_EQ(run("outOfRange()"), "error in function 'lua_stage2d_Probe_at': index 7 out of range");
    EXPECT_EQ(run("outOfMemory()"), "not enough memory in function 'lua_stage2d_Probe_at'");
    EXPECT_EQ(destroyedLocals, 2);
}

namespace {

// Handles the call without arguments itself; the generated function keeps
// the other counts.
int getFileSizeOrZero(lua_State* L) {
    if (lua_gettop(L) == 1) {
        lua_pushinteger(L, 0);
        return 1;
    }
    return lua_stage2d_FileUtils_getFileSize(L);
}

}  // namespace

TEST_F(BindingTest, HandWrittenFunctionsReplaceGeneratedOnesAndCanCallThem) {
    EXPECT_TRUE(stage2d::bindings::storeClassFunctions(L, "cc.FileUtils", {{"getFileSize", getFileSizeOrZero}}));
    EXPECT_FALSE(stage2d::bindings::storeClassFunctions(L, "cc.NotRegistered", {{"f", getFileSizeOrZero}}));
    EXPECT_EQ(run("local fu = cc.FileUtils:getInstance()\n"
                  "local path = scratch .. '/four'\n"
                  "assert(fu:writeStringToFile('four', path))\n"
                  "assert(fu:getFileSize() == 0)                 -- the hand-written count\n"
                  "assert(fu:getFileSize(path) == 4)             -- handed to the generated one\n"
                  "assert(rawequal(fu:getFileSize(path, print), fu))"),
              "");
    EXPECT_EQ(run("cc.FileUtils:getInstance():getFileSize(1, 2, 3)"),
              "cc.FileUtils:getFileSize has wrong number of arguments: 3, was expecting 1 \n");
}

// A later group entering module "cc" adds to it and keeps what the first made.
TEST_F(BindingTest, ASecondGroupRegistersIntoTheSameModule) {
    tolua_open(L);
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    tolua_module(L, "cc", 0);
    tolua_beginmodule(L, "cc");
    tolua_usertype(L, "cc.Extra");
    tolua_cclass(L, "Extra", "cc.Extra", "cc.FileUtils", nullptr);
    tolua_endmodule(L);
    tolua_endmodule(L);
    EXPECT_EQ(run("assert(cc.Extra and cc.FileUtils and cc.UserDefault)\n"
                  "assert(cc.Extra.getFileSize == cc.FileUtils.getFileSize)  -- inherited"),
              "");
}
