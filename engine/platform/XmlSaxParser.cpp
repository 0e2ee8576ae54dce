#include "platform/XmlSaxParser.h"

#include <cstdint>
#include <cstring>

#include "foundation/base/Log.h"

namespace rapidxml {

namespace {

bool isWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isElementNameChar(char c) { return c != '\0' && !isWhitespace(c) && c != '/' && c != '>' && c != '?'; }

bool isAttributeNameChar(char c) {
    return c != '\0' && !isWhitespace(c) && c != '!' && c != '/' && c != '<' && c != '=' && c != '>' && c != '?';
}

// 0 to 15 for a hexadecimal digit, 255 for anything else. Decimal references
// use the same table, so a to f count as 10 to 15 there too.
unsigned digitValue(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<unsigned>(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<unsigned>(c - 'a' + 10);
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<unsigned>(c - 'A' + 10);
    }
    return 255;
}

// Writes the UTF-8 encoding of `code` (at most 0x10FFFF) at `dest`.
char* encodeUtf8(char* dest, uint32_t code) {
    if (code < 0x80) {
        *dest++ = static_cast<char>(code);
    } else if (code < 0x800) {
        *dest++ = static_cast<char>(0xC0 | (code >> 6));
        *dest++ = static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *dest++ = static_cast<char>(0xE0 | (code >> 12));
        *dest++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *dest++ = static_cast<char>(0x80 | (code & 0x3F));
    } else {
        *dest++ = static_cast<char>(0xF0 | (code >> 18));
        *dest++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        *dest++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *dest++ = static_cast<char>(0x80 | (code & 0x3F));
    }
    return dest;
}

const char* const kQuoteError = "expected ' or \"";

}  // namespace

xml_sax2_handler::xml_sax2_handler() { _attributes.reserve(64); }

void xml_sax2_handler::elementOpened(char* name, size_t length) {
    _currentName = name;
    _currentNameLength = length;
}

void xml_sax2_handler::attributeRead(char* name, size_t, char* value, size_t) {
    _attributes.push_back(name);
    _attributes.push_back(value);
}

void xml_sax2_handler::attributesDone() {
    // The name is terminated only for this call: the byte after it may still
    // be needed by the parser.
    char* after = _currentName + _currentNameLength;
    const char saved = *after;
    *after = '\0';
    const size_t count = _attributes.size();
    _attributes.push_back(nullptr);
    elementStarted(_currentName, _currentNameLength, _attributes.data(), count);
    _attributes.clear();
    *after = saved;
}

void xml_sax2_handler::elementClosed(char* name, size_t length) { elementEnded(name, length); }

void xml_sax2_handler::textRead(char* text, size_t length) { textFound(text, length); }

void xml_sax_parser::skipWhitespace(char*& p) const {
    while (p < _end && isWhitespace(*p)) {
        ++p;
    }
}

void xml_sax_parser::skipUntil(char*& p, const char* closing, size_t closingLength) const {
    for (;;) {
        if (at(p) == '\0') {
            throw parse_error("unexpected end of data", p);
        }
        if (static_cast<size_t>(_end - p) >= closingLength && std::memcmp(p, closing, closingLength) == 0) {
            p += closingLength;
            return;
        }
        ++p;
    }
}

void xml_sax_parser::parse(char* text, ssize_t length) {
    _end = length > 0 ? text + length : text + std::strlen(text);
    _depth = 0;
    char* p = text;
    if (_end - p >= 3 && static_cast<unsigned char>(p[0]) == 0xEF && static_cast<unsigned char>(p[1]) == 0xBB &&
        static_cast<unsigned char>(p[2]) == 0xBF) {
        p += 3;
    }
    for (;;) {
        skipWhitespace(p);
        if (at(p) == '\0') {
            return;
        }
        if (*p != '<') {
            throw parse_error("expected <", p);
        }
        ++p;
        parseNode(p);
    }
}

// `p` is just past the opening '<'.
void xml_sax_parser::parseNode(char*& p) {
    if (at(p) == '?') {
        // The XML declaration or a processing instruction: nothing to report.
        ++p;
        skipUntil(p, "?>", 2);
        return;
    }
    if (at(p) == '!') {
        if (at(p + 1) == '-' && at(p + 2) == '-') {
            p += 3;
            skipUntil(p, "-->", 3);
        } else if (_end - p >= 8 && std::memcmp(p + 1, "[CDATA[", 7) == 0) {
            p += 8;
            skipUntil(p, "]]>", 3);
        } else if (_end - p >= 9 && std::memcmp(p + 1, "DOCTYPE", 7) == 0 && isWhitespace(p[8])) {
            p += 9;
            int depth = 0;
            for (;;) {
                const char c = at(p);
                if (c == '\0') {
                    throw parse_error("unexpected end of data", p);
                }
                ++p;
                if (c == '[') {
                    ++depth;
                } else if (c == ']') {
                    --depth;
                } else if (c == '>' && depth == 0) {
                    return;
                }
            }
        } else {
            ++p;
            skipUntil(p, ">", 1);
        }
        return;
    }
    parseElement(p);
}

void xml_sax_parser::parseElement(char*& p) {
    char* name = p;
    while (p < _end && isElementNameChar(*p)) {
        ++p;
    }
    if (p == name) {
        throw parse_error("expected element name", p);
    }
    const size_t nameLength = static_cast<size_t>(p - name);
    _handler->elementOpened(name, nameLength);
    skipWhitespace(p);

    while (isAttributeNameChar(at(p))) {
        char* attributeName = p;
        while (p < _end && isAttributeNameChar(*p)) {
            ++p;
        }
        char* attributeNameEnd = p;
        skipWhitespace(p);
        if (at(p) != '=') {
            throw parse_error("expected =", p);
        }
        *attributeNameEnd = '\0';  // inside the input: at most where the '=' was
        ++p;
        skipWhitespace(p);
        const char quote = at(p);
        if (quote != '\'' && quote != '"') {
            throw parse_error(kQuoteError, p);
        }
        ++p;
        char* value = p;
        char* valueEnd = decode(p, quote);
        if (at(p) != quote) {
            throw parse_error(kQuoteError, p);
        }
        *valueEnd = '\0';  // at most where the closing quote was
        ++p;
        _handler->attributeRead(attributeName, static_cast<size_t>(attributeNameEnd - attributeName), value,
                                static_cast<size_t>(valueEnd - value));
        skipWhitespace(p);
    }

    // The element's start is reported with its name terminated in place: the
    // byte after the name must lie inside the input.
    if (p >= _end) {
        throw parse_error("expected >", p);
    }
    _handler->attributesDone();

    if (at(p) == '/' && at(p + 1) == '>') {
        p += 2;
    } else if (at(p) == '>') {
        ++p;
        if (_depth >= kMaxElementNesting) {
            stage2d::log("XML: elements nested deeper than %d are refused", kMaxElementNesting);
            throw parse_error("elements nested too deeply", p);
        }
        ++_depth;
        parseContent(p);
        --_depth;
    } else {
        throw parse_error("expected >", p);
    }
    name[nameLength] = '\0';
    _handler->elementClosed(name, nameLength);
}

void xml_sax_parser::parseContent(char*& p) {
    for (;;) {
        char* mark = p;
        skipWhitespace(p);
        const char c = at(p);
        if (c != '<') {
            if (c == '\0') {
                throw parse_error("unexpected end of data", p);
            }
            p = mark;
            char* text = p;
            char* textEnd = decode(p, '<');
            if (at(p) != '<') {
                throw parse_error("unexpected end of data", p);
            }
            // The terminator may land on the '<' itself: it was seen already,
            // so go on as if it were still there.
            *textEnd = '\0';
            _handler->textRead(text, static_cast<size_t>(textEnd - text));
        }
        // p is at a '<' (possibly overwritten by a text terminator).
        if (at(p + 1) == '/') {
            p += 2;
            while (p < _end && isElementNameChar(*p)) {
                ++p;
            }
            skipWhitespace(p);
            if (at(p) != '>') {
                throw parse_error("expected >", p);
            }
            ++p;
            return;
        }
        ++p;
        parseNode(p);
    }
}

// Decodes in place from `p` up to `stop` or the end of the input; leaves `p`
// at the stop character (or the end) and returns the end of the decoded bytes.
char* xml_sax_parser::decode(char*& p, char stop) const {
    char* dest = p;
    for (;;) {
        const char c = at(p);
        if (c == '\0' || c == stop) {
            return dest;
        }
        if (c != '&') {
            *dest++ = *p++;
            continue;
        }
        const size_t left = static_cast<size_t>(_end - p);
        struct Named {
            const char* text;
            size_t length;
            char value;
        };
        static const Named kNamed[] = {
            {"&lt;", 4, '<'}, {"&gt;", 4, '>'}, {"&amp;", 5, '&'}, {"&quot;", 6, '"'}, {"&apos;", 6, '\''},
        };
        bool replaced = false;
        for (const Named& named : kNamed) {
            if (left >= named.length && std::memcmp(p, named.text, named.length) == 0) {
                *dest++ = named.value;
                p += named.length;
                replaced = true;
                break;
            }
        }
        if (replaced) {
            continue;
        }
        if (at(p + 1) == '#') {
            char* q = p + 2;
            unsigned base = 10;
            if (at(q) == 'x') {
                base = 16;
                ++q;
            }
            uint32_t code = 0;
            for (unsigned digit = digitValue(at(q)); digit != 255; digit = digitValue(at(q))) {
                // Saturate: any number past the last code point is equally invalid.
                code = code > 0x10FFFF ? 0x110000 : code * base + digit;
                ++q;
            }
            if (code > 0x10FFFF) {
                throw parse_error("invalid numeric character entity", q);
            }
            if (at(q) != ';') {
                throw parse_error("expected ;", q);
            }
            // The reference is at least as long as its encoding, so the
            // decoded bytes never overtake the input.
            dest = encodeUtf8(dest, code);
            p = q + 1;
            continue;
        }
        *dest++ = *p++;  // any other ampersand stays
    }
}

}  // namespace rapidxml
