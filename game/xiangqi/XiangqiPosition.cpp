#include "game/xiangqi/XiangqiPosition.h"

#include <cassert>
#include <cstring>

#include "game/xiangqi/KeyTables.h"

namespace stage2d::xiangqi {

namespace {

// For each diagonal neighbour of the king (the knight's leg seen from the king),
// the two knight squares behind it.
constexpr int kCheckDiagonals[4] = {-17, -15, +15, +17};
constexpr int knightCheckSteps[4][2] = {{-33, -18}, {-31, -14}, {+14, +31}, {+18, +33}};
constexpr int kLineSteps[4] = {-16, -1, +1, +16};

// Value of `code` standing on `square`, for the side's own sum.
inline int squareValue(Square square, int code) {
    const int type = pieceType(code);
    return code < 16 ? pieceValues[type][square] : pieceValues[type][254 - square];
}

// Only piece codes on playing squares reach the key and value tables.
inline bool isPieceOnBoard(Square square, int code) {
    return inBoard[square] && ((code >= 8 && code <= 14) || (code >= 16 && code <= 22));
}

}  // namespace

bool isSquareAttacked(const uint8_t* board, Square kingSquare, Side side) {
    // The hottest function of the engine: the scan works on a plain board offset,
    // which the compiler treats as an induction variable where it would not see
    // through the Square conversions.
    const int kingSq = kingSquare;
    const int enemy = opponentTag(side);

    const int pawn = enemy + kPawn;
    if (board[forwardSquare(kingSquare, side)] == pawn || board[kingSq - 1] == pawn || board[kingSq + 1] == pawn)
        return true;

    const int knight = enemy + kKnight;
    for (int i = 0; i < 4; ++i) {
        if (board[kingSq + kCheckDiagonals[i]] != 0) continue;  // leg blocked
        if (board[kingSq + knightCheckSteps[i][0]] == knight || board[kingSq + knightCheckSteps[i][1]] == knight)
            return true;
    }

    const int rook = enemy + kRook;
    const int king = enemy + kKing;
    const int cannon = enemy + kCannon;
    for (int step : kLineSteps) {
        int sq = kingSq + step;
        while (inBoard[sq] && board[sq] == 0) sq += step;
        if (!inBoard[sq]) continue;
        // The first piece met; the kings may not face each other on an open file.
        if (board[sq] == rook || board[sq] == king) return true;
        sq += step;
        while (inBoard[sq] && board[sq] == 0) sq += step;
        if (inBoard[sq] && board[sq] == cannon) return true;
    }
    return false;
}

Square XiangqiPosition::kingSquare(Side forSide) const {
    const int king = sideTag(forSide) + kKing;
    // The king lives in its palace; look there first and fall back to the board.
    const int firstRow = forSide == kRed ? 10 : 3;
    for (int row = firstRow; row < firstRow + 3; ++row)
        for (int column = 6; column <= 8; ++column)
            if (board[squareAt(row, column)] == king) return squareAt(row, column);
    for (Square sq = Square(0); sq < kBoardSize; ++sq)
        if (board[sq] == king) return sq;
    return kNoSquare;
}

void XiangqiPosition::clearPosition() {
    side = kRed;
    std::memset(board, 0, sizeof board);
    redValue = 0;
    blackValue = 0;
    distance = 0;
    key = PositionKey{};
}

void XiangqiPosition::setStartPosition() {
    clearPosition();
    for (Square sq = Square(0); sq < kBoardSize; ++sq)
        if (startBoard[sq] != 0) addPiece(sq, startBoard[sq]);
    resetHistory();
}

void XiangqiPosition::resetHistory() {
    history[0] = MoveRecord{0, 0, static_cast<uint8_t>(isKingAttacked() ? 1 : 0), key.index};
    moveCount = 1;
}

void XiangqiPosition::keepRecentHistory(int room) {
    static_assert(kRecentHistory + 1 < kHistorySize);
    if (moveCount + room < kHistorySize || moveCount <= kRecentHistory + 1) return;
    const int first = moveCount - kRecentHistory;
    std::memmove(&history[1], &history[first], kRecentHistory * sizeof(MoveRecord));
    history[0] = MoveRecord{0, 0, 0, history[1].keyBefore};
    moveCount = kRecentHistory + 1;
}

void XiangqiPosition::addPiece(Square square, int code) {
    assert(isPieceOnBoard(square, code));
    board[square] = static_cast<uint8_t>(code);
    if (code < 16)
        redValue += squareValue(square, code);
    else
        blackValue += squareValue(square, code);
    key ^= keyTables().pieces[keyPieceIndex(code)][square];
}

void XiangqiPosition::removePiece(Square square, int code) {
    assert(isPieceOnBoard(square, code) && board[square] == code);
    board[square] = 0;
    if (code < 16)
        redValue -= squareValue(square, code);
    else
        blackValue -= squareValue(square, code);
    key ^= keyTables().pieces[keyPieceIndex(code)][square];
}

int XiangqiPosition::applyMove(Move move) {
    const Square from = moveFrom(move);
    const Square to = moveTo(move);
    const int captured = board[to];
    if (captured != 0) removePiece(to, captured);
    const int piece = board[from];
    addPiece(to, piece);
    removePiece(from, piece);
    return captured;
}

void XiangqiPosition::revertMove(Move move, int captured) {
    const Square from = moveFrom(move);
    const Square to = moveTo(move);
    const int piece = board[to];
    addPiece(from, piece);
    removePiece(to, piece);
    if (captured != 0) addPiece(to, captured);
}

void XiangqiPosition::switchSide() {
    side = opponent(side);
    key ^= keyTables().sideKey;
}

bool XiangqiPosition::playMove(Move move) {
    // The history lives inside the record: a full one refuses the move rather than
    // overrun. A move must also name a piece and two distinct playing squares,
    // otherwise applyMove would corrupt the board.
    if (historyFull() || move < 0 || move > 0xFFFF) return false;
    const Square from = moveFrom(move);
    const Square to = moveTo(move);
    if (from == to || !inBoard[from] || !inBoard[to] || board[from] == 0) return false;

    const uint32_t before = key.index;
    const int captured = applyMove(move);
    if (isKingAttacked()) {
        revertMove(move, captured);
        return false;
    }
    switchSide();
    history[moveCount] = MoveRecord{static_cast<uint16_t>(move), static_cast<uint8_t>(captured),
                                    static_cast<uint8_t>(isKingAttacked() ? 1 : 0), before};
    ++moveCount;
    ++distance;
    return true;
}

void XiangqiPosition::unplayMove() {
    assert(moveCount > 1 && history[moveCount - 1].move != 0);
    --distance;
    --moveCount;
    switchSide();
    revertMove(Move(history[moveCount].move), history[moveCount].captured);
}

bool XiangqiPosition::playNullMove() {
    if (historyFull()) return false;
    const uint32_t before = key.index;
    switchSide();
    history[moveCount] = MoveRecord{0, 0, 0, before};
    ++moveCount;
    ++distance;
    return true;
}

void XiangqiPosition::unplayNullMove() {
    assert(moveCount > 1 && history[moveCount - 1].move == 0);
    --distance;
    --moveCount;
    switchSide();
}

bool XiangqiPosition::isKingAttacked() const {
    const Square king = kingSquare(side);
    return king != kNoSquare && isSquareAttacked(board, king, side);
}

int XiangqiPosition::evaluate() const { return (side == kRed ? redValue - blackValue : blackValue - redValue) + 3; }

int XiangqiPosition::repetitionStatus(int times) const {
    bool ownTurn = false;
    bool ownAllChecks = true;
    bool otherAllChecks = true;
    for (int i = moveCount - 1; i >= 0; --i) {
        const MoveRecord& entry = history[i];
        if (entry.move == 0 || entry.captured != 0) break;
        if (ownTurn) {
            ownAllChecks = ownAllChecks && entry.givesCheck;
            if (entry.keyBefore == key.index && --times == 0)
                return 1 + (ownAllChecks ? 2 : 0) + (otherAllChecks ? 4 : 0);
        } else {
            otherAllChecks = otherAllChecks && entry.givesCheck;
        }
        ownTurn = !ownTurn;
    }
    return 0;
}

void XiangqiPosition::mirrorPosition(XiangqiPosition& out) const {
    // Copied first so that a position may be mirrored into itself.
    uint8_t pieces[kBoardSize];
    std::memcpy(pieces, board, sizeof pieces);
    const Side sideToMove = side;
    out.clearPosition();
    for (Square sq = Square(0); sq < kBoardSize; ++sq)
        if (pieces[sq] != 0) out.addPiece(mirror(sq), pieces[sq]);
    if (sideToMove == kBlack) out.switchSide();
    out.resetHistory();
}

}  // namespace stage2d::xiangqi
