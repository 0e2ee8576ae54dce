/*
 * Moves whole buffers over blocking sockets by looping, since a single recv or send may handle
 * only part of what was asked, and discards unwanted bytes through the same receive loop.
 */
#include "app/runtime/SocketTransfer.h"

#include <sys/socket.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace stage2d::runtime {

bool receiveExactly(int socket, void* buffer, std::size_t length) {
    auto* bytes = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got = ::recv(socket, bytes + done, length - done, 0);
        if (got > 0) {
            done += static_cast<std::size_t>(got);
        } else if (got == 0 || errno != EINTR) {
            // errno counts only after a negative result; on 0 it may hold an old value, so 0 ends
            // the transfer without reading it.
            return false;
        }
    }
    return true;
}

bool sendExactly(int socket, const void* buffer, std::size_t length) {
    const auto* bytes = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t sent = ::send(socket, bytes + done, length - done, MSG_NOSIGNAL);
        if (sent > 0) {
            done += static_cast<std::size_t>(sent);
        } else if (sent == 0 || errno != EINTR) {
            return false;
        }
    }
    return true;
}

bool discardExactly(int socket, unsigned long long length) {
    // The sink never exceeds 64 KiB whatever the length: 150000 bytes leave the stream as 65536,
    // 65536 and 18928. A zero length skips the loop.
    std::vector<char> sink(static_cast<std::size_t>(std::min<unsigned long long>(length, 65536)));
    while (length > 0) {
        const std::size_t chunk = static_cast<std::size_t>(std::min<unsigned long long>(length, sink.size()));
        if (!receiveExactly(socket, sink.data(), chunk)) return false;
        length -= chunk;
    }
    return true;
}

}  // namespace stage2d::runtime
