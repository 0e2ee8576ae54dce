/*
 * Pins down the behaviour of the boxed string class and, briefly, of the boxed number classes:
 * splitting, number parsing, formatting, comparison and cloning. The tests mix stack objects with
 * ones made by the static creators, which belong to the autorelease pools, so the fixture destroys
 * the pool manager after each test.
 */
#include "foundation/deprecated/String.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/base/AutoreleasePool.h"
#include "foundation/deprecated/Array.h"
#include "foundation/deprecated/Bool.h"
#include "foundation/deprecated/Double.h"
#include "foundation/deprecated/Float.h"
#include "foundation/deprecated/Integer.h"

namespace stage2d {
namespace {

using namespace std::string_literals;

class StringTest : public ::testing::Test {
protected:
    void TearDown() override { PoolManager::destroyInstance(); }
};

// The cast is unchecked, so the array must hold nothing but __String objects.
std::vector<std::string> components(__Array* array) {
    std::vector<std::string> result;
    for (Ref* r : *array) result.push_back(static_cast<__String*>(r)->getCString());
    return result;
}

TEST_F(StringTest, SplitsOnAnyDelimiterCharacterDroppingEmptyComponents) {
    // The delimiter is a set of characters, not a sequence: in "a, b" the comma and the space both
    // split, and the empty piece between them is dropped. An empty delimiter leaves the text
    // whole.
    struct Case {
        const char* text;
        const char* delimiter;
        std::vector<std::string> parts;
    } cases[] = {
        {"a,,b", ",", {"a", "b"}}, {"a, b", ", ", {"a", "b"}}, {",a,", ",", {"a"}}, {"", ",", {}},
        {"a,b", "", {"a,b"}},      {"abc", ",", {"abc"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(components(__String::create(c.text)->componentsSeparatedByString(c.delimiter)), c.parts)
            << c.text << " / " << c.delimiter;
    }
}

TEST_F(StringTest, NumberConversions) {
    // "-1" read as unsigned wraps to 4294967295. Decimals after the seventh are cut rather than
    // rounded, so 0.123456789 gives 0.1234567 and not 0.1234568. Only the empty text, "0" and
    // lower-case "false" count as false here, so "False" is true.
    struct Case {
        const char* text;
        int intValue;
        unsigned int uintValue;
        double doubleValue;
        bool boolValue;
    } cases[] = {
        {"", 0, 0, 0.0, false},
        {"12abc", 12, 12, 12.0, true},
        {"-1", -1, 4294967295u, -1.0, true},
        {"0.123456789", 0, 0, 0.1234567, true},
        {"0", 0, 0, 0.0, false},
        {"false", 0, 0, 0.0, false},
        {"False", 0, 0, 0.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        __String s(c.text);
        EXPECT_EQ(s.intValue(), c.intValue);
        EXPECT_EQ(s.uintValue(), c.uintValue);
        EXPECT_EQ(s.doubleValue(), c.doubleValue);
        EXPECT_EQ(s.floatValue(), static_cast<float>(c.doubleValue));
        EXPECT_EQ(s.boolValue(), c.boolValue);
    }
}

TEST_F(StringTest, CreatorsFormattingAndComparison) {
    const unsigned char bytes[] = {'a', 0, 'b'};
    EXPECT_STREQ(__String::createWithData(bytes, 3)->getCString(), "a");
    EXPECT_EQ(__String::createWithData(nullptr, 3), nullptr);
    EXPECT_STREQ(__String::createWithFormat("%d-%s", 7, "x")->getCString(), "7-x");

    __String s("ab");
    s.appendWithFormat("%03d", 5);
    s.append("!");
    EXPECT_STREQ(s.getCString(), "ab005!");
    EXPECT_EQ(s.length(), 6);
    // Formatting replaces the earlier "ab005!" and cuts long output: 200000 characters become
    // 102399, and the call still returns true.
    EXPECT_TRUE(s.initWithFormat("%s", std::string(200000, 'x').c_str()));
    EXPECT_EQ(s.length(), 102399);

    EXPECT_LT(__String("a").compare("b"), 0);
    EXPECT_EQ(__String("a").compare("a"), 0);
    EXPECT_TRUE(__String("same").isEqual(__String::create("same")));
    // Equal text is not enough; an object of another type is unequal even if it prints the same.
    EXPECT_FALSE(__String("1").isEqual(__Integer::create(1)));
    EXPECT_FALSE(__String("1").isEqual(nullptr));

    __String* original = __String::create("text");
    __String* copy = original->clone();
    EXPECT_NE(copy, original);
    EXPECT_TRUE(copy->isEqual(original));
    EXPECT_TRUE(PoolManager::getInstance()->isObjectInPools(copy));

    // The s suffix keeps all three characters, the zero included; a plain literal would already
    // end at "x" and prove nothing about the copy.
    __String withNul("x\0y"s);
    __String copied(withNul);  // copies up to the first zero byte
    // Compares the std::string itself, since getCString() would hide anything kept after a zero
    // byte.
    EXPECT_EQ(copied._string, "x");
}

TEST_F(StringTest, BoxedValues) {
    EXPECT_EQ(__Integer::create(-3)->getValue(), -3);
    EXPECT_TRUE(__Bool::create(true)->getValue());
    EXPECT_EQ(__Double::create(2.5)->getValue(), 2.5);
    EXPECT_EQ(__Float::create(1.5f)->getValue(), 1.5f);
    __Integer* boxed = __Integer::create(4);
    __Integer* copy = boxed->clone();
    EXPECT_NE(copy, boxed);
    EXPECT_EQ(copy->getValue(), 4);
}

}  // namespace
}  // namespace stage2d
