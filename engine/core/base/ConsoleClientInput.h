#pragma once

// What the console's server holds of one client's input between reads: the
// line being assembled and an upload whose data is still arriving. The server
// reads only what has arrived, so a client that stops in the middle of a line
// holds up neither the other clients nor the end of the server.
// Used by the console's server thread only.

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

namespace stage2d {

// A file being uploaded: its name until the blank after it, then base64 data
// decoded four characters at a time into a temporary file, which replaces the
// target when the data ends (its line feed, or the end of the client's
// stream) within the size cap. Destroyed unfinished (the server stopped), it
// removes the temporary file. The file is written through a buffered stream:
// a group decodes to three bytes at most, and a system call for each made a
// megabyte cost 350,000 of them.
class ConsoleUpload {
public:
    ConsoleUpload() = default;
    ~ConsoleUpload();
    ConsoleUpload(const ConsoleUpload&) = delete;
    ConsoleUpload& operator=(const ConsoleUpload&) = delete;

    bool readingName() const { return _out == nullptr; }
    std::string& name() { return _name; }
    // Opens the temporary file in `folder` for the name read; false when the
    // name or the folder cannot take a file.
    bool open(const std::string& folder, int clientFd);
    // One character of data; false once the data outgrew `maxBytes` (or a
    // write failed), after which the rest is only read.
    void addDataByte(char byte, std::size_t maxBytes);
    bool tooLarge() const { return _tooLarge; }
    // The data ended: the target is replaced unless the data was too large.
    // False when the file was not put in place.
    bool finish();

private:
    std::string _name;
    std::string _temporary;
    int _folder = -1;
    std::FILE* _out = nullptr;
    std::unique_ptr<char[]> _buffer;  // the stream's, alive while it is open
    char _group[4] = {};
    std::size_t _groupLength = 0;
    std::size_t _written = 0;
    bool _tooLarge = false;
};

struct ConsoleClientInput {
    // The current line so far (without its line feed).
    std::string line;
    // An over-long line: the rest of it is read and dropped.
    bool discarding = false;
    std::unique_ptr<ConsoleUpload> upload;
};

}  // namespace stage2d
