#pragma once

#include <gtest/gtest.h>

#include "engine/renderer/image/ImageFixtures.h"
#include "renderer/image/Image.h"
#include "renderer/texture/TextureCapabilities.h"

namespace image_test {

// Installs capabilities for one test and puts the previous ones back.
class ScopedCapabilities {
public:
    explicit ScopedCapabilities(const stage2d::TextureCapabilities& caps)
        : _saved(stage2d::TextureCapabilities::current()) {
        stage2d::TextureCapabilities::setCurrent(caps);
    }
    ~ScopedCapabilities() { stage2d::TextureCapabilities::setCurrent(_saved); }

private:
    stage2d::TextureCapabilities _saved;
};

// An image released at the end of the scope.
struct ImageHolder {
    stage2d::Image* image = new stage2d::Image;
    ~ImageHolder() { image->release(); }
    stage2d::Image* operator->() const { return image; }
};

inline bool decode(stage2d::Image* image, const Bytes& bytes) {
    return image->initWithImageData(bytes.data(), ssize_t(bytes.size()));
}

inline Bytes imageBytes(const stage2d::Image* image) {
    return Bytes(image->getData(), image->getData() + image->getDataLen());
}

}  // namespace image_test
