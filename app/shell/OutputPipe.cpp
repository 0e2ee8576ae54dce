#include "app/shell/OutputPipe.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

// The sanitizers' hook for their last moment: present only in a sanitizer
// build (null elsewhere, where nothing is installed).
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace stage2d {

namespace {

constexpr std::size_t kChunkBytes = 64 * 1024;

// What a byte on the wake pipe asks of the reader, once it read what the
// pipe held: to end, or to report that it caught up.
constexpr char kWakeStop = 1;
constexpr char kWakeSync = 2;

// The pipe kept for the rest of the process; never destroyed, so its reader
// still delivers what is written while the process exits.
std::atomic<OutputPipe*> g_heldPipe{nullptr};

// At a normal exit: what was written so far reaches the terminal and the
// log before anything later is written; what comes after (the leak checker's
// report) is echoed where standard error went.
void syncHeldPipe() {
    if (OutputPipe* pipe = g_heldPipe.load()) {
        pipe->sync();
        pipe->echoToStandardError();
    }
}

// A sanitizer wrote its report into the pipe and ends the process next: the
// report reaches the standard error it replaced and the log first.
void closeHeldPipeOnDeath() {
    if (OutputPipe* pipe = g_heldPipe.exchange(nullptr)) {
        pipe->echoToStandardError();
        pipe->close();
    }
}

void writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

}  // namespace

OutputPipe::~OutputPipe() {
    close();
    std::lock_guard<std::mutex> lock(_mutex);
    if (_logFile != nullptr) std::fclose(_logFile);
    _logFile = nullptr;
}

std::size_t OutputPipe::wholeUtf8Prefix(const std::string& bytes) {
    // Look back over at most three bytes for the lead byte of the last sequence.
    const std::size_t size = bytes.size();
    for (std::size_t back = 1; back <= 4 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: keep looking
        std::size_t length = 1;
        if ((byte & 0xE0) == 0xC0)
            length = 2;
        else if ((byte & 0xF0) == 0xE0)
            length = 3;
        else if ((byte & 0xF8) == 0xF0)
            length = 4;
        return back < length ? size - back : size;
    }
    return size;
}

bool OutputPipe::open(const std::vector<int>& targets) {
    if (isOpen()) return true;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        std::perror("Unable to redirect output");
        return false;
    }
    if (::pipe2(_wakeFds, O_CLOEXEC) != 0) {
        std::perror("Unable to redirect output");
        ::close(fds[0]);
        ::close(fds[1]);
        _wakeFds[0] = _wakeFds[1] = -1;
        return false;
    }
    _targets = targets;
    _saved.clear();
    for (std::size_t i = 0; i < _targets.size(); ++i) {
        std::fflush(nullptr);
        const int saved = ::fcntl(_targets[i], F_DUPFD_CLOEXEC, 3);
        if (saved < 0 || ::dup2(fds[1], _targets[i]) != _targets[i]) {
            if (saved >= 0) ::close(saved);
            restoreTargets(i);
            ::close(fds[0]);
            ::close(fds[1]);
            ::close(_wakeFds[0]);
            ::close(_wakeFds[1]);
            _wakeFds[0] = _wakeFds[1] = -1;
            std::perror("Unable to redirect output");
            return false;
        }
        _saved.push_back(saved);
    }
    _readFd = fds[0];
    _writeFd = fds[1];
    // The terminal keeps receiving what went to the last target (standard output).
    _echoFd.store(_saved.empty() ? -1 : _saved.back(), std::memory_order_release);
    _readerDone = false;
    _reader = std::thread([this] { readLoop(); });
    return true;
}

void OutputPipe::restoreTargets(std::size_t count) {
    for (std::size_t i = count; i-- > 0;) {
        ::dup2(_saved[i], _targets[i]);
        ::close(_saved[i]);
    }
    _saved.clear();
}

bool OutputPipe::openLogFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wbe");
    if (file == nullptr) return false;
    std::lock_guard<std::mutex> lock(_mutex);
    if (_logFile != nullptr) std::fclose(_logFile);
    _logFile = file;
    return true;
}

std::vector<std::string> OutputPipe::takeText() {
    std::lock_guard<std::mutex> lock(_mutex);
    std::vector<std::string> taken;
    taken.swap(_queue);
    return taken;
}

void OutputPipe::deliver(const char* data, std::size_t size) {
    const int echoFd = _echoFd.load(std::memory_order_acquire);
    if (echoFd >= 0) writeAll(echoFd, data, size);
    const bool keep = _keepText.load(std::memory_order_acquire);
    std::string text;
    if (keep) {
        text = _tail;
        text.append(data, size);
        const std::size_t whole = wholeUtf8Prefix(text);
        _tail = text.substr(whole);
        text.resize(whole);
    }
    std::lock_guard<std::mutex> lock(_mutex);
    if (_logFile != nullptr) {
        std::fwrite(data, 1, size, _logFile);
        std::fflush(_logFile);
    }
    if (keep && !text.empty()) _queue.push_back(std::move(text));
}

void OutputPipe::readLoop() {
    std::string buffer(kChunkBytes, '\0');
    pollfd fds[2] = {{_readFd, POLLIN, 0}, {_wakeFds[0], POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if ((fds[1].revents & POLLIN) != 0) {
            char wake = kWakeStop;
            if (::read(_wakeFds[0], &wake, 1) < 0 && errno == EINTR) continue;
            // What is in the pipe now, without waiting for more (a child
            // process may hold the writing end open for ever) and without
            // chasing a writer that keeps refilling it.
            drainPending(buffer);
            if (wake != kWakeSync) break;
            std::lock_guard<std::mutex> lock(_mutex);
            ++_syncCount;
            _synced.notify_all();
            continue;
        }
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            const ssize_t n = ::read(_readFd, buffer.data(), buffer.size());
            if (n > 0) {
                deliver(buffer.data(), static_cast<std::size_t>(n));
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                break;
            }
        }
    }
    std::lock_guard<std::mutex> lock(_mutex);
    // A last incomplete character is shown as it came.
    if (!_tail.empty()) {
        _queue.push_back(std::move(_tail));
        _tail.clear();
    }
    _readerDone = true;
    _synced.notify_all();
}

void OutputPipe::drainPending(std::string& buffer) {
    const int flags = ::fcntl(_readFd, F_GETFL);
    ::fcntl(_readFd, F_SETFL, flags | O_NONBLOCK);
    int pending = 0;
    if (::ioctl(_readFd, FIONREAD, &pending) != 0) pending = 0;
    std::size_t left = static_cast<std::size_t>(pending);
    while (left > 0) {
        const ssize_t n = ::read(_readFd, buffer.data(), std::min(left, buffer.size()));
        if (n > 0) {
            deliver(buffer.data(), static_cast<std::size_t>(n));
            left -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    ::fcntl(_readFd, F_SETFL, flags);
}

void OutputPipe::sync() {
    if (!isOpen()) return;
    std::fflush(nullptr);
    std::unique_lock<std::mutex> lock(_mutex);
    const uint64_t target = _syncCount + 1;
    lock.unlock();
    writeAll(_wakeFds[1], &kWakeSync, 1);
    lock.lock();
    _synced.wait(lock, [&] { return _syncCount >= target || _readerDone; });
}

void OutputPipe::echoToStandardError() {
    for (std::size_t i = 0; i < _targets.size() && i < _saved.size(); ++i) {
        if (_targets[i] == STDERR_FILENO) _echoFd.store(_saved[i], std::memory_order_release);
    }
}

void OutputPipe::holdUntilExit(std::unique_ptr<OutputPipe> pipe) {
    if (!pipe || !pipe->isOpen()) return;
    // Registered after the sanitizers' own exit check, so it runs before it.
    static const bool s_hooked = [] {
        std::atexit(syncHeldPipe);
        if (__sanitizer_set_death_callback != nullptr) __sanitizer_set_death_callback(closeHeldPipeOnDeath);
        return true;
    }();
    (void)s_hooked;
    pipe->setKeepText(false);
    delete g_heldPipe.exchange(pipe.release());
}

void OutputPipe::close() {
    if (!isOpen()) return;
    std::fflush(nullptr);
    // The reader drains what was written so far before the earlier
    // descriptors (where it echoes) come back.
    writeAll(_wakeFds[1], &kWakeStop, 1);
    // A sanitizer's end may come on the reader itself: it cannot wait for
    // itself, and the process ends anyway.
    if (_reader.joinable()) {
        if (_reader.get_id() == std::this_thread::get_id()) return;
        _reader.join();
    }
    restoreTargets(_saved.size());
    ::close(_writeFd);
    ::close(_readFd);
    ::close(_wakeFds[0]);
    ::close(_wakeFds[1]);
    _readFd = _writeFd = -1;
    _echoFd.store(-1, std::memory_order_release);
    _wakeFds[0] = _wakeFds[1] = -1;
}

}  // namespace stage2d
