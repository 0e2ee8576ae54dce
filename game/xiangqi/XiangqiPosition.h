#pragma once

#include <cstdint>

#include "game/xiangqi/Board.h"
#include "game/xiangqi/MoveRecord.h"
#include "game/xiangqi/PositionKey.h"

namespace stage2d::xiangqi {

// The position record of the engine: board, incrementally kept value sums and key,
// and the history of moves since the last irreversible point. Plain data; copies
// are cheap and independent.
//
// A default-made record is the empty board, Red to move, with its base record.
// Invariants: redValue, blackValue and key always equal a fresh recomputation from
// board and side; moveCount >= 1 once set up; history[moveCount - 1].givesCheck
// tells whether the side to move is in check now. Pieces only ever stand on
// playing squares.
struct XiangqiPosition {
    static constexpr int kHistorySize = 256;
    // What keepRecentHistory keeps: more than the move-limit draw counts, so a
    // game past that limit stays past it.
    static constexpr int kRecentHistory = 128;

    Side side = kRed;
    uint8_t board[kBoardSize] = {};
    int redValue = 0;
    int blackValue = 0;
    int distance = 0;   // plies since the search root, 0 outside a search
    int moveCount = 1;  // history entries in use; entry 0 is the base record
    MoveRecord history[kHistorySize] = {};
    PositionKey key;

    // Side 0, empty board, values and key 0, distance 0.
    void clearPosition();
    // The start position, Red to move, with a fresh history.
    void setStartPosition();
    // Starts a new irreversible segment: only the base record remains.
    void resetHistory();
    // Makes room in a long history without captures: when `room` more records
    // would fill it, only the kRecentHistory most recent records stay, behind a
    // fresh base record. Repetitions further back are forgotten.
    void keepRecentHistory(int room);

    void addPiece(Square square, int code);
    void removePiece(Square square, int code);

    // Moves the piece without any check and without history; returns the captured
    // code (0 if none). revertMove is its exact inverse.
    int applyMove(Move move);
    void revertMove(Move move, int captured);

    void switchSide();

    // Plays a move reversibly. Refuses (false, position unchanged) a move that
    // leaves the mover's king attacked, including kings facing on an open file;
    // a move that names no piece or no playing square; and any move when the
    // history is full. Movement rules are not checked (see isPseudoLegal).
    bool playMove(Move move);
    // Takes back the last playMove; there must be one.
    void unplayMove();
    // Passes the turn (search only); false when the history is full.
    bool playNullMove();
    void unplayNullMove();

    // The king of the side to move is attacked (false when it has no king).
    bool isKingAttacked() const;
    // Whether the side to move is in check, as recorded by the last move.
    bool inCheck() const { return history[moveCount - 1].givesCheck != 0; }
    bool historyFull() const { return moveCount >= kHistorySize; }

    // Score from the side to move's point of view, 3 for having the move.
    int evaluate() const;

    // Looks back through the history for the position occurring `times` earlier
    // with the same side to move. 0 if not; otherwise 1, plus 2 when every move of
    // the side to move within the cycle gave check, plus 4 when every move of the
    // other side did. Null moves, captures and the base record end the look-back.
    int repetitionStatus(int times) const;

    // The left-right mirror of this position, with a fresh history, into `out`.
    void mirrorPosition(XiangqiPosition& out) const;

    // Square of the king of `side`, or kNoSquare when it has none.
    Square kingSquare(Side side) const;
};

// Whether a piece of `side` standing on `kingSq` is attacked on `board`: by a pawn,
// a knight whose leg is free, a rook or the other king on an open line, or a cannon
// over exactly one screen.
bool isSquareAttacked(const uint8_t* board, Square kingSq, Side side);

// Whether `move` leaves the king of `side` (on `kingSq`, kNoSquare for none)
// unattacked: the board bytes alone are changed for the test and restored.
// Equivalent to playMove's own-king test, without the cost of values, keys and
// history.
inline bool leavesKingSafe(uint8_t* board, Side side, Square kingSq, Move move) {
    const Square from = moveFrom(move);
    const Square to = moveTo(move);
    const uint8_t piece = board[from];
    const uint8_t captured = board[to];
    board[to] = piece;
    board[from] = 0;
    const Square king = from == kingSq ? to : kingSq;
    const bool safe = king == kNoSquare || !isSquareAttacked(board, king, side);
    board[from] = piece;
    board[to] = captured;
    return safe;
}

}  // namespace stage2d::xiangqi
