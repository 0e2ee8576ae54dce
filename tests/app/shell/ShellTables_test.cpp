// The player's small tables: screen presets, path separators, menu texts and
// the device's language and identifier.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/shell/DeviceInfo.h"
#include "app/shell/MenuTextTable.h"
#include "app/shell/PathSeparators.h"
#include "app/shell/ScreenSizePresets.h"
#include "platform/FileUtils.h"
#include "platform/PlatformFolders.h"
#include "support/ScratchFolder.h"

namespace stage2d {
namespace {

TEST(ScreenSizePresets, FindsASizeInEitherOrientation) {
    const ScreenSizePresets* presets = ScreenSizePresets::getInstance();
    // Asserted rather than expected, because the next line reads index 13, the last of the 14.
    ASSERT_EQ(presets->getScreenSizeCount(), 14);
    EXPECT_EQ(presets->getScreenSize(13).title, "Android (1080x1920)");
    struct Case {
        Size size;
        int index;
    };
    // Fractions of a pixel are ignored, so 1136.9 by 640.2 matches the preset at index 2. Both
    // orientations of 640 by 960 give index 1, and a size in no preset gives -1.
    for (const Case& c : {Case{Size(640, 960), 1}, Case{Size(960, 640), 1}, Case{Size(1136.9f, 640.2f), 2},
                          Case{Size(320, 480), 0}, Case{Size(1080, 1920), 13}, Case{Size(100, 100), -1}}) {
        SCOPED_TRACE(std::to_string(c.size.width) + "x" + std::to_string(c.size.height));
        EXPECT_EQ(presets->findScreenSize(c.size), c.index);
    }
}

TEST(PathSeparators, EverySeparatorBecomesTheGivenOne) {
    std::string mixed = "a\\b/c\\\\d";
    // Without a second argument the separator is "/". Runs are not merged: the two backslashes
    // before "d" become two slashes.
    normalizePathSeparators(mixed);
    EXPECT_EQ(mixed, "a/b/c//d");
    std::string twice = "x/y";
    normalizePathSeparators(twice, "\\/");  // the inserted text is not scanned again
    EXPECT_EQ(twice, "x\\/y");
    std::string plain = "name";
    normalizePathSeparators(plain, "/");
    EXPECT_EQ(plain, "name");
}

TEST(MenuTextTable, TranslatesKnownTitlesAndKeepsTheRest) {
    test::ScratchFolder folder;
    folder.write("lang", R"({"en": {"View": "View it", "Zoom": 3}, "zh_CN": {"View": "视图"}, "fr": "nope"})");
    FileUtils* files = FileUtils::getInstance();
    const std::vector<std::string> searchPaths = files->getOriginalSearchPaths();
    files->addSearchPath(folder.path().string(), true);
    // The texts are loaded by this call and not by getText, so it must stand between adding the
    // scratch folder and restoring the search paths.
    const MenuTextTable* table = MenuTextTable::getInstance();
    files->setSearchPaths(searchPaths);

    EXPECT_EQ(table->getText("en", "View"), "View it");
    EXPECT_EQ(table->getText("zh_CN", "View"), "视图");
    // Whenever no text can be found, the title itself is returned, so a menu never shows an empty
    // entry.
    EXPECT_EQ(table->getText("en", "Zoom"), "Zoom");  // not a text
    EXPECT_EQ(table->getText("en", "Console"), "Console");
    EXPECT_EQ(table->getText("fr", "View"), "View");  // not an object
    EXPECT_EQ(table->getText("de", "View"), "View");
}

TEST(DeviceInfo, TheLanguageKeepsItsRegion) {
    const char* variables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<const char*> saved;
    for (const char* name : variables) saved.push_back(std::getenv(name));
    // The pointers from getenv may turn invalid once the environment changes, so the texts are
    // copied first. Afterwards the pointers only tell whether a variable was set.
    std::vector<std::string> savedTexts;
    for (const char* value : saved) savedTexts.push_back(value != nullptr ? value : "");
    struct Case {
        const char* language;
        const char* lang;
        const char* expected;
    };
    // LANGUAGE comes before LANG and its first entry counts: "zh_CN:en" gives "zh_CN". Encoding
    // and modifier are cut off, so "pt_BR.UTF-8@euro" gives "pt_BR", while "C" names no language.
    for (const Case& c : {Case{"zh_CN:en", "de_DE.UTF-8", "zh_CN"}, Case{"", "pt_BR.UTF-8@euro", "pt_BR"},
                          Case{"", "C", ""}, Case{"", "", ""}}) {
        SCOPED_TRACE(std::string(c.language) + "|" + c.lang);
        ::setenv("LANGUAGE", c.language, 1);
        ::unsetenv("LC_ALL");
        ::unsetenv("LC_MESSAGES");
        ::setenv("LANG", c.lang, 1);
        EXPECT_EQ(preferredLocaleName(), c.expected);
    }
    ::setenv("LANG", "ja_JP.UTF-8", 1);
    // Makes the shared object take up the language that was just set.
    DeviceInfo::getInstance()->refresh();
    EXPECT_EQ(DeviceInfo::getInstance()->getLanguage(), "ja_JP");
    EXPECT_FALSE(DeviceInfo::getInstance()->getUserGUID().empty());
    for (std::size_t i = 0; i < saved.size(); ++i) {
        // A variable that was unset is removed again rather than set to an empty text, which would
        // be a different state.
        if (saved[i] != nullptr) {
            ::setenv(variables[i], savedTexts[i].c_str(), 1);
        } else {
            ::unsetenv(variables[i]);
        }
    }
}

TEST(DeviceInfo, TheIdentifierDependsOnTheApplication) {
    const std::string original = PlatformFolders::getApplicationIdentifier();
    const std::string first = applicationDeviceIdentifier();
    if (first.empty()) GTEST_SKIP() << "this machine has no identifier";
    EXPECT_EQ(first.size(), 16u);
    // Asking again must give the same value, or the difference checked below would prove nothing
    // about the application's name.
    EXPECT_EQ(applicationDeviceIdentifier(), first);
    PlatformFolders::setApplicationIdentifier(original + ".other");
    EXPECT_NE(applicationDeviceIdentifier(), first);
    // The identifier is shared by the whole process, so it is put back for the tests that follow.
    PlatformFolders::setApplicationIdentifier(original);
}

}  // namespace
}  // namespace stage2d
