#include "foundation/script/ScriptEvent.h"

#include <cstring>

namespace stage2d {

namespace {

// Copies at most capacity - 1 bytes and always terminates, so an over-long
// name is cut instead of running past the record.
void copyText(char* destination, const char* source, std::size_t capacity) {
    std::memset(destination, 0, capacity);
    if (source != nullptr) {
        std::size_t length = strnlen(source, capacity - 1);
        std::memcpy(destination, source, length);
    }
}

}  // namespace

NamedEventData::NamedEventData(int inHandler, const char* inName, Ref* inSource, const char* inClassName)
    : handler(inHandler), eventSource(inSource) {
    copyText(eventName, inName, sizeof(eventName));
    copyText(eventSourceClassName, inClassName, sizeof(eventSourceClassName));
}

}  // namespace stage2d
