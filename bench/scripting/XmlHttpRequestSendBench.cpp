// The main thread's share of XMLHttpRequest sends made by a script in one
// frame: COUNT (200) objects made, opened, given a handler and sent to a
// server on 127.0.0.1 in one call, FRAMES (10) times after one unmeasured
// frame. Prints the load average, then for each frame the wall and CPU time
// of the main thread in that call, the same for making and opening the
// objects alone (what a send adds is the difference), and the time from the
// call to the last handler (the server's speed, not the main thread's).
//   build/release/bench/scripting/xhr_send_bench [COUNT] [FRAMES]

#include <lua.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/base/Scheduler.h"
#include "foundation/base/AutoreleasePool.h"
#include "foundation/script/ScriptEngineManager.h"
#include "core/base/EngineThreadQueue.h"
#include "network/HttpClient.h"
#include "platform/FileUtils.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/tolua/tolua.h"
#include "scripting/network/ScriptNetworkModule.h"
#include "support/LoopbackServer.h"

using namespace stage2d;
using Clock = std::chrono::steady_clock;

namespace {

// The objects are kept in a table until the next frame, as a game that keeps
// its requests would; a handler counts the answers.
const char* const kScript = R"(
answers = 0
kept = {}
function make(count, send)
  kept = {}
  for i = 1, count do
    local xhr = cc.XMLHttpRequest:new()
    xhr:open("GET", url)
    if send then
      xhr:registerScriptHandler(function() answers = answers + 1 end)
      xhr:send()
    end
    kept[i] = xhr
  end
end
)";

struct Cost {
    double wallMs = 0;
    double cpuMs = 0;
};

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The main thread's time in make(count, send).
Cost timeMake(lua_State* L, int count, bool send) {
    lua_getglobal(L, "make"); /* make */
    lua_pushinteger(L, count);
    lua_pushboolean(L, send ? 1 : 0); /* make count send */
    const double cpuStart = threadCpuMs();
    const auto start = Clock::now();
    if (lua_pcall(L, 2, 0, 0) != LUA_OK) {
        std::fprintf(stderr, "script error: %s\n", lua_tostring(L, -1));
        std::exit(1);
    }
    Cost cost;
    cost.wallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    cost.cpuMs = threadCpuMs() - cpuStart;
    return cost;
}

// Ticks until every request sent has been answered; the milliseconds that took.
double waitForAnswers(Scheduler& scheduler) {
    const auto start = Clock::now();
    while (pendingScriptHttpRequests() > 0) {
        scheduler.update(0.001f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (Clock::now() - start > std::chrono::seconds(60)) {
            std::fprintf(stderr, "requests still pending after 60 s\n");
            std::exit(1);
        }
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string loadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 200;
    const int frames = argc > 2 ? std::atoi(argv[2]) : 10;
    if (count <= 0 || frames <= 0) {
        std::fprintf(stderr, "usage: xhr_send_bench [COUNT] [FRAMES]\n");
        return 2;
    }

    FileUtils::getInstance();
    Scheduler scheduler;
    setEngineThreadScheduler(&scheduler);
    LuaEngine* engine = LuaEngine::getInstance();
    ScriptEngineManager::getInstance()->setScriptEngine(engine);
    lua_State* L = engine->getLuaStack()->getState();
    tolua_open(L);
    register_script_network_module(L);
    if (luaL_dostring(L, kScript) != LUA_OK) {
        std::fprintf(stderr, "script error: %s\n", lua_tostring(L, -1));
        return 1;
    }
    // An empty folder as the server's root: only its status route is asked.
    std::string root = (std::filesystem::temp_directory_path() / "stage2d-xhr-bench-XXXXXX").string();
    if (::mkdtemp(root.data()) == nullptr) {
        std::fprintf(stderr, "mkdtemp failed\n");
        return 1;
    }
    const test::LoopbackServer server(root);
    lua_pushstring(L, server.url("/status/200").c_str());
    lua_setglobal(L, "url");

    // The first frame starts what is started once (the client, its threads).
    timeMake(L, count, true);
    waitForAnswers(scheduler);

    std::printf("load average before: %s\n", loadAverage().c_str());
    std::printf("%d requests a frame; main thread ms (wall / cpu)\n", count);
    std::printf("frame  new+open            new+open+send        last answer ms\n");
    std::vector<double> sendWall, sendCpu, openWall, answers;
    for (int frame = 0; frame < frames; ++frame) {
        const Cost opened = timeMake(L, count, false);
        const Cost sent = timeMake(L, count, true);
        const double answered = waitForAnswers(scheduler);
        PoolManager::getInstance()->getCurrentPool()->clear();
        std::printf("%5d  %7.2f / %7.2f   %8.2f / %8.2f   %10.1f\n", frame + 1, opened.wallMs, opened.cpuMs,
                    sent.wallMs, sent.cpuMs, answered);
        sendWall.push_back(sent.wallMs);
        sendCpu.push_back(sent.cpuMs);
        openWall.push_back(opened.wallMs);
        answers.push_back(answered);
    }
    std::printf(
        "median: new+open %.2f ms; new+open+send %.2f ms wall, %.2f ms cpu (worst %.2f ms wall); "
        "last answer %.1f ms\n",
        median(openWall), median(sendWall), median(sendCpu), *std::max_element(sendWall.begin(), sendWall.end()),
        median(answers));
    std::printf("load average after: %s\n", loadAverage().c_str());

    lua_getglobal(L, "answers");
    const auto answered = lua_tointeger(L, -1);
    lua_pop(L, 1);
    if (answered != static_cast<lua_Integer>(count) * (frames + 1)) {
        std::fprintf(stderr, "%lld answers, expected %lld\n", static_cast<long long>(answered),
                     static_cast<long long>(count) * (frames + 1));
        return 1;
    }
    network::HttpClient::destroyInstance();
    std::filesystem::remove(root);
    return 0;
}
