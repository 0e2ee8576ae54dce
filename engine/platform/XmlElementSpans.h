#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace stage2d {

// Where elements sit in an XML text, byte by byte: the DOM reader keeps no
// positions, and a writer that must give back untouched parts exactly as they
// were read (a preference it does not understand, say) needs them.
//
// A light scan, not a validating parser: it follows markup (comments, CDATA,
// processing instructions, the document type and its internal subset, quoted
// attribute values) far enough to pair tags, and is meant for documents a
// real parser has already accepted; it gives nothing when the tags do not pair.
struct XmlSpan {
    size_t begin = 0;  // the '<' of the start tag
    size_t end = 0;    // one past the '>' of the end tag (or of an empty-element tag)
};

// The spans of the child elements, in document order, of the first element
// named `name` among the children of the document's root element; nothing when
// there is no such element or the text cannot be scanned.
std::optional<std::vector<XmlSpan>> childElementSpansOf(std::string_view xml, std::string_view name);

// The name in the start tag at the beginning of `element` (empty when it
// starts with no tag).
std::string_view xmlElementName(std::string_view element);

}  // namespace stage2d
