#include "foundation/formats/JsonDocument.h"

#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include "foundation/base/StringUtils.h"

namespace stage2d::formats {

namespace {

// Hands the reader's events on to the document, counting the open arrays and
// objects; returning false stops the reader.
class DepthLimitedBuilder {
public:
    explicit DepthLimitedBuilder(rapidjson::Document& document) : _document(document) {}

    bool Null() { return _document.Null(); }
    bool Bool(bool b) { return _document.Bool(b); }
    bool Int(int i) { return _document.Int(i); }
    bool Uint(unsigned u) { return _document.Uint(u); }
    bool Int64(int64_t i) { return _document.Int64(i); }
    bool Uint64(uint64_t u) { return _document.Uint64(u); }
    bool Double(double d) { return _document.Double(d); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool copy) {
        return _document.RawNumber(text, length, copy);
    }
    bool String(const char* text, rapidjson::SizeType length, bool copy) {
        return _document.String(text, length, copy);
    }
    bool Key(const char* text, rapidjson::SizeType length, bool copy) { return _document.Key(text, length, copy); }
    bool StartObject() { return open() && _document.StartObject(); }
    bool EndObject(rapidjson::SizeType members) {
        --_depth;
        return _document.EndObject(members);
    }
    bool StartArray() { return open() && _document.StartArray(); }
    bool EndArray(rapidjson::SizeType elements) {
        --_depth;
        return _document.EndArray(elements);
    }

    bool tooDeep() const { return _tooDeep; }

private:
    bool open() {
        if (++_depth > kJsonNestingLimit) {
            _tooDeep = true;
            return false;
        }
        return true;
    }

    rapidjson::Document& _document;
    int _depth = 0;
    bool _tooDeep = false;
};

// What Document::Populate runs: one iterative (stack-free) read of the text.
struct IterativeRead {
    const char* text;
    size_t length;
    JsonReadResult result;

    bool operator()(rapidjson::Document& document) {
        DepthLimitedBuilder builder(document);
        // As Document::Parse reads a text of known length (a UTF-8 byte order
        // mark is skipped).
        rapidjson::MemoryStream bytes(text, length);
        rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> input(bytes);
        rapidjson::Reader reader;
        const rapidjson::ParseResult parsed = reader.Parse<rapidjson::kParseIterativeFlag>(input, builder);
        result.code = parsed.Code();
        result.offset = parsed.Offset();
        result.tooDeep = builder.tooDeep();
        return !result.code;
    }
};

}  // namespace

std::string JsonReadResult::message() const {
    if (code == rapidjson::kParseErrorNone) return "";
    if (tooDeep) {
        return StringUtils::format("arrays and objects nested deeper than %d levels at offset %zu", kJsonNestingLimit,
                                   offset);
    }
    return StringUtils::format("%s at offset %zu", rapidjson::GetParseError_En(code), offset);
}

JsonReadResult readJsonDocument(rapidjson::Document& document, const char* text, size_t length) {
    IterativeRead read{text, length, {}};
    document.SetNull();
    document.Populate(read);
    if (!read.result) document.SetNull();
    return read.result;
}

}  // namespace stage2d::formats
