// The deprecated creators that read files go through the file layer; a fake
// file layer stands in so that only their own conversions are tested here.
#include <gtest/gtest.h>

#include <string>

#include "foundation/base/AutoreleasePool.h"
#include "foundation/deprecated/Array.h"
#include "foundation/deprecated/String.h"
#include "platform/FileUtilsLinux.h"

namespace stage2d {
namespace {

class FakeFileUtils : public FileUtilsLinux {
public:
    std::string getStringFromFile(const std::string& filename) override {
        return filename == "words.txt" ? std::string("hello\nworld") : std::string();
    }
    ValueVector getValueVectorFromFile(const std::string& filename) override {
        if (filename != "list.plist") return ValueVector();
        return ValueVector{Value(1), Value("a"), Value(true), Value(ValueVector{Value(2)})};
    }
};

class ContentsOfFileTest : public ::testing::Test {
protected:
    void SetUp() override { FileUtils::replaceInstance(new FakeFileUtils()); }
    void TearDown() override {
        PoolManager::destroyInstance();
        FileUtils::destroyInstance();
    }
};

TEST_F(ContentsOfFileTest, ArrayHoldsTheTextOfEachValue) {
    __Array* array = __Array::createWithContentsOfFile("list.plist");
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(array->count(), 4);
    EXPECT_EQ(array->capacity(), 4);
    const char* expected[] = {"1", "a", "true", ""};  // a nested array has no text
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(static_cast<__String*>(array->objectAtIndex(i))->getCString(), expected[i]);
    }
    EXPECT_EQ(array->getReferenceCount(), 1u);  // autoreleased once, nothing more
    EXPECT_EQ(__Array::createWithContentsOfFile("missing.plist")->count(), 0);
}

TEST_F(ContentsOfFileTest, StringHoldsTheWholeFile) {
    EXPECT_STREQ(__String::createWithContentsOfFile("words.txt")->getCString(), "hello\nworld");
    EXPECT_STREQ(__String::createWithContentsOfFile("missing.txt")->getCString(), "");
}

}  // namespace
}  // namespace stage2d
