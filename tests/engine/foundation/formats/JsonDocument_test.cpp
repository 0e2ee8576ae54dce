/*
 * Checks how readJsonDocument reports what it cannot read: nesting past kJsonNestingLimit sets
 * tooDeep, while other faults carry RapidJSON's own code and offset. One document is reused
 * throughout each test, so a failed read must also clear what an earlier successful read left in
 * it.
 */
#include "foundation/formats/JsonDocument.h"

#include <gtest/gtest.h>

#include <string>

namespace stage2d::formats {
namespace {

// nested(3) gives [[[1]]]. Both bracket runs have the same length, so only the depth can make such
// a text fail.
std::string nested(int depth, const std::string& inside = "1") {
    return std::string(static_cast<size_t>(depth), '[') + inside + std::string(static_cast<size_t>(depth), ']');
}

TEST(JsonDocument, NestingIsReadToTheLimitAndRefusedBeyondIt) {
    rapidjson::Document document;
    ASSERT_TRUE(readJsonDocument(document, nested(kJsonNestingLimit)));
    const rapidjson::Value* value = &document;
    for (int level = 0; level < kJsonNestingLimit; ++level) {
        ASSERT_TRUE(value->IsArray() && value->Size() == 1u) << level;
        value = &(*value)[0];
    }
    EXPECT_EQ(value->GetInt(), 1);

    // One level more, objects as well as arrays, and a file of nothing but
    // brackets (a recursive reader runs out of stack on it) are refused.
    std::string objects;
    for (int level = 0; level <= kJsonNestingLimit; ++level) objects += "{\"k\":";
    objects += "1" + std::string(kJsonNestingLimit + 1, '}');
    for (const std::string& text : {nested(kJsonNestingLimit + 1), objects, std::string(150000, '[')}) {
        const JsonReadResult result = readJsonDocument(document, text);
        EXPECT_FALSE(result);
        EXPECT_TRUE(result.tooDeep);
        // The offset is that of the first bracket past the limit, counted from 0. With arrays the
        // 257th bracket is at 256; an object level takes five characters, brace, quoted k and
        // colon, which puts the 257th brace at 5 * 256 = 1280.
        EXPECT_EQ(result.message(), "arrays and objects nested deeper than 256 levels at offset " +
                                        std::to_string(text[0] == '[' ? kJsonNestingLimit : 5 * kJsonNestingLimit));
        EXPECT_TRUE(document.IsNull());
    }
}

TEST(JsonDocument, OtherFaultsKeepTheParsersCodes) {
    // Brackets inside strings are text, not nesting.
    rapidjson::Document document;
    const std::string brackets = "{\"s\":\"" + std::string(1000, '[') + "\\\"[\"}";
    ASSERT_TRUE(readJsonDocument(document, brackets));
    // The string holds 1000 brackets, the escaped quote as one character and one more bracket,
    // 1002 in all. A depth check that took the escaped quote for the end of the string would
    // misread what follows.
    EXPECT_EQ(document["s"].GetStringLength(), 1002u);
    // A byte order mark is skipped, as the document's own reader does.
    ASSERT_TRUE(readJsonDocument(document, "\xEF\xBB\xBF{\"a\": [true, null, 2.5]}"));
    EXPECT_EQ(document["a"].Size(), 3u);

    struct Case {
        std::string text;
        rapidjson::ParseErrorCode code;
        size_t offset;
    } cases[] = {
        {"", rapidjson::kParseErrorDocumentEmpty, 0},
        {"{", rapidjson::kParseErrorObjectMissName, 1},
        {"[1,]", rapidjson::kParseErrorValueInvalid, 3},
        {"{} {}", rapidjson::kParseErrorDocumentRootNotSingular, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const JsonReadResult result = readJsonDocument(document, c.text);
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.offset, c.offset);
        EXPECT_FALSE(result.tooDeep);
        EXPECT_NE(result.message().find(" at offset " + std::to_string(c.offset)), std::string::npos);
        EXPECT_TRUE(document.IsNull());
    }
}

}  // namespace
}  // namespace stage2d::formats
