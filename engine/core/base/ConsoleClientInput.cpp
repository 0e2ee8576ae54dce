#include "core/base/ConsoleClientInput.h"

#include "foundation/base/Base64.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace stage2d {

namespace {

// What the stream gathers before a write: large enough that the system calls
// cost nothing beside the decoding, small beside the 64 clients' uploads.
constexpr std::size_t kStreamBufferSize = 64 * 1024;

}  // namespace

ConsoleUpload::~ConsoleUpload() {
    if (_out) {
        std::fclose(_out);
        ::unlinkat(_folder, _temporary.c_str(), 0);
    }
    if (_folder >= 0) ::close(_folder);
}

bool ConsoleUpload::open(const std::string& folder, int clientFd) {
    // The name never leaves the folder: no separators (refused while it was
    // read), no "." or "..", and the final rename replaces a symbolic link
    // instead of following it.
    if (folder.empty() || _name.empty() || _name == "." || _name == "..") return false;
    _folder = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (_folder < 0) return false;
    // Without the target's name, so it fits the system's name limit whenever
    // the target does; the process and the connection keep two uploads apart.
    _temporary = ".upload-" + std::to_string(::getpid()) + "-" + std::to_string(clientFd);
    const int out = ::openat(_folder, _temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (out < 0) return false;
    _out = ::fdopen(out, "wb");
    if (!_out) {
        ::close(out);
        ::unlinkat(_folder, _temporary.c_str(), 0);
        return false;
    }
    // glibc ignores the size unless it is given the buffer too.
    _buffer = std::make_unique<char[]>(kStreamBufferSize);
    std::setvbuf(_out, _buffer.get(), _IOFBF, kStreamBufferSize);
    return true;
}

void ConsoleUpload::addDataByte(char byte, std::size_t maxBytes) {
    _group[_groupLength++] = byte;
    if (_groupLength < sizeof(_group)) return;
    _groupLength = 0;
    if (_tooLarge) return;
    unsigned char decoded[sizeof(_group) / 4 * 3 + 1];
    unsigned int length = 0;
    if (base64DecodeInto(reinterpret_cast<const unsigned char*>(_group), sizeof(_group), decoded, &length) != 0 ||
        length == 0) {
        return;
    }
    _written += length;
    if (_written > maxBytes) {
        _tooLarge = true;
    } else if (std::fwrite(decoded, 1, length, _out) != length) {
        _tooLarge = true;  // a failed write is as good as a refused one
    }
}

bool ConsoleUpload::finish() {
    // An incomplete last group is dropped. What the stream still holds is
    // written now, and a failure to write it fails the upload.
    if (std::fclose(_out) != 0) _tooLarge = true;
    _out = nullptr;
    if (!_tooLarge && ::renameat(_folder, _temporary.c_str(), _folder, _name.c_str()) == 0) return true;
    ::unlinkat(_folder, _temporary.c_str(), 0);
    return false;
}

}  // namespace stage2d
