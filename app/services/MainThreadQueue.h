#pragma once
// Work that a platform service hands to the main thread without waiting for it.

#include <functional>

namespace stage2d {

class Scheduler;

using MainThreadPoster = std::function<void(std::function<void()>)>;

// Main thread only: runs the work on the engine thread at the end of the
// director's next tick; at once when there is no director (no frame loop to
// wait for).
void postToMainThread(std::function<void()> work);

// Any thread: queues the work on the scheduler the queue is open on; it runs
// there at that scheduler's next tick. While the queue is closed the work is
// dropped without running and the answer is false. Posting and closing take
// one lock, so work never lands on a scheduler that is going.
bool postFromAnyThread(std::function<void()> work);

// Main thread only: opens the queue on `scheduler`, or closes it (null). The
// shell keeps it on the director's scheduler and closes it before that
// scheduler goes; the queue holds no reference of its own.
void setMainThreadQueueScheduler(Scheduler* scheduler);

}  // namespace stage2d
