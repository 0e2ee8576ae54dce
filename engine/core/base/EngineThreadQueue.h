#pragma once
// The one road by which work reaches the engine thread from elsewhere (a
// network transfer, a decoded sound, a finished task of the pool, a console
// command) or from the engine thread itself for a later frame.
//
// The queue is open on one scheduler at a time: the director opens it on its
// own when it is made (unless a program that ticks a scheduler of its own has
// opened it there) or given another one, and closes it before that scheduler
// goes. A worker never keeps a scheduler of its own; it posts here,
// and posting and closing take one lock, so no work ever lands on a scheduler
// that is going. Work runs at the end of the open scheduler's tick, in the
// order posted; the scheduler keeps it (removeAllFunctionsToBePerformedInEngineThread
// drops what waits there). Scheduler::performFunctionInEngineThread is that
// scheduler's own entry, for a program or tool that ticks the scheduler it
// holds: its work runs at the end of that scheduler's tick whether or not the
// queue is open there, and in order with what the queue put there.
//
// Work posted while the queue is closed (the game has ended, a transfer
// finished after it) never runs. It is not destroyed on the posting thread
// either: what it captures (references, script objects) belongs to the engine
// thread, whose counts are not atomic. It is kept until the engine thread
// opens or closes the queue again, or discards it, and destroyed there.
//
// The director's own controls (the console's pause, resume, stop, start and
// end) go as control work: in order with the rest, but also heard between
// two passes of the loop, since a paused or stopped director ticks no
// scheduler and would otherwise never hear the resume or the start.
//
// Components that pull instead of being pushed, and why:
// - The texture cache's loader: its loader threads leave decoded pictures in
//   the requests, and a per-frame step of the cache uploads them in the order
//   asked for, within a budget of bytes and time per frame. Pushed, a burst of
//   loads would all be uploaded in one tick and stall that frame.
// - The runtime's HTTP requests: the transfer thread publishes the outcome
//   through an atomic state that a per-frame update reads; a request the
//   script cancels or lets go never hears an answer that was already on its
//   way, and the request, not a queued function, decides when it may go.
// - The player's tasks: a per-frame update counts the task's lifetime in
//   frame time and asks its runner whether the program still runs; there is
//   no worker result to carry, only a state to look at.
// - The file server: its three workers hand files to each other through
//   queues of their own and never touch engine state; the engine thread only
//   saves the record of received files, on a timer of its own.

#include <cstddef>
#include <functional>

namespace stage2d {

class Scheduler;

// What the work is to the loop that runs it.
enum class EngineThreadWork {
    // Runs at the end of a tick: waits while no tick runs (the director
    // paused or stopped).
    AtATick,
    // A control of the loop itself: runs in order at the end of a tick as the
    // rest, and also between two passes of the loop (runNextEngineThreadControl).
    Control,
};

// Any thread: queues `work` on the open scheduler (true). While the queue is
// closed the work is kept for the engine thread to destroy without running
// it (false).
bool postToEngineThread(std::function<void()> work, EngineThreadWork kind = EngineThreadWork::AtATick);

// What work the engine thread hands itself does when no scheduler would run it.
enum class WhenClosed {
    // Runs at once, since no frame loop would ever run it (a service
    // answering a script call that must not run inside it).
    RunsAtOnce,
    // Is destroyed here, unrun (a step of a longer job that stops with the game).
    IsDropped,
};

// Engine thread: `work` runs after the present frame's work, at the end of
// the open scheduler's next tick (true). While the queue is closed, `closed`
// says what happens to it (true when it ran).
bool postFromEngineThread(std::function<void()> work, WhenClosed closed = WhenClosed::RunsAtOnce);

// Engine thread, between two passes of its loop: takes from the queue of
// `scheduler`, when the queue is open on it, the next control work and runs
// it (true; false when none was taken). While the loop ticks
// (`loopTicks`) only control work at the very front is taken, so nothing
// posted before it is overtaken; while it does not, the first control work
// wherever it waits: what waits before it would wait for the tick anyway.
// Call it again after each run: the control may have changed whether the
// loop ticks.
bool runNextEngineThreadControl(Scheduler* scheduler, bool loopTicks);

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

// Engine thread: `observer` runs after each piece of work that came this way
// has run (at a tick or between two passes); empty, none. A replay installs
// one that waits until what that work handed to worker threads has its
// outcome queued, so that outcomes queue in the order their work began,
// whatever the workers' pace.
void setEngineThreadWorkObserver(std::function<void()> observer);
// Engine thread: what runs queued work calls this after each piece.
void afterEngineThreadWork();

}  // namespace stage2d
