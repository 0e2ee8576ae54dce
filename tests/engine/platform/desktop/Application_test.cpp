/*
 * Checks the desktop application's run loop, intervals, language, paths, version, link opening and
 * message boxes. For the loop, the window and the clock are scripted: the director's frame
 * callback advances the application's clock, the application records the sleeps it asks for, and
 * the view counts down polls until it reports closing. Director and view write into one call list,
 * so a test can compare the order of calls across both. Search paths and the resource folder are
 * shared by the process, so the tests that change them put them back.
 */
#include "platform/desktop/Application.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>

#include "engine/platform/desktop/DesktopTestSupport.h"
#include "platform/FileUtils.h"
#include "platform/PlatformFolders.h"
#include "platform/desktop/MessageBox.h"
#include "support/ScratchFolder.h"

namespace stage2d {
namespace {

using test::RecordingDirector;
using test::ScopedEnvironment;

// A view without a window: it closes after a given number of polls and
// records the loop's calls into the director's list.
class ScriptedView : public GLView {
public:
    // Keeps a reference to the director, which must therefore outlive the view.
    ScriptedView(RecordingDirector& director, int pollsUntilClose) : _director(director), _pollsLeft(pollsUntilClose) {}
    void end() override { release(); }
    bool isOpenGLReady() override { return openGLReady; }
    void swapBuffers() override {}
    void setIMEKeyboardState(bool) override {}
    // The countdown moves only in pollEvents, so a view made with 3 allows three frames, and one
    // made with 0 is closing before the first.
    bool windowShouldClose() override { return _pollsLeft <= 0; }
    void pollEvents() override {
        _director.calls.push_back("poll");
        --_pollsLeft;
    }
    void* getNativeWindow() const override { return nullptr; }

    // Set to false to imitate a view whose context is gone when the loop ends.
    bool openGLReady = true;

private:
    RecordingDirector& _director;
    int _pollsLeft;
};

// The game's delegate as the loop sees it, on a clock the test advances: each
// frame takes frameMs, and sleeps are recorded instead of slept.
class ScriptedApplication : public Application {
public:
    // The answer given to the loop when it launches; false makes run() give up.
    bool launches = true;
    int64_t frameMs = 0;
    std::vector<int64_t> sleeps;
    std::vector<std::string> calls;

    bool applicationDidFinishLaunching() override {
        calls.push_back("didFinishLaunching");
        return launches;
    }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
    void initGLContextAttrs() override { calls.push_back("initGLContextAttrs"); }
    // Works in microseconds: a frame of 5 ms with 900 extra moves the clock by 5900.
    void advance() { _now += frameMs * 1000 + frameExtraMicros; }
    int64_t frameExtraMicros = 0;

protected:
    // Only advance() moves this clock. A recorded sleep does not, so every frame is measured by
    // its own length alone.
    int64_t frameClockMicros() override { return _now; }
    void sleepMicros(int64_t us) override { sleeps.push_back(us); }

private:
    int64_t _now = 1000000;
};

// Members are built in this order: the view's constructor needs the director, so the director has
// to stay declared before it.
struct Loop {
    RecordingDirector director;
    ScriptedView* view;
    ScriptedApplication app;

    explicit Loop(int frames) : view(new ScriptedView(director, frames)) {
        director.view = view;
        // The callback captures this, so a Loop must not be copied or moved once built.
        director.onFrame = [this] { app.advance(); };
    }
    // Gives back the reference held since construction; run() has to leave that one in place.
    ~Loop() { view->release(); }
};

TEST(ApplicationInterval, StoresWholeMillisecondsThroughEitherSetter) {
    struct Override : ScriptedApplication {
        int oneArgumentCalls = 0;
        // Counts the calls that arrive through the virtual form, then passes them on so that the
        // interval is really stored.
        void setAnimationInterval(float interval) override {
            ++oneArgumentCalls;
            Application::setAnimationInterval(interval);
        }
        using Application::setAnimationInterval;
    } app;
    // The default before any setter has run.
    EXPECT_EQ(app.getAnimationIntervalMs(), 16);
    // Fractions are cut off: 1/60 s is 16.67 ms and stores 16, and half a millisecond stores 0.
    // The rows share one application and run in order, so the refused values expect the 500 left
    // by the row before them.
    const struct {
        float seconds;
        int64_t ms;
    } cases[] = {{1.0f / 60, 16},
                 {1.0f / 30, 33},
                 {0.0005f, 0},
                 {0.5f, 500},
                 // No positive number of seconds: refused, the old interval stays.
                 {-0.01f, 500},
                 {0.0f, 500},
                 {std::nanf(""), 500},
                 {std::numeric_limits<float>::infinity(), 500},
                 // Far too long still leaves the loop's microseconds in range.
                 {1e30f, INT64_MAX / 1000}};
    for (const auto& c : cases) {
        app.setAnimationInterval(c.seconds, SetIntervalReason::BY_ENGINE);
        EXPECT_EQ(app.getAnimationIntervalMs(), c.ms) << c.seconds;
    }
    // The two-argument form went through the (overridden) one-argument one.
    EXPECT_EQ(app.oneArgumentCalls, 9);
}

TEST(ApplicationRun, SleepsTheRestOfTheIntervalAndNeverCatchesUp) {
    // The expected sleep is the interval in whole milliseconds minus the frame's time. With 16 ms
    // and a frame of 5 ms plus 900 us, 16000 - 5900 leaves 10100; with 15 ms plus 999 us a single
    // microsecond is left. A frame that uses up the interval or overruns it gets no sleep at all,
    // not one of zero or negative length.
    const struct {
        float interval;
        int64_t frameMs;
        int64_t frameExtraMicros;
        int64_t expectedSleep;  // microseconds per frame; -1: no sleep
    } cases[] = {
        {1.0f / 60, 5, 0, 11000}, {1.0f / 60, 0, 0, 16000}, {1.0f / 60, 5, 900, 10100},
        {1.0f / 60, 15, 999, 1},  {1.0f / 60, 16, 0, -1},   {1.0f / 60, 40, 0, -1},
        {0.0005f, 0, 0, -1},      {0.0005f, 0, 400, -1},    {-0.01f, 0, 0, 16000},  // refused: the default 16 ms stays
        {1.0f / 30, 3, 0, 30000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.interval << "s, frame " << c.frameMs << "ms " << c.frameExtraMicros
                                        << "us");
        Loop loop(3);
        loop.app.setAnimationInterval(c.interval);
        loop.app.frameMs = c.frameMs;
        loop.app.frameExtraMicros = c.frameExtraMicros;
        EXPECT_EQ(loop.app.run(), 0);
        // One sleep for each of the three frames, the last one included.
        const std::vector<int64_t> expected =
            c.expectedSleep < 0 ? std::vector<int64_t>{} : std::vector<int64_t>(3, c.expectedSleep);
        EXPECT_EQ(loop.app.sleeps, expected);
    }
}

TEST(ApplicationRun, ClosingEndsTheLoopAndOneMorePassPurges) {
    Loop loop(3);
    EXPECT_EQ(loop.view->getReferenceCount(), 1u);
    // Replaces the callback that advances the clock, so time stands still in this test.
    loop.director.onFrame = [&] {
        // The loop holds the view even while the director's frame runs.
        EXPECT_EQ(loop.view->getReferenceCount(), 2u);
    };
    EXPECT_EQ(loop.app.run(), 0);
    EXPECT_EQ(loop.app.calls, (std::vector<std::string>{"initGLContextAttrs", "didFinishLaunching"}));
    // Each frame runs the director first and polls afterwards. Once the view reports closing, the
    // director is ended, and the extra pass is what carries out the purge.
    EXPECT_EQ(loop.director.calls,
              (std::vector<std::string>{"mainLoop", "poll", "mainLoop", "poll", "mainLoop", "poll", "end", "purge"}));
    // The reference that the loop took has been given back, leaving only the one from
    // construction.
    EXPECT_EQ(loop.view->getReferenceCount(), 1u);
}

TEST(ApplicationRun, WithoutAReadyViewThereIsNoPurgeAndAClosingWindowRunsNoFrame) {
    // One frame still runs, but with no ready context at the end the director is neither ended nor
    // purged.
    Loop notReady(1);
    notReady.view->openGLReady = false;
    EXPECT_EQ(notReady.app.run(), 0);
    EXPECT_EQ(notReady.director.calls, (std::vector<std::string>{"mainLoop", "poll"}));

    // With no polls left the closing check comes before the first frame, yet ending and purging
    // still happen.
    Loop closing(0);
    EXPECT_EQ(closing.app.run(), 0);
    EXPECT_EQ(closing.director.calls, (std::vector<std::string>{"end", "purge"}));
}

TEST(ApplicationRun, AFailedLaunchReturnsOneWithoutAFrame) {
    {
        // Kept in its own block so that this director is gone before the runs below, the first of
        // which needs there to be none.
        Loop loop(3);
        loop.app.launches = false;
        EXPECT_EQ(loop.app.run(), 1);
        EXPECT_TRUE(loop.director.calls.empty());
        // An early return must not leave a reference to the view behind.
        EXPECT_EQ(loop.view->getReferenceCount(), 1u);
    }

    // No director, or one without a view: nothing to run.
    ScriptedApplication alone;
    EXPECT_EQ(alone.run(), 1);
    RecordingDirector viewless;
    EXPECT_EQ(alone.run(), 1);
    EXPECT_TRUE(viewless.calls.empty());
}

TEST(ApplicationRun, RealPacingKeepsFramesApartByTheInterval) {
    // The real clock and sleep: ten frames at 20 ms take at least 200 ms.
    RecordingDirector director;
    // Built by hand instead of through Loop, whose application would bring the scripted clock with
    // it.
    auto* view = new ScriptedView(director, 10);
    director.view = view;
    // Overrides neither the clock nor the sleep, so the built-in ones are used.
    struct Real : Application {
        bool applicationDidFinishLaunching() override { return true; }
        void applicationDidEnterBackground() override {}
        void applicationWillEnterForeground() override {}
    } app;
    app.setAnimationInterval(0.02f);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(app.run(), 0);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // The bound leaves one millisecond per frame below the nominal 200 ms. 0.02f lies slightly
    // under 0.02, and ten frames of 19 ms would still meet it.
    EXPECT_GE(elapsed, std::chrono::milliseconds(190));
    view->release();
}

TEST(ApplicationInstance, TheNewestApplicationIsTheInstanceUntilItGoes) {
    // Holds only while no other test leaves an application alive.
    EXPECT_EQ(Application::getInstance(), nullptr);
    auto* first = new ScriptedApplication();
    EXPECT_EQ(Application::getInstance(), first);
    auto* second = new ScriptedApplication();
    EXPECT_EQ(Application::getInstance(), second);
    EXPECT_EQ(Application::sharedApplication(), second);
    EXPECT_EQ(second->getTargetPlatform(), ApplicationProtocol::Platform::OS_MAC);
    delete second;
    // Deleting the newest clears the instance; it does not fall back to the first, although that
    // one is still alive.
    EXPECT_EQ(Application::getInstance(), nullptr);
    delete first;
}

TEST(ApplicationLanguage, ReadsTheFirstLocaleVariableThatNamesALanguage) {
    // The variables are consulted in the order of the columns. A value of C or POSIX, or an empty
    // one, names no language and is passed over, so LC_ALL=C lets LANG decide. LANGUAGE may hold a
    // list, of which the first entry counts. The code is the lowercased part before the region, as
    // in BG_bg giving bg. A language without an enum value of its own keeps its code but reports
    // ENGLISH, as sv does; text that is no language name gives en.
    const struct {
        const char* language;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* code;
        LanguageType type;
    } cases[] = {
        {nullptr, nullptr, nullptr, "pt_BR.UTF-8", "pt", LanguageType::PORTUGUESE},
        {nullptr, nullptr, nullptr, "sv_SE", "sv", LanguageType::ENGLISH},
        {nullptr, nullptr, nullptr, "pt-BR", "pt", LanguageType::PORTUGUESE},
        {"zh_TW:en_US", nullptr, nullptr, "de_DE.UTF-8", "zh", LanguageType::CHINESE},
        {nullptr, "ja_JP.eucJP@modifier", "fr_FR", "de_DE", "ja", LanguageType::JAPANESE},
        {nullptr, nullptr, "nb_NO", "de_DE", "nb", LanguageType::NORWEGIAN},
        {nullptr, "C", nullptr, "uk_UA.UTF-8", "uk", LanguageType::UKRAINIAN},
        {"", "POSIX", nullptr, nullptr, "en", LanguageType::ENGLISH},
        {nullptr, nullptr, nullptr, "fil_PH.UTF-8", "fil", LanguageType::ENGLISH},
        {nullptr, nullptr, nullptr, "BG_bg", "bg", LanguageType::BULGARIAN},
        {nullptr, nullptr, nullptr, "../../etc", "en", LanguageType::ENGLISH},
        {nullptr, nullptr, nullptr, nullptr, "en", LanguageType::ENGLISH},
    };
    ScriptedApplication app;
    for (const auto& c : cases) {
        // Null stands for a variable that is not set, which is a different case from one set to an
        // empty string.
        auto value = [](const char* v) { return v ? std::optional<std::string>(v) : std::nullopt; };
        ScopedEnvironment language("LANGUAGE", value(c.language));
        ScopedEnvironment lcAll("LC_ALL", value(c.lcAll));
        ScopedEnvironment lcMessages("LC_MESSAGES", value(c.lcMessages));
        ScopedEnvironment lang("LANG", value(c.lang));
        EXPECT_STREQ(app.getCurrentLanguageCode(), c.code) << (c.lang ? c.lang : "-");
        EXPECT_EQ(app.getCurrentLanguage(), c.type) << c.code;
    }
    // One buffer, overwritten by every call.
    EXPECT_EQ(app.getCurrentLanguageCode(), app.getCurrentLanguageCode());
}

TEST(ApplicationPaths, ResourceRootAndStartupScript) {
    test::ScratchFolder folder;
    ScriptedApplication app;
    FileUtils* files = FileUtils::getInstance();
    // The search paths belong to the FileUtils singleton and would otherwise carry these folders
    // into later tests.
    const std::vector<std::string> before = files->getSearchPaths();

    app.setResourceRoot(folder.path().string() + "/res");
    // A missing trailing slash is added; the second root below already has one and does not get
    // another.
    EXPECT_EQ(app.getResourceRoot(), folder.path().string() + "/res/");
    ASSERT_FALSE(files->getSearchPaths().empty());
    EXPECT_EQ(files->getSearchPaths()[0], folder.path().string() + "/res/");
    EXPECT_EQ(files->getSearchPaths().size(), before.size() + 1);

    app.setResourceRoot(folder.path().string() + "/other/");
    EXPECT_EQ(app.getResourceRoot(), folder.path().string() + "/other/");
    EXPECT_EQ(files->getSearchPaths()[0], folder.path().string() + "/other/");
    // A new root goes in front, and the earlier one stays behind it as a fallback instead of being
    // removed.
    EXPECT_EQ(files->getSearchPaths()[1], folder.path().string() + "/res/");

    // An empty root is kept empty and adds no search path (it would be "/").
    app.setResourceRoot("");
    EXPECT_EQ(app.getResourceRoot(), "");
    EXPECT_EQ(files->getSearchPaths()[0], folder.path().string() + "/other/");
    files->setSearchPaths(before);

    // Each backslash becomes one slash, so a doubled backslash turns into a doubled slash and is
    // not collapsed.
    const struct {
        const char* given;
        const char* stored;
    } scripts[] = {{"src\\main.lua", "src/main.lua"}, {"a\\b\\\\c.lua", "a/b//c.lua"}, {"main.lua", "main.lua"}};
    for (const auto& s : scripts) {
        app.setStartupScriptName(s.given);
        EXPECT_EQ(app.getStartupScriptName(), s.stored);
    }
}

TEST(ApplicationVersion, ComesFromTheResourceFolderInformationFile) {
    test::ScratchFolder folder;
    const std::string previous = PlatformFolders::getResourceFolder();
    PlatformFolders::setResourceFolder(folder.path().string());
    ScriptedApplication app;
    // No information file exists yet, which gives an empty version rather than a failure.
    EXPECT_EQ(app.getVersion(), "");
    folder.write("Info.plist",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                 "<key>CFBundleShortVersionString</key><string>2.4.1</string></dict></plist>\n");
    EXPECT_EQ(app.getVersion(), "2.4.1");
    // Only the short version string counts; a build number alone must not be reported in its
    // place.
    folder.write("Info.plist",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                 "<key>CFBundleVersion</key><string>7</string></dict></plist>\n");
    // Drops what FileUtils has cached, so that the next answer comes from the rewritten file.
    FileUtils::getInstance()->purgeCachedEntries();
    EXPECT_EQ(app.getVersion(), "");
    PlatformFolders::setResourceFolder(previous);
}

// Waits for a file the spawned program writes (up to 30 s: the bound only ends
// a failing test, a loaded machine may be slow to start the program).
std::string waitForFile(const std::string& path) {
    // 1500 rounds of 20 ms make up the 30 seconds.
    for (int i = 0; i < 1500; ++i) {
        std::ifstream in(path);
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A final newline marks the content as complete; anything else is read again in the next
        // round.
        if (!content.empty() && content.back() == '\n') {
            return content;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Running out of time gives an empty string, which then fails the caller's comparison.
    return {};
}

TEST(ApplicationOpenURL, HandsWebAndMailLinksWholeToTheDesktopAndRefusesTheRest) {
    // A stand-in for the desktop's opener that writes down its arguments.
    test::ScratchFolder folder;
    const std::string log = folder.path().string() + "/arguments";
    // The first line logged is the number of arguments, followed by each argument in brackets. The
    // script writes to a temporary name and renames it, so the log never appears half written.
    const std::string script =
        folder.write("bin/xdg-open", "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"[$a]\"; done; } > '" + log +
                                         ".tmp'\n"
                                         "mv '" +
                                         log + ".tmp' '" + log + "'\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    // The scratch folder comes first so that its opener is found before an installed one; the rest
    // of PATH stays because the script needs mv.
    ScopedEnvironment path("PATH", folder.path().string() + "/bin:" + std::string(std::getenv("PATH")));
    ScriptedApplication app;

    // Covers other schemes, a scheme that merely begins like http, an option and a plain path.
    // None of these may reach the opener.
    for (const char* refused : {"", "file:///etc/passwd", "javascript:alert(1)", "ftp://example.com/",
                                "httpx://example.com", "-h", "/usr/bin/xterm"}) {
        EXPECT_FALSE(app.openURL(refused)) << refused;
    }
    // Gives an opener that was started by mistake time to write its log before the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(std::filesystem::exists(log));

    // Contains a space, a semicolon, a command substitution and quotes. It must arrive as one
    // unchanged argument, and the file named in the substitution must not appear, which shows that
    // no shell interpreted the text.
    const std::string tricky = "https://example.com/a b;$(touch " + folder.path().string() + "/pwned)'\"`";
    ASSERT_TRUE(app.openURL(tricky));
    EXPECT_EQ(waitForFile(log), "1\n[" + tricky + "]\n");
    EXPECT_FALSE(std::filesystem::exists(folder.file("pwned")));

    // Without this the next wait would return the log of the previous link.
    std::filesystem::remove(log);
    // The scheme is recognised whatever its case, and the link is handed on as written.
    ASSERT_TRUE(app.openURL("MAILTO:someone@example.com"));
    EXPECT_EQ(waitForFile(log), "1\n[MAILTO:someone@example.com]\n");
}

TEST(ApplicationOpenURL, FailsWhenTheDesktopHasNoOpener) {
    test::ScratchFolder folder;
    // PATH holds only an empty folder, so no opener can be found and the call has to report that.
    ScopedEnvironment path("PATH", folder.path().string());
    ScriptedApplication app;
    EXPECT_FALSE(app.openURL("https://example.com/"));
}

TEST(MessageBoxTest, GoesToThePresenterOrToStandardError) {
    std::vector<std::pair<std::string, std::string>> shown;
    // The presenter refers to a local list, so it has to be cleared before this test ends.
    setMessageBoxPresenter(
        [&](const std::string& message, const std::string& title) { shown.emplace_back(message, title); });
    MessageBox("the book is missing", "Error");
    MessageBox("no title", nullptr);
    // Null pointers reach the presenter as empty strings.
    MessageBox(nullptr, nullptr);
    setMessageBoxPresenter(nullptr);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"the book is missing", "Error"}, {"no title", ""}, {"", ""}};
    EXPECT_EQ(shown, expected);

    // No display to show an alert on: standard error.
    ScopedEnvironment noDisplay("DISPLAY", std::nullopt);
    testing::internal::CaptureStderr();
    MessageBox("plain message", "plain title");
    // The message comes before the title, each on its own line.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "plain message\nplain title\n");
}

}  // namespace
}  // namespace stage2d
