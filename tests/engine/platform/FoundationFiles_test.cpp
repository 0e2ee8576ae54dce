// The foundation reads files through the calls the file system layer installs:
// search paths apply, and the deprecated containers read and write property lists.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "foundation/base/AutoreleasePool.h"
#include "foundation/base/FileAccess.h"
#include "foundation/deprecated/Array.h"
#include "foundation/deprecated/Bool.h"
#include "foundation/deprecated/Dictionary.h"
#include "foundation/deprecated/Double.h"
#include "foundation/deprecated/Integer.h"
#include "foundation/deprecated/String.h"
#include "platform/FileUtilsLinux.h"
#include "support/ScratchFolder.h"

namespace {

using namespace stage2d;

// A Ref that is not Clonable and converts to no property-list value.
class Plain : public Ref {};

class FoundationFilesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(FileUtils::getInstance(), nullptr); }
    // The calls installed in the foundation are reset along with the instance, so the next test
    // does not inherit them.
    void TearDown() override {
        FileUtils::destroyInstance();
        setFileAccess({});
    }
    // Holds what the create functions hand out. As a member it is destroyed after TearDown has
    // run, so those objects stay valid for the whole test body.
    AutoreleasePool pool;
};

TEST_F(FoundationFilesTest, TheFileLayerAnswersWithItsSearchPaths) {
    stage2d::test::ScratchFolder dir;
    dir.write("assets/found.txt", "through the search path");
    FileUtils::getInstance()->setSearchPaths({dir.file("assets") + "/"});
    const FileAccess access = fileAccess();
    const Data data = access.readData("found.txt");
    // The data is raw bytes with no promise of a closing null, so the length has to be passed
    // along.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.getBytes()), static_cast<size_t>(data.getSize())),
              "through the search path");
    EXPECT_TRUE(access.exists("found.txt"));
    EXPECT_FALSE(access.exists("lost.txt"));

    // A replaced instance answers as well.
    class Renamed : public FileUtilsLinux {
    public:
        std::string getSuitableFOpen(const std::string& name) const override { return "renamed:" + name; }
    };
    FileUtils::replaceInstance(new Renamed);
    // The access is fetched again after the replacement, and the prefix shows that fopenPath
    // reaches the override in the new instance.
    EXPECT_EQ(fileAccess().fopenPath("x"), "renamed:x");
}

TEST_F(FoundationFilesTest, DictionaryPropertyListsRoundTrip) {
    stage2d::test::ScratchFolder dir;
    __Dictionary* d = __Dictionary::create();
    d->setObject(__String::create("hello"), "text");
    d->setObject(__Integer::create(42), "int");
    d->setObject(__Bool::create(true), "flag");
    d->setObject(__Double::create(2.5), "double");
    d->setObject(new Plain, "skipped");
    // new leaves one reference with the creator and the dictionary holds its own. Giving up the
    // first makes the dictionary the sole owner, so nothing leaks.
    d->objectForKey("skipped")->release();
    __Dictionary* inner = __Dictionary::create();
    inner->setObject(__String::create("deep"), "k");
    d->setObject(inner, "inner");
    __Array* list = __Array::create();
    list->addObject(__String::create("a"));
    list->addObject(__Integer::create(2));
    d->setObject(list, "list");

    const std::string path = dir.file("dict.plist");
    // The value that cannot be converted does not make the write fail. It is left out, as the
    // checks below show.
    ASSERT_TRUE(d->writeToFile(path.c_str()));

    __Dictionary* back = __Dictionary::createWithContentsOfFile(path.c_str());
    ASSERT_NE(back, nullptr);
    // Seven keys were set, and "skipped" was not written, which leaves six.
    EXPECT_EQ(back->count(), 6u);
    EXPECT_EQ(back->valueForKey("text")->_string, "hello");
    // Scalars are compared by their text after reading: the integer 42 gives "42" and the flag
    // gives "true".
    EXPECT_EQ(back->valueForKey("int")->_string, "42");
    EXPECT_EQ(back->valueForKey("flag")->_string, "true");
    // Only the first three characters are compared, as the number of decimals written is not part
    // of what is tested.
    EXPECT_EQ(back->valueForKey("double")->_string.substr(0, 3), "2.5");
    EXPECT_EQ(back->objectForKey("skipped"), nullptr);
    auto* backInner = dynamic_cast<__Dictionary*>(back->objectForKey("inner"));
    ASSERT_NE(backInner, nullptr);
    EXPECT_EQ(backInner->valueForKey("k")->_string, "deep");
    auto* backList = dynamic_cast<__Array*>(back->objectForKey("list"));
    ASSERT_NE(backList, nullptr);
    ASSERT_EQ(backList->count(), 2);
    // The element was added as an __Integer but is read back as a __String, so code that reads a
    // list from a file must not expect the type that was stored.
    EXPECT_EQ(static_cast<__String*>(backList->getObjectAtIndex(1))->_string, "2");

    // The thread-safe form hands out the only reference, nested objects
    // included, and puts nothing into the (main thread's) autorelease pool.
    const size_t pooled = PoolManager::getInstance()->getCurrentPool()->getObjectCount();
    __Dictionary* owned = __Dictionary::createWithContentsOfFileThreadSafe(path.c_str());
    ASSERT_NE(owned, nullptr);
    EXPECT_EQ(PoolManager::getInstance()->getCurrentPool()->getObjectCount(), pooled);
    EXPECT_EQ(owned->getReferenceCount(), 1u);
    // A count of one means that the outer dictionary alone holds the nested object, so releasing
    // the outer one frees the whole tree.
    EXPECT_EQ(owned->objectForKey("inner")->getReferenceCount(), 1u);
    EXPECT_EQ(owned->objectForKey("list")->getReferenceCount(), 1u);
    // No pool will do this for the caller, who owns the result of the thread-safe form.
    owned->release();

    // Integer keys never reach a property list.
    __Dictionary* numbered = __Dictionary::create();
    numbered->setObject(__String::create("x"), int64_t(1));
    const std::string emptyPath = dir.file("numbered.plist");
    // Writing still succeeds although the only entry has an integer key. The file then holds an
    // empty dictionary.
    EXPECT_TRUE(numbered->writeToFile(emptyPath.c_str()));
    EXPECT_EQ(__Dictionary::createWithContentsOfFile(emptyPath.c_str())->count(), 0u);
    // A missing file gives an empty dictionary and not null, so the count alone cannot tell it
    // from a file without entries.
    EXPECT_EQ(__Dictionary::createWithContentsOfFile(dir.file("missing.plist").c_str())->count(), 0u);
}

// Read first thing in a fresh process, before anything made the file layer's
// instance: the death-test child re-runs this test alone in a new process.
TEST(FoundationFilesFirstUse, ADictionaryIsReadThroughTheFileLayerBeforeItsInstanceIsMade) {
    // The other style forks the running process, where an earlier test may already have made the
    // instance. The test also stays outside the fixture, whose SetUp would create one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    stage2d::test::ScratchFolder dir;
    const std::string path =
        dir.write("first.plist",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                  "<key>a</key><string>x</string><key>b</key><integer>2</integer></dict></plist>\n");
    // The child can report only through its exit code. It is 0 when the dictionary was read, has
    // both entries and holds "x" under "a", and a null result is caught before it is used.
    EXPECT_EXIT(
        {
            __Dictionary* read = __Dictionary::createWithContentsOfFileThreadSafe(path.c_str());
            const bool complete = read != nullptr && read->count() == 2 && read->valueForKey("a")->_string == "x";
            if (read != nullptr) read->release();
            std::exit(complete ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
