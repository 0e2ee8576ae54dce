#pragma once

#include <cstddef>
#include <string>

#include "foundation/base/Value.h"

namespace stage2d::plist {

// The deepest nesting of arrays and dicts a document may hold, the root
// container counting as one: far beyond real files, which nest a few levels.
// The reader refuses deeper documents and the writer refuses deeper values, so
// whatever is written reads back. The reader keeps its open containers on a
// stack of its own, not on the call stack. Converters that build values for
// this format (script tables, say) keep their own limits at or below this one.
inline constexpr int kMaxNestingDepth = 250;

// The XML property-list format, version 1.0.
//
// Reading gives maps for dict, vectors for array, strings, booleans, integers
// (truncated to 32 bits) for integer and doubles for real; data and date read
// as none. Returns false, leaving `root` none, when the bytes are not a
// well-formed property list (malformed XML, unknown elements, a key without
// a value, a number that does not parse, nesting deeper than kMaxNestingDepth).
bool read(const char* bytes, size_t size, Value& root);

// Builds the document of a map (root dict) or a vector (root array). Returns
// false, and leaves `out` unchanged, when the value holds something the format
// cannot carry: a none value, an integer-keyed map, containers nested deeper
// than kMaxNestingDepth, or a key or string that is not valid UTF-8 or holds a
// control character XML cannot represent.
bool write(const ValueMap& root, std::string& out);
bool write(const ValueVector& root, std::string& out);

// Building blocks shared with the preference store's document.
extern const char* const kDocumentHead;  // declaration, document type and <plist version="1.0">
extern const char* const kDocumentTail;  // </plist> and a line feed
// Appends `text` with XML's escapes; false when it is not valid UTF-8 or
// holds a control character other than tab, line feed and carriage return.
bool appendEscaped(std::string& out, const std::string& text);
// Whether `text` is valid UTF-8 (shortest forms, no surrogates); control
// characters are valid.
bool isValidUtf8(const std::string& text);
// The shortest decimal text that reads back as the same double.
std::string formatReal(double value);

}  // namespace stage2d::plist
