#pragma once
// Reads skeleton data from the binary encoding described in README.md: the
// records of the JSON document, with names replaced by indices. Each
// attachment is created and configured through the given loader; positions
// and lengths are multiplied by the scale, as the JSON reader does.
//
// Input is untrusted: every count is checked against the bytes left before
// anything is reserved, so a truncated or forged file is refused without
// reading past its end or allocating more than its own size allows.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "effects/skeleton/runtime/SkeletonData.h"

namespace stage2d::skeleton {

class AttachmentLoader;

// The four bytes every encoded skeleton begins with, and the version this
// reader and SkeletonBinaryWriter speak.
inline constexpr char kSkeletonBinaryMagic[4] = {'S', '2', 'S', 'K'};
inline constexpr uint8_t kSkeletonBinaryVersion = 1;

class SkeletonBinary {
public:
    explicit SkeletonBinary(AttachmentLoader& loader) : _loader(loader) {}

    void setScale(float scale) { _scale = scale; }

    // Null when the bytes are not a valid skeleton; `error()` then says why.
    std::unique_ptr<SkeletonData> readSkeletonData(const unsigned char* bytes, size_t size);
    const std::string& error() const { return _error; }

private:
    AttachmentLoader& _loader;
    float _scale = 1;
    std::string _error;
};

}  // namespace stage2d::skeleton
