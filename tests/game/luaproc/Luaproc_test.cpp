/*
 * Runs short Lua scripts in a main state to test the luaproc module from the outside. Processes
 * started with newproc run on worker threads in states of their own and trade plain values with
 * the main state over named channels. Results are compared as text, so an integer 1 and a float
 * 1.0 differ. Some failures come back to the script as nil and a message, others are raised, and
 * the tests tell the two apart. Workers change state in their own time, so tests that depend on it
 * poll the scheduler's counts first. One main state at a time may have the module open, so a
 * script must be closed before the next one opens it.
 */
#include "game/luaproc/Luaproc.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <unistd.h>

#include "game/modules/GameScript.h"
#include "game/xiangqi/Board.h"

namespace stage2d {
namespace {

using test::GameScript;
using test::Results;

// Waits until the scheduler's counts satisfy `settled`; the bound only ends a
// failing test.
template <typename Predicate>
bool waitForScheduler(Predicate settled) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The counts are read afresh on each pass and tested before the deadline, so a state that has
    // already settled returns true at once.
    while (!settled(luaproc::schedulerCounts())) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // Gives the processor to the worker threads, whose progress is what the loop waits for.
        std::this_thread::yield();
    }
    return true;
}

TEST(LuaprocTest, OpensWithOneWorkerAndRefusesBadProcesses) {
    GameScript script;
    // The second value checks that the global and the entry in package.loaded are the same table.
    EXPECT_EQ(script.run("return luaproc.getnumworkers(), package.loaded.luaproc == luaproc"),
              (Results{"1.0", "true"}));
    // A wrong argument type is returned as nil and a message, so the script runs on; a source that
    // does not compile raises instead, which is why that check below reads the error.
    EXPECT_EQ(script.run("return luaproc.newproc(42)"),
              (Results{"nil", "cannot use 'number' to create a new process"}));
    EXPECT_EQ(script.run("return luaproc.newproc({})"), (Results{"nil", "cannot use 'table' to create a new process"}));
    // The compiler's message is raised as it is, even with a format directive in it.
    EXPECT_EQ(script.fullErrorOf("luaproc.newproc(\"x = = '%d %s'\")"),
              "[string \"x = = '%d %s'\"]:1: unexpected symbol near '='");
    // Upvalues are copied when the process is created, so the caller learns of the failure from
    // newproc itself and no process starts.
    EXPECT_EQ(script.run("local t = {} return luaproc.newproc(function() return t end)"),
              (Results{"nil", "failed to copy upvalue of unsupported type 'table'"}));
    // Each newproc above failed, so there is nothing to wait for and the call must return at once.
    EXPECT_EQ(script.run("luaproc.wait() return 'returned'"), (Results{"returned"})) << "wait with no process";
}

// The seven values sent from the worker include a nil at each end: table.pack's n still counts
// them, where the length operator could not be relied on. The string is escaped twice, so the
// worker's source holds the escape and the value has a zero byte in the middle, length 3. In the
// other direction the sum is 1 + 1 + 40 = 42, the 40 coming from a copied upvalue.
TEST(LuaprocTest, ChannelsExchangeThePlainValuesExactly) {
    GameScript script;
    // The first call is cut to one value because another expression follows it; the last keeps
    // both of its values, which makes three results.
    EXPECT_EQ(script.run("return luaproc.newchannel('c'), luaproc.newchannel('c')"),
              (Results{"true", "nil", "channel 'c' already exists"}));
    EXPECT_EQ(script.run("return luaproc.send('none', 1)"), (Results{"nil", "channel 'none' does not exist"}));
    EXPECT_EQ(script.run("return luaproc.receive('none')"), (Results{"nil", "channel 'none' does not exist"}));
    EXPECT_EQ(script.run("return luaproc.delchannel('none')"), (Results{"nil", "channel 'none' does not exist"}));
    // The true flag asks for a receive that does not block: with no sender it returns nil and a
    // message.
    EXPECT_EQ(script.run("return luaproc.receive('c', true)"), (Results{"nil", "no senders waiting on channel 'c'"}));

    // Worker to main: every kind of plain value, their count and their subtypes.
    EXPECT_EQ(script.run(R"lua(
        assert(luaproc.newproc("luaproc.send('c', nil, true, false, 7, 1.5, 'a\\0b', nil)"))
        local v = table.pack(luaproc.receive('c'))
        return v.n, v[1], v[2], v[3], math.type(v[4]), v[4], math.type(v[5]), #v[6], v[6] == 'a\0b', v[7]
    )lua"),
              (Results{"7", "nil", "true", "false", "integer", "7", "float", "3", "true", "nil"}));

    // Main to worker, with a function process whose upvalues are copied.
    EXPECT_EQ(script.run(R"lua(
        luaproc.newchannel('back')
        local offset, label = 40, 'sum'
        assert(luaproc.newproc(function()
            local a, b = luaproc.receive('c')
            luaproc.send('back', label, a + b + offset)
        end))
        local sent = luaproc.send('c', 1, 1)
        return sent, luaproc.receive('back')
    )lua"),
              (Results{"true", "sum", "42"}));

    // A table fails on both sides.
    EXPECT_EQ(script.run(R"lua(
        assert(luaproc.newproc("luaproc.send('back', luaproc.send('c', {}))"))
        local r1, r2 = luaproc.receive('c')
        local s1, s2 = luaproc.receive('back')
        return r1, r2, s1, s2
    )lua"),
              (Results{"nil", "failed to receive value of unsupported type 'table'", "nil",
                       "failed to send value of unsupported type 'table'"}));
    EXPECT_EQ(script.run("luaproc.newproc(\"luaproc.receive('c')\") return luaproc.send('c', print)"),
              (Results{"nil", "failed to send value of unsupported type 'function'"}));
    // Returns once every process has ended, so it would hang here if the failed send had left the
    // receiver blocked on 'c'.
    script.run("luaproc.wait()");
}

TEST(LuaprocTest, DeletingAChannelWakesTheBlockedMainState) {
    GameScript script;
    // The worker waits a little before deleting, so the main state is usually
    // blocked by then; when it is not, the channel is simply gone.
    const std::string attempt = R"lua(
        local operation, value = ...
        luaproc.newchannel('c')
        luaproc.newproc([[
            local os = require('os')
            local until_ = os.clock() + 0.002
            while os.clock() < until_ do end
            luaproc.delchannel('c')
        ]])
        local first, message = operation('c', value)
        luaproc.wait()
        assert(first == nil)
        return message
    )lua";
    struct Case {
        const char* operation;
        const char* value;  // the async flag of receive, the value sent by send
        const char* message;
    } cases[] = {
        {"luaproc.receive", "nil", "channel 'c' destroyed while waiting for sender"},
        {"luaproc.send", "1", "channel 'c' destroyed while waiting for receiver"},
    };
    // Each attempt can create 'c' anew because the one before it waited for its process, which had
    // deleted the channel.
    for (const Case& c : cases) {
        int woken = 0;
        // Whether the main state blocks before the deletion is a race, so up to 20 attempts are
        // made to see three real wake-ups.
        for (int i = 0; i < 20 && woken < 3; ++i) {
            // The attempt is itself a Lua string with a [[ ]] string inside, so it is quoted one
            // level up, with [=[ ]=]. The operation is pasted in as an expression, which passes
            // the function itself.
            const Results r = script.run("return load([=[" + attempt + "]=])(" + c.operation + ", " + c.value + ")");
            ASSERT_EQ(r.size(), 1u);
            if (r[0] == c.message)
                ++woken;
            else
                EXPECT_EQ(r[0], "channel 'c' does not exist");
        }
        EXPECT_EQ(woken, 3) << c.operation;
    }
}

TEST(LuaprocTest, WorkersAreAddedAndRemovedOnRequest) {
    GameScript script;
    // A raise shows in the count at once, without waiting for the scheduler.
    EXPECT_EQ(script.run("luaproc.setnumworkers(4) return luaproc.getnumworkers()"), (Results{"4.0"}));
    script.run("luaproc.setnumworkers(1)");
    // Lowering only asks workers to stop; the count is exact once none of these stops is pending.
    EXPECT_TRUE(waitForScheduler([](const luaproc::SchedulerCounts& c) { return c.pendingStops == 0; }));
    EXPECT_EQ(script.run("return luaproc.getnumworkers()"), (Results{"1.0"}));
    // A raise right after a lowering cancels the pending stops: once every stop
    // asked for is taken, three workers are left.
    script.run("luaproc.setnumworkers(3) luaproc.setnumworkers(1) luaproc.setnumworkers(3)");
    EXPECT_TRUE(waitForScheduler([](const luaproc::SchedulerCounts& c) { return c.pendingStops == 0; }));
    EXPECT_EQ(script.run("return luaproc.getnumworkers()"), (Results{"3.0"}));

    // Zero workers are refused, while zero is a valid recycle limit, as the test of recycled
    // states uses it; there only a negative limit fails.
    EXPECT_NE(script.errorOf("luaproc.setnumworkers(0)").find("number of workers must be positive"), std::string::npos);
    EXPECT_NE(script.errorOf("luaproc.recycle(-1)").find("recycle limit must be positive"), std::string::npos);
    // Processes run on any number of workers.
    EXPECT_EQ(script.run(R"lua(
        luaproc.newchannel('sum')
        for i = 1, 20 do luaproc.newproc("luaproc.send('sum', " .. i .. ")") end
        local total = 0
        for i = 1, 20 do total = total + luaproc.receive('sum') end
        return total
    )lua"),
              (Results{"210"}));
}

TEST(LuaprocTest, WorkerCountIsCappedAndTheCapIsKept) {
    GameScript script;
    const std::string cap = std::to_string(luaproc::kMaxWorkers) + ".0";  // the count is a float
    // One past the cap tests the boundary. 2^53 is a float in Lua and math.maxinteger an integer
    // far beyond the range of a 32-bit int, so both would go wrong if narrowed before being
    // capped. All three give the cap, not an error.
    for (const std::string& request :
         {std::to_string(luaproc::kMaxWorkers + 1), std::string("2^53"), std::string("math.maxinteger")}) {
        EXPECT_EQ(script.run("luaproc.setnumworkers(" + request + ") return luaproc.getnumworkers()"), (Results{cap}))
            << request;
    }
    // The capped workers still run processes, and can be lowered again.
    EXPECT_EQ(script.run(R"lua(
        luaproc.newchannel('done')
        luaproc.newproc("luaproc.send('done', 'ran')")
        return luaproc.receive('done')
    )lua"),
              (Results{"ran"}));
    script.run("luaproc.setnumworkers(1)");
}

// A process waiting for every process to end would wait for itself.
TEST(LuaprocTest, WaitInsideAProcessIsAnError) {
    // The second process calls wait from a coroutine, whose lua_State is not the process's own, so
    // the check has to recognise that case too. Both processes send the same pair, so it does not
    // matter which arrives first. The main state's own wait must still succeed.
    GameScript script;
    EXPECT_EQ(script.run(R"lua(
        luaproc.newchannel('w')
        luaproc.newproc("luaproc.send('w', pcall(luaproc.wait))")
        luaproc.newproc("luaproc.send('w', pcall(require('coroutine').wrap(luaproc.wait)))")
        local a, b = luaproc.receive('w')
        local c, d = luaproc.receive('w')
        luaproc.wait()
        return a, b, c, d
    )lua"),
              (Results{"false", "luaproc.wait called inside a process would wait for itself", "false",
                       "luaproc.wait called inside a process would wait for itself"}));
}

TEST(LuaprocTest, RecycledStatesKeepTheirGlobals) {
    GameScript script;
    // The wait ends the first process before the second starts, so its state is free to be reused,
    // and the global set there is visible to the second process.
    EXPECT_EQ(script.run(R"lua(
        luaproc.recycle(1)
        luaproc.newchannel('c')
        luaproc.newproc("marker = 'kept'")
        luaproc.wait()
        luaproc.newproc("luaproc.send('c', marker)")
        return luaproc.receive('c')
    )lua"),
              (Results{"kept"}));
    // With a limit of 0 no finished state is kept, so the last process starts without the marker.
    // Channel 'c' is still there from the script above, as the main state is the same.
    EXPECT_EQ(script.run(R"lua(
        luaproc.recycle(0)
        luaproc.newproc("marker = 'kept'")
        luaproc.wait()
        luaproc.newproc("luaproc.send('c', marker)")
        return luaproc.receive('c')
    )lua"),
              (Results{"nil"}));
}

TEST(LuaprocTest, FailingProcessesAreReportedAndClosed) {
    GameScript script;
    ::testing::internal::CaptureStderr();
    // The failures do not raise in the main state; they go to stderr. The wait at the end makes
    // sure all three processes have ended before the captured text is read.
    script.run(R"lua(
        luaproc.newproc("error('plain failure')")
        luaproc.newproc("error({})")
        luaproc.newchannel('c')
        -- Blocking inside a coroutine could never reach the worker: refused, and the
        -- channel stays usable.
        luaproc.newproc("local co = require('coroutine') co.wrap(function() luaproc.receive('c') end)()")
        luaproc.wait()
    )lua");
    const std::string output = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(output.find("close lua_State (error: [string \"error('plain failure')\"]:1: plain failure)\n"),
              std::string::npos)
        << output;
    // An error value that is not a string has no text to print, so its type is named instead.
    EXPECT_NE(output.find("close lua_State (error: (error object is a table value))\n"), std::string::npos) << output;
    EXPECT_NE(output.find("cannot block on channel 'c' outside the process's main function"), std::string::npos)
        << output;
    // True means the channel still existed: the refused receive neither removed it nor stayed
    // registered in a way that blocks its deletion.
    EXPECT_EQ(script.run("return luaproc.delchannel('c')"), (Results{"true"}));
}

// The refusal to block inside a coroutine applies to processes only; the main state may receive
// there and gets the value.
TEST(LuaprocTest, MainStateMayWaitInsideACoroutine) {
    GameScript script;
    EXPECT_EQ(script.run(R"lua(
        luaproc.newchannel('c')
        luaproc.newproc("luaproc.send('c', 'to the coroutine')")
        return coroutine.wrap(function() return luaproc.receive('c') end)()
    )lua"),
              (Results{"to the coroutine"}));
}

// Closing the main state must not wait for ever on processes blocked on channels.
TEST(LuaprocTest, ClosingWakesBlockedProcesses) {
    // The first process receives 1 and 2 from the second, so its message is 2, which nobody takes
    // from 'result'. Three processes end up blocked with only two workers, so a blocked process
    // does not hold its worker.
    auto script = std::make_unique<GameScript>();
    script->run(R"lua(
        luaproc.setnumworkers(2)
        luaproc.newchannel('never')
        luaproc.newchannel('result')
        luaproc.newproc("local ok, message = luaproc.receive('never') luaproc.send('result', message)")
        luaproc.newproc("luaproc.send('never', 1, 2) luaproc.send('never', 3)")
        luaproc.newproc("luaproc.newchannel('late') luaproc.receive('late')")
    )lua");
    // The first ends up sending its message to 'result', the second its last
    // value to 'never', the third receiving on 'late': all three blocked.
    ASSERT_TRUE(waitForScheduler([](const luaproc::SchedulerCounts& c) { return c.waitingOnChannels == 3; }));

    std::mutex mutex;
    std::condition_variable closed;
    bool done = false;
    // Closing runs on a second thread so that this one can time it and report a hang.
    std::thread closer([&] {
        script->close();
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        closed.notify_one();
    });
    std::unique_lock<std::mutex> lock(mutex);
    // The flag is tested before sleeping, so a close that finished before this line is not missed.
    if (!closed.wait_for(lock, std::chrono::seconds(20), [&] { return done; })) {
        ADD_FAILURE() << "closing the state hangs on blocked processes";
        // _exit skips the usual flushing of stdio, which could lose the failure message just
        // added.
        std::fflush(nullptr);
        _exit(1);  // the closing thread can never be joined
    }
    lock.unlock();
    closer.join();

    // The module can be opened again in a new state afterwards.
    GameScript again;
    // Neither the two workers nor the channels of the closed state carry over: the count is back
    // to one and 'never' is unknown.
    EXPECT_EQ(again.run("return luaproc.getnumworkers(), luaproc.receive('never', true)"),
              (Results{"1.0", "nil", "channel 'never' does not exist"}));
}

TEST(LuaprocTest, OnlyOneMainStateAtATime) {
    GameScript first;
    lua_State* other = luaL_newstate();
    luaL_openlibs(other);
    lua_pushcfunction(other, luaopen_luaproc);
    // Opening the module raises, so it is called under lua_pcall, which leaves the message on top
    // of the stack for the next check.
    EXPECT_NE(lua_pcall(other, 0, 0, 0), LUA_OK);
    EXPECT_STREQ(lua_tostring(other, -1), "luaproc is already open in another script state");
    lua_close(other);
    // The refused opening and the closing of the other state must leave the first state's module
    // working.
    EXPECT_EQ(first.run("return luaproc.getnumworkers()"), (Results{"1.0"}));
}

TEST(LuaprocTest, WorkerSearchMatchesTheMainStateSearch) {
    GameScript script;
    script.run("p = Xiangqi.new()");
    // Black is in check with one way out, so the choice is unique.
    script.setPosition("p", "3k4R/9/9/9/9/9/9/9/9/4K4 b - - 0 1");
    // The king steps one row along its own file. Moving sideways to the middle file would keep it
    // on the rook's row and also face the other king, and the palace ends on its other side.
    const int onlyMove = xiangqi::encodeMove(xiangqi::squareAt(3, 6), xiangqi::squareAt(4, 6));
    // The value of p:getLight() is pasted into the process's source as text, since the process
    // cannot see p. Both searches must find the same move.
    EXPECT_EQ(script.run(R"lua(
        luaproc.newchannel('move')
        luaproc.newproc("luaproc.send('move', exeOneMove(" .. p:getLight() .. ", 3))")
        return luaproc.receive('move'), p:getOneMove(3)
    )lua"),
              (Results{std::to_string(onlyMove), std::to_string(onlyMove)}));
}

TEST(LuaprocTest, MainStateRunsWhileAWorkerSearches) {
    GameScript script;
    script.run("p = Xiangqi.new() other = Xiangqi.new()");
    // A middle game, so that no opening book has the position.
    script.setPosition("p", "r1bakab1r/9/1cn3nc1/p1p1p1p1p/9/6P2/P1P1P3P/1CN3NC1/9/R1BAKAB1R w - - 0 1");
    // At least one empty poll shows that the main state ran before the worker had a result. The
    // move is made on a second position, so the one being searched stays unchanged, and it is
    // tried again on later polls until it succeeds. The found move is checked against p only after
    // it has arrived.
    EXPECT_EQ(script.run(R"lua(
        luaproc.newchannel('move')
        luaproc.newproc("luaproc.send('move', exeOneMove(" .. p:getLight() .. ", 6))")
        local polls, moved, result = 0, false
        repeat
            result = luaproc.receive('move', true)
            if result == nil then
                polls = polls + 1
                -- Position methods do not wait for the engine lock.
                if not moved then moved = other:makeMove(42436) end
            end
        until result ~= nil
        return polls > 0, moved, result ~= 0 and p:isLegalMove(result)
    )lua"),
              (Results{"true", "true", "true"}));
}

}  // namespace
}  // namespace stage2d
