/*
 * Checks what Lua scripts see when they call the FileUtils, UserDefault and Properties bindings:
 * results, exact error texts, and how script objects behave once the C++ singleton behind them is
 * gone. Each test passes a Lua chunk to the fixture's run(), which gives back an empty string when
 * the chunk and its asserts succeed, and the error text otherwise. The Lua global `scratch` and
 * the C++ `folder` reach the same directory, so files written by a script can be examined from
 * C++. Tests with asynchronous operations must first let the file worker get through its queue,
 * then release the director, and only then read the results.
 */
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "BindingFixture.h"
#include "core/base/AsyncTaskPool.h"
#include "platform/FileUtils.h"
#include "platform/UserDefault.h"
#include "scene/director/Director.h"
#include "support/ScratchFolder.h"

namespace {

TEST_F(BindingTest, FileUtilsSingletonAndStaticCalls) {
    EXPECT_EQ(run("local a = cc.FileUtils:getInstance()\n"
                  "local b = cc.FileUtils:getInstance()\n"
                  "assert(rawequal(a, b) and tolua.type(a) == 'cc.FileUtils')"),
              "");
    // The count leaves out the receiver slot. A dot call with nothing in the parentheses passes 0
    // values, so it reports 0 - 1 = -1, while the colon call below passes the class table and 1,
    // which gives 1.
    EXPECT_EQ(run("cc.FileUtils.getInstance()"),
              "cc.FileUtils:getInstance has wrong number of arguments: -1, was expecting 0\n ");
    EXPECT_EQ(run("cc.FileUtils:getInstance(1)"),
              "cc.FileUtils:getInstance has wrong number of arguments: 1, was expecting 0\n ");
}

TEST_F(BindingTest, FileUtilsReadsWritesAndLists) {
    // The doubled backslash leaves the escape for Lua to decode; a single one would put a zero
    // byte in the C++ literal and cut the chunk off there. The Lua string is then three bytes, x,
    // zero and y, which is why the size is 3 and why getDataFromFile returns all of it while
    // getStringFromFile stops after 'x'. Directories are listed with a trailing slash, hence the
    // 'dir/$' pattern.
    EXPECT_EQ(run("local fu = cc.FileUtils:getInstance()\n"
                  "local path = scratch .. '/a.txt'\n"
                  "assert(fu:writeStringToFile('x\\0y', path) == true)\n"
                  "assert(fu:isFileExist(path) == true)\n"
                  "assert(fu:getStringFromFile(path) == 'x')  -- hand-written: up to the first zero byte\n"
                  "assert(fu:getDataFromFile(path) == 'x\\0y')\n"
                  "assert(fu:getDataFromFile(scratch .. '/absent') == nil)\n"
                  "assert(fu:getFileSize(path) == 3 and math.type(fu:getFileSize(path)) == 'float')\n"
                  "assert(fu:isAbsolutePath(path) and not fu:isAbsolutePath('rel'))\n"
                  "assert(fu:getFileExtension('A.PNG') == '.png')\n"
                  "assert(fu:writeToFile({n = 1, s = 'x'}, scratch .. '/m.plist'))\n"
                  "local m = fu:getValueMapFromFile(scratch .. '/m.plist')\n"
                  "assert(m.s == 'x' and m.n == 1)\n"
                  "assert(fu:createDirectory(scratch .. '/dir/'))\n"
                  "local found = false\n"
                  "for _, name in ipairs(fu:listFiles(scratch)) do found = found or name:find('dir/$') end\n"
                  "assert(found)\n"
                  "assert(rawequal(fu:addSearchPath(scratch), fu))  -- void: the receiver\n"
                  "assert(fu:fullPathForFilename('a.txt') == path)"),
              "");
}

// The callback forms start the engine's asynchronous operation on the task
// pool's file worker (the director installs it) and return at once.
TEST_F(BindingTest, FileUtilsCallbackFormsReturnTheReceiver) {
    stage2d::Director* director = stage2d::Director::getInstance();
    // Both renameFile calls pass three arguments, and the type of the last picks the form: a
    // string means directory, old name, new name and a direct result, a function means two full
    // paths and a callback. The first call moves old to new at once, the second queues the move
    // back, so 'old' exists again only after the worker has run. A string in the callback position
    // of isFileExist also selects the callback form.
    EXPECT_EQ(run("local fu = cc.FileUtils:getInstance()\n"
                  "assert(rawequal(fu:isFileExist('x', 'anything'), fu))\n"
                  "assert(rawequal(fu:isFileExist('x', function() end), fu))\n"
                  "local old, new = scratch .. '/old', scratch .. '/new'\n"
                  "fu:writeStringToFile('1', old)\n"
                  "assert(fu:renameFile(scratch .. '/', 'old', 'new') == true)  -- three strings\n"
                  "assert(rawequal(fu:renameFile(new, old, function() end), fu))  -- async form\n"
                  "assert(rawequal(fu:writeStringToFile('2', scratch .. '/w', print), fu))"),
              "");
    // The worker renames and writes in the order the operations were started
    // (the deadline only ends a failing test: the release drops what has not run).
    const std::string written = folder.file("scratch/w");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Waiting for 'w' covers the rename too, because the write was queued after it.
    while (!std::filesystem::exists(written) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The file can exist before its content is complete, so the worker is joined before anything
    // is read back.
    director->release();  // joins the worker
    EXPECT_TRUE(std::filesystem::exists(folder.file("scratch/old")));
    EXPECT_FALSE(std::filesystem::exists(folder.file("scratch/new")));
    EXPECT_EQ(stage2d::test::readFile(written), "2");
    // An overloaded function reports a failed conversion as a wrong count.
    EXPECT_EQ(run("cc.FileUtils:getInstance():removeFile({})"),
              "cc.FileUtils:removeFile has wrong number of arguments: 1, was expecting 1 \n");
}

TEST_F(BindingTest, FileUtilsIrregularNamesAndCounts) {
    // The script name is the short loadFilenameLookup, but error messages carry the longer C++
    // name, which itself is absent from the class table.
    EXPECT_EQ(run("assert(cc.FileUtils.loadFilenameLookupDictionaryFromFile == nil)\n"
                  "cc.FileUtils:getInstance():loadFilenameLookup()"),
              "cc.FileUtils:loadFilenameLookupDictionaryFromFile has wrong number of arguments: 0, "
              "was expecting 1 \n");
    // A function with a single form names the bad argument list, unlike the overloaded removeFile,
    // whose failed conversion shows up as a wrong count.
    EXPECT_EQ(run("cc.FileUtils:getInstance():isAbsolutePath({})"),
              "invalid arguments in function 'lua_stage2d_FileUtils_isAbsolutePath'");
    EXPECT_EQ(run("cc.FileUtils:getInstance():loadFilenameLookup({})"),
              "invalid arguments in function "
              "'lua_stage2d_FileUtils_loadFilenameLookupDictionaryFromFile'");
    // The size from the script is held within the string.
    EXPECT_EQ(run("local m = cc.FileUtils:getInstance():getValueMapFromData('<plist', 100000)\n"
                  "assert(next(m) == nil)\n"
                  "cc.FileUtils:getInstance():getValueMapFromData('x', -5)"),
              "");
    EXPECT_EQ(run("local fu = cc.FileUtils:getInstance()\n"
                  "assert(rawequal(fu:listFilesRecursively(scratch, nil), fu))"),
              "");
}

TEST_F(BindingTest, ReceiversAreChecked) {
    EXPECT_EQ(run("cc.FileUtils.isAbsolutePath(nil, 'x')"),
              "error in function 'lua_stage2d_FileUtils_isAbsolutePath'.\n"
              "     argument #1 is 'nil'; 'cc.FileUtils' expected.\n");
    // With a dot call the path itself lands in the receiver slot, so it is reported as argument
    // #1.
    EXPECT_EQ(run("cc.FileUtils.isAbsolutePath('x')"),
              "error in function 'lua_stage2d_FileUtils_isAbsolutePath'.\n"
              "     argument #1 is 'string'; 'cc.FileUtils' expected.\n");
    // The class table is not an instance; calling cc.FileUtils:isAbsolutePath('x') would pass the
    // same receiver.
    EXPECT_EQ(run("cc.FileUtils.isAbsolutePath(cc.FileUtils, 'x')"),
              "error in function 'lua_stage2d_FileUtils_isAbsolutePath'.\n"
              "     argument #1 is 'table'; 'cc.FileUtils' expected.\n");
}

// A script that destroys the file layer while its asynchronous operations wait
// on the file worker: they run on the next instance, not on the deleted one.
TEST_F(BindingTest, FileUtilsDestroyedWhileItsOperationsAreQueued) {
    stage2d::Director* director = stage2d::Director::getInstance();
    std::promise<void> started;
    std::promise<void> release;
    // The task captures its future by copy, which a plain std::future does not allow.
    std::shared_future<void> released = release.get_future().share();
    stage2d::AsyncTaskPool::getInstance()->enqueue(stage2d::AsyncTaskPool::TaskType::TASK_IO, nullptr, nullptr,
                                                   [&started, released] {
                                                       started.set_value();
                                                       released.wait();
                                                   });
    // Once this returns, the worker is held inside the blocking task, so whatever the script
    // starts next stays queued until after destroyInstance. Without the wait, the operations could
    // run before the instance is gone and the test would prove nothing.
    started.get_future().wait();
    EXPECT_EQ(run("local fu = cc.FileUtils:getInstance()\n"
                  "fu:createDirectory(scratch .. '/made', function() end)\n"
                  "fu:isFileExist(scratch, function() end)\n"
                  "fu:writeStringToFile('late', scratch .. '/late.txt', function() end)\n"
                  "cc.FileUtils:destroyInstance()"),
              "");
    // The file worker runs its tasks in order: once a task queued after the
    // operations has run, so have they.
    std::promise<void> drained;
    stage2d::AsyncTaskPool::getInstance()->enqueue(stage2d::AsyncTaskPool::TaskType::TASK_IO, nullptr, nullptr,
                                                   [&drained] { drained.set_value(); });
    release.set_value();
    // This must come before the director's release, which drops tasks that have not run. The
    // release in turn joins the worker while the promises its tasks refer to are still alive.
    drained.get_future().wait();
    director->release();
    EXPECT_TRUE(std::filesystem::exists(folder.file("scratch/made")));
    EXPECT_EQ(stage2d::test::readFile(folder.file("scratch/late.txt")), "late");
}

// After destroyInstance a proxy the script kept refers to nothing: calls on it
// raise instead of using the freed singleton, and getInstance gives a new one.
TEST_F(BindingTest, DestroyedSingletonsLeaveNoLiveProxy) {
    // `old` is deliberately a global, so that the proxy outlives this chunk and the next run() can
    // call through it. destroyInstance returns nothing in C++, so the script gets its receiver
    // back, here the class table.
    EXPECT_EQ(run("old = cc.FileUtils:getInstance()\n"
                  "assert(rawequal(cc.FileUtils:destroyInstance(), cc.FileUtils))\n"
                  "assert(tolua.isnull(old))\n"
                  "local new = cc.FileUtils:getInstance()\n"
                  "assert(not rawequal(new, old) and not tolua.isnull(new))\n"
                  "assert(new:isAbsolutePath('/x'))"),
              "");
    EXPECT_EQ(run("old:isAbsolutePath('/x')"),
              "invalid 'self' in function 'lua_stage2d_FileUtils_isAbsolutePath': the object no "
              "longer exists");
    // This proxy is pushed from C++ rather than obtained by a script call, and it has to be
    // cleared by destroyInstance just the same.
    object_to_luaval(L, "cc.UserDefault", stage2d::UserDefault::getInstance());
    lua_setglobal(L, "ud");
    EXPECT_EQ(run("cc.UserDefault:destroyInstance()\nassert(tolua.isnull(ud))"), "");
}

TEST_F(BindingTest, EveryFunctionOfTheTablesIsRegistered) {
    struct {
        const char* className;
        size_t count;
    } classes[] = {{"Properties", 28}, {"UserDefault", 16}, {"FileUtils", 42}};  // generated + hand-written
    for (const auto& c : classes) {
        // Names beginning with an underscore or a dot, such as __index, are left out of the count.
        std::string code = std::string("local n = 0\n") + "for k, v in pairs(getmetatable(cc." + c.className +
                           ")) do if type(v) == 'function' and not k:find('^[_.]') then n = n + 1 end end\n"
                           "return n";
        // The assertion ends the test if the chunk fails, since the stack top would then hold an
        // error message instead of a count.
        ASSERT_EQ(luaL_dostring(L, code.c_str()), LUA_OK);
        EXPECT_EQ(static_cast<size_t>(lua_tointeger(L, -1)), c.count) << c.className;
        lua_pop(L, 1);
    }
}

}  // namespace

namespace {

// Tables nested as deep as scripts may nest them write to a property list and
// read back whole; deeper or self-containing ones are refused with false.
TEST_F(BindingTest, NestedTablesWriteWithinTheLimitAndAreRefusedBeyondIt) {
    // The limit is handed over from C++, so the script follows the constant when it changes.
    lua_pushinteger(L, kMaxScriptTableDepth);
    lua_setglobal(L, "limit");
    EXPECT_EQ(
        run("local fu = cc.FileUtils:getInstance()\n"
            "local function nest(n) local t = {leaf = 'x'}; for _ = 2, n do t = {k = t} end; return t end\n"
            "local function depth(t) local d = 0; while type(t) == 'table' do d = d + 1; t = t.k end; return d end\n"
            "local path = scratch .. '/deep.plist'\n"
            "assert(fu:writeToFile(nest(limit), path) == true)\n"
            "local back = fu:getValueMapFromFile(path)\n"
            "assert(depth(back) == limit)\n"
            "for _, n in ipairs({limit + 1, 150, 10000}) do\n"
            "  assert(fu:writeToFile(nest(n), path) == false, n)\n"
            "end\n"
            "local cycle = {k = 1}; cycle.self = cycle\n"
            "assert(fu:writeToFile(cycle, path) == false)\n"
            "assert(depth(fu:getValueMapFromFile(path)) == limit)  -- the refused writes left the file alone\n"
            "-- Overloaded functions refuse as they refuse any argument: no form fits.\n"
            "for _, call in ipairs({function() return fu:writeValueMapToFile(nest(10000), path, print) end,\n"
            "                       function() return fu:writeValueVectorToFile({cycle}, path) end}) do\n"
            "  local ok, message = pcall(call)\n"
            "  assert(not ok and message:find('wrong number of arguments'), message)\n"
            "end"),
        "");
}

}  // namespace

namespace {

// Scripts cannot turn a singleton or a foreign value into a receiver that
// reaches freed or foreign memory: ownership and casts are refused, wrong
// receivers raise.
TEST_F(BindingTest, SingletonsAndForeignValuesStaySafeReceivers) {
    // If the script could own the singleton, dropping the last reference and collecting would
    // delete it under the engine. Two collections are run because Lua finalizes a userdata in one
    // cycle and frees its memory in a later one.
    EXPECT_EQ(run("local fu = cc.FileUtils:getInstance()\n"
                  "assert(tolua.takeownership(fu) == false)\n"
                  "assert(tolua.takeownership(cc.UserDefault:getInstance()) == false)\n"
                  "fu = nil collectgarbage() collectgarbage()\n"
                  "assert(cc.FileUtils:getInstance():isAbsolutePath('/x'))\n"
                  "assert(tolua.cast(cc.FileUtils:getInstance(), 'cc.UserDefault') == nil)\n"
                  "assert(tolua.cast(io.stdout, 'cc.FileUtils') == nil)"),
              "");
    // One receiver is a userdata made by Lua's own io library, the other a bound object of an
    // unrelated class; both must fail the type check.
    for (const char* receiver : {"io.stdout", "cc.UserDefault:getInstance()"}) {
        SCOPED_TRACE(receiver);
        const std::string error = run(std::string("cc.FileUtils.isAbsolutePath(") + receiver + ", '/x')");
        EXPECT_NE(error.find("'cc.FileUtils' expected"), std::string::npos) << error;
    }
}

}  // namespace
