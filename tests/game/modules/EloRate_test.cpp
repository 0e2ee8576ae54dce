/*
 * Checks the Elo rating arithmetic twice: native calls run against tables of inputs and expected
 * values, then the same functions are called from Lua. Many rows sit in pairs on either side of a
 * boundary, so a bound that shifts by one point fails a row. The native tests share no state. The
 * script test relies on the GameScript constructor having opened the native modules, which makes
 * EloRate a global.
 */
#include "game/modules/EloRate.h"

#include <climits>

#include <gtest/gtest.h>

#include "game/modules/GameScript.h"

namespace stage2d {
namespace {

using test::GameScript;
using test::Results;

// Negative differences expect the complement of the positive ones: 4 gives 0.51 and -4 gives 0.49.
// The comparison is exact, so -735 is written as 1.0f - 0.99f, which need not be the same float as
// 0.01f. INT_MIN has no positive counterpart in int, so merely negating the difference would
// overflow on that row.
TEST(EloRateTest, ExpectationFollowsTheTableBounds) {
    struct Case {
        int difference;
        float expected;
    } cases[] = {
        {0, 0.50f},   {3, 0.50f},           {4, 0.51f},   {10, 0.51f},     {197, 0.75f},    {198, 0.76f},
        {619, 0.98f}, {620, 0.99f},         {735, 0.99f}, {736, 1.00f},    {950, 1.00f},    {-3, 0.50f},
        {-4, 0.49f},  {-735, 1.0f - 0.99f}, {-736, 0.0f}, {INT_MAX, 1.0f}, {INT_MIN, 0.0f},
    };
    for (const Case& c : cases) EXPECT_EQ(EloRate::expectation(c.difference), c.expected) << c.difference;
}

// The result is seen from the first player, and -7 counts as a plain loss. Two players at 2401
// have coefficient 10 and expectation 0.50, so the winner gains 5 and the loser drops 5. Ratings
// at INT_MAX must stay there instead of wrapping.
TEST(EloRateTest, NewRatingsUseEachPlayersCoefficientAndTruncate) {
    struct Case {
        int a, b, result;
        int newA, newB;
    } cases[] = {
        {1500, 1500, 1, 1515, 1485},
        {1500, 1500, 0, 1500, 1500},
        {1500, 1500, -7, 1485, 1515},
        {2450, 1500, 1, 2450, 1500},   // K 10, expectation 1.00; the loser expected nothing
        {2200, 2003, 1, 2205, 1995},   // K 20 and 30, difference 197: 2200 + 20 * 0.25, 2003 - 30 * 0.25
        {1500, 2235, 1, 1529, 2216},   // difference 735: 0.01 expected of the winner
        {1500, 2235, -1, 1499, 2235},  // 1500 - 30 * 0.01 = 1499.7 truncates to 1499
        {1500, 2236, -1, 1500, 2236},  // difference 736: 0.00
        {2401, 2401, 1, 2406, 2396},
        {INT_MAX, INT_MAX, 1, INT_MAX, INT_MAX},
    };
    for (const Case& c : cases) {
        const EloRate::Ratings r = EloRate::updateResult(c.a, c.b, c.result);
        EXPECT_EQ(r.first, c.newA) << c.a << " vs " << c.b << " result " << c.result;
        EXPECT_EQ(r.second, c.newB) << c.a << " vs " << c.b << " result " << c.result;
    }
}

// Bands are 175 points wide from 1175, and ranks are held between 1 and 10: 1525 is two bands up,
// giving 3, while 2749 is one point short of rank 10.
TEST(EloRateTest, LevelRankBands) {
    const int cases[][2] = {{-5, 1},   {1174, 1}, {1175, 1},  {1349, 1},  {1350, 2},  {1524, 2},
                            {1525, 3}, {2749, 9}, {2750, 10}, {2924, 10}, {2925, 10}, {5000, 10}};
    for (const auto& c : cases) EXPECT_EQ(EloRate::levelRank(c[0]), c[1]) << c[0];
}

// Cutting 1 << 32 down to 32 bits would leave 0, a draw that keeps both at 1500, so expecting 1515
// and 1485 proves the win survives.
TEST(EloRateTest, ScriptFunctions) {
    GameScript script;
    EXPECT_EQ(script.run("return EloRate.updateResult(1500, 1500, 1)"), (Results{"1515", "1485"}));
    EXPECT_EQ(script.run("return EloRate.getLevelRank(1174), EloRate.getLevelRank(1350), "
                         "EloRate.getLevelRank(2750)"),
              (Results{"1", "2", "10"}));
    EXPECT_EQ(script.run("return package.loaded.EloRate == EloRate"), (Results{"true"}));
    // Huge script integers are neither wrapped into other ratings nor results.
    EXPECT_EQ(script.run("return EloRate.updateResult(1500, 1500, 1 << 32)"), (Results{"1515", "1485"}));

    struct Case {
        const char* code;
        const char* error;
    } errors[] = {
        {"EloRate.updateResult(1500, 1500)", "EloRate_UpdateResult: must 3 argument string"},
        {"EloRate.updateResult(1500, 1500, 1, 1)", "EloRate_UpdateResult: must 3 argument string"},
        {"EloRate.getLevelRank()", "EloRate_GetLevelRank: must 1 argument string"},
        {"EloRate.updateResult(1500, 'x', 1)", "bad argument #2 to 'updateResult' (number expected, got string)"},
        {"EloRate.getLevelRank(1.5)", "bad argument #1 to 'getLevelRank' (number has no integer representation)"},
    };
    // A substring is enough here, so any text around the message does not matter.
    for (const Case& e : errors)
        EXPECT_NE(script.errorOf(e.code).find(e.error), std::string::npos)
            << e.code << " raised: " << script.errorOf(e.code);
}

}  // namespace
}  // namespace stage2d
