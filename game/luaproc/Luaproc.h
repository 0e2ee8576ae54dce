#pragma once

struct lua_State;

namespace stage2d {

namespace luaproc {
// The most worker threads setnumworkers starts; larger requests get this many.
inline constexpr int kMaxWorkers = 256;

// A snapshot of the scheduler, for callers (tests) that must wait until it has
// settled rather than for some time: worker threads running, stops asked of
// them and not yet taken, and processes standing in channel queues.
struct SchedulerCounts {
    int workers = 0;
    int pendingStops = 0;
    int waitingOnChannels = 0;
};
SchedulerCounts schedulerCounts();
}  // namespace luaproc

// Opens the module `luaproc` in the main script state: the global table (also
// package.loaded["luaproc"]) with newproc, wait, send, receive, newchannel,
// delchannel, setnumworkers, getnumworkers and recycle; one worker thread
// started. When the main state closes, blocked processes are woken with their
// channel's error, running ones are waited for and the workers are joined.
// Only one main state may have the module open at a time. Leaves the table on
// the stack.
int luaopen_luaproc(lua_State* L);

}  // namespace stage2d
