#pragma once

#include <array>
#include <cstdint>

#include "game/xiangqi/Types.h"

// Board geometry, piece codes and the constant tables of the Xiangqi engine.
//
// The board is a flat 16 x 16 byte array so that every step is an add and every
// bound test a table lookup: a square is 16 * row + column, the playing area is
// rows 3..12 and columns 3..11. Row 3 is Black's back rank, row 12 Red's. A board
// byte is 0 for empty or sideTag + type (Red 8..14, Black 16..22).

namespace stage2d::xiangqi {

constexpr int kBoardSize = 256;

// Piece types.
constexpr int kKing = 0;
constexpr int kAdvisor = 1;
constexpr int kBishop = 2;
constexpr int kKnight = 3;
constexpr int kRook = 4;
constexpr int kCannon = 5;
constexpr int kPawn = 6;

constexpr int sideTag(Side side) { return 8 + 8 * side; }
constexpr int opponentTag(Side side) { return 16 - 8 * side; }
constexpr int pieceType(int code) { return code & 7; }

constexpr Square squareAt(int row, int column) { return Square(16 * row + column); }
constexpr int squareRow(Square square) { return square >> 4; }
constexpr int squareColumn(Square square) { return square & 15; }

// Red steps towards row 3, Black towards row 12.
constexpr Square forwardSquare(Square square, Side side) { return square - 16 + 32 * side; }
constexpr bool inOwnHalf(Square square, Side side) { return (square & 0x80) != (side << 7); }
constexpr bool inFarHalf(Square square, Side side) { return (square & 0x80) == (side << 7); }
// Column c becomes 14 - c, the row is kept.
constexpr Square mirror(Square square) { return Square((square & 0xF0) + 14 - (square & 0x0F)); }
constexpr Move mirrorMove(Move move) { return encodeMove(mirror(moveFrom(move)), mirror(moveTo(move))); }
constexpr bool sameRow(Square a, Square b) { return ((a ^ b) & 0xF0) == 0; }
constexpr bool sameColumn(Square a, Square b) { return ((a ^ b) & 0x0F) == 0; }

using SquareTable = std::array<uint8_t, kBoardSize>;

namespace detail {

constexpr SquareTable makeInBoard() {
    SquareTable t{};
    for (int r = 3; r <= 12; ++r)
        for (int c = 3; c <= 11; ++c) t[squareAt(r, c)] = 1;
    return t;
}

constexpr SquareTable makeInFort() {
    SquareTable t{};
    for (int c = 6; c <= 8; ++c) {
        for (int r = 3; r <= 5; ++r) t[squareAt(r, c)] = 1;
        for (int r = 10; r <= 12; ++r) t[squareAt(r, c)] = 1;
    }
    return t;
}

constexpr SquareTable makeStartBoard() {
    SquareTable t{};
    constexpr uint8_t back[9] = {4, 3, 2, 1, 0, 1, 2, 3, 4};
    for (int c = 0; c < 9; ++c) {
        t[squareAt(3, 3 + c)] = static_cast<uint8_t>(16 + back[c]);
        t[squareAt(12, 3 + c)] = static_cast<uint8_t>(8 + back[c]);
    }
    t[squareAt(5, 4)] = t[squareAt(5, 10)] = 16 + kCannon;
    t[squareAt(10, 4)] = t[squareAt(10, 10)] = 8 + kCannon;
    for (int c = 3; c <= 11; c += 2) {
        t[squareAt(6, c)] = 16 + kPawn;
        t[squareAt(9, c)] = 8 + kPawn;
    }
    return t;
}

// Piece-square values from Red's point of view, rows 3..12 by columns 3..11.
// Material is included (a rook is about 200, a knight or cannon about 90 to 100).
using RankTable = uint8_t[10][9];

constexpr RankTable kKnightRanks = {
    {90, 90, 90, 96, 90, 96, 90, 90, 90},      {90, 96, 103, 97, 94, 97, 103, 96, 90},
    {92, 98, 99, 103, 99, 103, 99, 98, 92},    {93, 108, 100, 107, 100, 107, 100, 108, 93},
    {90, 100, 99, 103, 104, 103, 99, 100, 90}, {90, 98, 101, 102, 103, 102, 101, 98, 90},
    {92, 94, 98, 95, 98, 95, 98, 94, 92},      {93, 92, 94, 95, 92, 95, 94, 92, 93},
    {85, 90, 92, 93, 78, 93, 92, 90, 85},      {88, 85, 90, 88, 90, 88, 90, 85, 88},
};

constexpr RankTable kRookRanks = {
    {206, 208, 207, 213, 214, 213, 207, 208, 206}, {206, 212, 209, 216, 233, 216, 209, 212, 206},
    {206, 208, 207, 214, 216, 214, 207, 208, 206}, {206, 213, 213, 216, 216, 216, 213, 213, 206},
    {208, 211, 211, 214, 215, 214, 211, 211, 208}, {208, 212, 212, 214, 215, 214, 212, 212, 208},
    {204, 209, 204, 212, 214, 212, 204, 209, 204}, {198, 208, 204, 212, 212, 212, 204, 208, 198},
    {200, 208, 206, 212, 200, 212, 206, 208, 200}, {194, 206, 204, 212, 200, 212, 204, 206, 194},
};

constexpr RankTable kCannonRanks = {
    {100, 100, 96, 91, 90, 91, 96, 100, 100}, {98, 98, 96, 92, 89, 92, 96, 98, 98},
    {97, 97, 96, 91, 92, 91, 96, 97, 97},     {96, 99, 99, 98, 100, 98, 99, 99, 96},
    {96, 96, 96, 96, 100, 96, 96, 96, 96},    {95, 96, 99, 96, 100, 96, 99, 96, 95},
    {96, 96, 96, 96, 96, 96, 96, 96, 96},     {97, 96, 100, 99, 101, 99, 100, 96, 97},
    {96, 97, 98, 98, 98, 98, 98, 97, 96},     {96, 96, 97, 99, 99, 99, 97, 96, 96},
};

constexpr RankTable kPawnRanks = {
    {9, 9, 9, 11, 13, 11, 9, 9, 9},       {19, 24, 34, 42, 44, 42, 34, 24, 19}, {19, 24, 32, 37, 37, 37, 32, 24, 19},
    {19, 23, 27, 29, 30, 29, 27, 23, 19}, {14, 18, 20, 27, 29, 27, 20, 18, 14}, {7, 0, 13, 0, 16, 0, 13, 0, 7},
    {7, 0, 7, 0, 15, 0, 7, 0, 7},         {0, 0, 0, 0, 0, 0, 0, 0, 0},          {0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0},
};

struct SparseValue {
    int row, column, value;
};

constexpr SparseValue kKingValues[] = {{10, 6, 1}, {10, 7, 1},  {10, 8, 1},  {11, 6, 2}, {11, 7, 2},
                                       {11, 8, 2}, {12, 6, 11}, {12, 7, 15}, {12, 8, 11}};
constexpr SparseValue kAdvisorValues[] = {{10, 6, 20}, {10, 8, 20}, {11, 7, 23}, {12, 6, 20}, {12, 8, 20}};
constexpr SparseValue kBishopValues[] = {{8, 5, 20},   {8, 9, 20},  {10, 3, 18}, {10, 7, 23},
                                         {10, 11, 18}, {12, 5, 20}, {12, 9, 20}};

constexpr std::array<SquareTable, 7> makePieceValues() {
    std::array<SquareTable, 7> t{};
    for (const auto& v : kKingValues) t[kKing][squareAt(v.row, v.column)] = static_cast<uint8_t>(v.value);
    for (const auto& v : kAdvisorValues) t[kAdvisor][squareAt(v.row, v.column)] = static_cast<uint8_t>(v.value);
    for (const auto& v : kBishopValues) t[kBishop][squareAt(v.row, v.column)] = static_cast<uint8_t>(v.value);
    for (int r = 0; r < 10; ++r) {
        for (int c = 0; c < 9; ++c) {
            const int q = squareAt(r + 3, c + 3);
            t[kKnight][q] = kKnightRanks[r][c];
            t[kRook][q] = kRookRanks[r][c];
            t[kCannon][q] = kCannonRanks[r][c];
            t[kPawn][q] = kPawnRanks[r][c];
        }
    }
    return t;
}

}  // namespace detail

// 1 on the 90 playing squares.
inline constexpr SquareTable inBoard = detail::makeInBoard();
// 1 on the 18 palace squares.
inline constexpr SquareTable inFort = detail::makeInFort();
// The start position, Red to move.
inline constexpr SquareTable startBoard = detail::makeStartBoard();
// pieceValues[type][square] from Red's side; a Black piece on q is worth
// pieceValues[type][254 - q] (the board turned by 180 degrees).
inline constexpr std::array<SquareTable, 7> pieceValues = detail::makePieceValues();

}  // namespace stage2d::xiangqi
