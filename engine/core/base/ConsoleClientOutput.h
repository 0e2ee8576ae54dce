#pragma once

// What the console's server still has to send to one client. Replies go out
// at once as far as the client's socket takes them; the rest waits here and is
// sent, never blocking, when the socket can take more. The queue is bounded:
// a client that sends commands but never reads their replies would otherwise
// hold the server (and every other client) in a blocking send, or make it keep
// replies without end. Once a write finds the queue full, the output refuses
// everything and the server closes the connection.
// Used by the console's server thread only.

#include <cstddef>
#include <string>

namespace stage2d {

class ConsoleClientOutput {
public:
    // Sends or queues `length` bytes for the client on `fd`. Refused (and
    // every later write with it) when `limit` bytes or more already wait; a
    // write on an empty queue is taken whole, whatever its size.
    void write(int fd, const char* data, std::size_t length, std::size_t limit);
    // Sends what waits, as much as the socket takes now; false when the
    // connection failed.
    bool flush(int fd);

    bool hasPending() const { return _sent < _pending.size(); }
    std::size_t pendingBytes() const { return _pending.size() - _sent; }
    // The queue was full, or the connection failed: the server closes it.
    bool ended() const { return _refused || _failed; }

private:
    std::string _pending;
    std::size_t _sent = 0;  // bytes of _pending already sent
    bool _refused = false;
    bool _failed = false;
};

}  // namespace stage2d
