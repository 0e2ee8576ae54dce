/*
 * Checks the script bindings for images, textures and texture caches, from picture files through
 * decoded images to GL textures. The set-up writes a small picture to the scratch folder, and the
 * scripts load it as scratch .. '/a.png', so most expected sizes and formats follow from that one
 * file. Working calls are checked by asserts in Lua, with an empty result from run as success, and
 * refused calls by their whole error text. Some setters change values of the class rather than of
 * an object, so their scripts end by setting a value for whatever runs next.
 */
#include "GLBindingFixture.h"
#include "foundation/base/AutoreleasePool.h"
#include "renderer/core/Configuration.h"
#include "renderer/gl/GLStateCache.h"
#include "renderer/image/Image.h"
#include "renderer/texture/TextureCache.h"
#include "support/GLContext.h"

namespace {

// Images, textures and texture caches from scripts, on a real GL context.
class TextureBindingTest : public GLBindingTest {
protected:
    // Writes the picture anew for each test, since gtest runs the set-up before every one of them.
    void SetUp() override {
        GLBindingTest::SetUp();
        // A failed ASSERT leaves only the function it stands in, so a fatal failure in the base
        // set-up would otherwise come back here and carry on without what it should have prepared.
        if (HasFatalFailure()) return;
        // A 2 x 2 RGBA picture for the scripts.
        const unsigned char pixels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
        auto* image = new stage2d::Image;
        // The length must match the picture: 2 * 2 pixels of 4 bytes make 16.
        ASSERT_TRUE(image->initWithRawData(pixels, 16, 2, 2, 8));
        // The false keeps the alpha channel. Without it the file would be written as RGB, and the
        // checks below for alpha, 32 bits per pixel and format 2 would fail.
        ASSERT_TRUE(image->saveToFile((root / "scratch" / "a.png").string(), false));
        // Gives up the reference that came with new; the scripts work from the file and not from
        // this object.
        image->release();
    }
};

TEST_F(TextureBindingTest, ImagesLoadAndSave) {
    // An ending that cannot be written, such as .bmp, and a file that does not exist both answer
    // false instead of raising an error. The JPEG has no alpha, so it comes back as format 3 where
    // the PNG was format 2. The class-wide setters return the cc.Image table itself, which
    // rawequal checks by identity.
    EXPECT_EQ(run("local img = cc.Image:new()\n"
                  "assert(tolua.type(img) == 'cc.Image')\n"
                  "assert(img:initWithImageFile(scratch .. '/a.png'))\n"
                  "assert(img:getWidth() == 2 and img:getHeight() == 2)\n"
                  "assert(img:getFileType() == 1 and img:getRenderFormat() == 2)\n"
                  "assert(img:hasAlpha() and not img:isCompressed() and img:getBitPerPixel() == 32)\n"
                  "assert(img:hasPremultipliedAlpha() and img:getNumberOfMipmaps() == 0)\n"
                  "assert(img:getFilePath() == scratch .. '/a.png')\n"
                  "assert(img:saveToFile(scratch .. '/b.jpg'))\n"
                  "assert(img:saveToFile(scratch .. '/c.png', false))\n"
                  "assert(not img:saveToFile(scratch .. '/d.bmp'))\n"
                  "local rgb = cc.Image:new()\n"
                  "assert(rgb:initWithImageFile(scratch .. '/b.jpg') and rgb:getRenderFormat() == 3)\n"
                  "assert(not cc.Image:new():initWithImageFile(scratch .. '/none.png'))\n"
                  "assert(rawequal(cc.Image:setPNGPremultipliedAlphaEnabled(true), cc.Image))\n"
                  "assert(rawequal(cc.Image:setPVRImagesHavePremultipliedAlpha(false), cc.Image))"),
              "");
    // One argument writes RGB: read back, the picture has no alpha.
    EXPECT_EQ(run("local img = cc.Image:new()\n"
                  "img:initWithImageFile(scratch .. '/a.png')\n"
                  "assert(img:saveToFile(scratch .. '/rgb.png'))\n"
                  "local back = cc.Image:new()\n"
                  "assert(back:initWithImageFile(scratch .. '/rgb.png') and back:getRenderFormat() == 3)"),
              "");
    // The text names only the one-argument form, although a second argument is accepted as well.
    EXPECT_EQ(run("cc.Image:new():saveToFile()"),
              "cc.Image:saveToFile has wrong number of arguments: 0, was expecting 1 \n");
    EXPECT_EQ(run("cc.Image:new(1)"), "cc.Image:Image has wrong number of arguments: 1, was expecting 0 \n");
}

TEST_F(TextureBindingTest, TexturesFromImages) {
    // The GL name shows the texture's life: 0 when new, above 0 once an image is loaded, and 0
    // again after releaseGLTexture. Format 2 has 32 bits per pixel, and asking for format 3
    // answers 24 without changing the texture. Loading the same image again with 4 replaces the
    // format. The default alpha format belongs to the class, so the script ends by setting 0 to
    // keep the 8 from reaching later tests.
    EXPECT_EQ(run("local fresh = cc.Texture2D:new()\n"
                  "assert(fresh:getStringForFormat() == nil and fresh:getName() == 0)\n"
                  "local img = cc.Image:new()\n"
                  "img:initWithImageFile(scratch .. '/a.png')\n"
                  "local t = cc.Texture2D:new()\n"
                  "assert(t:initWithImage(img))\n"
                  "assert(t:getPixelsWide() == 2 and t:getPixelsHigh() == 2 and t:getName() > 0)\n"
                  "assert(t:getPixelFormat() == 2 and t:getStringForFormat() == 'RGBA8888')\n"
                  "assert(t:getBitsPerPixelForFormat() == 32 and t:getBitsPerPixelForFormat(3) == 24)\n"
                  "assert(t:getDescription():find('Dimensions = 2 x 2', 1, true))\n"
                  "assert(t:getContentSize().width == 2 and t:getContentSizeInPixels().height == 2)\n"
                  "assert(t:getMaxS() == 1 and rawequal(t:setMaxS(0.5), t) and t:getMaxS() == 0.5)\n"
                  "assert(t:getPath() == scratch .. '/a.png')\n"
                  "assert(t:hasPremultipliedAlpha() and not t:hasMipmaps())\n"
                  // Pushed as its script type once that type is registered, nil before.
                  "assert((cc.GLProgram == nil) == (t:getGLProgram() == nil))\n"
                  "assert(t:initWithImage(img, 4) and t:getPixelFormat() == 4)\n"
                  "assert(t:getAlphaTexture() == nil and t:getAlphaTextureName() == 0)\n"
                  "t:setAlphaTexture(fresh)\n"
                  "assert(t:getAlphaTexture() == fresh)\n"
                  "t:setAliasTexParameters()\n"
                  "t:generateMipmap()\n"
                  "assert(t:hasMipmaps())\n"
                  "t:releaseGLTexture()\n"
                  "assert(t:getName() == 0)\n"
                  "cc.Texture2D:setDefaultAlphaPixelFormat(8)\n"
                  "assert(cc.Texture2D:getDefaultAlphaPixelFormat() == 8)\n"
                  "cc.Texture2D:setDefaultAlphaPixelFormat(0)"),
              "");
    // Without a box the width comes from the text, so it is only checked to be above 0. With a box
    // of 200 x 40 the texture takes exactly that size, whatever the text needs.
    EXPECT_EQ(run("local t = cc.Texture2D:new()\n"
                  "assert(t:initWithString('Hi', 'Sans', 20))\n"
                  "local w = t:getPixelsWide()\n"
                  "assert(w > 0 and t:getPixelFormat() == 2)\n"
                  "assert(t:initWithString('Hi', 'Sans', 20, {width = 200, height = 40}, 0, 2, false, 0))\n"
                  "assert(t:getPixelsWide() == 200 and t:getPixelsHigh() == 40)"),
              "");
    // Font sizes and boxes that are NaN or beyond int mean no size (the
    // default font size, no box), as 0 does, and convert without undefined behaviour.
    EXPECT_EQ(run("local t = cc.Texture2D:new()\n"
                  "assert(t:initWithString('Hi', 'Sans', 0))\n"
                  "local w, h = t:getPixelsWide(), t:getPixelsHigh()\n"
                  "for _, n in ipairs({0 / 0, 1 / 0, -1 / 0, 1e30, -1e30}) do\n"
                  "  assert(t:initWithString('Hi', 'Sans', n), n)\n"
                  "  assert(t:getPixelsWide() == w and t:getPixelsHigh() == h, n)\n"
                  "  assert(t:initWithString('Hi', 'Sans', 0, {width = n, height = n}), n)\n"
                  "  assert(t:getPixelsWide() == w and t:getPixelsHigh() == h, n)\n"
                  "end"),
              "");
    // The definition-table form takes a table; any other second argument is a
    // count error, as no other two-argument form exists.
    EXPECT_EQ(run("local t = cc.Texture2D:new()\n"
                  "assert(t:initWithString('Hi', {fontName = 'Sans', fontSize = 20, fontDimensions = {width = 120, "
                  "height = 30}}))\n"
                  "assert(t:getPixelsWide() == 120 and t:getPixelsHigh() == 30)"),
              "");
    EXPECT_EQ(run("cc.Texture2D:new():initWithString('Hi', true)"),
              "cc.Texture2D:initWithString has wrong number of arguments: 2, was expecting 3 \n");
    // Both a call without arguments and one with a format number work, as shown above. A string
    // fits neither, and the error names the form without arguments.
    EXPECT_EQ(run("cc.Texture2D:new():getBitsPerPixelForFormat('x')"),
              "cc.Texture2D:getBitsPerPixelForFormat has wrong number of arguments: 1, was expecting 0 \n");
    // The count is right and the type is wrong, which this binding also reports as a count error,
    // hence "1, was expecting 1".
    EXPECT_EQ(run("cc.Texture2D:new():initWithImage(1)"),
              "cc.Texture2D:initWithImage has wrong number of arguments: 1, was expecting 1 \n");
    // Unlike the calls just above, a bad value here is answered with the invalid arguments text
    // and not with a count.
    EXPECT_EQ(run("cc.Texture2D:new():setMaxS('x')"), "invalid arguments in function 'lua_stage2d_Texture2D_setMaxS'");
}

TEST_F(TextureBindingTest, TextureCachesOfTheirOwn) {
    // A cache made by new starts empty, so exact counts can be checked. The same path or key gives
    // back the same texture, and a missing file gives nil and adds no entry. The path and 'key'
    // therefore make 2 textures, though both hold the same picture. The chained calls work only
    // because each of them returns the cache. The suffix is class-wide, so it is set to '@alpha'
    // at the end and '@a' does not stay behind.
    EXPECT_EQ(run("local c = cc.TextureCache:new()\n"
                  "assert(c:getDescription() == '<TextureCache | Number of textures = 0>')\n"
                  "local path = scratch .. '/a.png'\n"
                  "local t = c:addImage(path)\n"
                  "assert(tolua.type(t) == 'cc.Texture2D' and c:addImage(path) == t)\n"
                  "assert(c:getTextureForKey(path) == t and c:getTextureFilePath(t) == path)\n"
                  "assert(c:addImage(scratch .. '/none.png') == nil)\n"
                  "local img = cc.Image:new()\n"
                  "img:initWithImageFile(path)\n"
                  "local keyed = c:addImage(img, 'key')\n"
                  "assert(keyed ~= t and c:addImage(img, 'key') == keyed)\n"
                  "assert(c:getDescription() == '<TextureCache | Number of textures = 2>')\n"
                  "assert(c:getCachedTextureInfo():find('2 x 2 @ 32 bpp', 1, true))\n"
                  "assert(c:reloadTexture(path))\n"
                  "c:removeTextureForKey('key')\n"
                  "c:removeTexture(t)\n"
                  "assert(c:getTextureForKey(path) == nil)\n"
                  "c:unbindImageAsync('x'):unbindAllImageAsync():removeUnusedTextures():removeAllTextures()\n"
                  "c:waitForQuit()\n"
                  "assert(rawequal(cc.TextureCache:setETC1AlphaFileSuffix('@a'), cc.TextureCache))\n"
                  "assert(cc.TextureCache:getETC1AlphaFileSuffix() == '@a')\n"
                  "cc.TextureCache:setETC1AlphaFileSuffix('@alpha')"),
              "");
    // Renaming needs both a key and a path, so a lone argument is refused before any texture is
    // looked up.
    EXPECT_EQ(run("cc.TextureCache:new():renameTextureWithKey('a')"),
              "cc.TextureCache:renameTextureWithKey has wrong number of arguments: 1, was expecting 2 \n");
}

}  // namespace
