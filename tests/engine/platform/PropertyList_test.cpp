/*
 * Checks that property list XML is read into Value trees and written back without loss, mostly
 * through the FileUtils singleton and in the nesting tests through plist::read as well. Each test
 * gets a new FileUtils instance and its own scratch folder. Input is either XML text wrapped by
 * document() or a Value tree, some of them built by nested(); the result is compared as values, as
 * file text, or both. Failures show up as an empty container from the readers and as false from
 * the writers and plist::read. One test also needs the plistutil program on the PATH.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PlatformTestSupport.h"
#include "foundation/base/Log.h"
#include "platform/FileUtils.h"
#include "platform/PropertyList.h"

namespace stage2d {
namespace {

using test::readFile;
using test::TempFolder;

// The body brings its own root element, so a test can pick a dict or an array as root, or leave it
// unclosed.
std::string document(const std::string& body) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n") + body + "\n</plist>\n";
}

class PropertyListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An instance left behind by an earlier test in this process would carry its state, such
        // as search paths, into this one.
        FileUtils::destroyInstance();
        fs = FileUtils::getInstance();
    }
    void TearDown() override { FileUtils::destroyInstance(); }

    // A refused document and an empty dict both come back as an empty map, so a test that expects
    // success has to check the entries too.
    ValueMap mapFrom(const std::string& text) {
        return fs->getValueMapFromData(text.data(), static_cast<int>(text.size()));
    }

    TempFolder dir;
    FileUtils* fs = nullptr;
};

TEST_F(PropertyListTest, ReadsScalarTypes) {
    const ValueMap map =
        mapFrom(document("<dict><key>i</key><integer>5</integer><key>r</key><real>0.5</real><key>t</key><true/>"
                         "<key>f</key><false/><key>s</key><string> a &amp; b </string><key>e</key><string/>"
                         "<key>d</key><date>2020-01-01T00:00:00Z</date><key>b</key><data>AAEC</data>"
                         "<key>neg</key><integer>-12</integer><key>hex</key><integer>0x10</integer>"
                         "<key>big</key><integer>4000000000</integer></dict>"));
    struct Case {
        // A date or data element keeps its key but gives a null value. The value of "big" does not
        // fit an int: 4000000000 - 4294967296 = -294967296 is what the reader has to return.
        const char* key;
        Value::Type type;
        Value value;
    };
    const Case cases[] = {
        {"i", Value::Type::INTEGER, Value(5)},
        {"r", Value::Type::DOUBLE, Value(0.5)},
        {"t", Value::Type::BOOLEAN, Value(true)},
        {"f", Value::Type::BOOLEAN, Value(false)},
        {"s", Value::Type::STRING, Value(" a & b ")},
        {"e", Value::Type::STRING, Value("")},
        {"d", Value::Type::NONE, Value()},
        {"b", Value::Type::NONE, Value()},
        {"neg", Value::Type::INTEGER, Value(-12)},
        {"hex", Value::Type::INTEGER, Value(16)},
        {"big", Value::Type::INTEGER, Value(static_cast<int>(4000000000u))},  // truncated to 32 bits
    };
    // The eleven keys include those of the date and the data element, so a reader that left them
    // out would fail here.
    ASSERT_EQ(map.size(), std::size(cases));
    for (const auto& c : cases) {
        // Checked first because at() throws on a missing key, which would hide which case failed.
        ASSERT_EQ(map.count(c.key), 1u) << c.key;
        EXPECT_EQ(map.at(c.key).getType(), c.type) << c.key;
        EXPECT_EQ(map.at(c.key), c.value) << c.key;
    }
}

TEST_F(PropertyListTest, RootTypeDecidesMapOrVector) {
    // The empty inner array matters: it has to come back as a vector, not as a null value.
    const std::string array = document("<array><integer>1</integer><dict><key>k</key><array/></dict></array>");
    // Asking for the container that the root is not gives an empty one; nothing is converted. A
    // missing file looks the same to the caller.
    EXPECT_TRUE(mapFrom(array).empty());
    const std::string path = dir.writeFile("array.plist", array);
    const ValueVector vector = fs->getValueVectorFromFile(path);
    ASSERT_EQ(vector.size(), 2u);
    EXPECT_EQ(vector[0], Value(1));
    // Stops the test here on a wrong type, since the next line takes the value as a map.
    ASSERT_EQ(vector[1].getType(), Value::Type::MAP);
    EXPECT_EQ(vector[1].asValueMap().at("k").getType(), Value::Type::VECTOR);

    const std::string dict = dir.writeFile("dict.plist", document("<dict><key>a</key><integer>1</integer></dict>"));
    EXPECT_TRUE(fs->getValueVectorFromFile(dict).empty());
    EXPECT_EQ(fs->getValueMapFromFile(dict).size(), 1u);
    EXPECT_TRUE(fs->getValueVectorFromFile(dir.path() + "/missing.plist").empty());
}

TEST_F(PropertyListTest, MalformedInputGivesNothing) {
    // No partial result may come back: in the unclosed dict the entry a=1 is complete, yet the map
    // has to be empty, and "12x" must not be read as 12.
    const std::string cases[] = {
        "",
        "not xml at all",
        document("<dict><key>a</key><integer>1</integer>"),  // unclosed
        document("<dict><key>a</key></dict>"),               // key without value
        document("<dict><key>a</key><integer>12x</integer></dict>"),
        document("<dict><key>a</key><real>abc</real></dict>"),
        document("<dict><key>a</key><unknown/></dict>"),
        document("<dict><string>no key</string><integer>1</integer></dict>"),
        document("<dict><key>a</key><integer></integer></dict>"),
    };
    for (const auto& text : cases) {
        EXPECT_TRUE(mapFrom(text).empty()) << text;
    }
    // Deep nesting is refused without exhausting the stack.
    std::string deep;
    for (int i = 0; i < 5000; ++i) {
        deep += "<array>";
    }
    for (int i = 0; i < 5000; ++i) {
        deep += "</array>";
    }
    Value root;
    // Called directly because its return value tells a refusal from an empty container, which the
    // FileUtils readers do not.
    EXPECT_FALSE(plist::read(deep.data(), deep.size(), root));
    // The size is the caller's: a negative or zero size reads nothing.
    const std::string ok = document("<dict><key>a</key><integer>1</integer></dict>");
    EXPECT_TRUE(fs->getValueMapFromData(ok.data(), -5).empty());
    EXPECT_TRUE(fs->getValueMapFromData(nullptr, 10).empty());
    // The same text with its real size gives its one entry, so the empty result for -5 came from
    // the size and not from the text.
    EXPECT_EQ(fs->getValueMapFromData(ok.data(), static_cast<int>(ok.size())).size(), 1u);
}

TEST_F(PropertyListTest, WritesEachTypeAsItsElement) {
    const std::string path = dir.path() + "/types.plist";
    // Each number has to be written with the range of its own type: the unsigned char as 200, the
    // unsigned int as 4000000000 and not as a negative int.
    ValueVector vector{Value(static_cast<unsigned char>(200)),
                       Value(-3),
                       Value(4000000000u),
                       Value(0.5f),
                       Value(0.1),
                       Value(true),
                       Value(false),
                       Value("x<&>\r\n\ty")};
    ASSERT_TRUE(fs->writeValueVectorToFile(vector, path));
    const std::string text = readFile(path);
    // The carriage return has to be written as &#13; because XML readers turn a raw "\r\n" into
    // "\n"; the string would then come back one byte shorter.
    for (const char* element :
         {"<integer>200</integer>", "<integer>-3</integer>", "<integer>4000000000</integer>", "<real>0.5</real>",
          "<real>0.1</real>", "<true/>", "<false/>", "<string>x&lt;&amp;&gt;&#13;\n\ty</string>"}) {
        EXPECT_NE(text.find(element), std::string::npos) << element << " in\n" << text;
    }
    // With a start position of 0, rfind can match only at the very beginning, so nothing may come
    // before the declaration.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0), 0u);

    const ValueVector back = fs->getValueVectorFromFile(path);
    ASSERT_EQ(back.size(), vector.size());
    // Types narrow on the way back: the unsigned char returns as an integer and the float as a
    // double. Index 2 is not compared, since the reader cuts 4000000000 to 32 bits.
    EXPECT_EQ(back[0], Value(200));
    EXPECT_EQ(back[3], Value(0.5));
    // The text "0.1" asserted above is short, yet it has to give back exactly the same double.
    EXPECT_EQ(back[4], Value(0.1));
    EXPECT_EQ(back[7], Value("x<&>\r\n\ty"));
}

TEST_F(PropertyListTest, MapWriteCompactsTheCallersMap) {
    const std::string path = dir.path() + "/map.plist";
    // Null values are placed at three levels: in the map itself, in a map two levels down and in a
    // vector inside a map.
    ValueMap inner{{"gone", Value()}, {"kept", Value(1)}};
    ValueMap middle{{"inner", Value(inner)}, {"list", Value(ValueVector{Value(), Value(2)})}};
    ValueMap map{{"none", Value()}, {"middle", Value(middle)}, {"text", Value("t")}};
    ASSERT_TRUE(fs->writeValueMapToFile(map, path));

    // The write changes its argument: null entries are erased from the caller's map, nested
    // containers included. A caller that still needs those keys has to pass a copy.
    EXPECT_EQ(map.count("none"), 0u);
    const ValueMap& m = map.at("middle").asValueMap();
    EXPECT_EQ(m.at("inner").asValueMap().count("gone"), 0u);
    // The vector held a null and a 2; removing the null moves the 2 to index 0.
    EXPECT_EQ(m.at("list").asValueVector().size(), 1u);

    const ValueMap back = fs->getValueMapFromFile(path);
    // Compared both ways, so that an entry present on one side only is noticed whichever operand
    // the comparison walks.
    EXPECT_TRUE(Value(back) == Value(map) && Value(map) == Value(back));

    // writeToFile gives the same document.
    const std::string other = dir.path() + "/other.plist";
    ASSERT_TRUE(fs->writeToFile(map, other));
    EXPECT_EQ(readFile(other), readFile(path));
}

TEST_F(PropertyListTest, UnwritableDocumentsLeaveTheFileUntouched) {
    const std::string path = dir.writeFile("keep.plist", "previous");
    // Keys of a property list dict are strings, so a map with integer keys has no form in the
    // file.
    ValueMapIntKey intKeys{{1, Value(1)}};
    struct Case {
        const char* what;
        // A plain function pointer accepts only lambdas without captures, which is why the
        // instance, the path and the map are passed in as arguments.
        bool (*write)(FileUtils*, const std::string&, const ValueMapIntKey&);
    };
    const Case cases[] = {
        {"integer-keyed map in a map",
         [](FileUtils* f, const std::string& p, const ValueMapIntKey& k) {
             return f->writeValueMapToFile(ValueMap{{"m", Value(k)}}, p);
         }},
        {"integer-keyed map deep in a vector",
         [](FileUtils* f, const std::string& p, const ValueMapIntKey& k) {
             return f->writeValueVectorToFile(ValueVector{Value(ValueVector{Value(k)})}, p);
         }},
        {"none in a vector",
         [](FileUtils* f, const std::string& p, const ValueMapIntKey&) {
             // Unlike the map write, which erases nulls, the vector write fails on one.
             return f->writeValueVectorToFile(ValueVector{Value(1), Value()}, p);
         }},
        {"invalid UTF-8 string",
         [](FileUtils* f, const std::string& p, const ValueMapIntKey&) {
             // The byte 0xff cannot occur anywhere in UTF-8.
             return f->writeValueVectorToFile(ValueVector{Value("\xff\xfe")}, p);
         }},
        {"control character in a key",
         [](FileUtils* f, const std::string& p, const ValueMapIntKey&) {
             // XML 1.0 has no way to carry U+0001, not even as a character reference.
             return f->writeValueMapToFile(ValueMap{{"a\x01", Value(1)}}, p);
         }},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(c.write(fs, path, intKeys)) << c.what;
        // The file is written once, before the loop, so every refused write has to leave the same
        // old content for the next case.
        EXPECT_EQ(readFile(path), "previous") << c.what;
    }
}

TEST_F(PropertyListTest, EmptyContainersAreWritten) {
    const std::string map = dir.path() + "/m.plist";
    const std::string vec = dir.path() + "/v.plist";
    ASSERT_TRUE(fs->writeValueMapToFile(ValueMap(), map));
    ASSERT_TRUE(fs->writeValueVectorToFile(ValueVector(), vec));
    // An empty container still gives a full document with a self-closing root, not an empty file.
    EXPECT_NE(readFile(map).find("<dict/>"), std::string::npos);
    EXPECT_NE(readFile(vec).find("<array/>"), std::string::npos);
    // The writer does not create a missing parent folder; the write fails.
    EXPECT_FALSE(fs->writeValueMapToFile(ValueMap(), dir.path() + "/missing/m.plist"));
}

// Containers nested `depth` deep, the root counting as one, the innermost
// holding a number so that nothing collapses to an empty element.
Value nested(int depth, bool maps) {
    Value value(7);
    // Wraps from the inside out: depth 2 with maps goes from 7 to {k: 7} to {k: {k: 7}}. Depth 0
    // gives the bare number.
    for (int level = 0; level < depth; ++level) {
        value = maps ? Value(ValueMap{{"k", value}}) : Value(ValueVector{value});
    }
    return value;
}

TEST_F(PropertyListTest, WhatTheWriterAcceptsTheReaderReadsBack) {
    for (const bool maps : {true, false}) {
        SCOPED_TRACE(maps ? "maps" : "vectors");
        const std::string path = dir.path() + "/deep.plist";
        const auto write = [&](const Value& root) {
            return maps ? fs->writeValueMapToFile(root.asValueMap(), path)
                        : fs->writeValueVectorToFile(root.asValueVector(), path);
        };
        // The writer and the reader have to share one limit. If the writer accepted one level
        // more, it would produce files that cannot be read back.
        const Value deepest = nested(plist::kMaxNestingDepth, maps);
        ASSERT_TRUE(write(deepest));
        const Value back = maps ? Value(fs->getValueMapFromFile(path)) : Value(fs->getValueVectorFromFile(path));
        EXPECT_TRUE(back == deepest);

        // Taken after the successful write, as the content that the refused write below must leave
        // in place.
        const std::string written = readFile(path);
        EXPECT_FALSE(write(nested(plist::kMaxNestingDepth + 1, maps)));
        EXPECT_TRUE(readFile(path) == written) << "the refused write changed the file";
    }
}

// Real files nest a few levels; the limit lies far beyond them, and a deep
// document costs the reader memory, not stack.
TEST_F(PropertyListTest, DeeplyNestedDocumentsRoundTrip) {
    const std::string path = dir.path() + "/nested.plist";
    // Both depths lie below the limit of 250 levels.
    for (const int depth : {120, 200}) {
        SCOPED_TRACE(depth);
        const Value maps = nested(depth, true);
        ASSERT_TRUE(fs->writeValueMapToFile(maps.asValueMap(), path));
        EXPECT_TRUE(Value(fs->getValueMapFromFile(path)) == maps);
        const Value vectors = nested(depth, false);
        ASSERT_TRUE(fs->writeValueVectorToFile(vectors.asValueVector(), path));
        EXPECT_TRUE(Value(fs->getValueVectorFromFile(path)) == vectors);
    }
}

TEST_F(PropertyListTest, ReaderRefusesDocumentsNestedTooDeep) {
    const auto arrays = [](int depth) {
        std::string body;
        for (int i = 0; i < depth; ++i) body += "<array>";
        body += "<integer>1</integer>";
        for (int i = 0; i < depth; ++i) body += "</array>";
        return document(body);
    };
    // The relay is a lambda without captures and can only reach variables of static storage.
    // Clearing matters when the test runs more than once in a process.
    static std::vector<std::string> lines;
    lines.clear();
    setLogRelay([](const char* line) { lines.emplace_back(line); });
    Value root;
    const std::string fits = arrays(plist::kMaxNestingDepth);
    EXPECT_TRUE(plist::read(fits.data(), fits.size(), root));
    // A document exactly at the limit must not log anything.
    EXPECT_TRUE(lines.empty());
    const std::string deeper = arrays(plist::kMaxNestingDepth + 1);
    EXPECT_FALSE(plist::read(deeper.data(), deeper.size(), root));
    // Removed before the remaining checks, so that log lines of later tests do not end up in this
    // list.
    setLogRelay(nullptr);
    // The first read had filled this same variable, so a refused read has to reset it and not
    // leave the old tree in place.
    EXPECT_TRUE(root.isNull());
    // One line says why, as for every bound.
    EXPECT_EQ(lines, std::vector<std::string>{"PropertyList: a document nested deeper than 250 levels is refused\n"});
}

// plistutil (libplist) is an independent reader and writer of the format.
TEST_F(PropertyListTest, InteroperatesWithPlistutil) {
    ValueMap map{{"name", Value("\xE5\xB8\x85 & <co>")},
                 {"n", Value(42)},
                 {"r", Value(2.25)},
                 {"tenth", Value(0.1)},
                 {"negative", Value(-7)},
                 {"flag", Value(true)},
                 {"list", Value(ValueVector{Value(1), Value("two"), Value(ValueMap{{"k", Value(false)}})})}};
    const std::string ours = dir.path() + "/ours.plist";
    ASSERT_TRUE(fs->writeValueMapToFile(map, ours));

    // Ours through plistutil to its binary form and back to its own XML.
    const std::string binary = dir.path() + "/theirs.bin";
    const std::string theirs = dir.path() + "/theirs.plist";
    // The detour through the binary form makes plistutil interpret every value; from XML to XML it
    // would copy the text. A plistutil that is missing or fails ends the test here, as the next
    // steps need its output.
    ASSERT_EQ(test::runProgram({"plistutil", "-i", ours, "-o", binary, "-f", "bin"}), 0);
    ASSERT_EQ(test::runProgram({"plistutil", "-i", binary, "-o", theirs, "-f", "xml"}), 0);

    const ValueMap back = fs->getValueMapFromFile(theirs);
    EXPECT_TRUE(Value(back) == Value(map) && Value(map) == Value(back)) << Value(back).getDescription() << "\n"
                                                                        << readFile(theirs);
}

}  // namespace
}  // namespace stage2d
