/*
 * Writes pictures and property lists into a scratch folder, loads them through the shared sprite
 * frame cache, and checks which frames come out, which names find them and when they go. Small
 * builders put each list together as a ValueMap, the fixture saves it, and the cache reads it back
 * by path, so the real file parsing is part of most checks. The cache, the autorelease pool, the
 * director and the log relay are shared by the whole process, so the fixture resets them around
 * each test. Log lines are collected because they show when a mesh was refused.
 */
#include "scene/sprite/SpriteFrameCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/base/AutoreleasePool.h"
#include "foundation/base/Log.h"
#include "platform/FileUtils.h"
#include "renderer/image/Image.h"
#include "renderer/image/NinePatchImageParser.h"
#include "renderer/texture/Texture2D.h"
#include "renderer/texture/TextureCache.h"
#include "scene/director/Director.h"
#include "scene/sprite/Animation.h"
#include "scene/sprite/AnimationCache.h"
#include "support/GLContext.h"
#include "support/JoinedText.h"
#include "support/ScratchFolder.h"

namespace stage2d {
namespace {

// Kept outside the fixture because the relay is a plain function with no way to pass an object
// along. Each line is copied into a string, so the pointer need not outlive the call.
std::vector<std::string> g_logLines;
void recordLog(const char* line) { g_logLines.emplace_back(line); }

Value text(const char* s) { return Value(s); }

// A frame entry of format 1 or 2.
ValueMap framedEntry(const char* frame, bool rotated, const char* offset, const char* sourceSize) {
    // Rectangles, offsets and sizes stay text in nested braces and are left for the cache to
    // parse: "{{2,4},{30,40}}" is origin (2, 4) and size 30 x 40.
    return ValueMap{{"frame", text(frame)},
                    {"rotated", Value(rotated)},
                    {"offset", text(offset)},
                    {"sourceSize", text(sourceSize)}};
}

// The format is written after the extra metadata, so it wins over a "format" key passed in there.
ValueMap sheet(int format, ValueMap frames, ValueMap metadataExtra = {}) {
    ValueMap metadata = std::move(metadataExtra);
    metadata["format"] = Value(format);
    return ValueMap{{"frames", Value(std::move(frames))}, {"metadata", Value(std::move(metadata))}};
}

// Gives each test a cache with nothing in it, a 64 x 64 sheet.png on disk and an empty log list.
// Helpers take names relative to the scratch folder and return the full path, which is what the
// cache is given.
class SpriteFrameCacheTest : public test::GLContextTest {
protected:
    void SetUp() override {
        GLContextTest::SetUp();
        g_logLines.clear();
        setLogRelay(recordLog);
        _cache = SpriteFrameCache::getInstance();
        writeImage("sheet.png");
    }
    void TearDown() override {
        // The relay goes first, so nothing logged during teardown is collected. The pool is
        // cleared after the cache is destroyed, which lets go of the frames and textures that were
        // waiting only for their autorelease.
        setLogRelay(nullptr);
        SpriteFrameCache::destroyInstance();
        PoolManager::getInstance()->getCurrentPool()->clear();
        // getInstance would create a director just to release it, so a test that never used one is
        // left alone.
        if (Director::hasInstance()) Director::getInstance()->release();
    }

    // Writes an opaque white square with four bytes per pixel, all 255. The tests tell pictures
    // apart by their width, so the size matters and the content does not.
    std::string writeImage(const std::string& name, int size = 64) const {
        std::vector<unsigned char> pixels(static_cast<size_t>(size * size * 4), 255);
        auto* image = new Image();
        image->initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), size, size, 8);
        // A name may carry folders, as in "ui/art/named.png", and these must exist before the file
        // is saved.
        _folder.makeFolder(std::filesystem::path(name).parent_path().string());
        const std::string path = _folder.file(name);
        EXPECT_TRUE(image->saveToFile(path, false));
        // Made with new and not autoreleased, so the reference is given back by hand.
        image->release();
        return path;
    }
    std::string writeSheet(const std::string& name, const ValueMap& dict) const {
        _folder.makeFolder(std::filesystem::path(name).parent_path().string());
        const std::string path = _folder.file(name);
        EXPECT_TRUE(FileUtils::getInstance()->writeValueMapToFile(dict, path));
        return path;
    }
    // Asking again for the same path gives the texture already cached, so tests can call this
    // repeatedly and still compare textures by pointer.
    Texture2D* sheetTexture() const {
        return Director::getInstance()->getTextureCache()->addImage(_folder.file("sheet.png"));
    }
    // Looks for a part of a line, so whatever the logger puts around the message does not matter.
    static bool logged(const std::string& part) {
        for (const std::string& line : g_logLines) {
            if (line.find(part) != std::string::npos) return true;
        }
        return false;
    }

    test::ScratchFolder _folder;
    SpriteFrameCache* _cache = nullptr;
};

// Prints the rectangle it got, because a failed EXPECT_TRUE would otherwise only say false.
void expectRect(const Rect& got, const Rect& expected) {
    EXPECT_TRUE(got.equals(expected)) << got.origin.x << "," << got.origin.y << " " << got.size.width << "x"
                                      << got.size.height;
}

TEST_F(SpriteFrameCacheTest, EachFormatPlacesItsFrames) {
    struct Case {
        const char* name;
        int format;
        ValueMap entry;
        Rect rect;
        bool rotated;
        Vec2 offset;
        Size original;
    };
    // Formats 1 and 2 get the very same entry, marked as rotated, so the differing result can only
    // come from the format number. In format 0 the width of -50 has to come out as 50.
    const std::vector<Case> cases{
        {"format 0 (negative untrimmed width)", 0,
         ValueMap{{"x", Value(1)},
                  {"y", Value(2)},
                  {"width", Value(10)},
                  {"height", Value(12)},
                  {"offsetX", Value(1.5f)},
                  {"offsetY", Value(-2)},
                  {"originalWidth", Value(-50)},
                  {"originalHeight", Value(14)}},
         Rect(1, 2, 10, 12), false, Vec2(1.5f, -2), Size(50, 14)},
        {"format 1 (never rotated)", 1, framedEntry("{{2,4},{30,40}}", true, "{1,-2}", "{34,46}"), Rect(2, 4, 30, 40),
         false, Vec2(1, -2), Size(34, 46)},
        {"format 2", 2, framedEntry("{{2,4},{30,40}}", true, "{1,-2}", "{34,46}"), Rect(2, 4, 30, 40), true,
         Vec2(1, -2), Size(34, 46)},
        {"format 3 (the texture rectangle's size is ignored)", 3,
         ValueMap{{"spriteSize", text("{30,40}")},
                  {"spriteOffset", text("{3,4}")},
                  {"spriteSourceSize", text("{32,44}")},
                  {"textureRect", text("{{10,20},{99,99}}")},
                  {"textureRotated", Value(true)}},
         Rect(10, 20, 30, 40), true, Vec2(3, 4), Size(32, 44)},
    };
    Texture2D* texture = sheetTexture();
    ASSERT_NE(texture, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every format gets a file name of its own. Under a shared name the later sheets would
        // count as loaded already and add nothing.
        const std::string file = writeSheet("format" + std::to_string(c.format) + ".plist",
                                            sheet(c.format, ValueMap{{c.name, Value(c.entry)}}));
        _cache->addSpriteFramesWithFile(file, texture);
        SpriteFrame* frame = _cache->getSpriteFrameByName(c.name);
        ASSERT_NE(frame, nullptr);
        expectRect(frame->getRectInPixels(), c.rect);
        EXPECT_EQ(frame->isRotated(), c.rotated);
        EXPECT_EQ(frame->getOffsetInPixels(), c.offset);
        EXPECT_EQ(frame->getOriginalSizeInPixels(), c.original);
        EXPECT_EQ(frame->getTexture(), texture);
        EXPECT_FALSE(frame->hasPolygonInfo());
    }
    // A format outside 0-3 adds nothing.
    _cache->addSpriteFramesWithFile(writeSheet("format4.plist", sheet(4, ValueMap{{"odd", Value(ValueMap{})}})),
                                    texture);
    EXPECT_EQ(_cache->getSpriteFrameByName("odd"), nullptr);
}

TEST_F(SpriteFrameCacheTest, SheetTextureComesFromMetadataOrThePropertyListName) {
    // Widths of 16 and 32, against 64 for the sheet.png in the folder above, show which file a
    // texture was read from.
    writeImage("ui/sheet.png", 16);
    writeImage("ui/art/named.png", 32);
    const ValueMap frames{{"a", Value(framedEntry("{{0,0},{8,8}}", false, "{0,0}", "{8,8}"))}};
    const std::string derived = writeSheet("ui/sheet.plist", sheet(1, frames));
    // No texture is passed and the metadata names none, so ui/sheet.plist has to lead to
    // ui/sheet.png beside it.
    _cache->addSpriteFramesWithFile(derived);
    ASSERT_NE(_cache->getSpriteFrameByName("a"), nullptr);
    EXPECT_EQ(_cache->getSpriteFrameByName("a")->getTexture()->getPixelsWide(), 16);

    const ValueMap namedFrames{{"b", Value(framedEntry("{{0,0},{8,8}}", false, "{0,0}", "{8,8}"))}};
    // Read before the load: the sheet's pixelFormat may shape its own texture but must not change
    // what later textures get.
    const PixelFormat defaultFormat = Texture2D::getDefaultAlphaPixelFormat();
    // The texture name is relative to the list's folder, so "art/named.png" means
    // ui/art/named.png.
    const std::string named = writeSheet(
        "ui/other.plist",
        sheet(2, namedFrames, ValueMap{{"textureFileName", text("art/named.png")}, {"pixelFormat", text("RGBA4444")}}));
    _cache->addSpriteFramesWithFile(named);
    Texture2D* texture = _cache->getSpriteFrameByName("b")->getTexture();
    EXPECT_EQ(texture->getPixelsWide(), 32);
    EXPECT_EQ(texture->getPixelFormat(), PixelFormat::RGBA4444);
    EXPECT_EQ(Texture2D::getDefaultAlphaPixelFormat(), defaultFormat) << "the default comes back";

    // A sheet whose texture cannot be loaded adds nothing and stays unloaded.
    const std::string orphan = writeSheet(
        "orphan.plist", sheet(1, ValueMap{{"c", Value(framedEntry("{{0,0},{1,1}}", false, "{0,0}", "{1,1}"))}}));
    // No orphan.png was written, so the name derived from the list finds no picture.
    _cache->addSpriteFramesWithFile(orphan);
    EXPECT_EQ(_cache->getSpriteFrameByName("c"), nullptr);
    EXPECT_FALSE(_cache->isSpriteFramesWithFileLoaded(orphan));
}

// Sheets, animation lists and animations that name one picture differently
// share one texture.
TEST_F(SpriteFrameCacheTest, ListsNamingOnePictureDifferentlyShareItsTexture) {
    writeImage("ui/big.png", 16);
    // The folder stays empty. It exists so that "art/../big.png" also resolves on file systems
    // that check each step of a path.
    _folder.makeFolder("ui/art");
    const char* spellings[] = {"big.png", "./big.png", "././big.png", "art/../big.png"};
    for (int i = 0; i < 4; ++i) {
        // Each sheet needs its own frame name. With a shared one the first frame cached would be
        // kept, and the textures of the other sheets would never be looked at.
        const std::string frame = test::joined({"f", std::to_string(i)});
        writeSheet(test::joined({"ui/sheet", std::to_string(i), ".plist"}),
                   sheet(2, ValueMap{{frame, Value(framedEntry("{{0,0},{8,8}}", false, "{0,0}", "{8,8}"))}},
                         ValueMap{{"textureFileName", text(spellings[i])}}));
    }
    for (int i = 0; i < 3; ++i)
        _cache->addSpriteFramesWithFile(_folder.file("ui/sheet" + std::to_string(i) + ".plist"));
    // The last sheet comes through an animation list.
    const ValueMap animations{
        {"properties",
         Value(ValueMap{{"format", Value(2)}, {"spritesheets", Value(ValueVector{text("./sheet3.plist")})}})},
        {"animations",
         Value(ValueMap{{"a", Value(ValueMap{{"frames", Value(ValueVector{Value(ValueMap{{"spriteframe", text("f3")},
                                                                                         {"delayUnits", Value(1)}})})},
                                             {"delayPerUnit", Value(0.1f)}})}})}};
    // Frame f3 can be found only if the list loads its own spritesheets entry, which is relative
    // to the ui folder as well, before it builds the animation.
    AnimationCache::getInstance()->addAnimationsWithFile(writeSheet("ui/animations.plist", animations));

    ASSERT_NE(_cache->getSpriteFrameByName("f0"), nullptr);
    // The other frames are compared with this one by pointer, because sharing means the same
    // texture object and not merely equal pixels.
    Texture2D* first = _cache->getSpriteFrameByName("f0")->getTexture();
    ASSERT_NE(first, nullptr);
    for (int i = 1; i < 4; ++i) {
        SCOPED_TRACE(spellings[i]);
        SpriteFrame* frame = _cache->getSpriteFrameByName(stage2d::test::joined({"f", std::to_string(i)}));
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->getTexture(), first);
    }
    Animation* animation = AnimationCache::getInstance()->getAnimation("a");
    ASSERT_NE(animation, nullptr);
    ASSERT_EQ(animation->getFrames().size(), 1u);
    EXPECT_EQ(animation->getFrames().at(0)->getSpriteFrame()->getTexture(), first);
    // An animation built from picture files.
    Animation* built = Animation::create();
    // These paths are full ones, with a ".." step and a doubled slash, so they test the same rule
    // without a list's folder in front.
    built->addSpriteFrameWithFile(_folder.file("ui/art/.././big.png"));
    built->addSpriteFrameWithFile(_folder.path().string() + "//ui/big.png");
    ASSERT_EQ(built->getFrames().size(), 2u);
    for (AnimationFrame* frame : built->getFrames()) EXPECT_EQ(frame->getSpriteFrame()->getTexture(), first);
    // The fixture's teardown does not cover the animation cache, and its animations would keep
    // their frames and the shared texture into the next test.
    AnimationCache::destroyInstance();
}

// One sheet goes through load, repeated load, removal by text, reload, removal of unused frames
// and removal by file. Each step starts from the state the last one left, so they cannot be
// reordered.
TEST_F(SpriteFrameCacheTest, LoadedSheetsRemovalAndReload) {
    const ValueMap frames{{"one", Value(framedEntry("{{0,0},{8,8}}", false, "{0,0}", "{8,8}"))},
                          {"two", Value(framedEntry("{{8,0},{8,8}}", false, "{0,0}", "{8,8}"))}};
    const std::string file = writeSheet("sheet.plist", sheet(2, frames));
    _cache->addSpriteFramesWithFile(file);
    EXPECT_TRUE(_cache->isSpriteFramesWithFileLoaded(file));
    SpriteFrame* one = _cache->getSpriteFrameByName("one");
    ASSERT_NE(one, nullptr);

    // A second load changes nothing; a frame already cached is kept.
    _cache->addSpriteFramesWithFile(file);
    const std::string content = FileUtils::getInstance()->getStringFromFile(file);
    // Loading from text goes past the check for files already loaded, so here it is the cached
    // name itself that keeps the old frame in place.
    _cache->addSpriteFramesWithFileContent(content, one->getTexture());
    EXPECT_EQ(_cache->getSpriteFrameByName("one"), one);
    // From text: the frames go, the sheet stays loaded.
    _cache->removeSpriteFramesFromFileContent(content);
    EXPECT_EQ(_cache->getSpriteFrameByName("one"), nullptr);
    EXPECT_TRUE(_cache->isSpriteFramesWithFileLoaded(file));
    // Loading by file would do nothing now, since the sheet still counts as loaded although its
    // frames are gone. The text brings them back.
    _cache->addSpriteFramesWithFileContent(content, sheetTexture());
    one = _cache->getSpriteFrameByName("one");
    ASSERT_NE(one, nullptr);

    // reloadTexture replaces the frames of a loaded sheet.
    EXPECT_TRUE(_cache->reloadTexture(file));
    // Only the address is compared. The old frame has been replaced and must not be read through
    // this pointer any more.
    EXPECT_NE(_cache->getSpriteFrameByName("one"), one);
    EXPECT_TRUE(_cache->isSpriteFramesWithFileLoaded(file));
    EXPECT_FALSE(_cache->reloadTexture("never-loaded.plist"));

    // Frames in use survive removeUnusedSpriteFrames; the sheet can load again.
    SpriteFrame* inUse = _cache->getSpriteFrameByName("two");
    // Stands for a user of the frame. After this, "two" has a holder besides the cache and "one"
    // has none.
    inUse->retain();
    // References waiting in the pool would count as use and keep "one" in the cache, so they must
    // go before the sweep.
    PoolManager::getInstance()->getCurrentPool()->clear();
    _cache->removeUnusedSpriteFrames();
    EXPECT_EQ(_cache->getSpriteFrameByName("one"), nullptr);
    EXPECT_EQ(_cache->getSpriteFrameByName("two"), inUse);
    // Losing even one frame makes the sheet count as not loaded. Otherwise the next load would be
    // skipped and "one" could not come back.
    EXPECT_FALSE(_cache->isSpriteFramesWithFileLoaded(file));
    _cache->addSpriteFramesWithFile(file);
    EXPECT_NE(_cache->getSpriteFrameByName("one"), nullptr);

    // By file: every frame the sheet names goes.
    _cache->removeSpriteFramesFromFile(file);
    EXPECT_EQ(_cache->getSpriteFrameByName("one"), nullptr);
    EXPECT_EQ(_cache->getSpriteFrameByName("two"), nullptr);
    EXPECT_FALSE(_cache->isSpriteFramesWithFileLoaded(file));
    // Only the retain above is left. The pool was cleared before the sweep, and the second load
    // kept this frame instead of making a new one.
    EXPECT_EQ(inUse->getReferenceCount(), 1u);
    inUse->release();

    // By texture: only the frames on that texture.
    Texture2D* texture = sheetTexture();
    writeImage("other.png", 8);
    Texture2D* other = Director::getInstance()->getTextureCache()->addImage(_folder.file("other.png"));
    // These frames are added one by one and belong to no sheet, so their texture is all that can
    // tell them apart in the removal below.
    _cache->addSpriteFrame(SpriteFrame::createWithTexture(texture, Rect(0, 0, 4, 4)), "on sheet");
    _cache->addSpriteFrame(SpriteFrame::createWithTexture(other, Rect(0, 0, 4, 4)), "elsewhere");
    _cache->removeSpriteFramesFromTexture(texture);
    EXPECT_EQ(_cache->getSpriteFrameByName("on sheet"), nullptr);
    EXPECT_NE(_cache->getSpriteFrameByName("elsewhere"), nullptr);
    _cache->removeSpriteFrames();
    EXPECT_EQ(_cache->getSpriteFrameByName("elsewhere"), nullptr);
}

TEST_F(SpriteFrameCacheTest, AliasesNameFramesUntilTheFrameGoes) {
    // Offset and rotation are left out, and the frame must load without them.
    ValueMap entry{{"spriteSize", text("{8,8}")},
                   {"spriteSourceSize", text("{8,8}")},
                   {"textureRect", text("{{0,0},{8,8}}")},
                   {"aliases", Value(ValueVector{text("hero"), text("player")})}};
    _cache->addSpriteFramesWithFileContent(std::string(),
                                           sheetTexture());  // an empty text is an empty dictionary: nothing happens
    const std::string file = writeSheet("aliases.plist", sheet(3, ValueMap{{"hero_01.png", Value(entry)}}));
    _cache->addSpriteFramesWithFile(file, sheetTexture());
    SpriteFrame* frame = _cache->getSpriteFrameByName("hero_01.png");
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(_cache->getSpriteFrameByName("hero"), frame);
    EXPECT_EQ(_cache->getSpriteFrameByName("player"), frame);

    // An alias stands for the frame's real name in a removal too, so this takes the frame away
    // from all three of its names.
    _cache->removeSpriteFrameByName("hero");
    EXPECT_EQ(_cache->getSpriteFrameByName("hero_01.png"), nullptr);
    EXPECT_EQ(_cache->getSpriteFrameByName("hero"), nullptr);
    // The alias stays: a frame stored again under the name is found through it.
    _cache->addSpriteFrame(SpriteFrame::createWithTexture(sheetTexture(), Rect(0, 0, 1, 1)), "hero_01.png");
    EXPECT_NE(_cache->getSpriteFrameByName("hero"), nullptr);
}

TEST_F(SpriteFrameCacheTest, NinePatchFramesRegisterTheirInsets) {
    // A transparent 16 x 16 sheet; the frame at (4, 4) carries markers in its
    // top row (x 7-8) and left column (y 6-9).
    std::vector<unsigned char> pixels(16 * 16 * 4, 0);
    // Sets the alpha byte, the last of a pixel's four. For (7, 4) that is (4 * 16 + 7) * 4 + 3 =
    // 287.
    const auto mark = [&pixels](int x, int y) { pixels[static_cast<size_t>((y * 16 + x) * 4 + 3)] = 255; };
    for (int x = 7; x <= 8; ++x) mark(x, 4);
    for (int y = 6; y <= 9; ++y) mark(4, y);
    auto* image = new Image();
    ASSERT_TRUE(image->initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), 16, 16, 8));
    ASSERT_TRUE(image->saveToFile(_folder.file("patch.png"), false));
    // The expected insets come from running the parser directly on the frame's area of the same
    // picture, so the test checks that the cache registers them and not how they are measured.
    const Rect insets = NinePatchImageParser(image, Rect(4, 4, 8, 8), false).parseCapInset();
    image->release();
    // Empty insets would make the marked frame look like the plain one and the last two checks
    // would prove nothing.
    ASSERT_GT(insets.size.width, 0.0f);

    // Both frames cover the same marked area, so only the ".9.png" ending can make the difference.
    const ValueMap frames{{"button.9.png", Value(framedEntry("{{4,4},{8,8}}", false, "{0,0}", "{8,8}"))},
                          {"plain.png", Value(framedEntry("{{4,4},{8,8}}", false, "{0,0}", "{8,8}"))}};
    _cache->addSpriteFramesWithFile(writeSheet("patch.plist", sheet(1, frames)));
    SpriteFrame* button = _cache->getSpriteFrameByName("button.9.png");
    SpriteFrame* plain = _cache->getSpriteFrameByName("plain.png");
    ASSERT_NE(button, nullptr);
    expectRect(button->getTexture()->getSpriteFrameCapInsets(button), insets);
    expectRect(plain->getTexture()->getSpriteFrameCapInsets(plain), Rect::ZERO);
}

TEST_F(SpriteFrameCacheTest, FormatThreeMeshes) {
    // Every entry describes a 10 x 10 sprite at (4, 4) and differs only in its three lists, so a
    // skipped frame can be put down to the list that was changed.
    const auto meshEntry = [](const char* vertices, const char* uvs, const char* triangles) {
        return Value(ValueMap{{"spriteSize", text("{10,10}")},
                              {"spriteSourceSize", text("{10,10}")},
                              {"textureRect", text("{{4,4},{10,10}}")},
                              {"vertices", text(vertices)},
                              {"verticesUV", text(uvs)},
                              {"triangles", text(triangles)},
                              {"anchor", text("{0.25,0.75}")}});
    };
    const ValueMap frames{
        {"mesh", meshEntry("0 0 10 0 10 10", "4 4 14 4 14 14", "0 1 2")},
        // A leading space is an empty piece, read as 0.
        {"leading space", meshEntry("0 0 10 0 10 10", "4 4 14 4 14 14", " 1 2")},
        {"odd vertex list", meshEntry("0 0 10 0 10", "4 4 14 4 14 14", "0 1 2")},
        {"short texture coordinates", meshEntry("0 0 10 0 10 10", "4 4 14 4", "0 1 2")},
        {"index past the vertices", meshEntry("0 0 10 0 10 10", "4 4 14 4 14 14", "0 1 3")},
        {"negative index", meshEntry("0 0 10 0 10 10", "4 4 14 4 14 14", "0 -1 2")},
    };
    // The stated height of 32 differs on purpose from the 64 of the real picture. Coordinates
    // divided by the texture's own size would come out wrong below.
    const std::string file = writeSheet("mesh.plist", sheet(3, frames, ValueMap{{"size", text("{64,32}")}}));
    _cache->addSpriteFramesWithFile(file, sheetTexture());

    SpriteFrame* frame = _cache->getSpriteFrameByName("mesh");
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->hasPolygonInfo());
    const PolygonInfo& mesh = frame->getPolygonInfo();
    ASSERT_EQ(mesh.getVertCount(), 3u);
    ASSERT_EQ(mesh.triangles.indexCount, 3);
    // y turned up within the untrimmed size; texture coordinates over the sheet's size.
    const Vec3 positions[] = {{0, 10, 0}, {10, 10, 0}, {10, 0, 0}};
    const Tex2F uvs[] = {{4.0f / 64, 4.0f / 32}, {14.0f / 64, 4.0f / 32}, {14.0f / 64, 14.0f / 32}};
    // The first vertex, (0, 0) in the list, comes out at y 10 - 0 = 10, and the last, (10, 10), at
    // y 0. Texture coordinates are not turned: 14 down gives 14 / 32 = 0.4375.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(mesh.triangles.verts[i].vertices, positions[i]);
        EXPECT_FLOAT_EQ(mesh.triangles.verts[i].texCoords.u, uvs[i].u);
        EXPECT_FLOAT_EQ(mesh.triangles.verts[i].texCoords.v, uvs[i].v);
        EXPECT_EQ(mesh.triangles.indices[i], i);
    }
    expectRect(mesh.getRect(), Rect(0, 0, 10, 10));
    EXPECT_EQ(frame->getAnchorPoint(), Vec2(0.25f, 0.75f));

    SpriteFrame* leading = _cache->getSpriteFrameByName("leading space");
    ASSERT_NE(leading, nullptr);
    EXPECT_EQ(leading->getPolygonInfo().triangles.indices[0], 0);

    // Five numbers leave the third vertex without a y, two texture points cannot serve three
    // vertices, and with three vertices an index must be 0 to 2. Such a frame is dropped whole,
    // unlike the oversized meshes of the next test, which keep their rectangle.
    for (const char* skipped :
         {"odd vertex list", "short texture coordinates", "index past the vertices", "negative index"}) {
        EXPECT_EQ(_cache->getSpriteFrameByName(skipped), nullptr) << skipped;
        EXPECT_TRUE(logged(std::string("frame '") + skipped + "' skipped")) << skipped;
    }
}

// A space-separated list of `count` integers counting up from 0 and wrapping at `wrap`.
std::string countingList(size_t count, size_t wrap) {
    std::string list;
    // Room for five digits and a space per number, enough for values up to 99999, so long lists do
    // not keep reallocating.
    list.reserve(count * 6);
    for (size_t i = 0; i < count; ++i) {
        if (i != 0) list += ' ';
        // With a count of 7 and a wrap of 3 the list reads 0 1 2 0 1 2 0.
        list += std::to_string(i % wrap);
    }
    return list;
}

TEST_F(SpriteFrameCacheTest, MeshesBeyondOneDrawAreKeptAsTheirRectangle) {
    struct Case {
        const char* name;
        size_t vertices;
        size_t indices;
        bool keepsMesh;
    };
    // One triangles command holds at most 65,536 vertices and 98,304 indices.
    const Case cases[] = {
        {"at both bounds", 65536, 98304, true},       {"too many indices", 65536, 196608, false},
        {"millions of indices", 3, 3000000, false},   {"indices past the bound, not whole triangles", 3, 99999, false},
        {"indices not whole triangles", 3, 7, false}, {"one vertex past the bound", 65537, 3, false},
    };
    ValueMap frames;
    for (const Case& c : cases) {
        // Two numbers per vertex, all below 60 and so inside the 64 x 64 sheet. The same text
        // serves as positions and as texture coordinates, which keeps the two lists equally long.
        const std::string vertices = countingList(c.vertices * 2, 60);
        // The index list wraps at the vertex count, so no index is out of range and a mesh can
        // only be refused for how many vertices or indices it has.
        frames[c.name] = Value(ValueMap{{"spriteSize", text("{10,10}")},
                                        {"spriteSourceSize", text("{10,10}")},
                                        {"textureRect", text("{{4,4},{10,10}}")},
                                        {"vertices", Value(vertices)},
                                        {"verticesUV", Value(vertices)},
                                        {"triangles", Value(countingList(c.indices, c.vertices))}});
    }
    _cache->addSpriteFramesWithFile(writeSheet("big.plist", sheet(3, frames, ValueMap{{"size", text("{64,64}")}})),
                                    sheetTexture());

    for (const Case& c : cases) {
        SpriteFrame* frame = _cache->getSpriteFrameByName(c.name);
        ASSERT_NE(frame, nullptr) << c.name;
        EXPECT_EQ(frame->hasPolygonInfo(), c.keepsMesh) << c.name;
        // The rectangle must be right in every case: a refused mesh costs the frame its polygon,
        // not its place in the cache.
        expectRect(frame->getRect(), Rect(4, 4, 10, 10));
        // Counts the lines instead of just finding one, so that a mesh with millions of indices is
        // reported once and not once per index. The quotes keep a name from matching inside a
        // longer one.
        const auto lines = std::count_if(g_logLines.begin(), g_logLines.end(), [&](const std::string& line) {
            return line.find(std::string("frame '") + c.name + "'") != std::string::npos;
        });
        EXPECT_EQ(lines, c.keepsMesh ? 0 : 1) << c.name;
    }
    const PolygonInfo& atBounds = _cache->getSpriteFrameByName("at both bounds")->getPolygonInfo();
    EXPECT_EQ(atBounds.getVertCount(), 65536u);
    // 98,304 is more than 65,535, so an index count cut down to 16 bits would show here.
    EXPECT_EQ(atBounds.triangles.indexCount, 98304);
}

}  // namespace
}  // namespace stage2d
