/*
 * Checks the two ways SAXParser turns XML into events: parseIntrusive, which works inside the
 * caller's writable buffer, and parse, which takes a constant document or a file name. Recorder
 * writes the events down as text, so that one string comparison covers their order, names and
 * contents. The two ways differ on bad input: the in-place parser has already delivered the events
 * before the error, while parse delivers none. Error messages are checked on the underlying
 * rapidxml parser, because SAXParser reports only true or false.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "PlatformTestSupport.h"
#include "foundation/base/Log.h"
#include "platform/FileUtils.h"
#include "platform/SAXParser.h"
#include "platform/XmlSaxParser.h"

namespace stage2d {
namespace {

// Writes every event as one line: "<name a=v ...", "text(length)" or ">name".
class Recorder : public SAXDelegator {
public:
    void startElement(void* ctx, const char* name, const char** atts) override {
        // Once false it stays false, so a single event with a wrong context is still visible after
        // the parse.
        contextSeen = contextSeen && ctx == expectedContext;
        std::string line = std::string("<") + name;
        // Names and values alternate and a null name ends the list; even without attributes the
        // array itself must not be null.
        for (const char** a = atts; a[0] != nullptr; a += 2) {
            line += std::string(" ") + a[0] + "=" + a[1];
        }
        events += line + "\n";
    }
    void endElement(void* ctx, const char* name) override {
        contextSeen = contextSeen && ctx == expectedContext;
        events += std::string(">") + name + "\n";
    }
    void textHandler(void* ctx, const char* s, int len) override {
        contextSeen = contextSeen && ctx == expectedContext;
        events += '"';
        // The text is taken by its length, as nothing here relies on a zero byte after it.
        events.append(s, static_cast<size_t>(len));
        events += "\"(";
        events += std::to_string(len);
        events += ")\n";
    }
    std::string events;
    // Has to be set before the parse if contextSeen is checked; the parser passes itself as the
    // context.
    void* expectedContext = nullptr;
    bool contextSeen = true;
};

// Runs the in-place parser over an exact-size heap copy of `text` with no zero
// byte after it, so that any read past the given length trips the sanitizer.
bool parseIntrusive(const std::string& text, Recorder& recorder) {
    // The text must not be empty: a length of 0 tells the parser to run up to a zero byte, and
    // this buffer has none.
    std::unique_ptr<char[]> buffer(new char[text.size()]);
    std::memcpy(buffer.get(), text.data(), text.size());
    SAXParser parser;
    parser.setDelegator(&recorder);
    recorder.expectedContext = &parser;
    return parser.parseIntrusive(buffer.get(), static_cast<ssize_t>(text.size()));
}

TEST(SAXParserTest, IntrusiveParseDeliversElementsAndDecodedText) {
    Recorder recorder;
    EXPECT_TRUE(parseIntrusive("<font color=\"#ff0000\">Hi &amp; bye</font>", recorder));
    EXPECT_EQ(recorder.events, "<font color=#ff0000\n\"Hi & bye\"(8)\n>font\n");
    EXPECT_TRUE(recorder.contextSeen);
}

TEST(SAXParserTest, IntrusiveParseCases) {
    struct Case {
        const char* input;
        bool ok;
        const char* events;
    };
    // Lengths count bytes after decoding: the euro sign takes 3 and the emoji 4, which gives 7. An
    // unknown entity stays as written, so five decoded characters plus "&other;" make 12. Blanks
    // alone before an element give no event, while blanks around text are kept. CDATA is skipped,
    // and an end tag closes the open element whatever its name. A start event is sent only after
    // its attributes are read, so "<a b=c/>" fails without any event but "<a>text" after one.
    const Case cases[] = {
        {"<a>&#65;&#x42;</a>", true, "<a\n\"AB\"(2)\n>a\n"},
        {"<a>&lt;&gt;&quot;&apos;&amp;&other;</a>", true, "<a\n\"<>\"'&&other;\"(12)\n>a\n"},
        {"<a>&#x20AC;&#128512;</a>", true, "<a\n\"\xE2\x82\xAC\xF0\x9F\x98\x80\"(7)\n>a\n"},
        {"<a>&#x110000;</a>", false, "<a\n"},
        {"<a>&#65</a>", false, "<a\n"},
        {"<a b=c/>", false, ""},
        {"<a b='1' c = \"x&amp;y\"/>", true, "<a b=1 c=x&y\n>a\n"},
        {"<a></b>", true, "<a\n>a\n"},
        {"text<a/>", false, ""},
        {"<a/>  \n", true, "<a\n>a\n"},
        {"<a> x </a>", true, "<a\n\" x \"(3)\n>a\n"},
        {"<a>  <b/></a>", true, "<a\n<b\n>b\n>a\n"},
        {"<?xml version=\"1.0\"?><!-- c --><!DOCTYPE a [<!ENTITY x \"y\">]><a><![CDATA[skip]]></a>", true, "<a\n>a\n"},
        {"\xEF\xBB\xBF<a/>", true, "<a\n>a\n"},
        {"<a><b>t</b>u</a>", true, "<a\n<b\n\"t\"(1)\n>b\n\"u\"(1)\n>a\n"},
        {"<>", false, ""},
        {"<a b>", false, ""},
        {"<a", false, ""},
        {"<a>text", false, "<a\n"},
        {"<a b=\"unterminated", false, ""},
        {"<!-- never closed", false, ""},
        {"<?pi never closed", false, ""},
        {"<![CDATA[ never", false, ""},
        {"<!DOCTYPE a [ ]", false, ""},
        {"<a>&#x", false, "<a\n"},
        {"<a>&am", false, "<a\n"},
    };
    for (const auto& c : cases) {
        Recorder recorder;
        EXPECT_EQ(parseIntrusive(c.input, recorder), c.ok) << c.input;
        EXPECT_EQ(recorder.events, c.events) << c.input;
    }
}

TEST(SAXParserTest, InPlaceParserErrorMessages) {
    class Ignore : public rapidxml::xml_sax2_handler {
        void elementStarted(const char*, size_t, const char**, size_t) override {}
        void elementEnded(const char*, size_t) override {}
        void textFound(const char*, size_t) override {}
    };
    // A missing opening quote and a missing closing quote share one message: in the case with
    // mixed quotes the value runs on past the ' and never finds its ".
    const std::pair<const char*, const char*> cases[] = {
        {"<a>&#x110000;</a>", "invalid numeric character entity"},
        {"<a>&#99999999999999;</a>", "invalid numeric character entity"},
        {"<a>&#65</a>", "expected ;"},
        {"<a b=c/>", "expected ' or \""},
        {"<a b=\"c'/>", "expected ' or \""},
        {"<a b/>", "expected ="},
        {"x", "expected <"},
        {"< a/>", "expected element name"},
        {"<a b='1' x>", "expected ="},
        {"<a></a", "expected >"},
        {"<a>", "unexpected end of data"},
        {"<!-- x", "unexpected end of data"},
    };
    for (const auto& [input, message] : cases) {
        // The parser needs a writable buffer, which a string literal is not.
        std::string buffer = input;
        Ignore handler;
        rapidxml::xml_sax_parser parser(&handler);
        try {
            parser.parse(buffer.data(), static_cast<ssize_t>(buffer.size()));
            // Reached only when parse did not throw, which is itself a failure for these inputs.
            ADD_FAILURE() << input << " parsed";
        } catch (const rapidxml::parse_error& e) {
            EXPECT_STREQ(e.what(), message) << input;
        }
    }
}

// Receives events and keeps no count of the depth, as a client that relies
// on the parser to stop hostile nesting would.
class Ignoring : public SAXDelegator {
public:
    void startElement(void*, const char*, const char**) override {}
    void endElement(void*, const char*) override {}
    void textHandler(void*, const char*, int) override {}
};

std::string nested(int depth) {
    std::string text;
    // Depth 2 gives "<b><b></b></b>", 7 bytes for each level.
    for (int i = 0; i < depth; ++i) text += "<b>";
    for (int i = 0; i < depth; ++i) text += "</b>";
    return text;
}

// Global because the log relay is a lambda without captures and cannot reach a local variable.
std::string g_logged;

// Deep nesting fails the parse with one log line instead of overflowing the
// stack; up to the bound it parses, and a self-closing element inside the
// deepest one opens nothing to descend into.
TEST(SAXParserTest, InPlaceParseBoundsTheNesting) {
    const int limit = rapidxml::kMaxElementNesting;
    std::string emptyInside = nested(limit);
    // Each opening tag is 3 bytes long, so this offset lies right behind the innermost one: at
    // depth 2, offset 6 gives "<b><b><c/></b></b>".
    emptyInside.insert(static_cast<size_t>(limit) * 3, "<c/>");
    const struct {
        std::string input;
        bool ok;
    } cases[] = {
        {nested(30000), false},
        {nested(limit + 1), false},
        {nested(limit), true},
        {emptyInside, true},
    };
    for (const auto& c : cases) {
        std::string buffer = c.input;
        Ignoring ignoring;
        SAXParser parser;
        parser.setDelegator(&ignoring);
        // Emptied for each case, so that a refusal logged by an earlier one is not counted again.
        g_logged.clear();
        setLogRelay([](const char* line) { g_logged += line; });
        const bool ok = parser.parseIntrusive(buffer.data(), static_cast<ssize_t>(buffer.size()));
        setLogRelay(nullptr);
        // The size names the failing case; printing the input would put up to 210000 bytes in the
        // message.
        EXPECT_EQ(ok, c.ok) << c.input.size();
        const std::string expectedLog =
            c.ok ? "" : "XML: elements nested deeper than " + std::to_string(limit) + " are refused\n";
        // Compares the whole log, so a second line for the same document fails too.
        EXPECT_EQ(g_logged, expectedLog) << c.input.size();
    }
}

// With a length of 0 the input ends at its zero byte; with a positive length
// the parser stops there even when more text follows.
TEST(SAXParserTest, LengthBoundsTheInput) {
    std::string text = "<a>x</a><b/>";
    Recorder unbounded;
    SAXParser parser;
    parser.setDelegator(&unbounded);
    EXPECT_TRUE(parser.parseIntrusive(text.data(), 0));
    // Several elements at the top level are accepted; the parser goes on until its input ends.
    EXPECT_EQ(unbounded.events, "<a\n\"x\"(1)\n>a\n<b\n>b\n");

    // The text is set again before each parse, because the previous one worked inside this buffer
    // and may have changed it.
    text = "<a>x</a><b/>";
    Recorder bounded;
    parser.setDelegator(&bounded);
    // "<a>x</a>" is exactly 8 bytes (3 + 1 + 4), so the end falls between the two elements.
    EXPECT_TRUE(parser.parseIntrusive(text.data(), 8));
    EXPECT_EQ(bounded.events, "<a\n\"x\"(1)\n>a\n");

    text = "<a>x</a><b/>";
    Recorder cut;
    parser.setDelegator(&cut);
    // Six bytes leave "<a>x</", which breaks off inside the end tag.
    EXPECT_FALSE(parser.parseIntrusive(text.data(), 6));
}

TEST(SAXParserTest, DocumentParse) {
    struct Case {
        std::string input;
        bool ok;
        const char* events;
    };
    // Here CDATA arrives as text and mismatched tags are an error, unlike in the in-place parser.
    // Zero bytes after the document are accepted, but not when more text follows them. The strings
    // with zero bytes are built with explicit lengths (8 + 1 + 3 = 12), since a plain literal
    // would end at the first zero.
    const Case cases[] = {
        {"<font color=\"#ff0000\" size='2'>Hi &amp; bye</font>", true,
         "<font color=#ff0000 size=2\n\"Hi & bye\"(8)\n>font\n"},
        {"<a><![CDATA[x<y]]></a>", true, "<a\n\"x<y\"(3)\n>a\n"},
        {"<?xml version=\"1.0\"?><!-- c --><a> t </a>", true, "<a\n\" t \"(3)\n>a\n"},
        {"<a><b></a>", false, ""},
        {"<a>", false, ""},
        {"", false, ""},
        {std::string("<a>x</a>\0<b>", 12), false, ""},
        {std::string("<a>x</a>\0\0", 10), true, "<a\n\"x\"(1)\n>a\n"},
    };
    for (const auto& c : cases) {
        Recorder recorder;
        SAXParser parser;
        EXPECT_TRUE(parser.init("UTF-8"));
        parser.setDelegator(&recorder);
        recorder.expectedContext = &parser;
        EXPECT_EQ(parser.parse(c.input.data(), c.input.size()), c.ok) << c.input;
        // For refused documents the expected text is empty, so even elements that came before the
        // error must not have been reported.
        EXPECT_EQ(recorder.events, c.events) << c.input;
        EXPECT_TRUE(recorder.contextSeen);
    }
}

TEST(SAXParserTest, FileParseGoesThroughTheFileLayer) {
    test::TempFolder dir;
    dir.writeFile("map.xml", "<map w=\"3\"/>");
    FileUtils::destroyInstance();
    // The parser is given only a bare file name, so it finds the file just when it resolves names
    // through the FileUtils search paths.
    FileUtils::getInstance()->setSearchPaths({dir.path()});
    Recorder recorder;
    SAXParser parser;
    parser.setDelegator(&recorder);
    EXPECT_TRUE(parser.parse(std::string("map.xml")));
    EXPECT_EQ(recorder.events, "<map w=3\n>map\n");
    EXPECT_FALSE(parser.parse(std::string("missing.xml")));
    // Drops the search path to this test's folder, so that it does not reach later tests.
    FileUtils::destroyInstance();
}

}  // namespace
}  // namespace stage2d
