#pragma once

namespace stage2d::xiangqi {

// The engine's core values as types of their own: a side, a square and a move
// cannot be passed for one another, yet each is a plain int underneath, so
// tables index and arithmetic compiles exactly as with ints. Scripts see ints;
// the conversions happen at that boundary only.

enum Side : int { kRed = 0, kBlack = 1 };

constexpr Side opponent(Side side) { return Side(side ^ 1); }

// A square of the 16 x 16 board: 16 * row + column. kNoSquare stands for a
// piece that is not on the board (a missing king).
enum Square : int { kNoSquare = -1 };

// Steps between squares are plain ints (-16 is one row towards Black's back rank).
// Loops that walk a line keep a plain int offset: GCC does not take a Square
// stepped through these operators for an induction variable, which cost the
// attack scan a quarter more instructions when it tried.
constexpr Square operator+(Square square, int step) { return Square(int(square) + step); }
constexpr Square operator-(Square square, int step) { return Square(int(square) - step); }
constexpr Square& operator+=(Square& square, int step) { return square = square + step; }
constexpr Square& operator-=(Square& square, int step) { return square = square - step; }
constexpr Square& operator++(Square& square) { return square = square + 1; }
// The step from `from` to `to`.
constexpr int operator-(Square to, Square from) { return int(to) - int(from); }

// A move: from-square in the low byte, to-square in the second byte.
// kNoMove (0) is no move: a null move in the history, "none found" elsewhere.
enum Move : int { kNoMove = 0 };

constexpr Square moveFrom(Move move) { return Square(move & 255); }
constexpr Square moveTo(Move move) { return Square((move >> 8) & 255); }
constexpr Move encodeMove(Square from, Square to) { return Move(from + 256 * to); }

}  // namespace stage2d::xiangqi
