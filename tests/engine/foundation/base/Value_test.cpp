/*
 * Checks a variant value that holds nothing, a scalar, a string, or a vector or map of further
 * values. The tests follow it from construction through conversion to numbers and text, copying,
 * moving and assignment, to comparison and a readable dump. Since containers hold values of the
 * same type, ownership is the delicate part: copies must not share nested content, and a value may
 * be assigned from something it owns itself. Conversions between kinds do not fail; an unsuitable
 * kind yields zero, false or an empty string.
 */
#include "foundation/base/Value.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <iomanip>
#include <sstream>
#include <string>

namespace stage2d {
namespace {

using Type = Value::Type;

// The types are compared as plain numbers, so reordering the enumerators fails here even if the
// code still compiles. The "x" row also guards overload choice: a character pointer converts to
// bool more readily than to std::string, so without a constructor of its own it would become a
// boolean.
TEST(Value, ConstructorsSetTheTypeNumbers) {
    struct Case {
        Value value;
        int number;
    } cases[] = {
        {Value(), 0},
        {Value(static_cast<unsigned char>(7)), 1},
        {Value(7), 2},
        {Value(7u), 3},
        {Value(7.0f), 4},
        {Value(7.0), 5},
        {Value(true), 6},
        {Value("x"), 7},
        {Value(std::string("x")), 7},
        {Value(ValueVector{}), 8},
        {Value(ValueMap{}), 9},
        {Value(ValueMapIntKey{}), 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<int>(c.value.getType()), c.number);
    }
    // A null character pointer becomes an empty string value, not a value of type NONE.
    Value fromNull(static_cast<const char*>(nullptr));
    EXPECT_EQ(fromNull.getType(), Type::STRING);
    EXPECT_EQ(fromNull.asString(), "");
}

// Narrowing keeps the low bits: 300 as a byte is 300 - 256 = 44, and -2.9 is cut to -2, which
// reads as 254 or 4294967294. Strings are parsed from their leading number and keep seven
// decimals. As booleans, only the strings "0" and "false" in the table are false; "False", "no"
// and the empty string are true. NaN is true as well, while containers are false even when filled.
TEST(Value, ScalarConversions) {
    struct Case {
        const char* name;
        Value value;
        unsigned char asByte;
        int asInt;
        unsigned int asUnsigned;
        double asDouble;
        bool asBool;
    } cases[] = {
        {"none", Value(), 0, 0, 0, 0.0, false},
        {"byte 200", Value(static_cast<unsigned char>(200)), 200, 200, 200, 200.0, true},
        {"int 300", Value(300), 44, 300, 300, 300.0, true},
        {"int -1", Value(-1), 255, -1, 4294967295u, -1.0, true},
        {"unsigned max", Value(4294967295u), 255, -1, 4294967295u, 4294967295.0, true},
        {"double 2.9", Value(2.9), 2, 2, 2, 2.9, true},
        {"double -2.9", Value(-2.9), 254, -2, 4294967294u, -2.9, true},
        {"double NaN", Value(std::nan("")), 0, INT32_MIN, 0, std::nan(""), true},
        {"float 0", Value(0.0f), 0, 0, 0, 0.0, false},
        {"bool true", Value(true), 1, 1, 1, 1.0, true},
        {"string 12abc", Value("12abc"), 12, 12, 12, 12.0, true},
        {"string -1", Value("-1"), 255, -1, 4294967295u, -1.0, true},
        {"string 0.123456789", Value("0.123456789"), 0, 0, 0, 0.1234567, true},
        {"string 0", Value("0"), 0, 0, 0, 0.0, false},
        {"string false", Value("false"), 0, 0, 0, 0.0, false},
        {"string False", Value("False"), 0, 0, 0, 0.0, true},
        {"string no", Value("no"), 0, 0, 0, 0.0, true},
        {"empty string", Value(""), 0, 0, 0, 0.0, true},
        {"vector", Value(ValueVector{Value(5)}), 0, 0, 0, 0.0, false},
        {"map", Value(ValueMap{{"a", Value(5)}}), 0, 0, 0, 0.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.asByte(), c.asByte);
        EXPECT_EQ(c.value.asInt(), c.asInt);
        EXPECT_EQ(c.value.asUnsignedInt(), c.asUnsigned);
        // NaN never equals itself, so this row needs a test of its own kind.
        if (std::isnan(c.asDouble)) {
            EXPECT_TRUE(std::isnan(c.value.asDouble()));
        } else {
            EXPECT_EQ(c.value.asDouble(), c.asDouble);
        }
        EXPECT_EQ(c.value.asBool(), c.asBool);
    }
}

// Floats get seven decimals and doubles sixteen, with trailing zeros kept. A byte is written as
// the character it encodes, so 65 gives "A" rather than "65". Containers give no text here;
// getDescription is what prints them.
TEST(Value, AsStringUsesFixedNotation) {
    struct Case {
        Value value;
        const char* text;
    } cases[] = {
        {Value(1.5f), "1.5000000"},
        {Value(1.5), "1.5000000000000000"},
        {Value(true), "true"},
        {Value(false), "false"},
        {Value(static_cast<unsigned char>(65)), "A"},
        {Value(-12), "-12"},
        {Value(4294967295u), "4294967295"},
        {Value(), ""},
        {Value(ValueVector{Value(1)}), ""},
        {Value("text"), "text"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.asString(), c.text);
    }
}

// The text is what a default string stream in fixed notation writes, for
// every magnitude (1e300 needs more than 300 characters).
TEST(Value, FloatingTextMatchesAFixedStream) {
    const double doubles[] = {0.0, -0.0, 1.0 / 3.0, -2.5, 1e-20, 123456789.125, 1e300, -1e300, INFINITY, NAN};
    for (double d : doubles) {
        std::ostringstream reference;
        reference << std::fixed << std::setprecision(16) << d;
        EXPECT_EQ(Value(d).asString(), reference.str());
    }
    const float floats[] = {0.1f, -3.75f, 3.4e38f, 1e-10f};
    for (float f : floats) {
        std::ostringstream reference;
        reference << std::fixed << std::setprecision(7) << f;
        EXPECT_EQ(Value(f).asString(), reference.str());
    }
}

TEST(Value, CopiesAreDeepAndMovesEmptyTheSource) {
    Value source(ValueMap{{"a", Value(ValueVector{Value(1)})}});
    Value copy = source;
    // The change is made two levels down, inside the vector within the map. A copy that shared its
    // nested containers would pass on the map's size but show two elements in the source's vector.
    copy.asValueMap()["a"].asValueVector().push_back(Value(2));
    copy.asValueMap()["b"] = Value(3);
    EXPECT_EQ(source.asValueMap().size(), 1u);
    EXPECT_EQ(source.asValueMap().at("a").asValueVector().size(), 1u);

    Value moved = std::move(source);
    // Reading the source after the move is intended: the class promises type NONE there, not
    // merely some valid state.
    EXPECT_EQ(source.getType(), Type::NONE);
    EXPECT_EQ(moved.asValueMap().size(), 1u);

    ValueVector elements{Value(1), Value(2)};
    Value holder(std::move(elements));
    EXPECT_TRUE(elements.empty());
    EXPECT_EQ(holder.asValueVector().size(), 2u);
}

TEST(Value, AssignmentReplacesTypeAndContent) {
    // One variable goes through the whole sequence, so each step must also discard the payload of
    // the type before it, including strings and vectors that own memory.
    Value v("text");
    v = 5;
    EXPECT_EQ(v.getType(), Type::INTEGER);
    v = 2.5f;
    EXPECT_EQ(v.getType(), Type::FLOAT);
    EXPECT_EQ(v.asFloat(), 2.5f);
    v = ValueVector{Value(1)};
    EXPECT_EQ(v.getType(), Type::VECTOR);
    v = static_cast<const char*>(nullptr);
    EXPECT_EQ(v.getType(), Type::STRING);
    EXPECT_EQ(v.asString(), "");
    v = Value();
    EXPECT_TRUE(v.isNull());
    v = Value(7);
    Value& self = v;
    v = self;  // self-assignment keeps the value
    EXPECT_EQ(v.asInt(), 7);
}

// Assigning a value that lives inside the target (one of its own elements)
// must not read freed memory: ASan watches these.
TEST(Value, AssigningAnOwnElementIsSafe) {
    Value v(ValueVector{Value("inner"), Value(2)});
    v = v.asValueVector()[0];
    EXPECT_EQ(v.getType(), Type::STRING);
    EXPECT_EQ(v.asString(), "inner");

    // Here the source is a bare vector rather than a Value, so another assignment overload is
    // used. The outer vector has one element and the inner three, so the size tells which one
    // ended up in the target.
    Value nested(ValueVector{Value(ValueVector{Value(1), Value(2), Value(3)})});
    nested = nested.asValueVector()[0].asValueVector();
    ASSERT_EQ(nested.getType(), Type::VECTOR);
    EXPECT_EQ(nested.asValueVector().size(), 3u);

    Value map(ValueMap{{"k", Value(ValueMap{{"x", Value(1)}})}});
    // The moved-from element sits in the very map that this assignment destroys, so its content
    // has to be taken out before the old map goes.
    map = std::move(map.asValueMap()["k"]);
    ASSERT_EQ(map.getType(), Type::MAP);
    EXPECT_EQ(map.asValueMap().at("x").asInt(), 1);

    // Scalar and NONE elements too: their payload is read before the
    // container holding them is freed.
    struct Case {
        const char* name;
        Value element;
    } scalars[] = {
        {"int", Value(-7)},
        {"double", Value(2.5)},
        {"bool", Value(true)},
        {"none", Value()},
    };
    for (const Case& c : scalars) {
        SCOPED_TRACE(c.name);
        Value inVector(ValueVector{c.element});
        inVector = inVector.asValueVector()[0];
        EXPECT_TRUE(inVector == c.element);
        // Repeats the check with an int-keyed map, whose storage is released separately from a
        // vector's.
        Value inMap(ValueMapIntKey{{1, c.element}});
        inMap = inMap.asIntKeyMap()[1];
        EXPECT_TRUE(inMap == c.element);
    }
}

// Floating values are equal when they differ by no more than one epsilon, the limit included: 1
// and 1 + epsilon match, 1 and 1 + 2 * epsilon do not. The types must agree first, so a signed 1
// and an unsigned 1 differ.
TEST(Value, Equality) {
    struct Case {
        const char* name;
        Value left;
        Value right;
        bool equal;
    } cases[] = {
        {"none", Value(), Value(), true},
        {"float within epsilon", Value(1.0f), Value(1.0f + FLT_EPSILON), true},
        {"float beyond epsilon", Value(1.0f), Value(1.0f + 2 * FLT_EPSILON), false},
        {"double within epsilon", Value(1.0), Value(1.0 + DBL_EPSILON), true},
        {"double beyond epsilon", Value(1.0), Value(1.0 + 2 * DBL_EPSILON), false},
        {"int vs unsigned", Value(1), Value(1u), false},
        {"strings", Value("ab"), Value("ab"), true},
        {"strings differ", Value("ab"), Value("abc"), false},
        {"vectors", Value(ValueVector{Value(1), Value("x")}), Value(ValueVector{Value(1), Value("x")}), true},
        {"vector lengths", Value(ValueVector{Value(1)}), Value(ValueVector{Value(1), Value(1)}), false},
        {"maps", Value(ValueMap{{"a", Value(1)}}), Value(ValueMap{{"a", Value(1)}}), true},
        {"map values", Value(ValueMap{{"a", Value(1)}}), Value(ValueMap{{"a", Value(2)}}), false},
        {"map subset", Value(ValueMap{{"a", Value(1)}}), Value(ValueMap{{"a", Value(1)}, {"b", Value(2)}}), false},
        {"int-key map subset", Value(ValueMapIntKey{{1, Value(1)}}),
         Value(ValueMapIntKey{{1, Value(1)}, {2, Value(2)}}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Equality is symmetric, and != is its negation.
        EXPECT_EQ(c.left == c.right, c.equal);
        // The swapped order matters for the subset rows. A comparison that only looked up the left
        // map's keys in the right one would find {a} equal to {a, b}, yet unequal the other way
        // round.
        EXPECT_EQ(c.right == c.left, c.equal);
        EXPECT_EQ(c.left != c.right, !c.equal);
    }
}

// The text opens and closes with a newline, and an empty value leaves just those two. Entries are
// indented one tab deeper than their brackets, so a vector inside a vector has its brackets at one
// tab and its items at two. A nested container starts on a new line after its index or key, which
// leaves the space after the colon at the line's end. The maps have one entry each, so iteration
// order cannot affect the expected text.
TEST(Value, DescriptionIndentsNestedContainers) {
    EXPECT_EQ(Value().getDescription(), "\n\n");
    EXPECT_EQ(Value(ValueVector{}).getDescription(), "\n[\n]\n");
    EXPECT_EQ(Value(ValueVector{Value(1), Value(ValueVector{Value("x")})}).getDescription(),
              "\n[\n\t0: 1\n\t1: \n\t[\n\t\t0: x\n\t]\n]\n");
    EXPECT_EQ(Value(ValueMap{{"b", Value(ValueVector{Value("x")})}}).getDescription(),
              "\n{\n\tb: \n\t[\n\t\t0: x\n\t]\n}\n");
    EXPECT_EQ(Value(ValueMapIntKey{{3, Value(true)}}).getDescription(), "\n{\n\t3: true\n}\n");
}

TEST(Value, SharedNullsAreEmpty) {
    EXPECT_TRUE(Value::Null.isNull());
    EXPECT_TRUE(ValueVectorNull.empty());
    EXPECT_TRUE(ValueMapNull.empty());
    EXPECT_TRUE(ValueMapIntKeyNull.empty());
}

}  // namespace
}  // namespace stage2d
