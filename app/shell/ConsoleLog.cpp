/*
 * Keeps a bounded queue of output pieces and tells the caller how to update a view of it without
 * redrawing everything. Lengths are counted in code points, while cutting needs the matching byte
 * offset, so the helpers translate between the two.
 */
#include "app/shell/ConsoleLog.h"

namespace stage2d {

namespace {

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The byte offset where the character numbered `characters` begins.
std::size_t byteOffsetOfCharacter(const std::string& text, std::size_t characters) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isContinuation(static_cast<unsigned char>(text[i]))) continue;
        if (seen == characters) return i;
        ++seen;
    }
    return text.size();
}

}  // namespace

std::size_t ConsoleLog::characterCount(const std::string& text) {
    std::size_t count = 0;
    for (const char c : text) count += isContinuation(static_cast<unsigned char>(c)) ? 0 : 1;
    return count;
}

ConsoleLog::Change ConsoleLog::trace(const std::string& text) {
    Piece piece{text, characterCount(text)};
    // Tested before the counter goes up, so the counts 0, 1 and 2 mark the pieces that stay whole.
    if (_traceCount >= kWholePieces && piece.characters > kLongPiece) {
        piece.text = text.substr(0, byteOffsetOfCharacter(text, kCutPiece)) + " ...";
        // The 4 is the length of " ...", so a cut piece counts 4092 + 4 = 4096 characters.
        piece.characters = kCutPiece + 4;
    }
    ++_traceCount;

    Change change;
    // Copied before the move below empties the piece.
    change.appended = piece.text;
    _pieces.push_back(std::move(piece));
    // One piece at most per call, so 199 stay after the trimming.
    if (_pieces.size() >= kPieceLimit) {
        change.removedCharacters = _pieces.front().characters;
        _pieces.pop_front();
    }
    return change;
}

void ConsoleLog::clear() { _pieces.clear(); }

std::string ConsoleLog::text() const {
    std::string joined;
    for (const Piece& piece : _pieces) joined += piece.text;
    return joined;
}

}  // namespace stage2d
