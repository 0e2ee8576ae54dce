#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace stage2d::player {

// Runs one program on a thread of its own: started with an argument vector
// (never through a shell) in a process group of its own, its standard output
// read to the end, its exit awaited. The thread holds the runner (a shared
// object) until it ends, so the task that made it may go first.
//
// The thread writes the output and the exit code, then clears the running
// flag with release order; the main thread reads the flag with acquire
// order, and the other two only after it saw the flag clear.
class TaskRunner : public std::enable_shared_from_this<TaskRunner> {
public:
    // Exit code of a program that could not be started.
    static constexpr int kLaunchFailed = 127;

    // Starts the program and the thread that awaits it; a program that
    // cannot start leaves the runner done with kLaunchFailed.
    void start(const std::string& path, const std::vector<std::string>& arguments);

    bool isRunning() const { return _running.load(std::memory_order_acquire); }
    // Valid once isRunning() is false: the exit status, 128 + the signal for
    // a program ended by one, kLaunchFailed when it did not start.
    int exitCode() const { return _exitCode; }
    const std::string& output() const { return _output; }

    // Asks the program (its whole process group) to end and returns at once;
    // a program still going after the grace (2 s) is killed outright. Its
    // end is awaited and reaped off the caller's thread.
    void interrupt();
    // The grace for every later interrupt (tests).
    static void setInterruptGrace(std::chrono::milliseconds grace);

    // At exit: asks every program still running (of any runner) to end,
    // waits up to the grace for them, kills those still going and waits for
    // their end, so that none outlives the player; the threads that would
    // kill them after the grace die with the process. Returns once all have
    // ended, or after a few more seconds for a program whose output a process
    // that left its group still holds open.
    static void endAllPrograms();

private:
    void await(pid_t pid, int fd);
    // Sends `signal` to the program's group while it runs.
    void signalProgram(int signal);
    // Waits until the program has ended and been reaped, or `deadline`.
    void waitForEnd(std::chrono::steady_clock::time_point deadline);

    std::atomic<bool> _running{false};
    std::atomic<pid_t> _pid{0};
    int _exitCode = 0;
    std::string _output;
    std::mutex _mutex;
    std::condition_variable _ended;
};

// The argument text split at every single blank: "a  b" gives "a", "" and
// "b"; an empty text gives one empty argument.
std::vector<std::string> splitTaskArguments(const std::string& arguments);

}  // namespace stage2d::player
