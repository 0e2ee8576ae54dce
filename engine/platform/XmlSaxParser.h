#pragma once

#include <sys/types.h>

#include <cstddef>
#include <exception>
#include <vector>

// The engine's in-place SAX parser: it reads XML straight from the caller's
// writable buffer, decoding references in place and terminating names, values
// and texts with zero bytes written into the buffer, so nothing is allocated
// per node. It checks only what it needs to find the structure: closing tags
// are not matched against their opening ones and duplicate attributes pass.
namespace rapidxml {

// The parser descends once per open element, so input nested tens of
// thousands deep would overflow the stack of a client that does not count
// depth itself. Clients refuse far less (rich text 256, tile maps 100); this
// bound stays well above them and keeps the few frames per level far inside
// any thread's stack.
inline constexpr int kMaxElementNesting = 1024;

// Thrown on malformed input; `what` is a static message, `where` the position.
class parse_error : public std::exception {
public:
    parse_error(const char* message, char* where) : _message(message), _where(where) {}
    const char* what() const noexcept override { return _message; }
    char* where() const { return _where; }

private:
    const char* _message;
    char* _where;
};

// The parser's low-level events. Names, values and texts point into the
// buffer; lengths are in bytes.
class xml_sax3_handler {
public:
    virtual ~xml_sax3_handler() = default;
    virtual void elementOpened(char* name, size_t length) = 0;
    virtual void attributeRead(char* name, size_t nameLength, char* value, size_t valueLength) = 0;
    virtual void attributesDone() = 0;
    virtual void elementClosed(char* name, size_t length) = 0;
    virtual void textRead(char* text, size_t length) = 0;
};

// Turns the low-level events into one call per element start (with its
// attributes as a null-terminated name, value, ... array), end and text run.
class xml_sax2_handler : public xml_sax3_handler {
public:
    xml_sax2_handler();

    virtual void elementStarted(const char* name, size_t length, const char** attributes, size_t count) = 0;
    virtual void elementEnded(const char* name, size_t length) = 0;
    virtual void textFound(const char* text, size_t length) = 0;

    void elementOpened(char* name, size_t length) override;
    void attributeRead(char* name, size_t nameLength, char* value, size_t valueLength) override;
    void attributesDone() override;
    void elementClosed(char* name, size_t length) override;
    void textRead(char* text, size_t length) override;

private:
    char* _currentName = nullptr;
    size_t _currentNameLength = 0;
    std::vector<const char*> _attributes;
};

class xml_sax_parser {
public:
    explicit xml_sax_parser(xml_sax3_handler* handler) : _handler(handler) {}

    // Parses `length` bytes of `text` (up to its zero byte when length <= 0),
    // which must be writable. Never reads or writes outside those bytes, and
    // stops at a zero byte inside them. Throws parse_error on malformed input
    // and on elements nested deeper than kMaxElementNesting (that one also
    // logs a line); events already delivered stay delivered.
    void parse(char* text, ssize_t length);

private:
    char at(const char* p) const { return p < _end ? *p : '\0'; }
    void skipWhitespace(char*& p) const;
    void parseNode(char*& p);
    void parseElement(char*& p);
    void parseContent(char*& p);
    void skipUntil(char*& p, const char* closing, size_t closingLength) const;
    char* decode(char*& p, char stop) const;

    xml_sax3_handler* _handler;
    char* _end = nullptr;
    int _depth = 0;  // elements open around the current position
};

}  // namespace rapidxml
