// Writes the sample game's opening book (res/xiangqi.dat) from a few well-known
// opening lines, each played out by the engine so that every book move is legal
// in its position.
//
// usage: make_book OUTPUT_FILE
//   (built as the target sample_make_book:
//    ninja -C build/test sample_make_book &&
//    build/test/tests/app/sample/sample_make_book samples/xiangqi/res/xiangqi.dat)
//
// A move is written as the game's own move texts: files a..i from Red's left,
// ranks 0..9 from Red's side ("h2e2" is the cannon to the centre). A book move's
// weight is the number of lines that play it in its position, so the main lines
// come up most often. The engine also finds each position's left-right mirror,
// so a line needs no mirrored twin.

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/xiangqi/Board.h"
#include "game/xiangqi/BookWriter.h"
#include "game/xiangqi/MoveGeneration.h"
#include "game/xiangqi/OpeningBook.h"

namespace {

using namespace stage2d::xiangqi;

const char* const kLines[] = {
    // Central cannon against screen horses.
    "h2e2 h9g7 h0g2 i9h9 i0h0 b9c7 c3c4 g6g5",
    "h2e2 h9g7 h0g2 i9h9 i0h0 b9c7 h0h6 h7i7",
    "h2e2 h9g7 h0g2 g6g5 i0h0 i9h9 b0c2 b9c7",
    // Central cannon against same-direction cannons.
    "h2e2 h7e7 h0g2 h9g7 i0h0 i9h9",
    // Central cannon against opposite-direction cannons.
    "h2e2 b7e7 h0g2 b9c7 i0h0 a9b9",
    // Elephant opening.
    "g0e2 g6g5 h0g2 h9g7 i0h0 i9h9",
    "g0e2 h7e7 h0g2 h9g7",
    // Pawn opening: against the pawn and against the cannon behind the pawn.
    "c3c4 g6g5 b0c2 h9g7",
    "c3c4 b7c7 h2e2 g9e7 h0g2 h9g7",
    // Horse opening.
    "b0c2 g6g5 c3c4 h9g7",
};

// "h2" -> the engine's square, or kNoSquare.
Square squareOf(char file, char rank) {
    if (file < 'a' || file > 'i' || rank < '0' || rank > '9') return kNoSquare;
    return squareAt(3 + ('9' - rank), 3 + (file - 'a'));
}

Move moveOf(const std::string& text) {
    if (text.size() != 4) return kNoMove;
    const Square from = squareOf(text[0], text[1]);
    const Square to = squareOf(text[2], text[3]);
    if (from == kNoSquare || to == kNoSquare) return kNoMove;
    return encodeMove(from, to);
}

std::vector<std::string> wordsOf(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : line + " ") {
        if (c != ' ') {
            word += c;
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    return words;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_book OUTPUT_FILE\n");
        return 2;
    }
    // Book moves in the order first met; equal (position, move) pairs add up.
    std::vector<BookEntry> entries;
    std::map<std::pair<uint32_t, uint16_t>, size_t> indexOf;
    for (const char* line : kLines) {
        XiangqiPosition position;
        position.setStartPosition();
        for (const std::string& text : wordsOf(line)) {
            const Move move = moveOf(text);
            if (move == kNoMove || !isPseudoLegal(position, move)) {
                std::fprintf(stderr, "make_book: %s is no move in the line \"%s\"\n", text.c_str(), line);
                return 1;
            }
            const BookEntry entry = bookEntryFor(position, move, 1);
            if (!position.playMove(move)) {
                std::fprintf(stderr, "make_book: %s leaves the king attacked in \"%s\"\n", text.c_str(), line);
                return 1;
            }
            const auto key = std::make_pair(entry.lock, entry.move);
            const auto found = indexOf.find(key);
            if (found == indexOf.end()) {
                indexOf.emplace(key, entries.size());
                entries.push_back(entry);
            } else {
                ++entries[found->second].weight;
            }
        }
    }
    if (!writeBookFile(argv[1], entries)) {
        std::fprintf(stderr, "make_book: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("%zu book moves written to %s\n", entries.size(), argv[1]);
    return 0;
}
