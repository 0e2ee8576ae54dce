#pragma once

#include <functional>
#include <memory>

namespace stage2d::network {

// Starts threads on behalf of the threads that hand it work. Starting a thread
// costs its caller a stack mapping and a clone, up to half a millisecond on a
// loaded machine: a script that sent two hundred requests in one frame lost 75
// to 100 ms of that frame while the main thread started each request's thread
// itself. Handed to a launcher, a piece of work costs the caller a lock and a
// wake-up; the launcher's own thread starts one detached thread per piece.
// It only starts them and never runs one, so no piece waits behind another
// that runs long.
//
// Threads: launch from any thread. The launcher's thread starts with the first
// launch and ends once the launcher has gone and everything handed to it has
// been started.
class ThreadLauncher {
public:
    using Work = std::function<void()>;

    ThreadLauncher();
    ~ThreadLauncher();
    ThreadLauncher(const ThreadLauncher&) = delete;
    ThreadLauncher& operator=(const ThreadLauncher&) = delete;

    // `run` on a new detached thread of its own. When no thread can be
    // started (the process is out of threads or memory), `refused` runs
    // instead, on the launcher's thread, or on the caller's when even the
    // launcher's thread could not start.
    void launch(Work run, Work refused);

    // Called on whichever thread starts a work thread, just before it does,
    // so that a test can tell which thread pays for the start. Null: none.
    static void setStartWatcher(void (*watcher)());

private:
    struct Shared;
    std::shared_ptr<Shared> _shared;
};

}  // namespace stage2d::network
