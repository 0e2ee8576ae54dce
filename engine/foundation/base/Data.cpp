/*
 * Manages one malloc'd block with its size, through copying, moving, adopting and giving away.
 * Assignment and destruction go through clear(), so a block that is adopted must come from malloc
 * and have no other owner.
 */
#include "foundation/base/Data.h"

#include <cstdlib>
#include <cstring>

namespace stage2d {

const Data Data::Null;

// The members start out null and 0, so the clear() inside copy() has nothing to free.
Data::Data(const Data& other) { copy(other._bytes, other._size); }

Data::Data(Data&& other) noexcept : _bytes(other._bytes), _size(other._size) {
    other._bytes = nullptr;
    other._size = 0;
}

Data::~Data() { clear(); }

Data& Data::operator=(const Data& other) {
    if (this != &other) {
        copy(other._bytes, other._size);
    }
    return *this;
}

Data& Data::operator=(Data&& other) noexcept {
    // Without this test a self-move would free the block and then lose it.
    if (this != &other) {
        clear();
        _bytes = other._bytes;
        _size = other._size;
        other._bytes = nullptr;
        other._size = 0;
    }
    return *this;
}

void Data::copy(const unsigned char* bytes, ssize_t size) {
    // The new block is filled before the old one is freed, so copying from
    // this Data's own bytes is safe.
    unsigned char* buffer = nullptr;
    if (size > 0 && bytes != nullptr) {
        buffer = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(size)));
        if (buffer != nullptr) {
            std::memcpy(buffer, bytes, static_cast<std::size_t>(size));
        }
    }
    // Runs even when nothing was allocated, so a failed copy drops the old content too.
    clear();
    if (buffer != nullptr) {
        _bytes = buffer;
        _size = size;
    }
}

void Data::fastSet(unsigned char* bytes, ssize_t size) {
    _bytes = bytes;
    _size = size;
}

void Data::clear() {
    std::free(_bytes);
    _bytes = nullptr;
    _size = 0;
}

unsigned char* Data::takeBuffer(ssize_t* size) {
    unsigned char* bytes = _bytes;
    if (size != nullptr) {
        *size = _size;
    }
    // Forgetting the block keeps the destructor from freeing what the caller now owns.
    _bytes = nullptr;
    _size = 0;
    return bytes;
}

}  // namespace stage2d
