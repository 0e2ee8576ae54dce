/*
 * Checks that preferences set through UserDefault come back with their types, and that values
 * found in an older XML file move into PreferenceStore when they are first read. The fixture
 * starts each test without a legacy file and destroys the UserDefault and FileUtils singletons
 * afterwards. It does not reset PreferenceStore, so the tests delete the keys they stored. The
 * last tests start this same test binary twice as child processes with a shared config folder, one
 * writing and one reading, to show that values outlive a process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "PlatformTestSupport.h"
#include "platform/FileUtils.h"
#include "platform/PreferenceStore.h"
#include "platform/UserDefault.h"

namespace stage2d {
namespace {

using test::exists;
using test::readFile;

class UserDefaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        ud = UserDefault::getInstance();
        legacy = UserDefault::getXMLFilePath();
        std::remove(legacy.c_str());
    }
    // The file goes first, while the instances still exist. PreferenceStore is left as it is, so a
    // key that a test forgets to delete could be seen by a later one.
    void TearDown() override {
        std::remove(legacy.c_str());
        UserDefault::destroyInstance();
        FileUtils::destroyInstance();
    }
    // Children are pasted in as raw XML, so callers must escape them themselves. The ASSERT only
    // leaves this helper on failure; the calling test carries on.
    void writeLegacy(const std::string& children) const {
        FileUtils::getInstance()->createDirectory(legacy.substr(0, legacy.rfind('/')));
        ASSERT_TRUE(FileUtils::getInstance()->writeStringToFile(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<userDefaultRoot>" + children + "</userDefaultRoot>\n",
            legacy));
    }

    // Borrowed from the singleton, and dangling once TearDown has destroyed it.
    UserDefault* ud = nullptr;
    std::string legacy;
};

TEST_F(UserDefaultTest, LegacyFileLivesInTheCachesFolder) {
    EXPECT_EQ(legacy, test::xdgRoot() + "/cache/stage2d/UserDefault.xml");
    EXPECT_FALSE(UserDefault::isXMLFileExist());
    writeLegacy("");
    EXPECT_TRUE(UserDefault::isXMLFileExist());
}

TEST_F(UserDefaultTest, LegacyValueMigratesAndTheEmptiedFileIsDeleted) {
    // Two elements, so that the file outlives the move of the first one and disappears only with
    // the second.
    writeLegacy("<score>42</score><level>3</level>");
    EXPECT_EQ(ud->getIntegerForKey("score"), 42);
    // Stored in the user defaults and flushed to their file.
    EXPECT_EQ(PreferenceStore::shared().getInt("score"), 42);
    // No flush is called here, so finding the key on disk shows that the getter itself wrote it
    // out.
    EXPECT_NE(readFile(PreferenceStore::shared().getFilePath()).find("<key>score</key>"), std::string::npos);
    // The file no longer holds the element.
    ASSERT_TRUE(exists(legacy));
    EXPECT_EQ(readFile(legacy).find("score"), std::string::npos);
    // The default of 7 would show up here if the value had left the legacy file without being
    // stored.
    EXPECT_EQ(ud->getIntegerForKey("score", 7), 42);

    // Once its last value has moved, the file is gone.
    EXPECT_EQ(ud->getIntegerForKey("level"), 3);
    EXPECT_FALSE(exists(legacy));
    EXPECT_EQ(ud->getIntegerForKey("level"), 3);
    ud->deleteValueForKey("score");
    ud->deleteValueForKey("level");
}

// With the preferences unwritable (here a folder stands where their file
// goes, as a full disk would fail the flush) a legacy value stays in the
// legacy file; the next read after the preferences can be written moves it.
TEST_F(UserDefaultTest, ALegacyValueLeavesItsFileOnlyOnceFlushed) {
    const std::string preferences = PreferenceStore::shared().getFilePath();
    const std::string saved = preferences + ".saved-by-test";
    const bool hadPreferences = exists(preferences);
    // Existing preferences are set aside rather than overwritten, because the folder below needs
    // their exact path.
    if (hadPreferences) {
        ASSERT_EQ(std::rename(preferences.c_str(), saved.c_str()), 0);
    }
    ASSERT_TRUE(FileUtils::getInstance()->createDirectory(preferences));
    writeLegacy("<coins>42</coins>");
    // The caller still gets the legacy value although it could not be saved.
    EXPECT_EQ(ud->getIntegerForKey("coins"), 42);
    EXPECT_NE(readFile(legacy).find("<coins>42</coins>"), std::string::npos) << "removed before it was flushed";

    // The folder must go before the saved file is renamed back, since a file cannot be renamed
    // over a folder.
    ASSERT_TRUE(FileUtils::getInstance()->removeDirectory(preferences + "/"));
    if (hadPreferences) {
        ASSERT_EQ(std::rename(saved.c_str(), preferences.c_str()), 0);
    }
    // This second read finds the value still in the legacy file, and this time the write succeeds,
    // so the element may be removed.
    EXPECT_EQ(ud->getIntegerForKey("coins"), 42);
    EXPECT_FALSE(exists(legacy)) << "the moved value emptied the legacy file";
    EXPECT_NE(readFile(preferences).find("<key>coins</key>"), std::string::npos);
    ud->deleteValueForKey("coins");
}

TEST_F(UserDefaultTest, EachGetterConvertsItsLegacyText) {
    writeLegacy(
        "<b>true</b><nb>yes</nb><i>-5</i><f>1.5</f><d>2.25</d><s> spaced </s><blob>TWFu</blob>"
        "<bad>T=</bad><empty/>");
    EXPECT_TRUE(ud->getBoolForKey("b"));
    // Text other than true counts as false. The default of true is not used, because the element
    // does have a value.
    EXPECT_FALSE(ud->getBoolForKey("nb", true));
    EXPECT_EQ(ud->getIntegerForKey("i"), -5);
    EXPECT_FLOAT_EQ(ud->getFloatForKey("f"), 1.5f);
    EXPECT_DOUBLE_EQ(ud->getDoubleForKey("d"), 2.25);
    EXPECT_EQ(ud->getStringForKey("s"), " spaced ");
    // TWFu is the base64 form of the three bytes of "Man".
    const Data blob = ud->getDataForKey("blob");
    ASSERT_EQ(blob.getSize(), 3);
    EXPECT_EQ(std::memcmp(blob.getBytes(), "Man", 3), 0);

    // Not base64: neither stored nor removed; the user defaults answer.
    Data fallback;
    fallback.copy(reinterpret_cast<const unsigned char*>("fb"), 2);
    // A size of 2 identifies the fallback, so the undecodable text was not returned as data.
    EXPECT_EQ(ud->getDataForKey("bad", fallback).getSize(), 2);
    EXPECT_NE(readFile(legacy).find("<bad>"), std::string::npos);
    // An element without a value is removed and the default returned.
    EXPECT_EQ(ud->getIntegerForKey("empty", 4), 4);
    EXPECT_EQ(readFile(legacy).find("empty"), std::string::npos);

    // Also covers keys that were never stored, such as bad and empty, for which deleting is
    // harmless.
    for (const char* key : {"b", "nb", "i", "f", "d", "s", "blob", "bad", "empty"}) {
        ud->deleteValueForKey(key);
    }
}

TEST_F(UserDefaultTest, SetterDropsTheLegacyValue) {
    // The second element keeps the file alive, so the test can look at what the setter left in it.
    writeLegacy("<level>3</level><keep>k</keep>");
    ud->setIntegerForKey("level", 9);
    EXPECT_EQ(ud->getIntegerForKey("level"), 9);
    const std::string rest = readFile(legacy);
    EXPECT_EQ(rest.find("level"), std::string::npos);
    EXPECT_NE(rest.find("<keep>k</keep>"), std::string::npos);
    ud->deleteValueForKey("level");
}

// A deleted key must not come back from the legacy file.
TEST_F(UserDefaultTest, DeletedKeyStaysDeleted) {
    // One key exists only in the legacy file, the other gets a stored value as well; deleting must
    // clear both places, or the next read would migrate the old text again.
    writeLegacy("<name>legacy</name><other>1</other>");
    ud->setStringForKey("other", "stored");
    ud->deleteValueForKey("name");
    ud->deleteValueForKey("other");
    EXPECT_EQ(ud->getStringForKey("name", "default"), "default");
    EXPECT_EQ(ud->getStringForKey("other", "default"), "default");
    EXPECT_EQ(ud->getIntegerForKey("gone", 7), 7);
}

TEST_F(UserDefaultTest, StoredValuesAndDefaults) {
    ud->setBoolForKey("t.bool", true);
    ud->setIntegerForKey("t.int", 1);
    ud->setFloatForKey("t.float", 0.25f);
    ud->setDoubleForKey("t.double", 2.7);
    // A two-byte UTF-8 character and the three characters that XML must escape, so both encoding
    // and escaping have to survive the round trip.
    ud->setStringForKey("t.string", "h\xC3\xA9llo <&>");
    Data bytes;
    // The length is given explicitly because the first byte is zero and would end a C string at
    // once.
    bytes.copy(reinterpret_cast<const unsigned char*>("\0\1\2"), 3);
    ud->setDataForKey("t.data", bytes);

    EXPECT_TRUE(ud->getBoolForKey("t.bool"));
    EXPECT_TRUE(ud->getBoolForKey("t.int"));  // numbers convert into each other
    // The fraction is cut off, not rounded: 2.7 gives 2.
    EXPECT_EQ(ud->getIntegerForKey("t.double"), 2);
    EXPECT_EQ(ud->getIntegerForKey("t.bool"), 1);
    EXPECT_FLOAT_EQ(ud->getFloatForKey("t.float"), 0.25f);
    EXPECT_DOUBLE_EQ(ud->getDoubleForKey("t.double"), 2.7);
    EXPECT_EQ(ud->getStringForKey("t.string"), "h\xC3\xA9llo <&>");
    const Data back = ud->getDataForKey("t.data");
    ASSERT_EQ(back.getSize(), 3);
    EXPECT_EQ(std::memcmp(back.getBytes(), "\0\1\2", 3), 0);

    // Strings and data are read only as what they are.
    EXPECT_EQ(ud->getStringForKey("t.int", "d"), "d");
    EXPECT_EQ(ud->getIntegerForKey("t.string", 3), 3);
    EXPECT_TRUE(ud->getDataForKey("t.string").isNull());

    EXPECT_FALSE(ud->getBoolForKey("t.missing"));
    EXPECT_TRUE(ud->getBoolForKey("t.missing", true));
    EXPECT_EQ(ud->getStringForKey("t.missing"), "");
    EXPECT_EQ(ud->getDoubleForKey("t.missing", 1.5), 1.5);
    EXPECT_EQ(ud->getIntegerForKey(nullptr, 6), 6);
    ud->setIntegerForKey(nullptr, 1);  // ignored

    // Keys the store cannot write are neither stored nor found.
    ud->setIntegerForKey("bad\x01key", 5);
    EXPECT_EQ(ud->getIntegerForKey("bad\x01key", -1), -1);
    ud->flush();
    for (const char* key : {"t.bool", "t.int", "t.float", "t.double", "t.string", "t.data"}) {
        ud->deleteValueForKey(key);
    }
}

// Preferences survive a restart: one process writes (and exits without an
// explicit flush), a second one reads.
TEST(UserDefaultProcessTest, ValuesSurviveARestart) {
    test::TempFolder config;
    // The child tests skip themselves unless this marker variable reaches them, and a skipped test
    // also exits with 0.
    const std::vector<std::string> env = {"XDG_CONFIG_HOME=" + config.path(), "STAGE2D_PREFERENCES_CHILD=1",
                                          "STAGE2D_KEEP_XDG=1"};
    const std::string self = test::selfExecutable();
    ASSERT_EQ(test::runProgram({self, "--gtest_filter=UserDefaultChild.WriteValues"}, env), 0);
    EXPECT_TRUE(test::exists(config.path() + "/stage2d/preferences.plist"));
    EXPECT_EQ(test::runProgram({self, "--gtest_filter=UserDefaultChild.ReadValues"}, env), 0);
}

bool isChild() { return std::getenv("STAGE2D_PREFERENCES_CHILD") != nullptr; }

TEST(UserDefaultChild, WriteValues) {
    // In an ordinary run of the whole binary this would write into that run's own preferences, so
    // it is skipped.
    if (!isChild()) {
        GTEST_SKIP() << "runs as the first process of UserDefaultProcessTest";
    }
    UserDefault* ud = UserDefault::getInstance();
    ud->setIntegerForKey("restart.int", 1234);
    ud->setStringForKey("restart.lang", "_CN");
    ud->setBoolForKey("restart.flag", true);
    ud->setDoubleForKey("restart.double", 0.1);
}

TEST(UserDefaultChild, ReadValues) {
    if (!isChild()) {
        GTEST_SKIP() << "runs as the second process of UserDefaultProcessTest";
    }
    UserDefault* ud = UserDefault::getInstance();
    EXPECT_EQ(ud->getIntegerForKey("restart.int"), 1234);
    EXPECT_EQ(ud->getStringForKey("restart.lang"), "_CN");
    EXPECT_TRUE(ud->getBoolForKey("restart.flag"));
    // Compared exactly, although 0.1 has no exact binary form: the text on disk must carry enough
    // digits to restore the same double.
    EXPECT_EQ(ud->getDoubleForKey("restart.double"), 0.1);
}

}  // namespace
}  // namespace stage2d
