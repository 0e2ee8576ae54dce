#include "renderer/texture/TextureCapabilities.h"

#include <gtest/gtest.h>

#include "engine/renderer/image/ImageTestSupport.h"
#include "platform/desktop/Device.h"

namespace stage2d {
namespace {

// The system-font path cannot ask the renderer for its texture limit: the
// limit reaches it whenever capabilities are published, and goes back with them.
TEST(TextureCapabilities, PublishingTheLimitBoundsTextBitmaps) {
    TextureCapabilities small = TextureCapabilities::current();
    small.maxTextureSize = 256;
    {
        image_test::ScopedCapabilities limit(small);
        EXPECT_EQ(Device::getMaxTextBitmapSide(), 256);
        FontDefinition box;
        box._fontName = "Arial";
        box._fontSize = 20;
        box._dimensions = Size(257, 20);
        int width = 0, height = 0;
        bool premultiplied = false;
        EXPECT_TRUE(
            Device::getTextureDataForText("Hi", box, Device::TextAlign::CENTER, width, height, premultiplied).isNull());
        box._dimensions = Size(256, 20);
        EXPECT_FALSE(
            Device::getTextureDataForText("Hi", box, Device::TextAlign::CENTER, width, height, premultiplied).isNull());
    }
    EXPECT_EQ(Device::getMaxTextBitmapSide(), TextureCapabilities::current().maxTextureSize);
}

}  // namespace
}  // namespace stage2d
