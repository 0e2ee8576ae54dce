#pragma once

struct lua_State;

namespace stage2d {

// Elo ratings for the scripts: new ratings after a game, with a rating-dependent
// development coefficient and a tabulated expected score, and the playing level
// (1..10) that a rating stands for. Single precision throughout, like the table.
class EloRate {
public:
    struct Ratings {
        int first;
        int second;
    };

    // Expected score of a player `difference` points above the opponent
    // (0.50 .. 1.00 for d >= 0, its complement for d < 0).
    static float expectation(int difference);
    // Development coefficient K: 10 above 2400, 130 - R / 20 from 2000 to 2400, else 30.
    static int developmentCoefficient(int rating);
    // One player's rating after one game; result > 0 a win, 0 a draw, < 0 a loss.
    static int updateOne(int rating, int opponent, int result);
    // Both new ratings, each from the ratings before the game.
    static Ratings updateResult(int first, int second, int result);
    // Playing level 1..10 of a rating.
    static int levelRank(int rating);
};

// Global table `EloRate` (also package.loaded["EloRate"]) with `updateResult` and
// `getLevelRank`. Leaves the table on the stack.
int luaopen_EloRate(lua_State* L);

}  // namespace stage2d
