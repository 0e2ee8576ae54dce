/*
 * Starts each piece of work on a detached thread of its own, from one helper thread, so that a
 * caller normally pays only for a queue push. launch queues the work under the lock, launchLoop
 * takes the whole queue, and startDetached starts each item or runs its refusal. The helper is
 * created by the first launch that manages it.
 */
#include "network/ThreadLauncher.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace stage2d::network {

namespace {

// Atomic because helper threads read it while setStartWatcher may store. It is called before each
// attempt to start work, even one that then fails.
std::atomic<void (*)()> s_startWatcher{nullptr};

struct Handed {
    ThreadLauncher::Work run;
    ThreadLauncher::Work refused;
};

void startDetached(Handed handed) {
    if (void (*watcher)() = s_startWatcher.load()) watcher();
    try {
        std::thread(std::move(handed.run)).detach();
    } catch (const std::system_error&) {
        if (handed.refused) handed.refused();
    }
}

}  // namespace

// What the launcher's thread shares with the launcher: it outlives the
// launcher while the thread still has work to start.
struct ThreadLauncher::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Handed> pending;
    bool threadStarted = false;
    bool ending = false;

    void launchLoop() {
        std::deque<Handed> batch;
        std::unique_lock<std::mutex> lock(mutex);
        while (true) {
            wake.wait(lock, [this] { return !pending.empty() || ending; });
            // Ending alone does not stop the loop: work queued before the destructor ran is still
            // started.
            if (pending.empty()) return;
            batch.swap(pending);
            lock.unlock();
            for (Handed& handed : batch) startDetached(std::move(handed));
            // The batch must be empty before the next swap, which would otherwise put spent items
            // back into pending.
            batch.clear();
            lock.lock();
        }
    }
};

ThreadLauncher::ThreadLauncher() : _shared(std::make_shared<Shared>()) {}

ThreadLauncher::~ThreadLauncher() {
    {
        std::lock_guard<std::mutex> lock(_shared->mutex);
        _shared->ending = true;
    }
    _shared->wake.notify_one();
}

void ThreadLauncher::launch(Work run, Work refused) {
    bool handedOver = false;
    {
        std::lock_guard<std::mutex> lock(_shared->mutex);
        if (!_shared->threadStarted) {
            try {
                std::thread([shared = _shared] { shared->launchLoop(); }).detach();
                _shared->threadStarted = true;
            } catch (const std::system_error&) {
                // Tried again at the next launch.
            }
        }
        if (_shared->threadStarted) {
            _shared->pending.push_back(Handed{std::move(run), std::move(refused)});
            handedOver = true;
        }
    }
    if (!handedOver) {
        // Runs on the caller's thread with the mutex released, so a refusal may call launch again
        // without deadlock.
        if (refused) refused();
        return;
    }
    _shared->wake.notify_one();
}

void ThreadLauncher::setStartWatcher(void (*watcher)()) { s_startWatcher.store(watcher); }

}  // namespace stage2d::network
