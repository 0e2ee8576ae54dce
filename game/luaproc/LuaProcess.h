#pragma once

struct lua_State;

namespace stage2d::luaproc {

struct Channel;

// What a process is doing; the numbers are the ones the scheduler has always used.
enum ProcessStatus : int {
    kIdle = 0,
    kReady = 1,
    kBlockedSend = 2,
    kBlockedReceive = 3,
    kFinished = 4,
};

// One script process: an independent script state that the workers resume. The
// record lives inside its own state (freed with it); the main state's record is
// static and its `state` is whichever thread of the main state is blocked.
struct LuaProcess {
    lua_State* state = nullptr;
    int status = kIdle;
    int argCount = 0;            // values handed to the next resume
    Channel* channel = nullptr;  // the channel it is blocked on
    LuaProcess* next = nullptr;  // link in the one queue it stands in
};

// First-in first-out queue of processes, linked through LuaProcess::next.
// Not synchronised: each queue is guarded by the lock of its owner.
struct ProcessQueue {
    LuaProcess* head = nullptr;
    LuaProcess* tail = nullptr;
    int count = 0;

    bool empty() const { return head == nullptr; }

    void push(LuaProcess* process) {
        process->next = nullptr;
        if (tail != nullptr)
            tail->next = process;
        else
            head = process;
        tail = process;
        ++count;
    }

    LuaProcess* pop() {
        LuaProcess* process = head;
        if (process == nullptr) return nullptr;
        head = process->next;
        if (head == nullptr) tail = nullptr;
        process->next = nullptr;
        --count;
        return process;
    }
};

}  // namespace stage2d::luaproc
