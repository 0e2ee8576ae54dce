#pragma once
// The one road by which work done on another thread (a network transfer, a
// decoded sound, a finished task of the pool) reaches the engine thread.
//
// The queue is open on one scheduler at a time: the director opens it on its
// own when it is made (unless a program that ticks a scheduler of its own has
// opened it there) or given another one, and closes it before that scheduler
// goes. A worker never keeps a scheduler of its own; it posts here,
// and posting and closing take one lock, so no work ever lands on a scheduler
// that is going.
//
// Work posted while the queue is closed (the game has ended, a transfer
// finished after it) never runs. It is not destroyed on the posting thread
// either: what it captures (references, script objects) belongs to the engine
// thread, whose counts are not atomic. It is kept until the engine thread
// opens or closes the queue again, or discards it, and destroyed there.

#include <cstddef>
#include <functional>

namespace stage2d {

class Scheduler;

// Any thread: queues `work` on the open scheduler, where it runs at the end of
// that scheduler's next tick (true). While the queue is closed the work is
// kept for the engine thread to destroy without running it (false).
bool postToEngineThread(std::function<void()> work);

// Engine thread: `work` runs after the present frame's work, at the end of
// the open scheduler's next tick (a service answering a script call that must
// not run inside it); at once when the queue is closed, since no frame loop
// would ever run it.
void postFromEngineThread(std::function<void()> work);

// Engine thread: opens the queue on `scheduler`, or closes it with null. Waits
// for a worker that is posting right now, so once this returns no worker
// touches the previous scheduler. Work kept while the queue was closed is
// destroyed here, unrun. The queue holds no reference of its own.
void setEngineThreadScheduler(Scheduler* scheduler);
// Any thread: the scheduler the queue is open on, or null.
Scheduler* getEngineThreadScheduler();

// Engine thread: destroys, unrun, the work kept while the queue was closed;
// answers how many there were.
std::size_t discardClosedEngineThreadWork();

}  // namespace stage2d
