#include "core/base/ConsoleClientOutput.h"

#include <sys/socket.h>

#include <cerrno>

namespace stage2d {

namespace {

// Bytes sent now without waiting: 0 when the socket takes nothing at the
// moment, -1 when the connection failed.
long sendNow(int fd, const char* data, std::size_t length) {
    for (;;) {
        const ssize_t sent = ::send(fd, data, length, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent >= 0) return static_cast<long>(sent);
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

}  // namespace

void ConsoleClientOutput::write(int fd, const char* data, std::size_t length, std::size_t limit) {
    if (_refused || _failed || length == 0) return;
    if (!hasPending()) {
        _pending.clear();
        _sent = 0;
        const long sent = sendNow(fd, data, length);
        if (sent < 0) {
            // The reading side sees the end too; nothing more goes out.
            _failed = true;
            return;
        }
        _pending.append(data + sent, length - static_cast<std::size_t>(sent));
        return;
    }
    if (pendingBytes() >= limit) {
        _refused = true;
        return;
    }
    _pending.append(data, length);
}

bool ConsoleClientOutput::flush(int fd) {
    if (_failed) return false;
    if (!hasPending()) return true;
    const long sent = sendNow(fd, _pending.data() + _sent, pendingBytes());
    if (sent < 0) {
        _failed = true;
        return false;
    }
    _sent += static_cast<std::size_t>(sent);
    if (!hasPending()) {
        _pending.clear();
        _sent = 0;
    } else if (_sent >= (std::size_t{1} << 16) && _sent * 2 >= _pending.size()) {
        // Drops what went out, so the queue never holds more than twice what waits.
        _pending.erase(0, _sent);
        _sent = 0;
    }
    return true;
}

}  // namespace stage2d
