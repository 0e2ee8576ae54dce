/*
 * Checks the Properties text format, from single lines up to damaged files. Most tests write a
 * text to a scratch file, load it as a tree of namespaces and query the tree by name or through
 * its cursors, which getNextProperty and getNextNamespace move and rewind resets, so the order of
 * those calls matters. The later tests build circular, deeply nested, random and mutated files,
 * and require that loading ends and that the resulting trees can be queried.
 */
#include "foundation/formats/Properties.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/formats/FormatsTestSupport.h"
#include "foundation/math/Mat4.h"
#include "foundation/math/Quaternion.h"
#include "foundation/math/Vec2.h"
#include "foundation/math/Vec3.h"
#include "foundation/math/Vec4.h"

namespace {

using stage2d::Properties;

// Gives each loaded text a file of its own, since counter goes up with every call. The caller owns
// the tree that load returns, which is null when the address in the suffix finds nothing.
class PropertiesFiles : public ::testing::Test {
protected:
    // Writes `text` to a file and loads `file` + `suffix` from it.
    std::unique_ptr<Properties> load(const std::string& text, const std::string& suffix = "") {
        const std::string path =
            dir.write("file" + std::to_string(counter++) + ".material", formats_test::textBytes(text));
        // The suffix is added only after the file is written, so it acts as an address such as
        // #a/b and is not part of the file name.
        return std::unique_ptr<Properties>(Properties::createNonRefCounted(path + suffix));
    }
    // Turns null into visible text, so an absent property and an empty one compare as different,
    // and EXPECT_EQ compares characters instead of pointers.
    static std::string str(const char* s) { return s ? s : "<null>"; }

    formats_test::TempDir dir;
    int counter = 0;
};

// The first = after the name splits a line, so later ones belong to the value and blanks inside
// the name are kept; without one, the first blank splits. Leading = signs are skipped. A block
// comment closed on its own opening line still hides the lines after it until another closing
// mark. Of two properties with the same name, the first is found.
TEST_F(PropertiesFiles, LinesBecomePropertiesByTheTextRules) {
    struct Case {
        const char* text;
        const char* name;
        const char* expected;  // "<null>" when absent
    } cases[] = {
        {"a = b = c\n", "a", "b = c"},
        {"  spaced\t=\t value with  blanks \t\n", "spaced", "value with  blanks"},
        {"name value\n", "name", "value"},
        {"lonely\n", "lonely", ""},
        {"==a = 1\n", "a", "1"},
        // A property with nothing after "=" is an empty value, and reading goes on.
        {"empty =\nnext = 2\n", "empty", ""},
        {"empty =\nnext = 2\n", "next", "2"},
        {"// hidden = 1\nshown = 1\n", "hidden", "<null>"},
        {"/* opened */\nhidden = 1\n*/\nafter = 2\n", "hidden", "<null>"},
        {"/* opened */\nhidden = 1\n*/\nafter = 2\n", "after", "2"},
        {"/*\nhidden = 1\nstill hidden */\nafter = 3\n", "after", "3"},
        {"crlf = yes\r\nnext = 1\r\n", "crlf", "yes"},
        {"dup = first\ndup = second\n", "dup", "first"},
        {"no newline at end = 1", "no newline at end", "1"},
    };
    for (const auto& c : cases) {
        auto p = load(c.text);
        ASSERT_NE(p, nullptr) << c.text;
        EXPECT_EQ(str(p->getString(c.name)), c.expected) << c.text;
    }
}

TEST_F(PropertiesFiles, NamespacesNestAndInheritFromTheirParentId) {
    auto p = load(R"(
technique base
{
    a = 1
    b = 2
    pass p0
    {
        x = 1
    }
}
// the brace on the next line still opens the body
technique t1 : base
{
    b = 20
    pass p0
    {
        y = 2
    }
    pass p1 {
        z = 3
    }
}
material m {}
after = 1
)");
    ASSERT_NE(p, nullptr);
    Properties* t1 = p->getNamespace("t1");
    ASSERT_NE(t1, nullptr);
    EXPECT_STREQ(t1->getNamespace(), "technique");
    EXPECT_STREQ(t1->getString("a"), "1");   // inherited
    EXPECT_STREQ(t1->getString("b"), "20");  // its own value wins
    // Children: base's p0 merged with t1's own p0, then t1's p1.
    Properties* p0 = t1->getNextNamespace();
    ASSERT_NE(p0, nullptr);
    EXPECT_STREQ(p0->getId(), "p0");
    EXPECT_STREQ(p0->getString("x"), "1");
    EXPECT_STREQ(p0->getString("y"), "2");
    Properties* p1 = t1->getNextNamespace();
    ASSERT_NE(p1, nullptr);
    EXPECT_STREQ(p1->getString("z"), "3");
    EXPECT_EQ(t1->getNextNamespace(), nullptr);

    Properties* m = p->getNamespace("m");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getNextProperty(), nullptr);  // "{}" on the header line: an empty body
    EXPECT_STREQ(p->getString("after"), "1");
    // With true the search goes by the word before the id, so material finds the namespace whose
    // id is m.
    EXPECT_EQ(p->getNamespace("material", true), m);
}

TEST_F(PropertiesFiles, AddressesSelectANamespaceCopy) {
    const std::string text = "outer a\n{\n    inner b\n    {\n        v = 1\n    }\n}\n";
    // Each step of the address is an id, first a and then b, and the caller gets b itself as the
    // object it owns. A step that finds nothing gives null, whether it is the first or a later
    // one.
    auto b = load(text, "#a/b");
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->getId(), "b");
    EXPECT_STREQ(b->getString("v"), "1");

    EXPECT_EQ(load(text, "#missing"), nullptr);
    EXPECT_EQ(load(text, "#a/missing"), nullptr);
    EXPECT_EQ(Properties::createNonRefCounted(""), nullptr);

    // A file that does not exist is treated differently from an address that finds nothing: the
    // result is an empty tree, not null.
    auto missing = std::unique_ptr<Properties>(Properties::createNonRefCounted(dir.file("absent.material")));
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->getNextProperty(), nullptr);
    EXPECT_EQ(missing->getNextNamespace(), nullptr);
}

// A lookup climbs from the namespace that asks: inner defines no variables, so size comes from
// outer and colour from the root. When no ancestor defines the name, the property counts as unset
// and getString returns the caller's default.
TEST_F(PropertiesFiles, VariablesResolveThroughTheAncestors) {
    auto p = load(R"(
${colour} = #FF0000
outer o
{
    ${size} = 4
    inner i
    {
        tint = ${colour}
        big = ${size}
        unknown = ${nothing}
    }
}
)");
    ASSERT_NE(p, nullptr);
    Properties* inner = p->getNamespace("i");
    ASSERT_NE(inner, nullptr);
    EXPECT_STREQ(inner->getString("tint"), "#FF0000");
    EXPECT_STREQ(inner->getString("big"), "4");
    EXPECT_STREQ(inner->getString("unknown", "fallback"), "fallback");
    EXPECT_STREQ(inner->getString("${colour}"), "#FF0000");
    // Variables are kept apart from properties, so the line that defines colour adds no property
    // of that name.
    EXPECT_FALSE(p->exists("${colour}"));

    // setVariable updates the farthest ancestor's variable of that name.
    inner->setVariable("colour", "#00FF00");
    EXPECT_STREQ(p->getVariable("colour"), "#00FF00");
    // No ancestor has fresh, so it is created on inner itself, where the root cannot see it. The
    // null value is stored as an empty string.
    inner->setVariable("fresh", nullptr);
    EXPECT_STREQ(inner->getVariable("fresh"), "");
    EXPECT_EQ(p->getVariable("fresh"), nullptr);
}

TEST_F(PropertiesFiles, IterationWrapsAroundAfterOneNull) {
    auto p = load("a = 1\nb = 2\nsub s\n{\n}\n");
    ASSERT_NE(p, nullptr);
    // The null marks the end once and puts the cursor back before the first property. The fourth
    // call therefore returns a again and leaves the cursor there for the nameless getString and
    // setString below.
    const char* expected[] = {"a", "b", nullptr, "a"};
    for (const char* name : expected) EXPECT_EQ(str(p->getNextProperty()), str(name));
    EXPECT_STREQ(p->getString(), "1");  // the property at the cursor
    EXPECT_TRUE(p->setString(nullptr, "one"));
    EXPECT_STREQ(p->getString("a"), "one");
    p->rewind();
    // After rewind the cursor stands on no property, so a nameless read gives the default and a
    // nameless write fails.
    EXPECT_EQ(p->getString(nullptr, "none"), std::string("none"));
    EXPECT_FALSE(p->setString(nullptr, "x"));
    EXPECT_STREQ(p->getNextProperty(), "a");

    EXPECT_NE(p->getNextNamespace(), nullptr);
    EXPECT_EQ(p->getNextNamespace(), nullptr);
    EXPECT_NE(p->getNextNamespace(), nullptr);

    EXPECT_TRUE(p->setString("c", nullptr));
    EXPECT_STREQ(p->getString("c"), "");
}

TEST(Properties, TypesAndTypedGetters) {
    formats_test::TempDir dir;
    const std::string path = dir.write("types.properties", formats_test::textBytes(R"(
v2 = 1,2
neg = -1.5
dots = 1.2.3
word = abc
v3 = 1,2,3
v4 = 1,2,3,4
mat = 1,0,0,0,0,2,0,0,0,0,3,0,4,5,6,1
five = 5
dash = -
nothing =
flag = true
other = True
big = 123456789012
axis = 0,0,1,90
)"));
    std::unique_ptr<Properties> p(Properties::createNonRefCounted(path));
    ASSERT_NE(p, nullptr);
    // As the rows show, 0 is absent, 1 a string, 2 a number, 3 to 5 vectors of two to four parts
    // and 6 a matrix. Text that only resembles a number, such as 1.2.3 or a lone dash, stays a
    // string, and so does an empty value.
    struct Case {
        const char* name;
        int type;
    } cases[] = {{"v2", 3},  {"neg", 2},  {"dots", 1}, {"word", 1},    {"v3", 4},    {"v4", 5},
                 {"mat", 6}, {"five", 2}, {"dash", 1}, {"nothing", 1}, {"absent", 0}};
    for (const auto& c : cases) EXPECT_EQ(int(p->getType(c.name)), c.type) << c.name;

    EXPECT_EQ(p->getInt("five"), 5);
    EXPECT_EQ(p->getInt("word"), 0);
    // This value does not fit in 32 bits, so the check relies on a platform where long has 64.
    EXPECT_EQ(p->getLong("big"), 123456789012L);
    EXPECT_FLOAT_EQ(p->getFloat("neg"), -1.5f);
    EXPECT_TRUE(p->getBool("flag"));
    // The text is compared with case, so True is not true. The default is for an absent property,
    // not for one whose text is something else.
    EXPECT_FALSE(p->getBool("other", true));
    EXPECT_TRUE(p->getBool("absent", true));

    stage2d::Vec3 v3;
    EXPECT_TRUE(p->getVec3("v3", &v3));
    EXPECT_EQ(v3, stage2d::Vec3(1, 2, 3));
    // The nines show that a failed read writes zeros to the output instead of leaving it as it
    // was. In the same way getMat4 and the quaternion getter leave the identity after a failure.
    stage2d::Vec4 v4(9, 9, 9, 9);
    EXPECT_FALSE(p->getVec4("v2", &v4));
    EXPECT_EQ(v4, stage2d::Vec4(0, 0, 0, 0));
    stage2d::Vec2 v2;
    EXPECT_TRUE(p->getVec2("v2", &v2));
    EXPECT_EQ(v2, stage2d::Vec2(1, 2));
    EXPECT_FALSE(Properties::parseVec2("1", nullptr));

    stage2d::Mat4 m;
    ASSERT_TRUE(p->getMat4("mat", &m));
    EXPECT_EQ(m.m[5], 2.0f);
    EXPECT_EQ(m.m[12], 4.0f);
    EXPECT_FALSE(p->getMat4("v4", &m));
    EXPECT_EQ(0, std::memcmp(m.m, stage2d::Mat4::IDENTITY.m, sizeof m.m));

    stage2d::Quaternion q;
    ASSERT_TRUE(p->getQuaternionFromAxisAngle("axis", &q));
    stage2d::Quaternion expected;
    // The fourth number of the property is an angle in degrees; the factor converts 90 of them to
    // about 1.5708 radians.
    stage2d::Quaternion::createFromAxisAngle(stage2d::Vec3(0, 0, 1), 90 * 0.017453292f, &expected);
    EXPECT_FLOAT_EQ(q.z, expected.z);
    EXPECT_FLOAT_EQ(q.w, expected.w);
    EXPECT_FALSE(p->getQuaternionFromAxisAngle("v2", &q));
    EXPECT_TRUE(q.isIdentity());

    std::string found;
    EXPECT_FALSE(p->getPath("word", &found));
    EXPECT_FALSE(p->getPath("absent", &found));
    EXPECT_TRUE(p->setString("self", path.c_str()));
    ASSERT_TRUE(p->getPath("self", &found));
    EXPECT_EQ(found, path);
}

TEST(Properties, ParseColor) {
    struct Case {
        const char* text;
        bool ok;
        float r, g, b;
    } cases[] = {
        {"#FF0000", true, 1, 0, 0},  {"#00ff80", true, 0, 1, 128 / 255.0f}, {"#FF00", false, 0, 0, 0},
        {"#GG0000", false, 0, 0, 0}, {"FF00000", false, 0, 0, 0},           {"#FF00000", false, 0, 0, 0},
        {"#-F0000", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // Vec3 takes # and exactly six hex digits, Vec4 takes eight; the pair 80 is 128, hence 128
        // / 255. On failure the sevens must turn into zeros. The row with a minus sign has the
        // right length, so only a check of the digits themselves can reject it.
        stage2d::Vec3 out(7, 7, 7);
        EXPECT_EQ(Properties::parseColor(c.text, &out), c.ok) << c.text;
        EXPECT_EQ(out, stage2d::Vec3(c.r, c.g, c.b)) << c.text;
    }
    stage2d::Vec4 rgba;
    EXPECT_TRUE(Properties::parseColor("#FF000080", &rgba));
    EXPECT_EQ(rgba, stage2d::Vec4(1, 0, 0, 128 / 255.0f));
    EXPECT_FALSE(Properties::parseColor("#FF0000", &rgba));
    EXPECT_EQ(rgba, stage2d::Vec4(0, 0, 0, 0));
}

TEST_F(PropertiesFiles, HostileStructuresLoadWithoutEndlessRecursion) {
    std::string deep;
    // These 5000 namespaces are opened and never closed, so the file also ends inside all of them.
    for (int i = 0; i < 5000; ++i) deep += "n x" + std::to_string(i) + "\n{\n";
    const std::string cases[] = {
        "a x : y\n{\n    p = 1\n}\na y : x\n{\n    q = 2\n}\n",  // a cycle of two
        "a self : self\n{\n    p = 1\n}\n",                      // inherits from itself
        // from its own child, whose children (reading a variable) move up
        "${x} = 1\na outer : inner\n{\n    b inner\n    {\n        v = 1\n        c leaf\n        {\n            w = "
        "${x}\n        }\n    }\n}\n",
        deep,
        // a chain of parents that leads back inside the first namespace: resolving
        // i2 replaces its subtree while i8, a namespace in it, is being resolved
        "n i0 : i8\n{\nn i2 : i7\n{\nn i7 : i9\n{\nn i8 : i2\n{\n",
    };
    for (const auto& text : cases) {
        auto p = load(text);
        // Reaching this line is the main check: loading has returned instead of following the
        // links for ever.
        ASSERT_NE(p, nullptr);
    }
    auto cycle = load(cases[0]);
    Properties* x = cycle->getNamespace("x");
    ASSERT_NE(x, nullptr);
    EXPECT_STREQ(x->getString("p"), "1");
    EXPECT_STREQ(x->getString("q"), "2");  // y merged into x; y's own link to x stays unresolved

    // The checks pick their texts by index, so the order of the array matters. Here outer takes
    // over the content of its own child inner, and w still resolves because the leaf that is found
    // has a chain of parents up to the root, where x is 1.
    auto own = load(cases[2]);
    Properties* outer = own->getNamespace("outer");
    ASSERT_NE(outer, nullptr);
    EXPECT_STREQ(outer->getString("v"), "1");
    Properties* leaf = outer->getNamespace("leaf");
    ASSERT_NE(leaf, nullptr);
    EXPECT_STREQ(leaf->getString("w"), "1");
}

// Random and mutated files: every tree that loads can be walked and queried
// in full under the sanitizers.
void walk(Properties* p, int depth) {
    // The guard turns a tree that leads back into itself into a test failure before the stack runs
    // out. ASSERT_LT leaves only this call, so the callers go on with their next child.
    ASSERT_LT(depth, 200);
    p->rewind();
    while (const char* name = p->getNextProperty()) {
        p->getType(name);
        p->getString();
        // The conversions are tried on every property whatever its text, so values of the wrong
        // type go through the parsers too. The results are ignored.
        stage2d::Vec4 v4;
        p->getVec4(name, &v4);
        stage2d::Mat4 m;
        p->getMat4(name, &m);
        stage2d::Vec4 colour;
        p->getColor(name, &colour);
        p->getInt(name);
    }
    while (Properties* child = p->getNextNamespace()) walk(child, depth + 1);
}

// Random trees of nested namespaces whose parent ids point anywhere: up, down,
// sideways and in circles.
std::string randomNamespaces(std::mt19937& random, int depth) {
    std::string text;
    // Only depths 0 to 4 get children, at most three each, so the recursion ends after five
    // levels. With 12 ids for up to 363 namespaces, repeated ids and links to an ancestor are to
    // be expected.
    const int children = depth > 4 ? 0 : int(random() % 4);
    for (int i = 0; i < children; ++i) {
        // Each random draw has a statement of its own. The operands of one long + expression may
        // be evaluated in any order, so a seed could then give different text with another
        // compiler.
        text += 'k';
        text += std::to_string(random() % 2);
        text += " i";
        text += std::to_string(random() % 12);
        if (random() % 2) {
            text += " : i";
            text += std::to_string(random() % 12);
        }
        text += "\n{\n p";
        text += std::to_string(random() % 3);
        text += " = 1\n";
        text += randomNamespaces(random, depth + 1);
        text += "}\n";
    }
    return text;
}

TEST_F(PropertiesFiles, RandomInheritanceLoadsAndWalksCleanly) {
    for (uint32_t seed = 0; seed < 300; ++seed) {
        std::mt19937 random(seed);
        auto p = load(randomNamespaces(random, 0));
        ASSERT_NE(p, nullptr) << seed;
        walk(p.get(), 0);
    }
}

// Counts p itself and everything below it, so a namespace without children gives 1. The rewind
// matters because an earlier iteration may have left the cursor in the middle of the children.
size_t countNamespaces(Properties* p) {
    size_t count = 1;
    p->rewind();
    while (Properties* child = p->getNextNamespace()) count += countNamespaces(child);
    return count;
}

TEST_F(PropertiesFiles, InheritanceThatDoublesAtEveryStepStaysBounded) {
    // Level i inherits from its own child, which inherits level i - 1: every
    // level holds two copies of the one before. 18 levels in under a kilobyte
    // would make over 260000 namespaces; the copies stop at a fixed memory budget.
    std::string text = "n l0\n{\n    v = 1\n}\n";
    // With n namespaces below level i - 1, level i has 2n + 1 below it: its own y, the n copies
    // inside y, and the same n taken over from y. That gives 0, 1, 3, 7 and, at level 18, 262143.
    for (int i = 1; i <= 18; ++i) {
        const std::string level = std::to_string(i);
        text += "n l" + level + " : y" + level + "\n{\n    n y" + level + " : l" + std::to_string(i - 1) +
                "\n    {\n    }\n}\n";
    }
    auto p = load(text);
    ASSERT_NE(p, nullptr);
    EXPECT_LT(countNamespaces(p.get()), size_t(100000));

    // Below the budget inheritance works as usual.
    Properties* l2 = p->getNamespace("l2");
    ASSERT_NE(l2, nullptr);
    EXPECT_STREQ(l2->getString("v"), "1");
    Properties* y2 = l2->getNamespace("y2", false, false);
    ASSERT_NE(y2, nullptr);
    EXPECT_NE(y2->getNamespace("y1", false, false), nullptr);
    EXPECT_EQ(countNamespaces(l2), size_t(4));  // l2, y2 and a y1 below each
}

TEST_F(PropertiesFiles, MutatedFilesLoadAndWalkCleanly) {
    const std::string seed = R"(/* material */
${c} = #FF0000FF
material base
{
    technique t
    {
        pass p {
            shader
            {
                vertexShader = a.vert
                defines = A;B
                tint = ${c}
            }
        }
    }
}
material derived : base
{
    technique t
    {
        pass q {}
    }
    matrix = 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1
}
)";
    std::mt19937 random(99);
    for (int i = 0; i < 1500; ++i) {
        formats_test::Bytes bytes = i % 10 == 0 ? formats_test::randomBytes(random() % 300, random())
                                                : formats_test::mutate(formats_test::textBytes(seed), random);
        // Every seventh round asks for a namespace by address, which the bytes may not contain;
        // null is then a valid answer and there is nothing to walk. Rounds that are multiples of
        // 70 apply the address to pure noise.
        auto p = load(std::string(bytes.begin(), bytes.end()), i % 7 == 0 ? "#base/t" : "");
        if (p) walk(p.get(), 0);
    }
}

}  // namespace
