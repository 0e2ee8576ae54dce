// The deprecated creators that read files go through the file calls the file
// system layer installs; fake calls stand in so that only their own conversions
// are tested here.
#include <gtest/gtest.h>

#include <string>

#include "foundation/base/AutoreleasePool.h"
#include "foundation/base/FileAccess.h"
#include "foundation/deprecated/Array.h"
#include "foundation/deprecated/String.h"

namespace stage2d {
namespace {

Data fakeReadData(const std::string& filename) {
    Data data;
    if (filename == "words.txt") data.copy(reinterpret_cast<const unsigned char*>("hello\nworld"), 11);
    return data;
}

ValueVector fakeReadValueVector(const std::string& filename) {
    if (filename != "list.plist") return ValueVector();
    return ValueVector{Value(1), Value("a"), Value(true), Value(ValueVector{Value(2)})};
}

class ContentsOfFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        FileAccess fake;
        fake.readData = fakeReadData;
        fake.readValueVector = fakeReadValueVector;
        setFileAccess(fake);
    }
    void TearDown() override {
        PoolManager::destroyInstance();
        setFileAccess({});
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
