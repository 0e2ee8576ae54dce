#include "game/xiangqi/MoveGeneration.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace stage2d::xiangqi {

namespace {

constexpr int kingSteps[4] = {-16, -1, +1, +16};
constexpr int advisorSteps[4] = {-17, -15, +15, +17};
// Two knight steps per leg, the leg being the matching king step.
constexpr int knightSteps[4][2] = {{-33, -31}, {-18, +14}, {-14, +18}, {+31, +33}};

// Indexed by to - from + 256.
constexpr std::array<uint8_t, 512> makeMoveSpan() {
    std::array<uint8_t, 512> t{};
    for (int d : {-16, -1, +1, +16}) t[d + 256] = 1;
    for (int d : {-17, -15, +15, +17}) t[d + 256] = 2;
    for (int d : {-34, -30, +30, +34}) t[d + 256] = 3;
    return t;
}
constexpr std::array<int8_t, 512> makeKnightLeg() {
    std::array<int8_t, 512> t{};
    for (int d : {-33, -31}) t[d + 256] = -16;
    for (int d : {-18, +14}) t[d + 256] = -1;
    for (int d : {-14, +18}) t[d + 256] = +1;
    for (int d : {+31, +33}) t[d + 256] = +16;
    return t;
}
constexpr std::array<uint8_t, 512> moveSpan = makeMoveSpan();
constexpr std::array<int8_t, 512> knightLeg = makeKnightLeg();

// By piece code: king 5, advisor 1, bishop 1, knight 3, rook 4, cannon 3, pawn 2.
constexpr std::array<uint8_t, 32> makeCaptureValue() {
    std::array<uint8_t, 32> t{};
    constexpr uint8_t byType[7] = {5, 1, 1, 3, 4, 3, 2};
    for (int type = 0; type < 7; ++type) {
        t[8 + type] = byType[type];
        t[16 + type] = byType[type];
    }
    return t;
}
constexpr std::array<uint8_t, 32> captureValue = makeCaptureValue();

// Collects the moves of the side to move into the caller's array. The count
// stays in the collector (a local the compiler keeps in a register) rather than
// in the list, whose move stores it would otherwise have to reload it after.
class MoveCollector {
public:
    MoveCollector(const uint8_t* board, Side side, Move* out, bool capturesOnly)
        : board_(board), own_(sideTag(side)), enemy_(opponentTag(side)), out_(out), capturesOnly_(capturesOnly) {}

    // A step or jump target: any square not holding an own piece; with capturesOnly
    // only one holding an enemy piece.
    void target(Square from, Square to) {
        const int piece = board_[to];
        if (capturesOnly_ ? (piece & enemy_) != 0 : (piece & own_) == 0) add(from, to);
    }
    // A slide onto an empty square.
    void quiet(Square from, Square to) { add(from, to); }
    // The occupied square that ends a slide: taken when it holds an enemy piece.
    void capture(Square from, Square to) {
        if (board_[to] & enemy_) add(from, to);
    }
    bool capturesOnly() const { return capturesOnly_; }
    int count() const { return count_; }

private:
    void add(Square from, Square to) { out_[count_++] = encodeMove(from, to); }

    const uint8_t* board_;
    int own_;
    int enemy_;
    Move* out_;
    bool capturesOnly_;
    int count_ = 0;
};

}  // namespace

namespace {

void generatePieceMoves(MoveCollector& moves, const uint8_t* board, Side side, Square from, int piece) {
    const bool capturesOnly = moves.capturesOnly();
    switch (pieceType(piece)) {
        case kKing:
            for (int d : kingSteps)
                if (inFort[from + d]) moves.target(from, from + d);
            break;
        case kAdvisor:
            for (int d : advisorSteps)
                if (inFort[from + d]) moves.target(from, from + d);
            break;
        case kBishop:
            for (int d : advisorSteps) {
                const Square eye = from + d;
                // The target is tested too: a bishop set up off its usual points
                // (row 11, say) would otherwise jump off the board.
                if (inBoard[eye] && inOwnHalf(eye, side) && board[eye] == 0 && inBoard[eye + d])
                    moves.target(from, eye + d);
            }
            break;
        case kKnight:
            for (int leg = 0; leg < 4; ++leg) {
                if (board[from + kingSteps[leg]] != 0) continue;  // the leg is blocked
                for (int d : knightSteps[leg])
                    if (inBoard[from + d]) moves.target(from, from + d);
            }
            break;
        case kRook:
            for (int d : kingSteps) {
                int to = from + d;  // slides step plain offsets: the compiler keeps them in registers
                for (; inBoard[to] && board[to] == 0; to += d)
                    if (!capturesOnly) moves.quiet(from, Square(to));
                if (inBoard[to]) moves.capture(from, Square(to));
            }
            break;
        case kCannon:
            for (int d : kingSteps) {
                int to = from + d;
                for (; inBoard[to] && board[to] == 0; to += d)
                    if (!capturesOnly) moves.quiet(from, Square(to));
                if (!inBoard[to]) continue;
                // Over the screen to the next piece.
                for (to += d; inBoard[to] && board[to] == 0; to += d) {}
                if (inBoard[to]) moves.capture(from, Square(to));
            }
            break;
        case kPawn: {
            const Square ahead = forwardSquare(from, side);
            if (inBoard[ahead]) moves.target(from, ahead);
            if (inFarHalf(from, side)) {
                if (inBoard[from - 1]) moves.target(from, from - 1);
                if (inBoard[from + 1]) moves.target(from, from + 1);
            }
            break;
        }
        default:
            break;
    }
}

}  // namespace

void generateMoves(const XiangqiPosition& position, MoveList& list, bool capturesOnly) {
    static_assert(std::endian::native == std::endian::little, "the square scan reads the board in words");
    const uint8_t* board = position.board;
    const Side side = position.side;
    MoveCollector moves(board, side, list.moves, capturesOnly);

    // Pieces only stand on rows 3..12. Eight squares at a time: every byte holding
    // a piece of the side to move has its side-tag bit set, and only that bit
    // survives the mask, so the squares come out in ascending order.
    const uint64_t tagMask = 0x0101010101010101ull * static_cast<uint64_t>(sideTag(side));
    for (int base = squareAt(3, 0); base < squareAt(13, 0); base += 8) {
        uint64_t word;
        std::memcpy(&word, board + base, sizeof word);
        for (uint64_t hits = word & tagMask; hits != 0; hits &= hits - 1) {
            const Square from = Square(base + (std::countr_zero(hits) >> 3));
            generatePieceMoves(moves, board, side, from, board[from]);
        }
    }
    list.count = moves.count();
}

bool isPseudoLegal(const XiangqiPosition& position, Move move) {
    if (move < 0 || move > 0xFFFF) return false;
    const Square from = moveFrom(move);
    const Square to = moveTo(move);
    if (!inBoard[to]) return false;
    const uint8_t* board = position.board;
    const int own = sideTag(position.side);
    const int piece = board[from];
    if ((piece & own) == 0 || (board[to] & own) != 0) return false;

    const int offset = to - from + 256;
    switch (pieceType(piece)) {
        case kKing:
            return inFort[to] && moveSpan[offset] == 1;
        case kAdvisor:
            return inFort[to] && moveSpan[offset] == 2;
        case kBishop:
            return ((from ^ to) & 0x80) == 0 && moveSpan[offset] == 3 && board[(int(from) + int(to)) / 2] == 0;
        case kKnight: {
            const int leg = knightLeg[offset];
            return leg != 0 && board[from + leg] == 0;
        }
        case kRook:
        case kCannon: {
            int step;
            if (sameRow(from, to))
                step = to < from ? -1 : 1;
            else if (sameColumn(from, to))
                step = to < from ? -16 : 16;
            else
                return false;
            int sq = from + step;
            while (sq != to && board[sq] == 0) sq += step;
            if (sq == to) return board[to] == 0 || pieceType(piece) == kRook;
            // A piece stands between: only a cannon capturing over exactly one screen.
            if (pieceType(piece) != kCannon || board[to] == 0) return false;
            for (sq += step; sq != to; sq += step)
                if (board[sq] != 0) return false;
            return true;
        }
        case kPawn:
            if (inFarHalf(to, position.side) && (to == from - 1 || to == from + 1)) return true;
            return to == forwardSquare(from, position.side);
        default:
            return false;
    }
}

int mvvLva(const XiangqiPosition& position, Move move) {
    return 8 * captureValue[position.board[moveTo(move)]] - captureValue[position.board[moveFrom(move)]];
}

bool hasNoEscape(const XiangqiPosition& position) {
    MoveList moves;
    generateMoves(position, moves, false);
    uint8_t board[kBoardSize];
    std::memcpy(board, position.board, sizeof board);
    const Square king = position.kingSquare(position.side);
    for (const Move move : moves)
        if (leavesKingSafe(board, position.side, king, move)) return false;
    return true;
}

}  // namespace stage2d::xiangqi
