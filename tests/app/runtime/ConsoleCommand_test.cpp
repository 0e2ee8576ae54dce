// The development tool's requests, run as the main thread runs them: the
// reply texts, the files "remove" may touch, and requests of the wrong shape.

#include "app/runtime/ConsoleCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "app/runtime/FileServer.h"
#include "app/runtime/RuntimeEngine.h"
#include "app/shell/ConfigParser.h"
#include "app/shell/ProjectConfig.h"
#include "platform/FileUtils.h"
#include "support/ScratchFolder.h"

namespace stage2d::runtime {
namespace {

// Feeds request texts to a ConsoleCommand wired to a RuntimeEngine and to a FileServer whose write
// folder lies in a scratch folder, and compares complete reply texts, so the order of the JSON
// members counts too. The helper turns an absent reply into "<no reply>", which lets silence be
// listed beside real replies. Shutdown is replaced by a counter, so a request for it does not end
// the test program. The search paths belong to the process-wide FileUtils and are put back after
// each test.
class ConsoleCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        ProjectConfig project;
        project.setProjectDir("/p/");
        project.setScriptFile("$(PROJDIR)/src/main.lua");
        // Read before the engine gets the project, so that TearDown restores the paths as they
        // were before the test.
        _searchPaths = FileUtils::getInstance()->getOriginalSearchPaths();
        engine.setProjectConfig(project);
        command.setShutdown([this] { ++shutdowns; });
    }
    void TearDown() override {
        FileUtils::getInstance()->setSearchPaths(_searchPaths);
        ConfigParser::purge();
    }
    std::string reply(const std::string& request) {
        const std::optional<std::string> text = command.handleRequest(request);
        return text ? *text : "<no reply>";
    }

    // Declaration order matters: the server takes its folder from scratch, and the command is
    // built from the engine and the server, so it comes after both and is destroyed before them.
    test::ScratchFolder scratch;
    FileServer server{scratch.file("write")};
    RuntimeEngine engine;
    ConsoleCommand command{engine, server};
    int shutdowns = 0;

private:
    std::vector<std::string> _searchPaths;
};

TEST_F(ConsoleCommandTest, RepliesFollowTheCommandTable) {
    struct Case {
        const char* request;
        const char* reply;
    };
    // "seq" comes back in whatever JSON form it had (number, string, object) and is left out when
    // the request had none. An unknown command is echoed without "code", and names are
    // case-sensitive, so "GETVERSION" counts as unknown.
    const Case cases[] = {
        {R"({"cmd":"getversion","seq":7})", R"({"cmd":"getversion","seq":7,"body":{"version":"2.0"},"code":0})"},
        {R"({"cmd":"getplatform"})", R"({"cmd":"getplatform","body":{"platform":"MAC"},"code":0})"},
        {R"({"cmd":"no-such","seq":"s1"})", R"({"cmd":"no-such","seq":"s1"})"},
        {R"({"cmd":"GETVERSION"})", R"({"cmd":"GETVERSION"})"},
        // A Lua entry has no runtime here: the runtime commands add nothing.
        {R"({"cmd":"start-logic","seq":{"n":[1]}})", R"({"cmd":"start-logic","seq":{"n":[1]}})"},
        {R"({"cmd":"reload"})", R"({"cmd":"reload"})"},
        {R"({"cmd":"getEntryfile","seq":2})",
         R"({"cmd":"getEntryfile","seq":2,"body":{"entryfile":"src/main.lua"},"code":0})"},
        {R"({"cmd":"usewritablepath"})", R"({"cmd":"usewritablepath","code":0})"},
        {R"({"cmd":"workdir"})", R"({"cmd":"workdir","code":0})"},
        {R"({"cmd":"workdir","path":5})", R"({"cmd":"workdir","code":0})"},
        {R"({"cmd":"remove"})", R"({"cmd":"remove","code":0})"},
        {R"({"cmd":"remove","files":"a"})", R"({"cmd":"remove","code":0})"},
        // Requests of the wrong shape get no reply and do nothing.
        {R"({"seq":1})", "<no reply>"},
        {R"({"cmd":7})", "<no reply>"},
        {R"(["getversion"])", "<no reply>"},
        {R"("getversion")", "<no reply>"},
        {"not json", "<no reply>"},
        {"", "<no reply>"},
    };
    for (const Case& c : cases) EXPECT_EQ(reply(c.request), c.reply) << c.request;
    EXPECT_EQ(engine.getLaunchEvent(), "lua");  // the runtime commands looked for a runtime
    EXPECT_EQ(shutdowns, 0);

    // A frame is the byte 1, the text's length in decimal, a colon and the text; this text has 62
    // characters. "\x01" is a literal of its own because a hex escape would swallow the digits 6
    // and 2 that follow.
    EXPECT_EQ(ConsoleCommand::frameReply(R"({"cmd":"getversion","seq":7,"body":{"version":"2.0"},"code":0})"),
              std::string("\x01") + "62:" + R"({"cmd":"getversion","seq":7,"body":{"version":"2.0"},"code":0})");

    // Kept out of the table so that the count goes from 0 to exactly 1.
    EXPECT_EQ(reply(R"({"cmd":"shutdownapp","seq":1})"), "<no reply>");
    EXPECT_EQ(shutdowns, 1);
}

TEST_F(ConsoleCommandTest, RemoveDeletesOnlyBelowTheWriteFolderAndReportsPerFile) {
    scratch.write("write/src/a.lua", "a");
    scratch.write("write/keep.lua", "k");
    scratch.write("outside.lua", "o");
    server.addResFileInfo("src/a.lua", 1);
    server.addResFileInfo("keep.lua", 2);
    EXPECT_EQ(reply(R"({"cmd":"getfileinfo","seq":1})"),
              R"({"cmd":"getfileinfo","seq":1,"body":{"src/a.lua":"1","keep.lua":"2"},"code":0})");

    // A deleted file gets no entry, a missing one gets 1, and a refused name gets 2. The absolute
    // path is refused although it points into the write folder, and the number 7 is passed over.
    // "code" stays 0 throughout.
    EXPECT_EQ(reply(R"({"cmd":"remove","files":["src/a.lua","missing.lua","../outside.lua",")" +
                    scratch.file("write/keep.lua") + R"(",7]})"),
              R"({"cmd":"remove","body":{"missing.lua":1,"../outside.lua":2,")" + scratch.file("write/keep.lua") +
                  R"(":2},"code":0})");
    EXPECT_FALSE(std::filesystem::exists(scratch.file("write/src/a.lua")));
    EXPECT_TRUE(std::filesystem::exists(scratch.file("write/keep.lua")));
    EXPECT_TRUE(std::filesystem::exists(scratch.file("outside.lua")));

    // The record lost the removed file only, and reading it changes nothing.
    const std::string info = R"({"cmd":"getfileinfo","body":{"keep.lua":"2"},"code":0})";
    EXPECT_EQ(reply(R"({"cmd":"getfileinfo"})"), info);
    EXPECT_EQ(reply(R"({"cmd":"getfileinfo"})"), info);
    EXPECT_EQ(server.getFileInfo().toJson(), R"({"keep.lua":"2"})");
}

TEST_F(ConsoleCommandTest, FolderCommandsTakeAStringPath) {
    // The writable path is process-wide as well but TearDown does not cover it, so the test
    // restores it itself; the EXPECT checks let it reach that line after a mismatch.
    const std::string writable = FileUtils::getInstance()->getWritablePath();
    EXPECT_EQ(reply(R"({"cmd":"writablePath","path":")" + scratch.file("w/") + R"("})"),
              R"({"cmd":"writablePath","body":{"path":")" + scratch.file("w/") + R"("},"code":0})");
    EXPECT_EQ(FileUtils::getInstance()->getWritablePath(), scratch.file("w/"));
    FileUtils::getInstance()->setWritablePath(writable);
}

}  // namespace
}  // namespace stage2d::runtime
