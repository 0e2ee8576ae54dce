#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace stage2d {

// The process's own output (standard error and standard output) led into a
// pipe that a reader thread drains, so a writer never blocks on a full pipe
// however busy the main thread is. The reader writes every chunk at once to
// the debug log file (when one is open) and to the descriptor the output
// went to before (the terminal keeps its output), and queues it, cut at the
// last whole UTF-8 character (the rest waits for the next chunk), for the
// console window, which takes it on the main thread between frames.
//
// open(), sync() and close() run on the main thread; takeText() on any one
// thread.
class OutputPipe {
public:
    OutputPipe() = default;
    ~OutputPipe();
    OutputPipe(const OutputPipe&) = delete;
    OutputPipe& operator=(const OutputPipe&) = delete;

    // Duplicates the pipe's writing end onto each target in order (standard
    // error, then standard output by default). When one duplication fails,
    // perror reports "Unable to redirect output", the targets already
    // redirected get their earlier descriptors back, and the answer is false.
    bool open(const std::vector<int>& targets = {2, 1});
    bool isOpen() const { return _readFd >= 0; }

    // Creates (or empties) the file at `path` and writes every later chunk to
    // it. False, and nothing is written, when it cannot be opened.
    bool openLogFile(const std::string& path);
    // Whether chunks are queued for takeText (only a console needs them).
    void setKeepText(bool keep) { _keepText.store(keep, std::memory_order_release); }

    // The text of the chunks that arrived since the last call, in whole
    // UTF-8 characters, one entry per chunk.
    std::vector<std::string> takeText();

    // Flushes the C streams, gives the targets their earlier descriptors
    // back, reads what is still in the pipe and ends the reader.
    void close();
    // Flushes the C streams and returns once the reader delivered what the
    // pipe held; the redirection stays.
    void sync();
    // From now on the reader echoes to the descriptor standard error had
    // before (standard output's otherwise).
    void echoToStandardError();

    // Keeps `pipe` (open) and its redirection for the rest of the process,
    // so what is written while the process exits is delivered too: at a
    // normal exit the pipe is synced before the sanitizers' exit check, and
    // when a sanitizer ends the process after a report (a sanitizer build's
    // death hook) the report is echoed to the earlier standard error and
    // logged, and the pipe closed, before it goes.
    static void holdUntilExit(std::unique_ptr<OutputPipe> pipe);

    // The length of `bytes` without a trailing incomplete UTF-8 sequence (a
    // lead byte followed by fewer continuation bytes than it announces).
    static std::size_t wholeUtf8Prefix(const std::string& bytes);

private:
    void readLoop();
    // Delivers what the pipe holds now, without waiting for more.
    void drainPending(std::string& buffer);
    void deliver(const char* data, std::size_t size);
    void restoreTargets(std::size_t count);

    std::vector<int> _targets;
    std::vector<int> _saved;
    int _readFd = -1;
    int _writeFd = -1;
    int _wakeFds[2] = {-1, -1};
    std::atomic<int> _echoFd{-1};
    std::thread _reader;

    std::atomic<bool> _keepText{false};
    std::mutex _mutex;  // guards _logFile, _queue, _syncCount and _readerDone
    std::FILE* _logFile = nullptr;
    std::vector<std::string> _queue;
    std::condition_variable _synced;
    uint64_t _syncCount = 0;
    bool _readerDone = false;
    std::string _tail;  // reader thread only
};

}  // namespace stage2d
