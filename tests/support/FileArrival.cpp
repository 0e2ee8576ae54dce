/*
 * An inotify watch set up in the constructor queues events in the kernel, so a file that lands
 * between construction and wait() is still found. wait() drains that queue, then sleeps in poll()
 * until more comes or the deadline passes.
 */
#include "support/FileArrival.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <utility>

namespace stage2d::test {

FileArrival::FileArrival(const std::filesystem::path& folder, std::string name) : _name(std::move(name)) {
    _fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (_fd >= 0 && ::inotify_add_watch(_fd, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
        ::close(_fd);
        // -1 marks a folder that cannot be watched: wait() then skips its loop.
        _fd = -1;
    }
}

FileArrival::~FileArrival() {
    if (_fd >= 0) ::close(_fd);
}

bool FileArrival::wait(double faultSeconds) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(faultSeconds));
    // Events are whole in one read, each a header and its name.
    alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    while (!_arrived && _fd >= 0) {
        const ssize_t length = ::read(_fd, buffer, sizeof buffer);
        if (length > 0) {
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && _name == event->name) _arrived = true;
                // Records vary in length: len counts the name with its padding, so both parts lead
                // to the next header.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
            // Reads again before looking at the deadline, so events already queued still count.
            continue;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd readable{_fd, POLLIN, 0};
        ::poll(&readable, 1, static_cast<int>(left.count()));
    }
    return _arrived;
}

}  // namespace stage2d::test
