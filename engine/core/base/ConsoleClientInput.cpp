#include "core/base/ConsoleClientInput.h"

#include "foundation/base/Base64.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace stage2d {

ConsoleUpload::~ConsoleUpload() {
    if (_out >= 0) {
        ::close(_out);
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
    _temporary = "." + _name + ".upload-" + std::to_string(::getpid()) + "-" + std::to_string(clientFd);
    _out = ::openat(_folder, _temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    return _out >= 0;
}

void ConsoleUpload::addDataByte(char byte, std::size_t maxBytes) {
    _group[_groupLength++] = byte;
    if (_groupLength < sizeof(_group)) return;
    _groupLength = 0;
    unsigned char* decoded = nullptr;
    const int length = base64Decode(reinterpret_cast<const unsigned char*>(_group), sizeof(_group), &decoded);
    if (length > 0 && !_tooLarge) {
        _written += static_cast<std::size_t>(length);
        if (_written > maxBytes) {
            _tooLarge = true;
        } else if (::write(_out, decoded, static_cast<std::size_t>(length)) != length) {
            _tooLarge = true;  // a failed write is as good as a refused one
        }
    }
    std::free(decoded);
}

bool ConsoleUpload::finish() {
    // An incomplete last group is dropped.
    ::close(_out);
    _out = -1;
    if (!_tooLarge && ::renameat(_folder, _temporary.c_str(), _folder, _name.c_str()) == 0) return true;
    ::unlinkat(_folder, _temporary.c_str(), 0);
    return false;
}

}  // namespace stage2d
