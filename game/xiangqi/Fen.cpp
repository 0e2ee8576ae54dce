/*
 * Parses a FEN string into a position and refuses text that breaks the format or the piece limits.
 * The text is split into fields, the board field is walked into a plain local array while pieces
 * are counted, and the remaining fields are checked. Only then is a position built from the array
 * and tested for an illegal check. The caller's position is assigned as the very last step, so a
 * failed read leaves it as it was and only sets the error text.
 */
#include "game/xiangqi/Fen.h"

#include <cctype>
#include <vector>

namespace stage2d::xiangqi {

namespace {

// Piece type of a FEN letter (upper or lower case), or -1.
int typeOfLetter(char letter) {
    // The cast matters because tolower is undefined for negative char values, which bytes above
    // 127 can be. Bishop and knight each have two accepted letters.
    switch (std::tolower(static_cast<unsigned char>(letter))) {
        case 'k':
            return kKing;
        case 'a':
            return kAdvisor;
        case 'b':
        case 'e':
            return kBishop;
        case 'n':
        case 'h':
            return kKnight;
        case 'r':
            return kRook;
        case 'c':
            return kCannon;
        case 'p':
            return kPawn;
        default:
            return -1;
    }
}

// Both arrays are indexed by piece type, so their order must follow kKing to kPawn.
constexpr int kMaxOfType[7] = {1, 2, 2, 2, 2, 2, 5};
constexpr const char* kTypeNames[7] = {"king", "advisor", "bishop", "knight", "rook", "cannon", "pawn"};

// Runs of whitespace count as one separator, and blank text gives no fields. The views point into
// text, which must outlive them.
std::vector<std::string_view> splitFields(std::string_view text) {
    std::vector<std::string_view> fields;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        const size_t start = i;
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        if (i > start) fields.push_back(text.substr(start, i - start));
    }
    return fields;
}

bool isNumber(std::string_view field) {
    // Nine digits at most keeps the number within a 32-bit int.
    if (field.empty() || field.size() > 9) return false;
    for (char c : field)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

bool readFen(std::string_view text, XiangqiPosition& out, std::string& error) {
    const std::vector<std::string_view> fields = splitFields(text);
    if (fields.size() < 2) {
        error = "FEN needs a board and a side to move";
        return false;
    }
    if (fields.size() > 6) {
        error = "FEN has too many fields";
        return false;
    }

    uint8_t board[kBoardSize] = {};
    int counts[2][7] = {};
    // Row and column are board coordinates: the first rank is row 3 and the first file column 3.
    // Messages print row - 2, so row 3 is reported as rank 1.
    int row = 3;
    int column = 3;
    for (char c : fields[0]) {
        if (c == '/') {
            // Column 12 is one past the last file, so a full rank ends exactly there: "9" moves
            // from 3 to 12, while "8" stops at 11 and is refused.
            if (column != 12) {
                error = "FEN rank " + std::to_string(row - 2) + " does not have 9 files";
                return false;
            }
            if (++row > 12) {
                error = "FEN board has more than 10 ranks";
                return false;
            }
            column = 3;
        } else if (c >= '1' && c <= '9') {
            column += c - '0';
            if (column > 12) {
                error = "FEN rank " + std::to_string(row - 2) + " has more than 9 files";
                return false;
            }
        } else {
            const int type = typeOfLetter(c);
            if (type < 0) {
                error = std::string("FEN board has an unknown character '") + c + "'";
                return false;
            }
            // This has to come before the board write, or a tenth piece would land outside the
            // playing area.
            if (column > 11) {
                error = "FEN rank " + std::to_string(row - 2) + " has more than 9 files";
                return false;
            }
            const Side side = std::isupper(static_cast<unsigned char>(c)) ? kRed : kBlack;
            if (++counts[side][type] > kMaxOfType[type]) {
                error = std::string("FEN has too many ") + (side == kRed ? "Red " : "Black ") + kTypeNames[type] + "s";
                return false;
            }
            board[squareAt(row, column)] = static_cast<uint8_t>(sideTag(side) + type);
            ++column;
        }
    }
    if (row != 12 || column != 12) {
        error = "FEN board does not have 10 ranks of 9 files";
        return false;
    }
    for (const Side side : {kRed, kBlack}) {
        // More than one king was refused while counting, so only zero can fail here. The check
        // test below needs both king squares.
        if (counts[side][kKing] != 1) {
            error = std::string("FEN has no ") + (side == kRed ? "Red" : "Black") + " king";
            return false;
        }
    }

    Side sideToMove;
    if (fields[1] == "w" || fields[1] == "r") {
        sideToMove = kRed;
    } else if (fields[1] == "b") {
        sideToMove = kBlack;
    } else {
        error = "FEN side to move must be w, r or b";
        return false;
    }
    // The optional fields are checked for form only; their values do not enter the position.
    for (size_t i = 2; i < fields.size(); ++i) {
        if (fields[i] != "-" && !isNumber(fields[i])) {
            error = "FEN field " + std::to_string(i + 1) + " must be - or a number";
            return false;
        }
    }

    XiangqiPosition position;
    position.clearPosition();
    for (Square sq = Square(0); sq < kBoardSize; ++sq)
        if (board[sq] != 0) position.addPiece(sq, board[sq]);
    // The side that has just moved may not have left its king attacked.
    if (isSquareAttacked(position.board, position.kingSquare(opponent(sideToMove)), opponent(sideToMove))) {
        error = "FEN side not to move is in check";
        return false;
    }
    // Pieces are placed before the side is switched, and the history is reset last, once the
    // position is complete.
    if (sideToMove == kBlack) position.switchSide();
    position.resetHistory();
    out = position;
    return true;
}

}  // namespace stage2d::xiangqi
