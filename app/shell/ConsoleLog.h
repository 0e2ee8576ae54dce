#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

namespace stage2d {

// What the console window shows: the pieces of output appended since the last
// clear, at most 199 of them after each append (the 200th removes the
// oldest), each cut to 4,092 characters and " ..." when longer than 4,096
// characters, except the first three pieces of the process, which stay whole.
// Characters are Unicode code points of UTF-8 text. The window mirrors this
// model: after each trace() it appends the piece and drops the characters the
// answer names from its start. Main thread only.
class ConsoleLog {
public:
    static constexpr std::size_t kPieceLimit = 200;
    static constexpr std::size_t kLongPiece = 4096;
    static constexpr std::size_t kCutPiece = 4092;
    static constexpr uint64_t kWholePieces = 3;

    struct Change {
        std::string appended;
        // Characters (code points) to delete from the start of the view.
        std::size_t removedCharacters = 0;
    };

    Change trace(const std::string& text);
    void clear();

    std::string text() const;
    std::size_t pieceCount() const { return _pieces.size(); }
    // trace() calls since the process began; clear() keeps it.
    uint64_t traceCount() const { return _traceCount; }

    // Code points of valid UTF-8 (continuation bytes are not counted).
    static std::size_t characterCount(const std::string& text);

private:
    struct Piece {
        std::string text;
        std::size_t characters = 0;
    };
    std::deque<Piece> _pieces;
    uint64_t _traceCount = 0;
};

}  // namespace stage2d
