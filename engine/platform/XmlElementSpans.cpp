#include "platform/XmlElementSpans.h"

namespace stage2d {

namespace {

constexpr size_t npos = std::string_view::npos;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The name that starts at `from`: up to white space, '/' or '>'.
std::string_view nameAt(std::string_view xml, size_t from) {
    size_t end = from;
    while (end < xml.size() && !isSpace(xml[end]) && xml[end] != '>' && xml[end] != '/') ++end;
    return xml.substr(from, end - from);
}

enum class Tag { Start, End, Empty, Other };

struct Markup {
    Tag tag = Tag::Other;
    size_t end = npos;  // one past its last byte
    std::string_view name;
};

size_t pastCloser(std::string_view xml, std::string_view closer, size_t from) {
    const size_t found = xml.find(closer, from);
    return found == npos ? npos : found + closer.size();
}

// One past the '>' that ends the tag whose body starts at `from`; quoted
// values may hold '>'.
size_t pastTagEnd(std::string_view xml, size_t from) {
    char quote = 0;
    for (size_t i = from; i < xml.size(); ++i) {
        const char c = xml[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return npos;
}

// A declaration such as the document type: up to the '>' outside quotes and
// outside its internal subset, whose comments may hold anything.
size_t pastDeclaration(std::string_view xml, size_t from) {
    char quote = 0;
    int subset = 0;
    for (size_t i = from; i < xml.size(); ++i) {
        const char c = xml[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (xml.compare(i, 4, "<!--") == 0) {
            i = pastCloser(xml, "-->", i + 4);
            if (i == npos) return npos;
            --i;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            ++subset;
        } else if (c == ']') {
            --subset;
        } else if (c == '>' && subset <= 0) {
            return i + 1;
        }
    }
    return npos;
}

// The markup that starts at `at` (a '<'); its end is npos when it never ends.
Markup readMarkup(std::string_view xml, size_t at) {
    const std::string_view rest = xml.substr(at);
    Markup markup;
    if (rest.starts_with("<!--")) {
        markup.end = pastCloser(xml, "-->", at + 4);
    } else if (rest.starts_with("<![CDATA[")) {
        markup.end = pastCloser(xml, "]]>", at + 9);
    } else if (rest.starts_with("<?")) {
        markup.end = pastCloser(xml, "?>", at + 2);
    } else if (rest.starts_with("<!")) {
        markup.end = pastDeclaration(xml, at + 2);
    } else {
        const bool closing = rest.starts_with("</");
        const size_t nameBegin = at + (closing ? 2 : 1);
        markup.name = nameAt(xml, nameBegin);
        if (markup.name.empty()) return markup;
        markup.end = pastTagEnd(xml, nameBegin + markup.name.size());
        if (markup.end == npos) return markup;
        markup.tag = closing ? Tag::End : (xml[markup.end - 2] == '/' ? Tag::Empty : Tag::Start);
    }
    return markup;
}

}  // namespace

std::string_view xmlElementName(std::string_view element) {
    if (element.empty() || element[0] != '<') return {};
    return nameAt(element, 1);
}

std::optional<std::vector<XmlSpan>> childElementSpansOf(std::string_view xml, std::string_view name) {
    // Depth 1 is inside the root, 2 inside the wanted element.
    std::vector<std::string_view> open;
    bool inWanted = false;
    bool seenWanted = false;
    size_t childBegin = 0;
    std::vector<XmlSpan> spans;
    size_t at = 0;
    while ((at = xml.find('<', at)) != npos) {
        const Markup markup = readMarkup(xml, at);
        if (markup.end == npos) return std::nullopt;
        const size_t depth = open.size();
        switch (markup.tag) {
            case Tag::Start:
                if (depth == 1 && !seenWanted && markup.name == name) {
                    seenWanted = inWanted = true;
                } else if (inWanted && depth == 2) {
                    childBegin = at;
                }
                open.push_back(markup.name);
                break;
            case Tag::Empty:
                if (depth == 0) return std::nullopt;  // a root without children
                if (depth == 1 && !seenWanted && markup.name == name) return spans;
                if (inWanted && depth == 2) spans.push_back({at, markup.end});
                break;
            case Tag::End:
                if (depth == 0 || open.back() != markup.name) return std::nullopt;
                open.pop_back();
                if (inWanted && depth == 3) spans.push_back({childBegin, markup.end});
                if (inWanted && depth == 2) return spans;
                if (depth == 1) return std::nullopt;  // the root ended without it
                break;
            case Tag::Other:
                break;
        }
        at = markup.end;
    }
    return std::nullopt;
}

}  // namespace stage2d
