#pragma once

#include <cstddef>

namespace stage2d::runtime {

// Blocking whole-buffer socket transfers for the runtime's connections.
// Both stop at the end of the connection or at an error (interrupted calls are
// retried), so a caller never takes an error for data or loops on a dead
// socket; sends never raise SIGPIPE.

// True once `length` bytes have arrived in `buffer`; false when the peer
// closed the connection or the read failed first.
bool receiveExactly(int socket, void* buffer, std::size_t length);

// True once all `length` bytes have gone; false when a send failed.
bool sendExactly(int socket, const void* buffer, std::size_t length);

// Reads and throws away `length` bytes (a part the server refuses still has
// to leave the stream); false as receiveExactly.
bool discardExactly(int socket, unsigned long long length);

}  // namespace stage2d::runtime
