#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace stage2d {

// Receives one call per element start, element end and text run, in document
// order. The context is the SAXParser that parses. Names and texts are
// zero-terminated UTF-8; attributes alternate name, value, ... and end with a
// null pointer. None of the pointers outlives the call.
class SAXDelegator {
public:
    virtual ~SAXDelegator() = default;
    virtual void startElement(void* ctx, const char* name, const char** atts) = 0;
    virtual void endElement(void* ctx, const char* name) = 0;
    virtual void textHandler(void* ctx, const char* s, int len) = 0;
};

// The engine's event-style XML reader, made on the stack for one parse.
class SAXParser {
public:
    SAXParser() = default;

    // Every encoding is accepted.
    bool init(const char* encoding);
    // Not owned.
    void setDelegator(SAXDelegator* delegator);

    // Builds a document with tinyxml2 (entities processed, whitespace kept) and
    // reports it; false, with no events, when the text is not well-formed XML.
    bool parse(const char* xmlData, size_t dataLength);
    // Reads the file through the file system layer; false when it gives no data.
    bool parse(const std::string& filename);
    // Runs the in-place parser over the caller's writable buffer (the buffer is
    // changed; with a length of 0 or less it ends at its zero byte). False on
    // malformed input; events before the error stay delivered.
    bool parseIntrusive(char* xmlData, ssize_t dataLength);

    // Forward to the delegator of the parser given as `ctx`.
    static void startElement(void* ctx, const unsigned char* name, const unsigned char** atts);
    static void endElement(void* ctx, const unsigned char* name);
    static void textHandler(void* ctx, const unsigned char* s, int len);

private:
    SAXDelegator* _delegator = nullptr;
};

}  // namespace stage2d
