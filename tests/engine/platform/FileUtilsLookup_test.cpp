/*
 * Checks how FileUtils turns a name into a full path on Linux: through the translation table, the
 * search paths crossed with the resolution directories, and the bundle, and when the answer is
 * kept in the full path cache. The fixture starts each test with a new instance, so paths, table
 * and cache set by one test do not reach the next. Tests write files into temporary folders, point
 * the search paths at them and compare paths, reading the cache itself where the answer alone
 * would not show what was stored. The last two tests change the configuration during lookups,
 * first at a fixed point on one thread, then from several threads.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <thread>
#include <utility>

#include "PlatformTestSupport.h"
#include "platform/FileUtils.h"
#include "platform/FileUtilsLinux.h"

namespace stage2d {
namespace {

using test::TempFolder;

class FileLookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Another test in the same process may have left an instance with its own paths and cache,
        // so it goes before a new one is requested.
        FileUtils::destroyInstance();
        fs = FileUtils::getInstance();
        // The cast is unchecked, so the fixture works only where getInstance makes a
        // FileUtilsLinux. Pointing the bundle at an empty temporary folder keeps real resources
        // out of the answers.
        static_cast<FileUtilsLinux*>(fs)->setBundle(bundle.path());
    }
    void TearDown() override { FileUtils::destroyInstance(); }

    // Builds a name only and creates nothing on disk. The closing "/" matches the form in which
    // getSearchPaths returns its entries, so results can be compared directly.
    std::string dir(const std::string& name) const { return root.path() + "/" + name + "/"; }

    TempFolder root;
    TempFolder bundle;
    // Refers to the shared instance and does not own it. A test that replaces the instance must
    // set this pointer again.
    FileUtils* fs = nullptr;
};

TEST_F(FileLookupTest, EmptyAndAbsoluteNamesAreNotSearched) {
    EXPECT_EQ(fs->fullPathForFilename(""), "");
    EXPECT_FALSE(fs->isFileExist(""));
    EXPECT_EQ(fs->fullPathForFilename("/no/such/file.png"), "/no/such/file.png");
    // Neither the empty nor the absolute name left an entry, although the absolute one was handed
    // back unchanged for a file that does not exist.
    EXPECT_TRUE(fs->getFullPathCache().empty());
}

// Every resolution directory of the first search path is tried before the
// second search path.
TEST_F(FileLookupTest, SearchPathOrderBeatsResolutionOrder) {
    // Paths are relative to the folder made for the case. An empty expected value means that the
    // lookup finds nothing.
    struct Case {
        std::vector<std::string> present;
        std::string expected;
    };
    const Case cases[] = {
        {{"a/x.png", "b/hd/x.png"}, "a/x.png"},
        {{"a/hd/x.png", "a/x.png", "b/hd/x.png"}, "a/hd/x.png"},
        {{"b/hd/x.png", "b/x.png"}, "b/hd/x.png"},
        {{"b/x.png"}, "b/x.png"},
        {{}, ""},
    };
    // The order tried is a/hd, a, b/hd, b. In the first case a/hd has no x.png, so a/x.png wins
    // before b/hd is reached. In the second case a/hd/x.png wins over both other files.
    for (const auto& c : cases) {
        TempFolder folder;
        for (const auto& file : c.present) {
            folder.writeFile(file, "x");
        }
        // The requested name is x.png in every case, so this call also has to drop the previous
        // case's cached answer, which lies in another folder.
        fs->setSearchPaths({folder.path() + "/a", folder.path() + "/b"});
        fs->setSearchResolutionsOrder({"hd/", ""});
        const std::string expected = c.expected.empty() ? "" : folder.path() + "/" + c.expected;
        EXPECT_EQ(fs->fullPathForFilename("x.png"), expected) << "expected " << c.expected;
    }
}

TEST_F(FileLookupTest, CacheSurvivesAddSearchPathUntilPurged) {
    const std::string a = root.writeFile("a/x.png", "a");
    const std::string c = root.writeFile("c/x.png", "c");
    fs->setSearchPaths({dir("a")});
    EXPECT_EQ(fs->fullPathForFilename("x.png"), a);

    fs->addSearchPath(dir("c"), true);
    EXPECT_EQ(fs->getSearchPaths().front(), dir("c"));
    // Folder c is now searched first and has an x.png, yet the cached path from folder a still
    // answers. Only after the purge below does the new order show.
    EXPECT_EQ(fs->fullPathForFilename("x.png"), a) << "addSearchPath must not empty the cache";

    fs->purgeCachedEntries();
    EXPECT_EQ(fs->fullPathForFilename("x.png"), c);
}

TEST_F(FileLookupTest, MissesAreNotCached) {
    fs->setSearchPaths({dir("a")});
    EXPECT_EQ(fs->fullPathForFilename("late.png"), "");
    const std::string late = root.writeFile("a/late.png", "");
    // Found without a purge in between, which works only because the earlier miss left no entry
    // behind.
    EXPECT_EQ(fs->fullPathForFilename("late.png"), late);
}

TEST_F(FileLookupTest, SearchPathsKeepTheDefaultRootLast) {
    fs->setDefaultResourceRootPath("/root");
    EXPECT_EQ(fs->getDefaultResourceRootPath(), "/root/");

    fs->setSearchPaths({"src", "/abs"});
    // "src" is relative and gets the root in front, "/abs" only gains its "/", and the default
    // root is added as the last entry.
    EXPECT_EQ(fs->getSearchPaths(), (std::vector<std::string>{"/root/src/", "/abs/", "/root/"}));
    // The caller's own spelling is kept beside the expanded list. The change of root at the end of
    // this test depends on it, since "/root/src/" could not simply be moved below "/other/".
    EXPECT_EQ(fs->getOriginalSearchPaths(), (std::vector<std::string>{"src", "/abs"}));

    fs->addSearchPath("res");
    EXPECT_EQ(fs->getSearchPaths().back(), "/root/");
    // An appended path goes in before the default root: the list is now /root/src/, /abs/,
    // /root/res/, /root/, which puts the new entry at index 2.
    EXPECT_EQ(fs->getSearchPaths()[2], "/root/res/");
    fs->addSearchPath("first", true);
    EXPECT_EQ(fs->getSearchPaths().front(), "/root/first/");

    // The root itself in the list is not appended again; the empty path expands to it.
    fs->setSearchPaths({"/root/"});
    EXPECT_EQ(fs->getSearchPaths(), (std::vector<std::string>{"/root/"}));
    fs->setSearchPaths({""});
    // Unlike the literal "/root/" above, an empty path that expands to the root does not stop the
    // root from being appended, so it is listed twice.
    EXPECT_EQ(fs->getSearchPaths(), (std::vector<std::string>{"/root/", "/root/"}));

    // A new root re-applies the caller's relative paths below it.
    fs->setSearchPaths({"src"});
    fs->setDefaultResourceRootPath("/other");
    EXPECT_EQ(fs->getSearchPaths(), (std::vector<std::string>{"/other/src/", "/other/"}));
}

TEST_F(FileLookupTest, ResolutionOrderNormalisation) {
    fs->setSearchResolutionsOrder({});
    // An empty list becomes one empty entry, so files lying directly in a search path can still be
    // found.
    EXPECT_EQ(fs->getSearchResolutionsOrder(), (std::vector<std::string>{""}));
    fs->setSearchResolutionsOrder({"hd", "sd/"});
    // Each name gains its "/", and the empty entry is added last when the caller left it out. If
    // the caller did list it, as in the next case, it keeps its place and is not added twice.
    EXPECT_EQ(fs->getSearchResolutionsOrder(), (std::vector<std::string>{"hd/", "sd/", ""}));
    fs->setSearchResolutionsOrder({"", "hd"});
    EXPECT_EQ(fs->getSearchResolutionsOrder(), (std::vector<std::string>{"", "hd/"}));
    fs->addSearchResolutionsOrder("x", true);
    EXPECT_EQ(fs->getSearchResolutionsOrder().front(), "x/");
}

TEST_F(FileLookupTest, SameResolutionListKeepsTheCache) {
    const std::string a = root.writeFile("a/x.png", "a");
    fs->setSearchPaths({dir("a")});
    fs->setSearchResolutionsOrder({"hd/", ""});
    EXPECT_EQ(fs->fullPathForFilename("x.png"), a);
    fs->setSearchResolutionsOrder({"hd/", ""});
    // Reads the cache instead of looking the name up again, because a new lookup would give the
    // same path and hide that the entry had been dropped.
    EXPECT_EQ(fs->getFullPathCache().count("x.png"), 1u);
    fs->setSearchResolutionsOrder({"sd/"});
    EXPECT_TRUE(fs->getFullPathCache().empty());
}

TEST_F(FileLookupTest, TranslationTableRedirectsAndCachesUnderTheRequestedName) {
    const std::string b = root.writeFile("a/b.png", "b");
    fs->setSearchPaths({dir("a")});
    fs->setFilenameLookupDictionary(ValueMap{{"a.png", Value("b.png")}});
    EXPECT_EQ(fs->getNewFilename("a.png"), "b.png");
    EXPECT_EQ(fs->getNewFilename("c.png"), "c.png");
    EXPECT_EQ(fs->fullPathForFilename("a.png"), b);
    // The key is the requested a.png while the value is the path of b.png, so an entry depends on
    // the table in force when it was made.
    EXPECT_EQ(fs->getFullPathCache().at("a.png"), b);
}

TEST_F(FileLookupTest, TranslationTableFileNeedsVersionOne) {
    const char* body =
        "<plist version=\"1.0\"><dict>%s<key>filenames</key><dict><key>a.png</key><string>b.png</string></dict>"
        "</dict></plist>";
    struct Case {
        const char* metadata;
        bool installed;
    };
    // The table is installed only for a metadata dictionary whose version is the integer 1.
    // Another version, metadata of the wrong type and no metadata at all leave the names
    // untranslated.
    const Case cases[] = {
        {"<key>metadata</key><dict><key>version</key><integer>1</integer></dict>", true},
        {"<key>metadata</key><dict><key>version</key><integer>2</integer></dict>", false},
        {"<key>metadata</key><string>1</string>", false},
        {"", false},
    };
    for (const auto& c : cases) {
        // The first case installs a table. Without this reset its b.png could still answer in the
        // later cases and hide that their files were refused.
        fs->setFilenameLookupDictionary(ValueMap());
        char text[512];
        // snprintf cuts off what does not fit, which would leave a broken property list, so the
        // buffer must stay larger than the template plus the longest metadata.
        std::snprintf(text, sizeof text, body, c.metadata);
        const std::string table = root.writeFile("table.plist", text);
        fs->loadFilenameLookupDictionaryFromFile(table);
        EXPECT_EQ(fs->getNewFilename("a.png"), c.installed ? "b.png" : "a.png") << c.metadata;
    }
    fs->loadFilenameLookupDictionaryFromFile("/missing/table.plist");  // changes nothing, no crash
}

TEST_F(FileLookupTest, RelativeFileAndExtension) {
    EXPECT_EQ(fs->fullPathFromRelativeFile("b.png", "/x/y/a.plist"), "/x/y/b.png");
    // A reference without any "/" has no folder to take over, so the name comes back alone.
    EXPECT_EQ(fs->fullPathFromRelativeFile("b.png", "a.plist"), "b.png");

    // The extension runs from the last dot of the whole path, even when that dot is in a folder
    // name: "dir.old/file" gives ".old/file". Only ASCII letters are lowered, so the bytes of a
    // UTF-8 letter stay as they are.
    const std::pair<const char*, const char*> extensions[] = {
        {"A.PNG", ".png"},   {"dir.old/file", ".old/file"},      {"file", ""},
        {"x.TaR.Gz", ".gz"}, {"\xC3\x89.\xC3\x89", ".\xC3\x89"},
    };
    for (const auto& [path, extension] : extensions) {
        EXPECT_EQ(fs->getFileExtension(path), extension) << path;
    }
    EXPECT_TRUE(fs->isAbsolutePath("/a"));
    EXPECT_FALSE(fs->isAbsolutePath("a/b"));
    EXPECT_FALSE(fs->isAbsolutePath(""));
}

// Relative directories are looked up in the resource folder (the bundle).
TEST_F(FileLookupTest, BundleResolvesRelativeSearchPaths) {
    const std::string icon = bundle.writeFile("res/ui/a.png", "png");
    bundle.writeFile("top.png", "png");
    fs->addSearchPath("res");
    EXPECT_EQ(fs->fullPathForFilename("ui/a.png"), icon);
    // top.png is not below res, so this answer shows that the bundle folder itself is still
    // searched after a path has been added.
    EXPECT_EQ(fs->fullPathForFilename("top.png"), bundle.path() + "/top.png");
    EXPECT_TRUE(fs->isFileExist("res/ui/a.png"));
    EXPECT_FALSE(fs->isFileExist("ui/missing.png"));
}

TEST_F(FileLookupTest, WritablePathDefaultsToTheXdgDataFolder) {
    const std::string expected = test::xdgRoot() + "/data/stage2d/";
    EXPECT_EQ(fs->getWritablePath(), expected);
    EXPECT_TRUE(fs->isDirectoryExist(expected)) << "a default writable folder that does not exist is unusable";
    fs->setWritablePath("/w");
    // An explicit path is returned exactly as given, with no "/" added, and setting the empty path
    // goes back to the default.
    EXPECT_EQ(fs->getWritablePath(), "/w");
    fs->setWritablePath("");
    EXPECT_EQ(fs->getWritablePath(), expected);
}

// A translation table replaced while a lookup is under way (here: between the
// translation and the search, where another thread could step in) must not
// leave the old table's answer in the cache.
TEST_F(FileLookupTest, TableChangedDuringALookupIsNotCached) {
    // Overrides the translation step, which the lookup calls before it searches, to change the
    // table at exactly that point without needing a second thread.
    class Interleaved : public FileUtilsLinux {
    public:
        Interleaved() { init(); }
        std::string getNewFilename(const std::string& filename) const override {
            // Must run before the table is replaced, so that the lookup carries on with b.png from
            // the old table.
            std::string translated = FileUtilsLinux::getNewFilename(filename);
            // exchange clears the flag as it reads it, so the table is swapped during one lookup
            // only and the later one runs undisturbed.
            if (std::exchange(interleave, false)) {
                const_cast<Interleaved*>(this)->setFilenameLookupDictionary(ValueMap());
            }
            return translated;
        }
        mutable bool interleave = false;
    };
    const std::string a = root.writeFile("a/a.png", "a");
    const std::string b = root.writeFile("a/b.png", "b");
    auto* lookup = new Interleaved;
    FileUtils::replaceInstance(lookup);
    // The fixture's pointer still names the instance that was replaced, so it has to follow.
    fs = lookup;
    fs->setSearchPaths({dir("a")});
    fs->setFilenameLookupDictionary(ValueMap{{"a.png", Value("b.png")}});

    lookup->interleave = true;
    EXPECT_EQ(fs->fullPathForFilename("a.png"), b);  // answered from the table it started with
    EXPECT_EQ(fs->getFullPathCache().count("a.png"), 0u);
    // With the table now empty, a.png stands for itself. A cached b.png from the interrupted
    // lookup would have answered here instead.
    EXPECT_EQ(fs->fullPathForFilename("a.png"), a);
}

// Worker threads resolve names while the main thread reconfigures and purges.
// Built with -fsanitize=thread this reports a data race as soon as a cache or
// list access goes unguarded; under the other builds it checks the answers.
TEST_F(FileLookupTest, LookupsFromSeveralThreads) {
    const std::string a = root.writeFile("a/x.png", "a");
    root.writeFile("b/y.png", "b");
    fs->setSearchPaths({dir("a"), dir("b")});
    std::atomic<bool> stop{false};
    // Workers only count wrong answers, and the main thread checks the total once after joining
    // them.
    std::atomic<int> wrong{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 3; ++t) {
        workers.emplace_back([&] {
            while (!stop) {
                // Folder a comes first in every list the main thread installs, and no hd folder
                // exists, so a is the right answer at any moment, whichever change is under way.
                if (fs->fullPathForFilename("x.png") != a) {
                    ++wrong;
                }
                fs->isDirectoryExist("a");
                fs->fullPathForFilename("y.png");
            }
        });
    }
    for (int i = 0; i < 200; ++i) {
        fs->setSearchPaths({dir("a"), dir("b")});
        fs->purgeCachedEntries();
        fs->addSearchResolutionsOrder("hd");
    }
    // Has to be set before the joins, or the workers would loop for ever. The joins in turn must
    // finish before the locals captured by reference go away.
    stop = true;
    for (auto& w : workers) {
        w.join();
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace stage2d
