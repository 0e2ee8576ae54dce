#include "game/modules/PositionHandles.h"

#include <gtest/gtest.h>

#include "game/modules/GameScript.h"
#include "game/modules/XiangqiModule.h"

namespace stage2d {
namespace {

using test::GameScript;
using test::Results;

TEST(PositionHandlesTest, HandlesAreCheckedWhenUsed) {
    ScriptPosition first;
    ScriptPosition second;
    xiangqi::XiangqiPosition start;
    start.setStartPosition();
    first.storeFrom(start);
    second.storeFrom(start);
    second.side = 1;

    const int64_t a = PositionHandles::add(&first);
    const int64_t b = PositionHandles::add(&second);
    EXPECT_NE(a, 0);
    EXPECT_NE(a, b);

    xiangqi::XiangqiPosition out;
    ASSERT_TRUE(PositionHandles::copy(b, out));
    EXPECT_EQ(out.side, 1);
    EXPECT_EQ(out.distance, 0);
    EXPECT_EQ(out.key, start.key);

    PositionHandles::remove(a);
    EXPECT_FALSE(PositionHandles::copy(a, out)) << "a removed handle finds nothing";
    const int64_t c = PositionHandles::add(&first);
    EXPECT_NE(c, a) << "handles are never reused";
    for (const int64_t unknown : {int64_t{0}, int64_t{-1}, c + 1000, int64_t{0x7fffffffffffffff}})
        EXPECT_FALSE(PositionHandles::copy(unknown, out)) << unknown;
    PositionHandles::remove(b);
    PositionHandles::remove(c);
}

// exeOneMove is a worker-state global; here it is installed in the main state to
// look at the handle checks alone.
TEST(PositionHandlesTest, ExeOneMoveGivesZeroForUnknownAndCollectedHandles) {
    GameScript script;
    lua_register(script.L, "exeOneMove", xiangqiExeOneMove);
    script.run("p = Xiangqi.new()");
    // Black in check with one way out: the only move comes back at once.
    script.setPosition("p", "3k4R/9/9/9/9/9/9/9/9/4K4 b - - 0 1");
    const int onlyMove = xiangqi::encodeMove(xiangqi::squareAt(3, 6), xiangqi::squareAt(4, 6));
    EXPECT_EQ(script.run("h = p:getLight() return h == p:getLight(), math.type(h), exeOneMove(h, 3)"),
              (Results{"true", "integer", std::to_string(onlyMove)}));
    EXPECT_EQ(script.run("return exeOneMove(h + 1000, 3), exeOneMove(-7, 3), exeOneMove(0, 3)"),
              (Results{"0", "0", "0"}));
    EXPECT_EQ(script.run("p = nil collectgarbage() collectgarbage() return exeOneMove(h, 3)"), (Results{"0"}));
    EXPECT_EQ(script.errorOf("exeOneMove(1)"), "Illegal param num for Xiangqi.exeOneMove, required 2, provided 1");
}

// Another object's finaliser can keep a position alive after the position's own
// finaliser ran; Lua then frees it without finalising it again. A handle handed
// out now would outlive the memory, so the finalised position refuses every
// method.
TEST(PositionHandlesTest, AFinalisedPositionRefusesEveryMethod) {
    GameScript script;
    lua_register(script.L, "exeOneMove", xiangqiExeOneMove);
    script.run(R"lua(
        local p = Xiangqi.new()
        setmetatable({p}, {__gc = function(holder) kept = holder[1] end})
        p = nil
        collectgarbage() collectgarbage()
        assert(kept, 'the position was not kept')
    )lua");
    // getLight last: before the mend, `h` is left holding the handle it gave.
    for (const char* call : {"kept:getPieces()", "kept:isLegalMove(4000)", "kept:makeMove(4000)", "kept:getOneMove(1)",
                             "kept:getLight()"}) {
        EXPECT_EQ(script.errorOf(std::string("h = ") + call), "Xiangqi position used after it was collected") << call;
    }
    // Even had a handle been handed out, it finds nothing once the memory is gone.
    EXPECT_EQ(script.run("kept = nil collectgarbage() collectgarbage() return exeOneMove(h or 1, 1)"), (Results{"0"}));
}

}  // namespace
}  // namespace stage2d
