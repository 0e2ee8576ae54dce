/*
 * Checks the scan that reports where each child of a dict begins and ends in XML text. Each case
 * cuts the source at the returned offsets and compares the pieces character by character, so an
 * offset wrong by one shows up as a changed string. Input that is malformed or has no dict must
 * give no result at all, rather than the children found so far.
 */
#include "platform/XmlElementSpans.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace stage2d {
namespace {

// The children of the root's first <dict>, as texts cut out by their spans;
// "none" when the scan gives nothing.
std::vector<std::string> childrenOf(const std::string& xml) {
    // An empty dict yields an empty list, which stays distinct from the "none" of a failed scan.
    const auto spans = childElementSpansOf(xml, "dict");
    if (!spans) return {"none"};
    std::vector<std::string> children;
    // The end offset is exclusive, so end minus begin is the length.
    for (const XmlSpan& span : *spans) children.push_back(xml.substr(span.begin, span.end - span.begin));
    return children;
}

TEST(XmlElementSpans, ChildrenAreCutExactlyPastMarkupThatHoldsAngleBrackets) {
    const struct {
        const char* name;
        std::string xml;
        std::vector<std::string> children;
    } cases[] = {
        {"plain",
         "<plist><dict><key>a</key>\n <integer>1</integer><true/></dict></plist>",
         {"<key>a</key>", "<integer>1</integer>", "<true/>"}},
        {"prolog, a document type with an internal subset, comments and instructions before the root",
         "<?xml version=\"1.0\"?><!DOCTYPE plist [ <!ENTITY x \"a>b\"> <!-- ] > --> ]><!-- <dict> -->"
         "<?pi <dict>?><plist><dict><key>k</key></dict></plist>",
         {"<key>k</key>"}},
        {"markup inside the children",
         "<p><dict><array a=\"x>/\" b='/>'><!-- </array> --><![CDATA[</array>]]>"
         "<array/></array ></dict></p>",
         {"<array a=\"x>/\" b='/>'><!-- </array> --><![CDATA[</array>]]><array/></array >"}},
        {"the first dict of the root only, not a nested one",
         "<p><array><dict><key>no</key></dict></array><dict><key>yes</key></dict><dict><x/></dict></p>",
         {"<key>yes</key>"}},
        {"an empty dict", "<p><dict/></p>", {}},
        {"no dict", "<p><array/></p>", {"none"}},
        {"tags that do not pair", "<p><dict><a></b></dict></p>", {"none"}},
        {"a dict never closed", "<p><dict><a/>", {"none"}},
        {"a comment never closed", "<p><dict><!-- <a/></dict></p>", {"none"}},
    };
    // The case name is printed on a mismatch, as the XML alone is hard to tell apart.
    for (const auto& c : cases) EXPECT_EQ(childrenOf(c.xml), c.children) << c.name;
    EXPECT_EQ(xmlElementName("<data>AA==</data>"), "data");
    EXPECT_EQ(xmlElementName("<true/>"), "true");
    // Text that does not start with a tag has no name.
    EXPECT_EQ(xmlElementName("text"), "");
}

}  // namespace
}  // namespace stage2d
