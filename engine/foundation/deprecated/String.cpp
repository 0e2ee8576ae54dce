/*
 * Implements a reference-counted text object as a thin layer over one std::string member. The
 * static create functions funnel through create(), which allocates the object and hands it to
 * autorelease(), so a caller that keeps the result must retain it. Formatted text passes through
 * one helper that prints into a temporary heap buffer before any string is changed. Zero bytes
 * matter throughout: paths that go through a C string stop at the first one, while those that use
 * the std::string directly keep the whole text.
 */
#include "foundation/deprecated/String.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/base/FileAccess.h"
#include "foundation/base/Utils.h"
#include "foundation/deprecated/Array.h"

namespace stage2d {

namespace {

constexpr std::size_t kFormatBufferSize = 100 * 1024;

// Formats into a heap buffer; false when it cannot be allocated.
bool formatInto(std::string& out, const char* format, va_list ap) {
    char* buffer = static_cast<char*>(std::malloc(kFormatBufferSize));
    if (buffer == nullptr) {
        return false;
    }
    // vsnprintf ends the text within the given size, so the assignment below cannot run past the
    // buffer.
    std::vsnprintf(buffer, kFormatBufferSize, format, ap);
    out = buffer;
    std::free(buffer);
    return true;
}

// atoi without its undefined overflow: glibc's atoi is strtol cut to int.
int parseInt(const std::string& text) { return static_cast<int>(std::strtol(text.c_str(), nullptr, 10)); }

}  // namespace

__String::__String(const char* str) : _string(str ? str : "") {}

__String::__String(const std::string& str) : _string(str) {}

// The base is built afresh, so the copy does not take over the source's reference count.
__String::__String(const __String& str) : Ref(), Clonable(), _string(str.getCString()) {}

// Only the text is assigned; the target's own reference count stays as it is.
__String& __String::operator=(const __String& other) {
    if (this != &other) {
        _string = other._string;
    }
    return *this;
}

__String* __String::create(const std::string& str) {
    auto* ret = new (std::nothrow) __String(str);
    if (ret != nullptr) {
        ret->autorelease();
    }
    return ret;
}

__String* __String::createWithData(const unsigned char* data, std::size_t nLen) {
    if (data == nullptr) {
        return nullptr;
    }
    char* buffer = static_cast<char*>(std::malloc(nLen + 1));
    if (buffer == nullptr) {
        return nullptr;
    }
    // The extra byte holds the terminator, and create() then reads a C string: the five bytes
    // "ab\0cd" give "ab".
    std::memcpy(buffer, data, nLen);
    buffer[nLen] = '\0';
    __String* ret = create(buffer);
    std::free(buffer);
    return ret;
}

__String* __String::createWithFormat(const char* format, ...) {
    __String* ret = create("");
    if (ret != nullptr) {
        va_list ap;
        va_start(ap, format);
        // The result is not looked at: if the buffer cannot be allocated, the caller gets an empty
        // string, not null.
        ret->initWithFormatAndValist(format, ap);
        va_end(ap);
    }
    return ret;
}

__String* __String::createWithContentsOfFile(const std::string& filename) {
    const Data data = fileAccess().readData(filename);
    // The length is passed explicitly, so zero bytes in the file are kept.
    return create(std::string(reinterpret_cast<const char*>(data.getBytes()), static_cast<size_t>(data.getSize())));
}

bool __String::initWithFormat(const char* format, ...) {
    // Clearing first means a failure leaves the string empty, and that no argument may point into
    // this string's own text.
    _string.clear();
    va_list ap;
    va_start(ap, format);
    bool ok = initWithFormatAndValist(format, ap);
    va_end(ap);
    return ok;
}

bool __String::initWithFormatAndValist(const char* format, va_list ap) { return formatInto(_string, format, ap); }

void __String::appendWithFormat(const char* format, ...) {
    std::string formatted;
    va_list ap;
    va_start(ap, format);
    bool ok = formatInto(formatted, format, ap);
    va_end(ap);
    if (ok) {
        _string.append(formatted);
    }
}

int __String::intValue() const { return _string.empty() ? 0 : parseInt(_string); }

// Goes through a signed int, so "-1" gives 4294967295.
unsigned int __String::uintValue() const { return _string.empty() ? 0 : static_cast<unsigned int>(parseInt(_string)); }

float __String::floatValue() const { return _string.empty() ? 0.0f : static_cast<float>(utils::atof(_string.c_str())); }

double __String::doubleValue() const { return _string.empty() ? 0.0 : utils::atof(_string.c_str()); }

bool __String::boolValue() const { return !(_string.empty() || _string == "0" || _string == "false"); }

int __String::compare(const char* str) const { return std::strcmp(getCString(), str); }

bool __String::isEqual(const Ref* object) const {
    const auto* other = dynamic_cast<const __String*>(object);
    return other != nullptr && _string == other->_string;
}

__Array* __String::componentsSeparatedByString(const char* delimiter) const {
    __Array* result = __Array::create();
    std::string rest = _string;
    const std::size_t delimiterLength = delimiter ? std::strlen(delimiter) : 0;
    while (!rest.empty() && delimiterLength > 0) {
        std::size_t cut = rest.find_first_of(delimiter, 0, delimiterLength);
        if (cut == std::string::npos) {
            break;
        }
        if (cut > 0) {
            result->addObject(__String::create(rest.substr(0, cut)));
        }
        // Exactly one character is skipped, since each delimiter character separates on its own:
        // "a,;b" with ",;" gives "a" and "b". A null or empty delimiter never enters the loop, and
        // the whole text becomes one component.
        rest = rest.substr(cut + 1);
    }
    if (!rest.empty()) {
        result->addObject(__String::create(rest));
    }
    return result;
}

__String* __String::clone() const { return __String::create(_string); }

}  // namespace stage2d
