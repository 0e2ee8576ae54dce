// The update check: reading version numbers, what a reply leads to, and one
// check against the loopback server.
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "app/shell/UpdateCheck.h"
#include "core/base/EngineThreadQueue.h"
#include "core/base/Scheduler.h"
#include "foundation/base/Log.h"
#include "scene/director/Director.h"
#include "support/LoopbackServer.h"
#include "support/ScratchFolder.h"

namespace stage2d {
namespace {

// The log relay is set with a plain function, which can't carry a recorder of its own, so the
// lines land in this global. Tests that install the relay clear it at their end, and no line is
// carried into the next test.
std::vector<std::string> g_logged;
void recordLog(const char* line) { g_logged.emplace_back(line); }

// Takes the place of the dialog and the browser. The callbacks from settings() capture this, so a
// recorder must outlive the settings made from it and any check started with them.
struct Recorder {
    std::vector<std::string> dialogs;
    std::vector<std::string> opened;
    bool answer = true;

    UpdateCheckSettings settings(const std::string& build) {
        UpdateCheckSettings s;
        s.buildVersion = build;
        s.confirm = [this](const std::string& title, const std::string& text) {
            // Title and text are joined with a bar, so one string comparison covers both and their
            // order.
            dialogs.push_back(title + "|" + text);
            return answer;
        };
        s.openPage = [this](const std::string& url) { opened.push_back(url); };
        return s;
    }
};

TEST(UpdateCheck, VersionValuesAreLeadingIntegersAndSaturate) {
    struct Case {
        const char* json;
        long long value;
    };
    // Text is read up to the first character that doesn't belong to an integer, after leading
    // blanks: "  13 beta" gives 13 and "beta" gives 0. Values outside the signed 64-bit range stop
    // at its ends. 18446744073709551615 is 2^64 - 1, which would become -1 if it wrapped, but the
    // maximum is expected.
    const Case cases[] = {
        {"13", 13},
        {"\"13\"", 13},
        {"\"  13 beta\"", 13},
        {"\"-4x\"", -4},
        {"\"beta\"", 0},
        {"12.9", 12},
        {"1e30", 9223372036854775807LL},
        {"-1e30", -9223372036854775807LL - 1},
        {"\"99999999999999999999999\"", 9223372036854775807LL},
        {"18446744073709551615", 9223372036854775807LL},
        {"true", 0},
        {"null", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(versionValue(c.json), c.value) << c.json;
}

TEST(UpdateCheck, OnlyANewerBuildShowsTheDialogAndOnlyAWebPageOpens) {
    struct Case {
        const char* build;
        const char* reply;
        bool answer;
        int dialogs;
        const char* opened;
    };
    // Begins with a comma and ends with the closing brace, so it completes an object opened with
    // only a versionCode. The %d and %@ must reach the dialog unchanged, which shows that the
    // reply's text is not used as a format.
    const char* page = R"(,"versionTitle":"New %d","versionLog":"%@ fixes","urls":{"mac":"https://example.org/get"}})";
    const std::string newer = std::string(R"({"versionCode":13)") + page;
    const std::string newerText = std::string(R"({"versionCode":"13")") + page;
    const std::string same = std::string(R"({"versionCode":12)") + page;
    // Has no versionCode at all. Paired with build "0", it shows that a missing number does not
    // count as newer.
    const std::string none = std::string(R"({"versionTitle":"x")") + "}";
    // The number is newer, so the dialog appears and is accepted, yet the address is not a web
    // page and must not be opened.
    const std::string fileUrl = R"({"versionCode":13,"urls":{"mac":"file:///etc/passwd"}})";
    const Case cases[] = {
        {"12", newer.c_str(), true, 1, "https://example.org/get"},
        {"12", newerText.c_str(), true, 1, "https://example.org/get"},
        {"12", newer.c_str(), false, 1, nullptr},
        {"12", same.c_str(), true, 0, nullptr},
        {"0", none.c_str(), true, 0, nullptr},
        {"12", fileUrl.c_str(), true, 1, nullptr},
    };
    for (const Case& c : cases) {
        Recorder recorder;
        recorder.answer = c.answer;
        handleUpdateReply(recorder.settings(c.build), "http://u", c.reply);
        EXPECT_EQ(recorder.dialogs.size(), static_cast<std::size_t>(c.dialogs)) << c.reply;
        // The file address reply also shows a dialog but carries no title or log, so the text is
        // compared only for replies built from the shared page.
        if (c.dialogs == 1 && std::string(c.reply).find("New") != std::string::npos) {
            EXPECT_EQ(recorder.dialogs[0], "New %d|%@ fixes");
        }
        EXPECT_EQ(recorder.opened, c.opened ? std::vector<std::string>{c.opened} : std::vector<std::string>{})
            << c.reply;
    }
}

TEST(UpdateCheck, AReplyThatIsNoJsonObjectIsLoggedWithoutADialog) {
    setLogRelay(recordLog);
    Recorder recorder;
    handleUpdateReply(recorder.settings("1"), "http://host/autoupdate/id", "<html>not json</html>");
    handleUpdateReply(recorder.settings("1"), "http://host/autoupdate/id", "[13]");
    setLogRelay(nullptr);
    EXPECT_TRUE(recorder.dialogs.empty());
    // Stops the test here if lines are missing, because size() - 2 would wrap around below two
    // entries.
    ASSERT_GE(g_logged.size(), 2u);
    EXPECT_NE(g_logged[g_logged.size() - 2].find("failed to get data from url http://host/autoupdate/id"),
              std::string::npos);
    g_logged.clear();
}

// The reply comes from the network: a body of a million "[" (1 MB) is
// refused like any other text that is no JSON object, without recursing once
// a level, and so is such a version value.
TEST(UpdateCheck, DeeplyNestedRepliesAreRefusedWithoutOverflowingTheStack) {
    const std::string nested(1000000, '[');
    setLogRelay(recordLog);
    Recorder recorder;
    handleUpdateReply(recorder.settings("1"), "http://host/autoupdate/id", nested);
    setLogRelay(nullptr);
    EXPECT_TRUE(recorder.dialogs.empty());
    // back() on an empty vector is undefined, so this has to be an ASSERT.
    ASSERT_FALSE(g_logged.empty());
    EXPECT_NE(g_logged.back().find("failed to get data from url http://host/autoupdate/id"), std::string::npos);
    g_logged.clear();
    EXPECT_EQ(versionValue(nested), 0);
    EXPECT_EQ(versionValue("[13]"), 0);
}

TEST(UpdateCheck, AsksTheLoopbackServerAndHandlesTheReplyOnTheMainThread) {
    test::ScratchFolder scratch;
    // The file's path inside the served folder is the path the check has to request below its base
    // URL. The reply reaches the recorder only if the two agree.
    scratch.write("autoupdate/stage2d-player",
                  R"({"versionCode":"13","versionTitle":"Build 13","versionLog":"log","urls":{"mac":"http://x/"}})");
    test::LoopbackServer server(scratch.path().string());
    Recorder recorder;
    UpdateCheckSettings settings = recorder.settings("12");
    settings.baseUrl = server.url("/files");
    std::thread::id askedOn;
    // The recorder's callback is copied into the lambda before the field is overwritten. Calling
    // settings.confirm from inside instead would make the wrapper call itself.
    settings.confirm = [&, confirm = settings.confirm](const std::string& title, const std::string& text) {
        askedOn = std::this_thread::get_id();
        return confirm(title, text);
    };
    Director* director = Director::getInstance();
    // The director keeps the engine-thread queue on its scheduler.
    ASSERT_EQ(getEngineThreadScheduler(), director->getScheduler());
    startUpdateCheck(settings);
    // The reply comes through the director's scheduler.
    for (int i = 0; i < 2000 && recorder.dialogs.empty(); ++i) {
        // Nothing else drives the scheduler here. At 5 ms a round, 2000 rounds give the reply
        // about 10 seconds, after which the expectations fail instead of the test hanging.
        director->getScheduler()->update(1.0f / 60);
        if (recorder.dialogs.empty()) ::usleep(5000);
    }
    EXPECT_EQ(recorder.dialogs, std::vector<std::string>{"Build 13|log"});
    // A default thread id equals that of no running thread, so this also fails if the dialog was
    // never asked for.
    EXPECT_EQ(askedOn, std::this_thread::get_id());
    EXPECT_EQ(recorder.opened, std::vector<std::string>{"http://x/"});
}

}  // namespace
}  // namespace stage2d
