#pragma once

#include <sys/types.h>
#include <cstdint>

namespace stage2d {

// An owned byte buffer from malloc. Copies duplicate the bytes, moves hand
// them over. Empty is null and 0.
class Data {
public:
    static const Data Null;

    Data() = default;
    Data(const Data& other);
    Data(Data&& other) noexcept;
    ~Data();

    Data& operator=(const Data& other);
    Data& operator=(Data&& other) noexcept;

    unsigned char* getBytes() const { return _bytes; }
    ssize_t getSize() const { return _size; }

    // Replaces the content with a copy of the bytes; a size of 0 or less (or
    // a failed allocation) leaves the Data empty.
    void copy(const unsigned char* bytes, ssize_t size);
    // Adopts a malloc'd block without copying. The block held before is not
    // freed: use it on an empty Data.
    void fastSet(unsigned char* bytes, ssize_t size);
    // Frees the bytes and empties the Data.
    void clear();
    // True when there are no bytes or the size is 0.
    bool isNull() const { return _bytes == nullptr || _size == 0; }
    // Hands the block to the caller, who frees it with free(); the Data is
    // left empty. The size is written when size is not null.
    unsigned char* takeBuffer(ssize_t* size = nullptr);

private:
    unsigned char* _bytes = nullptr;
    ssize_t _size = 0;
};

}  // namespace stage2d
