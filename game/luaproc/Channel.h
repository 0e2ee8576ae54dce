#pragma once

#include <pthread.h>

#include <string>
#include <utility>

#include "game/luaproc/LuaProcess.h"

namespace stage2d::luaproc {

// A named rendezvous point. At most one of the two queues is non-empty: a sender
// meeting a waiting receiver (or the reverse) completes the exchange at once.
// `mutex` is held across a whole send or receive, and by a worker from a
// process's blocking yield until the process stands in its queue; `cond` tells
// those who found the channel busy to look it up again (it may be gone).
struct Channel {
    explicit Channel(std::string channelName) : name(std::move(channelName)) {}

    std::string name;
    ProcessQueue senders;
    ProcessQueue receivers;
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t cond = PTHREAD_COND_INITIALIZER;
};

}  // namespace stage2d::luaproc
