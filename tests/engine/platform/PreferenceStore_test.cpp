#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "PlatformTestSupport.h"
#include "platform/PreferenceStore.h"

namespace stage2d {
namespace {

using test::readFile;
using test::TempFolder;

// A key of a prefix and a number ("s3"), grown by appends.
std::string numbered(std::string prefix, std::size_t number) {
    prefix += std::to_string(number);
    return prefix;
}

std::string document(const std::string& entries) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + entries +
           "</dict>\n</plist>\n";
}

std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class PreferenceStoreTest : public ::testing::Test {
protected:
    TempFolder dir;
    const std::string path = dir.path() + "/preferences.plist";
};

// A file that does not parse is kept aside, not overwritten.
TEST_F(PreferenceStoreTest, ADamagedFileIsKeptAsideNotOverwritten) {
    dir.writeFile("preferences.plist", "<plist><dict><key>a</key>");
    {
        PreferenceStore store(path);
        EXPECT_FALSE(store.getInt("a").has_value());
        store.setInt("b", 2);
        EXPECT_TRUE(store.flush());
    }
    const std::vector<std::string> names = folderEntries(dir.path());
    ASSERT_EQ(names.size(), 2u);
    const std::string aside = names[0] == "preferences.plist" ? names[1] : names[0];
    EXPECT_EQ(readFile(dir.path() + "/" + aside), "<plist><dict><key>a</key>");
    PreferenceStore reopened(path);
    EXPECT_EQ(reopened.getInt("b"), 2);
}

// A file that exists but cannot be opened (here: no file descriptor left) is
// not empty preferences: nothing is flushed over it until it can be read, and
// its keys survive.
TEST_F(PreferenceStoreTest, AFileThatCannotBeOpenedIsNotFlushedOver) {
    dir.writeFile("preferences.plist", document("\t<key>kept</key>\n\t<integer>1</integer>\n"));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        PreferenceStore store(path);
        rlimit old{};
        getrlimit(RLIMIT_NOFILE, &old);
        // No descriptor above the ones open now: every open fails with EMFILE.
        const int probe = ::open("/dev/null", O_RDONLY);
        ::close(probe);
        rlimit none = old;
        none.rlim_cur = static_cast<rlim_t>(probe);
        setrlimit(RLIMIT_NOFILE, &none);
        store.setInt("added", 2);
        const bool flushedWithoutDescriptors = store.flush();
        setrlimit(RLIMIT_NOFILE, &old);
        const bool keptWhileUnreadable = readFile(path).find("kept") != std::string::npos;
        const bool flushedLater = store.flush();
        const bool sawKept = store.getInt("kept") == std::optional<int>(1);
        _exit((flushedWithoutDescriptors ? 1 : 0) | (keptWhileUnreadable ? 0 : 2) | (flushedLater ? 0 : 4) |
              (sawKept ? 0 : 8));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: flushed without reading, 2: file lost, 4: no later flush, "
                                         "8: old key not seen";
    PreferenceStore reopened(path);
    EXPECT_EQ(reopened.getInt("kept"), 1);
    EXPECT_EQ(reopened.getInt("added"), 2);
}

// Each writer re-reads the file under a lock and applies only its own changes.
TEST_F(PreferenceStoreTest, WritersOfOneFileKeepEachOthersKeys) {
    {
        PreferenceStore first(path);
        PreferenceStore second(path);
        first.setInt("first", 1);
        second.setInt("second", 2);
        second.setInt("removed", 3);
        EXPECT_TRUE(first.flush());
        EXPECT_TRUE(second.flush());
        first.remove("removed");
        EXPECT_TRUE(first.flush());
        EXPECT_EQ(first.getInt("second"), 2) << "a flush brings in the other writers' keys";
    }
    PreferenceStore reopened(path);
    EXPECT_EQ(reopened.getInt("first"), 1);
    EXPECT_EQ(reopened.getInt("second"), 2);
    EXPECT_FALSE(reopened.getInt("removed").has_value());

    // Several processes, each flushing after every change.
    constexpr int kProcesses = 4;
    constexpr int kKeys = 15;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            PreferenceStore store(path);
            bool ok = true;
            for (int k = 0; k < kKeys; ++k) {
                store.setInt(numbered("p", p).append(numbered(".k", k)), k);
                ok = store.flush() && ok;
            }
            _exit(ok ? 0 : 1);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    PreferenceStore merged(path);
    for (int p = 0; p < kProcesses; ++p) {
        for (int k = 0; k < kKeys; ++k) {
            const std::string key = numbered("p", p).append(numbered(".k", k));
            EXPECT_EQ(merged.getInt(key), k) << key;
        }
    }
    EXPECT_EQ(merged.getInt("first"), 1);
}

// Entries whose key or string is not valid UTF-8 are dropped on load; the
// valid ones are untouched and written back as they were.
TEST_F(PreferenceStoreTest, InvalidTextIsDroppedOnLoad) {
    dir.writeFile("preferences.plist", document("\t<key>a</key>\n\t<string>x</string>\n"
                                                "\t<key>\xff</key>\n\t<integer>1</integer>\n"
                                                "\t<key>b</key>\n\t<string>\xfe\xfe</string>\n"
                                                "\t<key>c\xc3</key>\n\t<integer>2</integer>\n"
                                                "\t<key>d</key>\n\t<integer>4</integer>\n"));
    {
        PreferenceStore store(path);
        EXPECT_EQ(store.getString("a"), "x");
        EXPECT_FALSE(store.getString("b").has_value());
        EXPECT_FALSE(store.getInt("\xff").has_value());
        EXPECT_FALSE(store.getInt("").has_value());
        store.setInt("e", 5);
        ASSERT_TRUE(store.flush());
    }
    const std::string written = readFile(path);
    EXPECT_EQ(written.find('\xff'), std::string::npos);
    EXPECT_EQ(written.find('\xfe'), std::string::npos);
    PreferenceStore reopened(path);
    EXPECT_EQ(reopened.getString("a"), "x");
    EXPECT_EQ(reopened.getInt("d"), 4);
    EXPECT_EQ(reopened.getInt("e"), 5);
    EXPECT_FALSE(reopened.getString("").has_value());
    EXPECT_FALSE(reopened.getInt("").has_value());
}

// Every valid UTF-8 string is stored and read back byte for byte, including
// characters an XML document cannot carry as text.
TEST_F(PreferenceStoreTest, EveryValidStringRoundTrips) {
    const std::vector<std::string> values = {
        "\x1b[1mbold\x1b[0m",
        "bell\a",
        std::string("nul\0inside", 10),
        "\r\n\t",
        "del\x7f",
        "\x01",
        "plain & <text>",
        "",
        "\xE5\xB8\x85",
    };
    {
        PreferenceStore store(path);
        for (size_t i = 0; i < values.size(); ++i) {
            store.setString(numbered("s", i), values[i]);
            EXPECT_EQ(store.getString(numbered("s", i)), values[i]) << i;
        }
        store.setString("invalid", "\xff");
        EXPECT_FALSE(store.getString("invalid").has_value()) << "not UTF-8: not stored";
        ASSERT_TRUE(store.flush());
    }
    PreferenceStore reopened(path);
    for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(reopened.getString(numbered("s", i)), values[i]) << i;
    }
}

// Values the store cannot answer with (arrays, dicts, dates, data that is not
// clean base64) and values it reads but nobody changed are written back byte
// for byte when another key changes. (Arrays and dates were lost at the next
// write, and a data value that did not decode cleanly came back as other bytes.)
TEST_F(PreferenceStoreTest, EntriesNobodyChangesAreWrittenBackAsTheyWereRead) {
    const struct {
        const char* key;
        const char* element;
        bool readable;  // the store answers for it
    } kept[] = {
        {"array",
         "<array>\n\t\t<string>  </string>\n\t\t<dict><key>k</key><date>2001-01-01T00:00:00Z</date></dict>\n"
         "\t\t<!-- a note -->\n\t\t<integer>1</integer>\n\t</array>",
         false},
        {"date", "<date>2024-02-29T12:00:00Z</date>", false},
        {"dict", "<dict>\n\t\t<key>inner</key>\n\t\t<real>2.5</real>\n\t</dict>", false},
        {"emptyArray", "<array/>", false},
        {"junkData", "<data>!!not base64!!</data>", false},
        {"shortData", "<data>AAB</data>", false},
        {"lateData", "<data>AA==AA==</data>", false},
        {"string", "<string>&#x1;</string>", false},
        {"data", "<data>\n\tAAEC\n\tAwQF\n\t</data>", true},
        {"real", "<real>1.50</real>", true},
        {"text", "<string>a  &amp;  b</string>", true},
    };
    std::string entries;
    for (const auto& k : kept) entries += std::string("\t<key>") + k.key + "</key>\n\t" + k.element + "\n";
    dir.writeFile("preferences.plist", document(entries + "\t<key>changed</key>\n\t<integer>1</integer>\n"));
    {
        PreferenceStore store(path);
        for (const auto& k : kept) {
            const bool answered = store.getData(k.key).has_value() || store.getString(k.key).has_value() ||
                                  store.getDouble(k.key).has_value();
            EXPECT_EQ(answered, k.readable) << k.key;
        }
        EXPECT_EQ(store.getData("data"), std::string("\x00\x01\x02\x03\x04\x05", 6));
        EXPECT_EQ(store.getDouble("real"), 1.5);
        store.setInt("changed", 2);
        ASSERT_TRUE(store.flush());
    }
    const std::string written = readFile(path);
    for (const auto& k : kept) {
        EXPECT_NE(written.find(std::string("<key>") + k.key + "</key>\n\t" + k.element + "\n"), std::string::npos)
            << k.key << "\n"
            << written;
    }
    EXPECT_NE(written.find("<key>changed</key>\n\t<integer>2</integer>"), std::string::npos) << written;

    // A value the store sets replaces a kept one.
    {
        PreferenceStore store(path);
        store.setString("date", "now");
        ASSERT_TRUE(store.flush());
    }
    PreferenceStore reopened(path);
    EXPECT_EQ(reopened.getString("date"), "now");
    EXPECT_EQ(readFile(path).find("2024-02-29"), std::string::npos);
}

// A declaration inside the dict that the parser ends at its first '>' but the
// position scan reads to the end of its bracketed part: the two count the
// dict's elements differently, and the value of a key read as one element was
// written back as the bytes of the next one. Each unchanged value is written
// back as the store read it.
TEST_F(PreferenceStoreTest, ValuesTheScanPlacesDifferentlyAreWrittenBackAsRead) {
    dir.writeFile("preferences.plist", document("\t<key>a</key><!x [ > <string>X</string> ] ><string>A</string>\n"
                                                "\t<key>b</key>\n\t<string>B</string>\n"));
    {
        PreferenceStore store(path);
        EXPECT_EQ(store.getString("a"), "X");
        EXPECT_EQ(store.getString("b"), "B");
        store.setInt("changed", 1);
        ASSERT_TRUE(store.flush());
    }
    PreferenceStore reopened(path);
    EXPECT_EQ(reopened.getString("a"), "X") << readFile(path);
    EXPECT_EQ(reopened.getString("b"), "B") << readFile(path);
    EXPECT_EQ(reopened.getInt("changed"), 1);
}

// plistutil (libplist) reads the file before and after a change of one key
// as the same property list, but for that key.
TEST_F(PreferenceStoreTest, PlistutilSeesOnlyTheChangedKeyChange) {
    // In the writer's key order: plistutil keeps a dict's order.
    const std::string before =
        "\t<key>blob</key>\n\t<data>SGVsbG8=</data>\n"
        "\t<key>list</key>\n\t<array><string>a</string><date>2020-05-06T07:08:09Z</date>"
        "<array><integer>-3</integer></array><data>AAEC</data></array>\n"
        "\t<key>nested</key>\n\t<dict><key>x</key><true/><key>y</key><real>0.25</real></dict>\n";
    const std::string after = "\t<key>when</key>\n\t<date>1999-12-31T23:59:59Z</date>\n";
    // Through its binary form: plistutil copies XML to XML as it is.
    const auto viewOf = [&](const std::string& file) {
        const std::string binary = dir.path() + "/view.bin";
        const std::string out = dir.path() + "/view.plist";
        EXPECT_EQ(test::runProgram({"plistutil", "-i", file, "-o", binary, "-f", "bin"}), 0);
        EXPECT_EQ(test::runProgram({"plistutil", "-i", binary, "-o", out, "-f", "xml"}), 0);
        return readFile(out);
    };
    dir.writeFile("expected.plist", document(before + "\t<key>score</key>\n\t<integer>2</integer>\n" + after));
    const std::string expected = viewOf(dir.path() + "/expected.plist");
    dir.writeFile("preferences.plist", document(before + "\t<key>score</key>\n\t<integer>1</integer>\n" + after));
    {
        PreferenceStore store(path);
        store.setInt("score", 2);
        ASSERT_TRUE(store.flush());
    }
    EXPECT_EQ(viewOf(path), expected) << readFile(path);
}

}  // namespace
}  // namespace stage2d
