/*
 * Runs short scripts against the registered native modules and checks their results, their error
 * texts and what reaches the message box. The fixture registers the modules in a script state,
 * diverts message boxes into a list and adds a scratch folder to the search paths, from which the
 * string tables are read. Presenter, search paths and Settings are shared by the whole process, so
 * they are set before each test and put back after it.
 */
#include "app/shell/NativeModuleRegistration.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/shell/Settings.h"
#include "platform/FileUtils.h"
#include "platform/desktop/MessageBox.h"
#include "support/ScratchFolder.h"
#include "support/ScriptHarness.h"

namespace stage2d {
namespace {

class NativeModuleRegistrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(register_native_modules(script.L));
        // The presenter captures this fixture, so TearDown has to remove it before the fixture is
        // destroyed.
        setMessageBoxPresenter(
            [this](const std::string& message, const std::string& title) { boxes.emplace_back(message, title); });
        // Saved before the scratch folder is added, so that restoring the list also drops that
        // folder.
        _searchPaths = FileUtils::getInstance()->getOriginalSearchPaths();
        FileUtils::getInstance()->addSearchPath(strings.path().string(), true);
        // Settings keeps a table once it is loaded; without the reset, strings from an earlier
        // test could answer here.
        Settings::getInstance()->resetForTesting();
    }
    void TearDown() override {
        setMessageBoxPresenter(nullptr);
        FileUtils::getInstance()->setSearchPaths(_searchPaths);
        Settings::getInstance()->resetForTesting();
    }

    test::ScriptHarness script;
    test::ScratchFolder strings;
    std::vector<std::pair<std::string, std::string>> boxes;
    std::vector<std::string> _searchPaths;
};

TEST_F(NativeModuleRegistrationTest, OpensTheModulesAndGlobals) {
    // cjson is only preloaded: its loader is in package.preload, and package.loaded.cjson stays
    // nil until the require below runs it.
    EXPECT_EQ(script.run("return type(package.loaded.Xiangqi), type(package.loaded.EloRate), "
                         "type(package.loaded.skynet), type(package.loaded.luaproc), "
                         "type(package.loaded['protobuf.c']), package.loaded.cjson, type(package.preload.cjson)"),
              (test::Results{"table", "table", "table", "table", "table", "nil", "function"}));
    EXPECT_EQ(script.run("return require('cjson').encode({1, 2}), skynet == package.loaded.skynet"),
              (test::Results{"[1,2]", "true"}));
    // The two clocks are read at different moments, so the check allows a difference under two
    // seconds.
    EXPECT_EQ(script.run("return math.abs(skynet.time() - os.time()) < 2, math.type(skynet.time())"),
              (test::Results{"true", "float"}));
}

TEST_F(NativeModuleRegistrationTest, WrongArgumentCountsRaise) {
    EXPECT_EQ(script.errorOf("skynet.time(1)"), "CurTime: more arguments 1 than expected!\n");
    EXPECT_EQ(script.errorOf("Settings_getUTF8LocaleString()"), "getUTF8LocaleString: must 1 argument string");
    EXPECT_EQ(script.errorOf("Settings_getUTF8LocaleString('a', 'b')"), "getUTF8LocaleString: must 1 argument string");
    EXPECT_EQ(script.errorOf("MessageBox('only one')"), "MessageBox: must 2 argument string");
    // The wrong count raises before the presenter is called.
    EXPECT_TRUE(boxes.empty());
}

TEST_F(NativeModuleRegistrationTest, MessageBoxShowsItsTextsAndReadsOthersAsEmpty) {
    // In the second call the table has no text and gives "", while the number 42 is converted to
    // "42".
    script.run("MessageBox('the message', 'the title'); MessageBox({}, 42)");
    EXPECT_EQ(boxes, (std::vector<std::pair<std::string, std::string>>{{"the message", "the title"}, {"", "42"}}));
}

TEST_F(NativeModuleRegistrationTest, LocalisedStringsComeFromTheSuffixedTable) {
    // No table yet: the key itself, and the next call looks again.
    EXPECT_EQ(script.run("return Settings_getUTF8LocaleString('hello')"), (test::Results{"hello"}));
    strings.write("strings.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>hello</key><string>plain</string></dict></plist>)");
    strings.write("strings_CN.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>hello</key><string>你好</string>
  <key>empty</key><string></string>
  <key>count</key><integer>12</integer>
</dict></plist>)");
    // Suffix 1 selects strings_CN.xml over the plain table.
    Settings::getInstance()->setLanguageSuffix(1);
    // An empty entry gives back its key, just as a missing one does; the integer comes back as
    // text, and an argument that is not a string gives "".
    EXPECT_EQ(script.run("return Settings_getUTF8LocaleString('hello'), Settings_getUTF8LocaleString('empty'), "
                         "Settings_getUTF8LocaleString('count'), Settings_getUTF8LocaleString('missing'), "
                         "Settings_getUTF8LocaleString({})"),
              (test::Results{"你好", "empty", "12", "missing", ""}));
    // Loaded once: a later suffix does not switch the table.
    Settings::getInstance()->setLanguageSuffix(7);
    // The suffix itself does change to _EN; only the loaded table stays.
    EXPECT_EQ(Settings::getInstance()->getLanguageSuffix(), "_EN");
    EXPECT_EQ(Settings::getInstance()->getUTF8LocaleString("hello"), "你好");
    // Without the suffixed file the plain table is taken.
    Settings::getInstance()->resetForTesting();
    // strings_CN.xml is still in the folder, so "plain" shows that the reset dropped the _CN
    // choice along with the loaded table.
    EXPECT_EQ(Settings::getInstance()->getUTF8LocaleString("hello"), "plain");
}

}  // namespace
}  // namespace stage2d
