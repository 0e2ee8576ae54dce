/*
 * Converts between XML property lists and Value trees in both directions. Reading pulls node
 * events from libxml2's text reader, feeds them to a DocumentBuilder that keeps the open
 * containers on its own stack, and hands the root over only when the reader reached the end
 * without error. Writing goes the other way by recursion: the container writers call writeElement
 * for their children, which calls back into them for nested containers, all appending to one
 * string. Both directions count nesting the same way and report failure as false, so a caller gets
 * a full result or none.
 */
#include "platform/PropertyList.h"

#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "foundation/base/Log.h"

namespace stage2d::plist {

const char* const kDocumentHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";
const char* const kDocumentTail = "</plist>\n";

namespace {

// The XML reader refuses elements nested deeper than its own limit (256); the
// deepest element of a document is <plist>, the containers, then a scalar.
static_assert(kMaxNestingDepth + 2 < 256, "the XML reader must read every document the writer produces");

// The four characters XML counts as white space, compared directly so that the answer does not
// depend on the C locale as std::isspace would.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Copies the text without the white space at its ends; null gives an empty string. Inner white
// space stays, so "1 2" is later refused as a number.
std::string trimmed(const char* text) {
    if (text == nullptr) {
        return {};
    }
    const char* begin = text;
    const char* end = text + std::strlen(text);
    while (begin < end && isSpace(*begin)) {
        ++begin;
    }
    // The test against `begin` stops the walk on text that is all white space, where `begin` has
    // already reached `end`.
    while (end > begin && isSpace(end[-1])) {
        --end;
    }
    return std::string(begin, end);
}

// Decimal or 0x-hexadecimal, optionally signed, within 64 bits; the value kept
// is its low 32 bits read as signed, as a 32-bit int conversion would.
bool parseInteger(const char* text, int& out) {
    const std::string s = trimmed(text);
    size_t i = 0;
    bool negative = false;
    // The sign is taken off by hand because from_chars accepts no '+', and no '-' either for an
    // unsigned result.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    int base = 10;
    // from_chars knows no 0x prefix, so it is skipped here. "0" alone stays decimal, "010" is 10
    // and not octal, and "0x" alone leaves no digits and fails at the next test.
    if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= s.size()) {
        return false;
    }
    uint64_t magnitude = 0;
    const auto result = std::from_chars(s.data() + i, s.data() + s.size(), magnitude, base);
    // The digits must fill the rest of the text and fit 64 bits: "12a" stops before the end and
    // "--5" has no digit after the first sign, so both fail.
    if (result.ec != std::errc() || result.ptr != s.data() + s.size()) {
        return false;
    }
    // Negates in two's complement on the unsigned value: "-1" becomes 64 one bits, whose low 32
    // read as -1. "4294967295" ends as -1 as well, so a large unsigned value that writeElement
    // wrote comes back negative.
    const uint64_t bits = negative ? (~magnitude + 1) : magnitude;
    out = static_cast<int>(static_cast<uint32_t>(bits));
    return true;
}

// Leaves the syntax to strtod, which also takes exponents and the words formatReal writes for
// infinities and not-a-number.
bool parseReal(const char* text, double& out) {
    const std::string s = trimmed(text);
    // Empty text has to be caught here: strtod would consume nothing, `end` would equal the end of
    // the text, and the result would pass as 0.
    if (s.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(s.c_str(), &end);
    // strtod stops at the first character it cannot use, so text left over, as in "1.5px", makes
    // the parse fail.
    if (end != s.c_str() + s.size()) {
        return false;
    }
    out = value;  // overflow gives ±infinity, as the text asks
    return true;
}

// A scalar element's text as its value; false when it does not parse or the
// element is none the format knows.
bool scalarValue(const std::string& name, const std::string& text, Value& out) {
    // A string keeps its text exactly, white space included; only the number parsers trim.
    if (name == "string") {
        out = text;
        return true;
    }
    if (name == "integer") {
        int value = 0;
        if (!parseInteger(text.c_str(), value)) {
            return false;
        }
        out = value;
        return true;
    }
    if (name == "real") {
        double value = 0;
        if (!parseReal(text.c_str(), value)) {
            return false;
        }
        out = value;
        return true;
    }
    if (name == "true" || name == "false") {
        // The element's name alone decides the value; text inside it is ignored.
        out = name[0] == 't';
        return true;
    }
    if (name == "data" || name == "date") {
        out = Value();  // no Value type holds them
        return true;
    }
    return false;
}

// The elements that hold text only. "key" belongs here so that open() collects its text, although
// scalarValue does not know it: close() handles a key before it asks for a value.
bool isScalarName(const std::string& name) {
    return name == "string" || name == "integer" || name == "real" || name == "true" || name == "false" ||
           name == "data" || name == "date" || name == "key";
}

// Builds the value from the reader's events with a stack of open containers
// instead of recursion, so the depth costs memory, not stack.
class DocumentBuilder {
public:
    // An element opened; `empty` when it closes at once (<dict/>).
    bool open(const std::string& name, bool empty) {
        if (_scalarOpen) {
            return false;  // a scalar holds text only
        }
        // The wrapper is accepted once, as the outermost element before any value. It pushes
        // nothing, so a bare <dict> as the outermost element works too, and a <plist> anywhere
        // else is refused further down. <plist/> fails at once because it can hold no value.
        if (_stack.empty() && !_rootSeen && !_wrapperSeen && name == "plist") {
            _wrapperSeen = true;
            return !empty;
        }
        // Inside a dict a key is legal only while no key is waiting, and any other element only
        // while one is, so equal flags mean broken order. In <dict><key>a</key><key>b</key> the
        // second key meets hasKey true, and true == true refuses it; in <dict><true/> it is false
        // == false.
        if (!_stack.empty() && _stack.back().isMap) {
            // A dict holds key, value, key, value...
            if ((name == "key") == _stack.back().hasKey) {
                return false;
            }
        } else if (name == "key") {
            // A key has a meaning only directly inside a dict, not in an array or as the root.
            return false;
        }
        if (name == "dict" || name == "array") {
            // The stack's size before the push is the number of containers around this one, so
            // with a limit of 250 the 251st nested container is refused. The flag lets read() log
            // this cause apart from other failures.
            if (static_cast<int>(_stack.size()) >= kMaxNestingDepth) {
                _tooDeep = true;
                return false;
            }
            _stack.emplace_back().isMap = name == "dict";
            // The reader sends no end event for <dict/>, so an empty container is pushed and
            // closed within the same call.
            return !empty || close();
        }
        if (!isScalarName(name)) {
            return false;
        }
        // From here until close() only text may arrive. The buffer is shared by all scalars, so
        // the last one's text is cleared first.
        _scalarOpen = true;
        _scalarName = name;
        _text.clear();
        return !empty || close();
    }

    // Appends, because comments and CDATA sections split one scalar's text into several events.
    // Text outside a scalar is dropped, which is how the indentation between elements disappears.
    void text(const char* chars) {
        if (_scalarOpen) {
            _text += chars;
        }
    }

    // The innermost open element closed.
    bool close() {
        if (_scalarOpen) {
            _scalarOpen = false;
            if (_scalarName == "key") {
                // A key is no value to deliver: it waits in the dict on top of the stack until
                // deliver() uses it. open() lets a key in only there, so the stack cannot be empty
                // here.
                _stack.back().key = _text;
                _stack.back().hasKey = true;
                return true;
            }
            Value value;
            return scalarValue(_scalarName, _text, value) && deliver(std::move(value));
        }
        if (_stack.empty()) {
            return true;  // </plist> or the end of an ignored element
        }
        // The container is moved out before the pop destroys it, and popped before deliver(),
        // which must find the parent on top and not the container itself.
        Container done = std::move(_stack.back());
        _stack.pop_back();
        if (done.hasKey) {
            return false;  // a key without its value
        }
        return deliver(done.isMap ? Value(std::move(done.map)) : Value(std::move(done.vector)));
    }

    // The root value is read (whatever follows it is ignored).
    bool complete() const { return _rootSeen && _stack.empty() && !_scalarOpen; }
    // A container was opened past kMaxNestingDepth.
    bool tooDeep() const { return _tooDeep; }
    // Empties the builder's root, so call it once, after complete() has returned true.
    Value takeRoot() { return std::move(_root); }

private:
    // A dict or array still open. isMap tells which of `map` and `vector` is in use; `key` and
    // `hasKey` carry a dict's key from its end tag to the arrival of its value.
    struct Container {
        bool isMap = false;
        ValueMap map;
        ValueVector vector;
        std::string key;
        bool hasKey = false;
    };

    // Puts a finished value in its place: the root when nothing is open, otherwise the innermost
    // container. Clearing hasKey is what lets the next key in.
    bool deliver(Value value) {
        if (_stack.empty()) {
            _root = std::move(value);
            _rootSeen = true;
            return true;
        }
        Container& parent = _stack.back();
        if (parent.isMap) {
            parent.map[parent.key] = std::move(value);  // a repeated key: the later entry wins
            parent.hasKey = false;
        } else {
            parent.vector.push_back(std::move(value));
        }
        return true;
    }

    // Outermost container first; the back is the one that receives values.
    std::vector<Container> _stack;
    Value _root;
    // A flag of its own, because _root cannot tell by itself: a document whose root is <date> has
    // been read and still holds none.
    bool _rootSeen = false;
    bool _wrapperSeen = false;
    bool _scalarOpen = false;
    bool _tooDeep = false;
    std::string _scalarName;
    std::string _text;
};

// Swallows the library's error reports; malformed input shows in the reader's status instead.
void ignoreXmlError(void*, xmlErrorPtr) {}

void indent(std::string& out, int depth) { out.append(static_cast<size_t>(depth), '\t'); }

// Declared ahead because an element may be a container and a container holds elements.
bool writeElement(const Value& value, std::string& out, int depth);

// Both start at the current indentation, which the caller has written.
// `depth` counts the containers around the one being written, as in reading.
bool writeVector(const ValueVector& vector, std::string& out, int depth) {
    // The root has depth 0, so the deepest container allowed has depth kMaxNestingDepth - 1, which
    // gives the same number of levels as DocumentBuilder::open accepts.
    if (depth >= kMaxNestingDepth) {
        return false;
    }
    if (vector.empty()) {
        out += "<array/>\n";
        return true;
    }
    out += "<array>\n";
    for (const Value& element : vector) {
        // A failure goes straight up through every level and leaves a partial string, which
        // write() throws away.
        if (!writeElement(element, out, depth + 1)) {
            return false;
        }
    }
    indent(out, depth);
    out += "</array>\n";
    return true;
}

bool writeMap(const ValueMap& map, std::string& out, int depth) {
    if (depth >= kMaxNestingDepth) {
        return false;
    }
    if (map.empty()) {
        out += "<dict/>\n";
        return true;
    }
    out += "<dict>\n";
    for (const auto& [key, element] : map) {
        // The key's indentation is written here, its value's by writeElement.
        indent(out, depth + 1);
        out += "<key>";
        if (!appendEscaped(out, key)) {
            return false;
        }
        out += "</key>\n";
        if (!writeElement(element, out, depth + 1)) {
            return false;
        }
    }
    indent(out, depth);
    out += "</dict>\n";
    return true;
}

// Writes the indentation, then the value and a line feed. A container's opening tag continues the
// same line, so writeVector and writeMap indent only what comes after it.
bool writeElement(const Value& value, std::string& out, int depth) {
    indent(out, depth);
    switch (value.getType()) {
        case Value::Type::BYTE:
        case Value::Type::INTEGER:
            out += "<integer>" + std::to_string(value.asInt()) + "</integer>\n";
            return true;
        case Value::Type::UNSIGNED:
            out += "<integer>" + std::to_string(value.asUnsignedInt()) + "</integer>\n";
            return true;
        // A float goes through asDouble() too, so both types get a double's text and read back as
        // doubles.
        case Value::Type::FLOAT:
        case Value::Type::DOUBLE:
            out += "<real>" + formatReal(value.asDouble()) + "</real>\n";
            return true;
        case Value::Type::BOOLEAN:
            out += value.asBool() ? "<true/>\n" : "<false/>\n";
            return true;
        case Value::Type::STRING:
            out += "<string>";
            if (!appendEscaped(out, value.asString())) {
                return false;
            }
            out += "</string>\n";
            return true;
        case Value::Type::VECTOR:
            return writeVector(value.asValueVector(), out, depth);
        case Value::Type::MAP:
            return writeMap(value.asValueMap(), out, depth);
        // Refused rather than skipped: leaving one out would shift the later elements of an array
        // or leave a key without its value.
        case Value::Type::NONE:
        case Value::Type::INT_KEY_MAP:
            return false;
    }
    return false;
}

// Length of the UTF-8 sequence at `s` (within `n` bytes), 0 when it is not a
// valid, shortest-form encoding of a scalar value.
size_t utf8SequenceLength(const unsigned char* s, size_t n) {
    // Reads the first byte without a test, so `n` must be at least 1; both callers loop only while
    // bytes remain.
    const unsigned char c = s[0];
    if (c < 0x80) {
        return 1;
    }
    size_t length;
    uint32_t codePoint;
    // The leading byte's high bits give the length, its other bits the top of the code point. For
    // 0xE2 0x82 0xAC, 0xE2 gives length 3 and 0x02; the next two bytes add six bits each, making
    // 0x82 and then 0x20AC.
    if ((c & 0xE0) == 0xC0) {
        length = 2;
        codePoint = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        length = 3;
        codePoint = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        length = 4;
        codePoint = c & 0x07;
    } else {
        // A continuation byte cannot start a sequence, and no sequence starts with five one bits.
        return 0;
    }
    // The text ends inside the sequence. This must precede the loop, which would otherwise read
    // past `n`.
    if (length > n) {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((s[i] & 0xC0) != 0x80) {
            return 0;
        }
        codePoint = (codePoint << 6) | (s[i] & 0x3F);
    }
    // The smallest code point that needs each length, indexed by length. 0xC0 0x80 decodes to 0,
    // below the 0x80 of length 2, so this overlong form is refused. 0xED 0xA0 0x80 is long enough
    // but decodes to 0xD800, a surrogate, and is refused as well.
    static const uint32_t kMinimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (codePoint < kMinimum[length] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return 0;
    }
    return length;
}

}  // namespace

// Copies ASCII byte by byte and longer sequences whole once they are checked. On false, `out`
// keeps what was appended before the refused byte, so the caller has to discard it.
bool appendEscaped(std::string& out, const std::string& text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            switch (c) {
                case '&':
                    out += "&amp;";
                    break;
                case '<':
                    out += "&lt;";
                    break;
                // XML demands this escape only after "]]"; using it everywhere saves looking back.
                case '>':
                    out += "&gt;";
                    break;
                case '\r':
                    out += "&#13;";
                    break;  // a raw one would read back as a line feed
                case '\t':
                case '\n':
                    out += static_cast<char>(c);
                    break;
                default:
                    // XML 1.0 cannot carry these characters even as references. The test also
                    // catches a zero byte, which a std::string may hold; 0x7F is refused along
                    // with them.
                    if (c < 0x20 || c == 0x7F) {
                        return false;
                    }
                    out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        const size_t length = utf8SequenceLength(s + i, n - i);
        if (length == 0) {
            return false;
        }
        out.append(text, i, length);
        i += length;
    }
    return true;
}

// Applies the same sequence check as appendEscaped, but lets control characters pass, so true here
// does not promise that appendEscaped accepts the text.
bool isValidUtf8(const std::string& text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const size_t length = utf8SequenceLength(s + i, n - i);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

std::string formatReal(double value) {
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value > 0 ? "+infinity" : "-infinity";
    }
    // The longest text a double needs in this form has 24 characters, as in
    // "-1.7976931348623157e+308", so the buffer suffices and the error code needs no test.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

bool read(const char* bytes, size_t size, Value& root) {
    // Cleared first, so that each failing return below leaves none and not the caller's old value.
    root = Value();
    if (bytes == nullptr || size == 0) {
        return false;
    }
    // Zero bytes may pad the end of a document (the document ends at the
    // first); anything but zeros after one makes it malformed.
    if (const void* zero = std::memchr(bytes, '\0', size)) {
        for (const char* p = static_cast<const char*>(zero); p < bytes + size; ++p) {
            if (*p != '\0') {
                return false;
            }
        }
        size = static_cast<size_t>(static_cast<const char*>(zero) - bytes);
    }
    // xmlReaderForMemory takes the size as an int. The size can be 0 again here, when the input
    // was nothing but zero bytes.
    if (size == 0 || size > static_cast<size_t>(INT32_MAX)) {
        return false;
    }
    // libxml2's global set-up has to finish before threads use the library at the same time;
    // call_once runs it once and makes other callers wait for it.
    static std::once_flag initialised;
    std::call_once(initialised, [] { xmlInitParser(); });
    // No network, no external DTD, no entity substitution: the bytes alone.
    xmlTextReaderPtr reader = xmlReaderForMemory(bytes, static_cast<int>(size), nullptr, nullptr,
                                                 XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (reader == nullptr) {
        return false;
    }
    xmlTextReaderSetStructuredErrorHandler(reader, ignoreXmlError, nullptr);
    DocumentBuilder builder;
    bool ok = true;
    int status = 0;
    int ignoredDepth = -1;  // the reader's depth of an element after the root, skipped whole
    // The read call returns 1 for a node, 0 at the end and -1 on an error; `status` keeps the last
    // answer for the test after the loop.
    while (ok && (status = xmlTextReaderRead(reader)) == 1) {
        const int type = xmlTextReaderNodeType(reader);
        const int depth = xmlTextReaderDepth(reader);
        // End tags inside the skipped element lie deeper than it does, so only its own end tag
        // matches the stored depth.
        if (ignoredDepth >= 0) {
            if (type == XML_READER_TYPE_END_ELEMENT && depth == ignoredDepth) {
                ignoredDepth = -1;
            }
            continue;
        }
        switch (type) {
            case XML_READER_TYPE_ELEMENT: {
                const auto* name = reinterpret_cast<const char*>(xmlTextReaderConstName(reader));
                const bool empty = xmlTextReaderIsEmptyElement(reader) == 1;
                // Depth 0 is the outermost element, so this passes over further elements inside
                // <plist> once the root value is complete. An empty one gets no end event and must
                // not set ignoredDepth, or the skip would run on past it.
                if (builder.complete() && depth > 0) {
                    if (!empty) ignoredDepth = depth;
                    break;
                }
                ok = name != nullptr && builder.open(name, empty);
                break;
            }
            // The name needs no check: the reader itself rejects mismatched tags, so this always
            // ends the innermost open element.
            case XML_READER_TYPE_END_ELEMENT:
                ok = builder.close();
                break;
            // White space is passed on too, since it may be the whole content of a <string>; the
            // builder drops it between elements.
            case XML_READER_TYPE_TEXT:
            case XML_READER_TYPE_CDATA:
            case XML_READER_TYPE_WHITESPACE:
            case XML_READER_TYPE_SIGNIFICANT_WHITESPACE: {
                const auto* value = reinterpret_cast<const char*>(xmlTextReaderConstValue(reader));
                if (value != nullptr) builder.text(value);
                break;
            }
            case XML_READER_TYPE_ENTITY_REFERENCE:
                ok = false;  // entities the document declares itself are not expanded
                break;
            default:
                break;  // declaration, document type, comments, processing instructions
        }
    }
    // Freed before the result is judged, so the returns below need no clean-up. The builder holds
    // copies of names and texts, not pointers into the reader.
    xmlFreeTextReader(reader);
    if (builder.tooDeep()) {
        log("PropertyList: a document nested deeper than %d levels is refused", kMaxNestingDepth);
    }
    // Fails when the builder refused a node, when the reader met malformed XML, even after the
    // root value, or when the document ended without a value, as <plist></plist> does.
    if (!ok || status != 0 || !builder.complete()) {
        return false;
    }
    root = builder.takeRoot();
    return true;
}

bool write(const ValueMap& root, std::string& out) {
    // Built apart from `out`, because a value refused halfway leaves a partial document behind.
    std::string document = kDocumentHead;
    if (!writeMap(root, document, 0)) {
        return false;
    }
    document += kDocumentTail;
    out = std::move(document);
    return true;
}

bool write(const ValueVector& root, std::string& out) {
    std::string document = kDocumentHead;
    // Depth 0 says that no container surrounds the root array.
    if (!writeVector(root, document, 0)) {
        return false;
    }
    document += kDocumentTail;
    out = std::move(document);
    return true;
}

}  // namespace stage2d::plist
