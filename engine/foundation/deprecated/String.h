#pragma once

#include <cstdarg>
#include <string>

#include "foundation/base/Ref.h"

namespace stage2d {

class __Array;

// The deprecated reference-counted string ("CCString" for scripts).
class __String : public Ref, public Clonable {
public:
    __String() = default;
    explicit __String(const char* str);
    explicit __String(const std::string& str);
    // Copies the other's text up to its first zero byte.
    __String(const __String& str);
    __String& operator=(const __String& other);

    static __String* create(const std::string& str);
    // The bytes up to the first zero byte; null for a null pointer.
    static __String* createWithData(const unsigned char* data, std::size_t nLen);
    static __String* createWithFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static __String* createWithContentsOfFile(const std::string& filename);

    // Formatting is cut at 102,399 characters; false when the working buffer
    // cannot be allocated.
    bool initWithFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool initWithFormatAndValist(const char* format, va_list ap) __attribute__((format(printf, 2, 0)));
    void appendWithFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void append(const std::string& str) { _string.append(str); }

    const char* getCString() const { return _string.c_str(); }
    int length() const { return static_cast<int>(_string.length()); }

    // Leading-number conversions; 0 for text without one.
    int intValue() const;
    unsigned int uintValue() const;
    float floatValue() const;
    double doubleValue() const;
    // False for "", "0" and "false" (case-sensitive); true otherwise.
    bool boolValue() const;

    int compare(const char* str) const;
    bool isEqual(const Ref* object) const;

    // Splits on any one of the delimiter characters; empty components are dropped.
    __Array* componentsSeparatedByString(const char* delimiter) const;

    __String* clone() const override;

    std::string _string;
};

}  // namespace stage2d
