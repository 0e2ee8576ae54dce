#pragma once
// Reads skeleton data from the JSON document described in README.md. Each
// attachment is created and configured through the given loader; positions
// and lengths are multiplied by the scale.

#include <memory>
#include <string>

#include "effects/skeleton/runtime/SkeletonData.h"

namespace stage2d::skeleton {

class AttachmentLoader;

class SkeletonJson {
public:
    explicit SkeletonJson(AttachmentLoader& loader) : _loader(loader) {}

    void setScale(float scale) { _scale = scale; }

    // Null when the document is not a valid skeleton; `error()` then says why.
    std::unique_ptr<SkeletonData> readSkeletonData(const std::string& text);
    const std::string& error() const { return _error; }

private:
    AttachmentLoader& _loader;
    float _scale = 1;
    std::string _error;
};

}  // namespace stage2d::skeleton
