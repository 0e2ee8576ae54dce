#include "app/shell/TaskRunner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

extern char** environ;

namespace stage2d::player {

namespace {

std::atomic<long long> g_interruptGraceMs{2000};

// How long the exit waits for killed programs to be reaped.
constexpr std::chrono::seconds kReapWait{5};

// Every runner whose program started, for the exit; a runner lives while its
// program runs (the awaiting thread holds it).
std::mutex g_startedMutex;
std::vector<std::weak_ptr<TaskRunner>> g_started;

void noteStarted(const std::weak_ptr<TaskRunner>& runner) {
    std::lock_guard<std::mutex> lock(g_startedMutex);
    g_started.erase(std::remove_if(g_started.begin(), g_started.end(),
                                   [](const std::weak_ptr<TaskRunner>& started) { return started.expired(); }),
                    g_started.end());
    g_started.push_back(runner);
}

}  // namespace

std::vector<std::string> splitTaskArguments(const std::string& arguments) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t blank = arguments.find(' ', start);
        pieces.push_back(arguments.substr(start, blank == std::string::npos ? std::string::npos : blank - start));
        if (blank == std::string::npos) return pieces;
        start = blank + 1;
    }
}

void TaskRunner::start(const std::string& path, const std::vector<std::string>& arguments) {
    _running.store(true, std::memory_order_release);
    // Started here, so the process exists (and can be interrupted) as soon
    // as the task runs; the thread reads and awaits it.
    int fds[2] = {-1, -1};
    pid_t pid = 0;
    if (!path.empty() && ::pipe2(fds, O_CLOEXEC) == 0) {
        std::vector<std::string> copies = arguments;
        std::string program = path;
        std::vector<char*> argv{program.data()};
        for (std::string& argument : copies) argv.push_back(argument.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // A group of its own: interrupting the task reaches its children too.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        if (::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ) != 0) pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(fds[1]);
    }
    if (pid <= 0) {
        if (fds[0] >= 0) ::close(fds[0]);
        std::lock_guard<std::mutex> lock(_mutex);
        _exitCode = kLaunchFailed;
        _running.store(false, std::memory_order_release);
        return;
    }
    _pid.store(pid, std::memory_order_release);
    noteStarted(weak_from_this());
    std::thread([self = shared_from_this(), pid, fd = fds[0]] { self->await(pid, fd); }).detach();
}

void TaskRunner::await(pid_t pid, int fd) {
    std::string output;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n > 0) {
            output.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(fd);
    // Wait for the end without reaping: until the pid is cleared under the
    // lock, the leader stays a zombie, so interrupt() can never signal a
    // process group that a new process took over.
    siginfo_t ended{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT) < 0 && errno == EINTR) {}
    std::lock_guard<std::mutex> lock(_mutex);
    _pid.store(0, std::memory_order_release);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    _output = std::move(output);
    _exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 1;
    _running.store(false, std::memory_order_release);
    _ended.notify_all();
}

void TaskRunner::interrupt() {
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_running.load(std::memory_order_acquire)) return;
    const pid_t pid = _pid.load(std::memory_order_acquire);
    if (pid <= 0) return;
    ::kill(-pid, SIGTERM);
    // The caller never waits: a thread of its own kills a program that
    // outlives the grace, and the awaiting thread reaps it either way.
    const std::chrono::milliseconds grace(g_interruptGraceMs.load(std::memory_order_relaxed));
    std::thread([self = shared_from_this(), grace] {
        std::unique_lock<std::mutex> wait(self->_mutex);
        if (self->_ended.wait_for(wait, grace, [&] { return !self->_running.load(std::memory_order_acquire); })) return;
        // The pid is cleared under the lock before the leader is reaped, so
        // the group is still the program's.
        const pid_t still = self->_pid.load(std::memory_order_acquire);
        if (still > 0) ::kill(-still, SIGKILL);
    }).detach();
}

void TaskRunner::signalProgram(int signal) {
    std::lock_guard<std::mutex> lock(_mutex);
    // The pid is cleared under the lock before the leader is reaped, so the
    // group is still the program's.
    const pid_t pid = _pid.load(std::memory_order_acquire);
    if (_running.load(std::memory_order_acquire) && pid > 0) ::kill(-pid, signal);
}

void TaskRunner::waitForEnd(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(_mutex);
    _ended.wait_until(lock, deadline, [&] { return !_running.load(std::memory_order_acquire); });
}

void TaskRunner::endAllPrograms() {
    std::vector<std::shared_ptr<TaskRunner>> running;
    {
        std::lock_guard<std::mutex> lock(g_startedMutex);
        for (const auto& started : g_started) {
            if (auto runner = started.lock(); runner && runner->isRunning()) running.push_back(std::move(runner));
        }
    }
    if (running.empty()) return;
    for (const auto& runner : running) runner->signalProgram(SIGTERM);
    const auto graceEnd = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(g_interruptGraceMs.load(std::memory_order_relaxed));
    for (const auto& runner : running) runner->waitForEnd(graceEnd);
    for (const auto& runner : running) runner->signalProgram(SIGKILL);
    const auto reapEnd = std::chrono::steady_clock::now() + kReapWait;
    for (const auto& runner : running) runner->waitForEnd(reapEnd);
}

void TaskRunner::setInterruptGrace(std::chrono::milliseconds grace) {
    g_interruptGraceMs.store(grace.count(), std::memory_order_relaxed);
}

}  // namespace stage2d::player
