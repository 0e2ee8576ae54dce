#include "game/luaproc/Luaproc.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <string>
#include <unordered_map>
#include <vector>

#include <lua.hpp>

#include "game/luaproc/Channel.h"
#include "game/luaproc/LuaProcess.h"
#include "game/luaproc/ValueCopy.h"
#include "game/modules/XiangqiModule.h"
#include "scripting/lua/ScriptState.h"
#include "scripting/lua/tolua/CollectorPause.h"

// Script processes run on a pool of worker threads; each process is the main
// thread of a script state of its own, resumed by a worker and yielding when it
// blocks on a channel. The main script state takes part as a special process that
// blocks the main thread instead of yielding.
//
// Lua is C here: the script-facing functions (the lua_CFunctions below) raise and
// yield by long-jumping, so they keep no object with a destructor in their frames;
// everything that uses C++ objects lives in helpers that never raise.

namespace stage2d {
namespace luaproc {
namespace {

constexpr const char* kProcessKey = "LUAPROC_LP_UDATA";
constexpr const char* kFinalizerKey = "LUAPROC_FINALIZER_UDATA";
constexpr const char* kFinalizerMetatable = "LUAPROC_FINALIZER_MT";

// The process-wide scheduler and channel table.
struct Runtime {
    // Ready queue and workers.
    pthread_mutex_t schedulerMutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t workToDo = PTHREAD_COND_INITIALIZER;
    ProcessQueue ready;
    int workerCount = 0;
    int workersToStop = 0;
    bool joiningWorkers = false;  // the finaliser joins the workers that stop now
    std::vector<pthread_t> workers;

    // Processes created and not yet finished.
    pthread_mutex_t activeMutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t noActiveProcess = PTHREAD_COND_INITIALIZER;
    int activeCount = 0;

    // Finished states kept for reuse.
    pthread_mutex_t recycleMutex = PTHREAD_MUTEX_INITIALIZER;
    ProcessQueue recycled;
    int recycleLimit = 0;

    // Channels by name. Taken before any channel's own mutex.
    pthread_mutex_t channelTableMutex = PTHREAD_MUTEX_INITIALIZER;
    std::unordered_map<std::string, Channel*> channels;
    // Set while the main state closes: nothing may block on a channel any more.
    std::atomic<bool> closing{false};

    // The main state as a process.
    LuaProcess mainProcess;
    pthread_mutex_t mainMutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t mainCond = PTHREAD_COND_INITIALIZER;
    bool mainWoken = false;
    lua_State* mainState = nullptr;  // the state that has the module open
};

Runtime g;

// ---------------------------------------------------------------------------
// Helpers (never raise)

LuaProcess* processOf(lua_State* L) {
    lua_getfield(L, LUA_REGISTRYINDEX, kProcessKey);
    auto* process = static_cast<LuaProcess*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return process;
}

bool isMain(const LuaProcess* process) { return process == &g.mainProcess; }

// Pushes nil and a message formatted with the channel name onto `L`.
void pushFailure(lua_State* L, const char* format, const char* name) {
    CollectorPause pause(L);
    lua_checkstack(L, 2);
    lua_pushnil(L);
    lua_pushfstring(L, format, name);
}

void queueReady(LuaProcess* process) {
    pthread_mutex_lock(&g.schedulerMutex);
    process->status = kReady;
    g.ready.push(process);
    pthread_cond_signal(&g.workToDo);
    pthread_mutex_unlock(&g.schedulerMutex);
}

void wakeMain() {
    pthread_mutex_lock(&g.mainMutex);
    g.mainWoken = true;
    pthread_cond_signal(&g.mainCond);
    pthread_mutex_unlock(&g.mainMutex);
}

// The main process is woken by its condition, never queued to a worker.
void wake(LuaProcess* process) {
    if (isMain(process))
        wakeMain();
    else
        queueReady(process);
}

void processStarted() {
    pthread_mutex_lock(&g.activeMutex);
    ++g.activeCount;
    pthread_mutex_unlock(&g.activeMutex);
}

void processEnded() {
    pthread_mutex_lock(&g.activeMutex);
    if (--g.activeCount == 0) pthread_cond_broadcast(&g.noActiveProcess);
    pthread_mutex_unlock(&g.activeMutex);
}

// Keeps a finished (or never started) state for reuse, or closes it.
void recycleProcess(LuaProcess* process) {
    pthread_mutex_lock(&g.recycleMutex);
    if (g.recycled.count < g.recycleLimit) {
        g.recycled.push(process);
        process = nullptr;
    }
    pthread_mutex_unlock(&g.recycleMutex);
    if (process != nullptr) lua_close(process->state);
}

// --- channels

// Finds the channel and locks it; nullptr when there is none. A busy channel is
// waited for and looked up again, since it may be deleted meanwhile.
Channel* lockChannel(const char* name) {
    pthread_mutex_lock(&g.channelTableMutex);
    Channel* channel = nullptr;
    for (;;) {
        const auto it = g.channels.find(name);
        if (it == g.channels.end()) {
            channel = nullptr;
            break;
        }
        channel = it->second;
        if (pthread_mutex_trylock(&channel->mutex) == 0) break;
        pthread_cond_wait(&channel->cond, &g.channelTableMutex);
    }
    pthread_mutex_unlock(&g.channelTableMutex);
    return channel;
}

void unlockChannel(Channel* channel) {
    pthread_mutex_lock(&g.channelTableMutex);
    pthread_mutex_unlock(&channel->mutex);
    pthread_cond_signal(&channel->cond);
    pthread_mutex_unlock(&g.channelTableMutex);
}

bool createChannel(const char* name) {
    pthread_mutex_lock(&g.channelTableMutex);
    const auto [it, created] = g.channels.try_emplace(name, nullptr);
    if (created) it->second = new Channel(it->first);
    pthread_mutex_unlock(&g.channelTableMutex);
    return created;
}

// Removes the channel and wakes every process blocked on it with nil and the
// message of its side. False when there is no such channel.
bool destroyChannel(const char* name) {
    pthread_mutex_lock(&g.channelTableMutex);
    Channel* channel = nullptr;
    for (;;) {
        const auto it = g.channels.find(name);
        if (it == g.channels.end()) {
            pthread_mutex_unlock(&g.channelTableMutex);
            return false;
        }
        channel = it->second;
        if (pthread_mutex_trylock(&channel->mutex) == 0) {
            g.channels.erase(it);
            break;
        }
        pthread_cond_wait(&channel->cond, &g.channelTableMutex);
    }
    pthread_mutex_unlock(&g.channelTableMutex);
    pthread_cond_broadcast(&channel->cond);

    const bool sendersWait = !channel->senders.empty();
    ProcessQueue& waiting = sendersWait ? channel->senders : channel->receivers;
    const char* format = sendersWait ? "channel '%s' destroyed while waiting for receiver"
                                     : "channel '%s' destroyed while waiting for sender";
    while (LuaProcess* process = waiting.pop()) {
        pushFailure(process->state, format, channel->name.c_str());
        process->argCount = 2;
        wake(process);
    }
    pthread_mutex_unlock(&channel->mutex);
    pthread_mutex_destroy(&channel->mutex);
    pthread_cond_destroy(&channel->cond);
    delete channel;
    return true;
}

void destroyAllChannels() {
    std::vector<std::string> names;
    pthread_mutex_lock(&g.channelTableMutex);
    names.reserve(g.channels.size());
    for (const auto& entry : g.channels) names.push_back(entry.first);
    pthread_mutex_unlock(&g.channelTableMutex);
    for (const std::string& name : names) destroyChannel(name.c_str());
}

void pushTrue(lua_State* L) {
    CollectorPause pause(L);
    lua_checkstack(L, 1);
    lua_pushboolean(L, 1);
}

// Queues the main process on `queue`, releases the channel and blocks the main
// thread until the other side has completed the exchange. The flag is cleared
// before the channel is released, so a wake-up given before the wait is kept.
void blockMain(lua_State* L, ProcessQueue& queue, Channel* channel, int status) {
    LuaProcess& self = g.mainProcess;
    self.state = L;
    self.status = status;
    self.channel = channel;
    self.argCount = 0;
    pthread_mutex_lock(&g.mainMutex);
    g.mainWoken = false;
    pthread_mutex_unlock(&g.mainMutex);
    queue.push(&self);
    unlockChannel(channel);
    pthread_mutex_lock(&g.mainMutex);
    while (!g.mainWoken) pthread_cond_wait(&g.mainCond, &g.mainMutex);
    pthread_mutex_unlock(&g.mainMutex);
    self.status = kIdle;
    self.channel = nullptr;
}

// --- process states

int openProcessModule(lua_State* L);

// Fills a fresh process state; run protected, since opening libraries can fail.
int initProcessState(lua_State* L) {
    auto* process = static_cast<LuaProcess*>(lua_newuserdata(L, sizeof(LuaProcess)));
    *process = LuaProcess{};
    process->state = L;
    lua_setfield(L, LUA_REGISTRYINDEX, kProcessKey);

    luaL_requiref(L, "_G", luaopen_base, 1);
    lua_pop(L, 1);
    luaL_requiref(L, "package", luaopen_package, 1);
    lua_pushstring(L, kPinnedPackagePath);
    lua_setfield(L, -2, "path");
    lua_pushstring(L, "");
    lua_setfield(L, -2, "cpath");
    lua_pop(L, 1);

    static const luaL_Reg loadable[] = {
        {"io", luaopen_io},     {"os", luaopen_os},       {"table", luaopen_table},         {"string", luaopen_string},
        {"math", luaopen_math}, {"debug", luaopen_debug}, {"coroutine", luaopen_coroutine}, {"utf8", luaopen_utf8},
        {nullptr, nullptr},
    };
    luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_PRELOAD_TABLE);
    for (const luaL_Reg* entry = loadable; entry->name != nullptr; ++entry) {
        lua_pushcfunction(L, entry->func);
        lua_setfield(L, -2, entry->name);
    }
    lua_pop(L, 1);

    luaL_requiref(L, "luaproc", openProcessModule, 1);
    lua_pop(L, 1);
    lua_pushcfunction(L, xiangqiExeOneMove);
    lua_setglobal(L, "exeOneMove");
    return 0;
}

LuaProcess* newProcessState() {
    lua_State* L = luaL_newstate();
    if (L == nullptr) return nullptr;
    lua_pushcfunction(L, initProcessState);
    if (lua_pcall(L, 0, 0, 0) != LUA_OK) {
        lua_close(L);
        return nullptr;
    }
    return processOf(L);
}

// A state for a new process: a recycled one when recycling is on, else a new one.
LuaProcess* takeProcess() {
    LuaProcess* process = nullptr;
    pthread_mutex_lock(&g.recycleMutex);
    if (g.recycleLimit > 0) process = g.recycled.pop();
    pthread_mutex_unlock(&g.recycleMutex);
    if (process != nullptr)
        lua_settop(process->state, 0);
    else
        process = newProcessState();
    if (process != nullptr) {
        process->status = kIdle;
        process->argCount = 0;
        process->channel = nullptr;
        process->next = nullptr;
    }
    return process;
}

void reportProcessError(lua_State* L) {
    const int type = lua_type(L, -1);
    if (type == LUA_TSTRING || type == LUA_TNUMBER)
        std::fprintf(stderr, "close lua_State (error: %s)\n", lua_tostring(L, -1));
    else
        std::fprintf(stderr, "close lua_State (error: (error object is a %s value))\n", luaL_typename(L, -1));
    std::fflush(stderr);
}

// --- workers

void* workerMain(void*) {
    for (;;) {
        pthread_mutex_lock(&g.schedulerMutex);
        while (g.ready.empty() && g.workersToStop == 0) pthread_cond_wait(&g.workToDo, &g.schedulerMutex);
        if (g.workersToStop > 0) {
            --g.workersToStop;
            --g.workerCount;
            const pthread_t self = pthread_self();
            const auto it = std::find_if(g.workers.begin(), g.workers.end(),
                                         [self](pthread_t t) { return pthread_equal(t, self) != 0; });
            if (it != g.workers.end()) g.workers.erase(it);
            // Nobody joins a worker that a lower worker count ends; the finaliser
            // joins the ones it stops.
            if (!g.joiningWorkers) pthread_detach(self);
            pthread_cond_signal(&g.workToDo);
            pthread_mutex_unlock(&g.schedulerMutex);
            return nullptr;
        }
        LuaProcess* process = g.ready.pop();
        pthread_mutex_unlock(&g.schedulerMutex);

        const int arguments = process->argCount;
        process->argCount = 0;
        const int status = lua_resume(process->state, nullptr, arguments);
        if (status == LUA_YIELD) {
            // A blocking send or receive left its channel locked until the process
            // stands in the channel's queue.
            if (process->status == kBlockedSend) {
                Channel* channel = process->channel;
                channel->senders.push(process);
                unlockChannel(channel);
            } else if (process->status == kBlockedReceive) {
                Channel* channel = process->channel;
                channel->receivers.push(process);
                unlockChannel(channel);
            } else {
                lua_settop(process->state, 0);  // a plain coroutine.yield: run it again later
                queueReady(process);
            }
        } else if (status == LUA_OK) {
            process->status = kFinished;
            recycleProcess(process);
            processEnded();
        } else {
            reportProcessError(process->state);
            lua_close(process->state);
            processEnded();
        }
    }
}

// Sets the number of workers to `count` (> 0, at most kMaxWorkers): starts
// threads, or asks surplus ones to stop when they next look for work. Stops
// still pending count against a raise. When a thread cannot be started the raise
// is undone (the threads it started stop again) and the result is false.
bool setWorkerCount(lua_Integer count) {
    bool ok = true;
    pthread_mutex_lock(&g.schedulerMutex);
    lua_Integer remaining = g.workerCount - g.workersToStop;
    if (count > remaining) {
        const lua_Integer cancelled = std::min<lua_Integer>(g.workersToStop, count - remaining);
        g.workersToStop -= static_cast<int>(cancelled);
        remaining += cancelled;
        int started = 0;
        while (remaining < count) {
            pthread_t thread;
            if (pthread_create(&thread, nullptr, workerMain, nullptr) != 0) {
                ok = false;
                break;
            }
            g.workers.push_back(thread);
            ++g.workerCount;
            ++remaining;
            ++started;
        }
        if (!ok) {
            g.workersToStop += static_cast<int>(cancelled) + started;
            pthread_cond_broadcast(&g.workToDo);
        }
    } else if (count < remaining) {
        g.workersToStop += static_cast<int>(remaining - count);
        pthread_cond_broadcast(&g.workToDo);
    }
    pthread_mutex_unlock(&g.schedulerMutex);
    return ok;
}

// When the main state closes: nothing may block any more, blocked processes are
// woken with their channel's error, the rest are waited for, then the workers
// end and are joined. Leaves everything as before the module was opened.
void shutDown() {
    g.closing = true;
    for (;;) {
        destroyAllChannels();
        pthread_mutex_lock(&g.activeMutex);
        if (g.activeCount != 0) {
            // Look again now and then: a process may have made a channel since.
            timespec until{};
            clock_gettime(CLOCK_REALTIME, &until);
            until.tv_nsec += 50 * 1000 * 1000;
            if (until.tv_nsec >= 1000000000L) {
                until.tv_sec += 1;
                until.tv_nsec -= 1000000000L;
            }
            pthread_cond_timedwait(&g.noActiveProcess, &g.activeMutex, &until);
        }
        const bool done = g.activeCount == 0;
        pthread_mutex_unlock(&g.activeMutex);
        if (done) break;
    }

    pthread_mutex_lock(&g.schedulerMutex);
    const std::vector<pthread_t> workers = g.workers;
    g.joiningWorkers = true;
    g.workersToStop = g.workerCount;
    pthread_cond_broadcast(&g.workToDo);
    pthread_mutex_unlock(&g.schedulerMutex);
    for (const pthread_t thread : workers) pthread_join(thread, nullptr);

    pthread_mutex_lock(&g.schedulerMutex);
    g.joiningWorkers = false;
    g.workersToStop = 0;
    g.workers.clear();
    pthread_mutex_unlock(&g.schedulerMutex);

    pthread_mutex_lock(&g.recycleMutex);
    while (LuaProcess* process = g.recycled.pop()) lua_close(process->state);
    g.recycleLimit = 0;
    pthread_mutex_unlock(&g.recycleMutex);

    destroyAllChannels();
    g.mainProcess = LuaProcess{};
    g.mainState = nullptr;
    g.closing = false;
}

// ---------------------------------------------------------------------------
// Script functions (may raise or yield: no objects with destructors)

// A worker process blocks by yielding its whole stack; the worker queues it on the
// channel and releases the channel. Blocking is refused where a yield cannot
// reach the worker (inside a coroutine or a non-yieldable call), since the
// channel would stay locked forever.
int blockProcess(lua_State* L, LuaProcess* self, Channel* channel, int status) {
    if (g.closing) {
        const char* format = status == kBlockedSend ? "channel '%s' destroyed while waiting for receiver"
                                                    : "channel '%s' destroyed while waiting for sender";
        lua_pushnil(L);
        lua_pushfstring(L, format, lua_tostring(L, 1));
        unlockChannel(channel);
        return 2;
    }
    if (self == nullptr || self->state != L || !lua_isyieldable(L)) {
        unlockChannel(channel);
        return luaL_error(L, "cannot block on channel '%s' outside the process's main function", lua_tostring(L, 1));
    }
    self->status = status;
    self->channel = channel;
    return lua_yield(L, lua_gettop(L));
}

// @script luaproc.newproc
//   luaproc.newproc(code: string) -> true | nil, message
//   luaproc.newproc(worker: function) -> true | nil, message
//   Runs the code (or the function, its upvalues copied) as a process on a worker thread, in a script
//   state of its own with luaproc and exeOneMove(handle, level) (the Xiangqi search, see
//   position:getLight); it shares nothing with the caller but channels. A syntax error raises.
int luaprocNewproc(lua_State* L) {
    const int type = lua_type(L, 1);
    int codeIndex = 1;
    if (type == LUA_TFUNCTION) {
        lua_settop(L, 1);
        luaL_Buffer buffer;
        luaL_buffinit(L, &buffer);
        const int error = lua_dump(
            L,
            [](lua_State*, const void* bytes, size_t size, void* data) {
                luaL_addlstring(static_cast<luaL_Buffer*>(data), static_cast<const char*>(bytes), size);
                return 0;
            },
            &buffer, 0);
        if (error != 0) {
            lua_pushnil(L);
            lua_pushfstring(L, "error %d dumping function to binary string", error);
            return 2;
        }
        luaL_pushresult(&buffer);
        codeIndex = 2;
    } else if (type != LUA_TSTRING) {
        lua_pushnil(L);
        lua_pushfstring(L, "cannot use '%s' to create a new process", luaL_typename(L, 1));
        return 2;
    }

    size_t length = 0;
    const char* code = lua_tolstring(L, codeIndex, &length);
    LuaProcess* process = takeProcess();
    if (process == nullptr) return luaL_error(L, "not enough memory to create a new process");
    lua_State* P = process->state;
    if (luaL_loadbuffer(P, code, length, code) != LUA_OK) {
        // The compiler's message as it is, never used as a format.
        lua_pushstring(L, lua_tostring(P, -1));
        lua_close(P);
        return lua_error(L);
    }

    if (type == LUA_TFUNCTION && !copyUpvalues(L, P)) {
        recycleProcess(process);
        return 2;  // nil and the message, left by copyUpvalues
    }

    processStarted();
    queueReady(process);
    lua_pushboolean(L, 1);
    return 1;
}

// @script luaproc.wait
//   luaproc.wait()
//   Blocks the main state until every process has ended.
int luaprocWait(lua_State* L) {
    if (!isMain(processOf(L))) return luaL_error(L, "luaproc.wait called inside a process would wait for itself");
    pthread_mutex_lock(&g.activeMutex);
    while (g.activeCount != 0) pthread_cond_wait(&g.noActiveProcess, &g.activeMutex);
    pthread_mutex_unlock(&g.activeMutex);
    return 0;
}

// @script luaproc.send
//   luaproc.send(channel: string, ...) -> true | nil, message
//   Hands the values (nil, booleans, numbers, strings) to a receiver of the channel, waiting for one.
int luaprocSend(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    LuaProcess* self = processOf(L);
    Channel* channel = lockChannel(name);
    if (channel == nullptr) {
        lua_pushnil(L);
        lua_pushfstring(L, "channel '%s' does not exist", name);
        return 2;
    }
    if (LuaProcess* receiver = channel->receivers.pop()) {
        bool moved = false;
        receiver->argCount = moveValues(L, receiver->state, &moved);
        wake(receiver);
        unlockChannel(channel);
        if (!moved) return 2;  // nil and the message, left by moveValues
        lua_pushboolean(L, 1);
        return 1;
    }
    if (isMain(self)) {
        blockMain(L, channel->senders, channel, kBlockedSend);
        return g.mainProcess.argCount;
    }
    return blockProcess(L, self, channel, kBlockedSend);
}

// @script luaproc.receive
//   luaproc.receive(channel: string) -> ...
//   luaproc.receive(channel: string, async: boolean) -> ... | nil, message
//   The values a sender of the channel sends, waiting for one; with async true it returns at once, nil
//   and a message when no sender waits (as a frame handler polls).
int luaprocReceive(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    const bool async = lua_toboolean(L, 2) != 0;
    LuaProcess* self = processOf(L);
    Channel* channel = lockChannel(name);
    if (channel == nullptr) {
        lua_pushnil(L);
        lua_pushfstring(L, "channel '%s' does not exist", name);
        return 2;
    }
    if (LuaProcess* sender = channel->senders.pop()) {
        bool moved = false;
        const int received = moveValues(sender->state, L, &moved);
        if (moved) {
            pushTrue(sender->state);
            sender->argCount = 1;
        } else {
            sender->argCount = 2;
        }
        wake(sender);
        unlockChannel(channel);
        return received;
    }
    if (async) {
        unlockChannel(channel);
        lua_pushnil(L);
        lua_pushfstring(L, "no senders waiting on channel '%s'", name);
        return 2;
    }
    if (isMain(self)) {
        blockMain(L, channel->receivers, channel, kBlockedReceive);
        return g.mainProcess.argCount;
    }
    return blockProcess(L, self, channel, kBlockedReceive);
}

// @script luaproc.newchannel
//   luaproc.newchannel(name: string) -> true | nil, message
//   A message when the channel exists already.
int luaprocNewchannel(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    if (!createChannel(name)) {
        lua_pushnil(L);
        lua_pushfstring(L, "channel '%s' already exists", name);
        return 2;
    }
    lua_pushboolean(L, 1);
    return 1;
}

// @script luaproc.delchannel
//   luaproc.delchannel(name: string) -> true | nil, message
int luaprocDelchannel(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    if (!destroyChannel(name)) {
        lua_pushnil(L);
        lua_pushfstring(L, "channel '%s' does not exist", name);
        return 2;
    }
    lua_pushboolean(L, 1);
    return 1;
}

// @script luaproc.setnumworkers
//   luaproc.setnumworkers(count: integer)
//   The number of worker threads that run processes (at least 1).
int luaprocSetnumworkers(lua_State* L) {
    const int index = std::max(lua_gettop(L), 1);  // the count is the last argument
    const lua_Integer count = luaL_checkinteger(L, index);
    luaL_argcheck(L, count > 0, index, "number of workers must be positive");
    if (!setWorkerCount(std::min<lua_Integer>(count, kMaxWorkers))) return luaL_error(L, "failed to create worker");
    return 0;
}

// @script luaproc.getnumworkers
//   luaproc.getnumworkers() -> integer
int luaprocGetnumworkers(lua_State* L) {
    pthread_mutex_lock(&g.schedulerMutex);
    const int count = g.workerCount;
    pthread_mutex_unlock(&g.schedulerMutex);
    lua_pushnumber(L, static_cast<lua_Number>(count));
    return 1;
}

// @script luaproc.recycle
//   luaproc.recycle(limit: integer)
//   How many ended processes' states are kept for reuse by newproc.
int luaprocRecycle(lua_State* L) {
    const lua_Integer limit = luaL_checkinteger(L, 1);
    luaL_argcheck(L, limit >= 0, 1, "recycle limit must be positive");
    pthread_mutex_lock(&g.recycleMutex);
    g.recycleLimit = static_cast<int>(std::min<lua_Integer>(limit, 1 << 30));
    while (g.recycled.count > g.recycleLimit) lua_close(g.recycled.pop()->state);
    pthread_mutex_unlock(&g.recycleMutex);
    return 0;
}

int finalize(lua_State*) {
    shutDown();
    return 0;
}

const luaL_Reg kFunctions[] = {
    {"newproc", luaprocNewproc},
    {"wait", luaprocWait},
    {"send", luaprocSend},
    {"receive", luaprocReceive},
    {"newchannel", luaprocNewchannel},
    {"delchannel", luaprocDelchannel},
    {"setnumworkers", luaprocSetnumworkers},
    {"getnumworkers", luaprocGetnumworkers},
    {"recycle", luaprocRecycle},
    {nullptr, nullptr},
};

int openProcessModule(lua_State* L) {
    luaL_newlib(L, kFunctions);
    return 1;
}

}  // namespace

SchedulerCounts schedulerCounts() {
    SchedulerCounts counts;
    pthread_mutex_lock(&g.schedulerMutex);
    counts.workers = g.workerCount;
    counts.pendingStops = g.workersToStop;
    pthread_mutex_unlock(&g.schedulerMutex);
    // Each channel's queues are guarded by its own lock. A busy channel is
    // mid-exchange: wait for it as lockChannel does, then count again from the
    // start, since the table may have changed meanwhile.
    pthread_mutex_lock(&g.channelTableMutex);
    for (;;) {
        int waiting = 0;
        Channel* busy = nullptr;
        for (const auto& entry : g.channels) {
            Channel* channel = entry.second;
            if (pthread_mutex_trylock(&channel->mutex) != 0) {
                busy = channel;
                break;
            }
            waiting += channel->senders.count + channel->receivers.count;
            pthread_mutex_unlock(&channel->mutex);
            pthread_cond_signal(&channel->cond);  // for one who found it busy because of us
        }
        if (busy == nullptr) {
            counts.waitingOnChannels = waiting;
            break;
        }
        pthread_cond_wait(&busy->cond, &g.channelTableMutex);
    }
    pthread_mutex_unlock(&g.channelTableMutex);
    return counts;
}

}  // namespace luaproc

int luaopen_luaproc(lua_State* L) {
    using namespace luaproc;
    if (g.mainState != nullptr && g.mainState != L)
        return luaL_error(L, "luaproc is already open in another script state");
    const bool firstOpen = g.mainState == nullptr;

    luaL_newlib(L, kFunctions);
    lua_pushvalue(L, -1);
    lua_setglobal(L, "luaproc");
    luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
    lua_pushvalue(L, -2);
    lua_setfield(L, -2, "luaproc");
    lua_pop(L, 1);
    if (!firstOpen) return 1;

    g.mainProcess = LuaProcess{};
    g.mainProcess.state = L;
    lua_pushlightuserdata(L, &g.mainProcess);
    lua_setfield(L, LUA_REGISTRYINDEX, kProcessKey);

    lua_newuserdata(L, 0);
    luaL_newmetatable(L, kFinalizerMetatable);
    lua_pushcfunction(L, finalize);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    lua_setfield(L, LUA_REGISTRYINDEX, kFinalizerKey);

    g.mainState = L;
    if (!setWorkerCount(1)) return luaL_error(L, "failed to create worker");
    return 1;
}

}  // namespace stage2d
