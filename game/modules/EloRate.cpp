#include "game/modules/EloRate.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include <lua.hpp>

#include "foundation/base/NumberConversions.h"
#include "scripting/lua/GlobalModule.h"

namespace stage2d {
namespace {

// Upper bounds of the rating difference for expected scores 0.50, 0.51, ... 1.00.
constexpr int kExpectationBounds[51] = {
    3,   10,  17,  25,  32,  39,  46,  53,  61,  68,  76,  83,  91,  98,  106, 113, 121,
    129, 137, 145, 153, 162, 170, 179, 188, 197, 206, 215, 225, 235, 245, 256, 267, 278,
    290, 302, 315, 328, 344, 357, 374, 391, 411, 432, 456, 484, 517, 559, 619, 735, 99999999,
};

// Ratings from scripts are 64-bit; the calculator works on int.
int toRating(lua_Integer value) { return saturateTo<int>(value); }

float scoreOf(int result) {
    if (result > 0) return 1.0f;
    if (result == 0) return 0.5f;
    return 0.0f;
}

// Script functions. Lua errors long-jump: nothing with a destructor lives here.

// @script EloRate.updateResult
//   EloRate.updateResult(ratingA: integer, ratingB: integer, result: integer) -> newA, newB
//   The two ratings after a game; result is for A: 1 a win, 0 a draw, -1 a loss.
int updateResult(lua_State* L) {
    if (lua_gettop(L) != 3) return luaL_error(L, "EloRate_UpdateResult: must 3 argument string");
    const lua_Integer first = luaL_checkinteger(L, 1);
    const lua_Integer second = luaL_checkinteger(L, 2);
    const lua_Integer result = luaL_checkinteger(L, 3);
    const EloRate::Ratings ratings =
        EloRate::updateResult(toRating(first), toRating(second), result > 0 ? 1 : (result < 0 ? -1 : 0));
    lua_pushinteger(L, ratings.first);
    lua_pushinteger(L, ratings.second);
    return 2;
}

// @script EloRate.getLevelRank
//   EloRate.getLevelRank(rating: integer) -> level
//   The computer's level (1 to 10) that matches the rating.
int getLevelRank(lua_State* L) {
    if (lua_gettop(L) != 1) return luaL_error(L, "EloRate_GetLevelRank: must 1 argument string");
    const lua_Integer rating = luaL_checkinteger(L, 1);
    lua_pushinteger(L, EloRate::levelRank(toRating(rating)));
    return 1;
}

}  // namespace

float EloRate::expectation(int difference) {
    const long long magnitude = std::llabs(static_cast<long long>(difference));
    float p = 1.0f;
    for (int i = 0; i < 51; ++i) {
        if (kExpectationBounds[i] >= magnitude) {
            p = static_cast<float>(50 + i) / 100.0f;
            break;
        }
    }
    return difference >= 0 ? p : 1.0f - p;
}

int EloRate::developmentCoefficient(int rating) {
    if (rating > 2400) return 10;
    if (rating >= 2000) return 130 - rating / 20;
    return 30;
}

int EloRate::updateOne(int rating, int opponent, int result) {
    const long long difference = static_cast<long long>(rating) - opponent;
    const float change =
        static_cast<float>(developmentCoefficient(rating)) *
        (scoreOf(result) - expectation(static_cast<int>(std::clamp<long long>(difference, -INT_MAX, INT_MAX))));
    // Truncation towards zero; saturating keeps ratings at the ends of the int range defined.
    return saturateToInt32(static_cast<float>(rating) + change);
}

EloRate::Ratings EloRate::updateResult(int first, int second, int result) {
    return {updateOne(first, second, result), updateOne(second, first, -result)};
}

int EloRate::levelRank(int rating) {
    if (rating < 1175) return 1;
    const int above = rating - 1000;
    if (above > 1924) return 10;
    return above / 175;
}

int luaopen_EloRate(lua_State* L) {
    static const luaL_Reg functions[] = {
        {"updateResult", updateResult},
        {"getLevelRank", getLevelRank},
        {nullptr, nullptr},
    };
    openGlobalModule(L, "EloRate", functions);
    return 1;
}

}  // namespace stage2d
