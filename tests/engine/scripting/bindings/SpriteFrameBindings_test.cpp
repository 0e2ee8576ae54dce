/*
 * Checks from Lua how sprite frames, animations, polygon meshes and their caches are created,
 * converted and refused. Set-up writes a picture and a matching sheet to the scratch folder, and
 * the scripts load them from there, so the numbers in the assertions follow from the pixels and
 * rectangles built here. An empty string from run means the snippet's assertions held; otherwise
 * the exact error text is compared. The caches are shared instances that would outlive a test, so
 * tear-down destroys them in a fixed order after Lua has collected its garbage.
 */
#include "GLBindingFixture.h"
#include "foundation/base/AutoreleasePool.h"
#include "platform/FileUtils.h"
#include "renderer/core/Configuration.h"
#include "renderer/gl/GLStateCache.h"
#include "renderer/image/Image.h"
#include "scene/director/Director.h"
#include "scene/sprite/AnimationCache.h"
#include "scene/sprite/SpriteFrameCache.h"
#include "support/GLContext.h"

namespace {

using stage2d::Value;
using stage2d::ValueMap;

// Sprite frames, animations, polygon meshes and their caches from scripts, on
// a real GL context: a 32 x 32 picture with a transparent border, and a sheet
// "sheet.plist" naming frames "a" and "b" in it.
class SpriteFrameBindingTest : public GLBindingTest {
protected:
    void SetUp() override {
        GLBindingTest::SetUp();
        if (HasFatalFailure()) return;
        // Starts as opaque white, four bytes to a pixel, 4096 bytes in all; the loop below then
        // clears alpha bytes only.
        std::vector<unsigned char> pixels(32 * 32 * 4, 255);
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                // Columns and rows 6 to 25 stay opaque, a square of 20 x 20 = 400 pixels. The
                // polygon test relies on that number. The alpha byte is the fourth of its pixel:
                // for x = 6, y = 0 the index is 6 * 4 + 3 = 27.
                if (x < 6 || y < 6 || x >= 26 || y >= 26) pixels[static_cast<size_t>((y * 32 + x) * 4 + 3)] = 0;
            }
        }
        auto* image = new stage2d::Image;
        ASSERT_TRUE(image->initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), 32, 32, 8));
        // The transparent border has to survive in the file, because the polygon test traces the
        // outline from this picture.
        ASSERT_TRUE(image->saveToFile((root / "scratch" / "sheet.png").string(), false));
        // Gives up the reference that came with new. The scripts work from the file on disk, not
        // from this object.
        image->release();
        // Rectangles and sizes are stored as strings in the sheet, with the position first and the
        // size second.
        const auto frame = [](const char* rect) {
            return Value(ValueMap{{"frame", Value(rect)}, {"sourceSize", Value("{16,16}")}});
        };
        // The frames lie side by side, a at x = 0 and b at x = 16, which is the 16 that the cache
        // test reads back. The metadata names no picture, so a load without a texture has only the
        // sheet's own path to go by; keep the base name "sheet" the same for both files.
        const ValueMap sheet{
            {"frames", Value(ValueMap{{"a", frame("{{0,0},{16,16}}")}, {"b", frame("{{16,0},{16,16}}")}})},
            {"metadata", Value(ValueMap{{"format", Value(1)}})}};
        ASSERT_TRUE(
            stage2d::FileUtils::getInstance()->writeValueMapToFile(sheet, (root / "scratch" / "sheet.plist").string()));
    }
    // The order matters. Lua goes first so that finalizers of unreachable objects run while the
    // engine's shared objects still exist. The caches follow, then the pool, so that whatever
    // their destruction leaves in the pool is let go as well. The director comes after them.
    void TearDown() override {
        lua_gc(L, LUA_GCCOLLECT, 0);
        stage2d::AnimationCache::destroyInstance();
        stage2d::SpriteFrameCache::destroyInstance();
        stage2d::PoolManager::getInstance()->getCurrentPool()->clear();
        // Asking hasInstance first avoids calling getInstance when there is no director to
        // release.
        if (stage2d::Director::hasInstance()) stage2d::Director::getInstance()->release();
        // GL may hand out the name of a deleted texture again, so bindings remembered from this
        // test could wrongly match a new texture in the next one.
        stage2d::GL::invalidateStateCache();
    }
};

TEST_F(SpriteFrameBindingTest, SpriteFramesPickTheirFormByArguments) {
    // A frame made from a texture and a rectangle is unrotated; the five-argument form adds
    // rotation, offset and original size. The offset of -1 shows that negative values survive the
    // conversion from a Lua table. Frames built by a create function have no anchor point until
    // one is set. rawequal checks that a setter returns the very same Lua object, while clone must
    // return a different one with the rotation copied.
    EXPECT_EQ(run("local t = cc.Director:getInstance():getTextureCache():addImage(scratch .. '/sheet.png')\n"
                  "local f = cc.SpriteFrame:createWithTexture(t, {x = 1, y = 2, width = 3, height = 4})\n"
                  "assert(tolua.type(f) == 'cc.SpriteFrame' and rawequal(f:getTexture(), t))\n"
                  "local r = f:getRectInPixels()\n"
                  "assert(r.x == 1 and r.y == 2 and r.width == 3 and r.height == 4 and not f:isRotated())\n"
                  "local g = cc.SpriteFrame:createWithTexture(t, {x = 0, y = 0, width = 8, height = 8}, true,\n"
                  "                                           {x = 1, y = -1}, {width = 9, height = 10})\n"
                  "assert(g:isRotated() and g:getOffsetInPixels().y == -1 and g:getOriginalSize().height == 10)\n"
                  "assert(not g:hasAnchorPoint() and rawequal(g:setAnchorPoint({x = 0.5, y = 0.25}), g))\n"
                  "assert(g:hasAnchorPoint() and g:getAnchorPoint().y == 0.25)\n"
                  "assert(g:clone() ~= g and g:clone():isRotated())\n"
                  // The two-argument form keeps a frame for a missing file; the full form does not.
                  "assert(cc.SpriteFrame:create('none.png', {x = 0, y = 0, width = 1, height = 1}) ~= nil)\n"
                  "assert(cc.SpriteFrame:create('none.png', {x = 0, y = 0, width = 1, height = 1}, false,\n"
                  "                             {x = 0, y = 0}, {width = 1, height = 1}) == nil)\n"
                  "assert(cc.SpriteFrame:new():initWithTexture(t, {x = 0, y = 0, width = 2, height = 2}))\n"
                  // Made by its constructor alone: zero anchor and centre, both present.
                  "assert(cc.SpriteFrame:new():hasCenterRect() and cc.SpriteFrame:new():hasAnchorPoint())"),
              "");
    // Six arguments fit no form. The message names 2, although the five-argument form is accepted
    // too.
    EXPECT_EQ(run("cc.SpriteFrame:create(1, 2, 3, 4, 5, 6)"),
              "cc.SpriteFrame:create has wrong number of arguments: 6, was expecting 2");
    // The script calls new, but the message gives the constructor's name, which repeats the class.
    EXPECT_EQ(run("cc.SpriteFrame:new(1)"),
              "cc.SpriteFrame:SpriteFrame has wrong number of arguments: 1, was expecting 0 \n");
}

TEST_F(SpriteFrameBindingTest, AnimationsTakeOnlyFramesOfTheirKind) {
    // Two of the five entries are frames, so the duration is 2 * 0.1 = 0.2, compared with a
    // tolerance because 0.1 has no exact binary form. With a delay of 0.5 the two steps give
    // exactly 1 and plain equality will do. The table from getFrames can be passed straight back
    // to create. Changing i1 must not reach the stored user information, which is why a third call
    // still reads 'hit'.
    EXPECT_EQ(run("local t = cc.Director:getInstance():getTextureCache():addImage(scratch .. '/sheet.png')\n"
                  "local function frame() return cc.SpriteFrame:createWithTexture(t, {x = 0, y = 0, width = 4, height "
                  "= 4}) end\n"
                  "local f1, f2 = frame(), frame()\n"
                  // Numbers, strings and nodes among the frames are left out.
                  "local a = cc.Animation:createWithSpriteFrames({1, f1, 'x', cc.Node:create(), f2}, 0.1)\n"
                  "local frames = a:getFrames()\n"
                  "assert(#frames == 2 and tolua.type(frames[1]) == 'cc.AnimationFrame')\n"
                  "assert(rawequal(frames[1]:getSpriteFrame(), f1) and rawequal(frames[2]:getSpriteFrame(), f2))\n"
                  "assert(a:getLoops() == 1 and math.abs(a:getDuration() - 0.2) < 1e-6)\n"
                  "local empty = cc.Animation:createWithSpriteFrames({})\n"
                  "assert(#empty:getFrames() == 0 and empty:getLoops() == 1 and empty:getDelayPerUnit() == 0)\n"
                  "assert(#cc.Animation:create():getFrames() == 0)\n"
                  "local steps = cc.Animation:create(frames, 0.5)\n"
                  "assert(steps:getLoops() == 1 and steps:getTotalDelayUnits() == 2 and steps:getDuration() == 1)\n"
                  "assert(cc.Animation:create(frames, 0.5, 3):getLoops() == 3)\n"
                  // User information: a new table on each call.
                  "local step = cc.AnimationFrame:create(f1, 2, {sound = 'hit'})\n"
                  "local i1, i2 = step:getUserInfo(), step:getUserInfo()\n"
                  "assert(i1 ~= i2 and i1.sound == 'hit' and i2.sound == 'hit')\n"
                  "i1.sound = 'changed'\n"
                  "assert(step:getUserInfo().sound == 'hit')\n"
                  "assert(rawequal(a:setFrames({step, 'x'}), a) and #a:getFrames() == 1)"),
              "");
    // create takes no arguments, or frames with a delay and optionally a loop count. A table alone
    // is refused even when empty, unlike createWithSpriteFrames({}) above.
    EXPECT_EQ(run("cc.Animation:create({})"), "cc.Animation:create has wrong number of arguments: 1, was expecting 0");
    // Wrong entries inside the table are skipped, but an argument that is not a table at all is an
    // error.
    EXPECT_EQ(run("cc.Animation:createWithSpriteFrames(3)"),
              "invalid arguments in function 'lua_stage2d_Animation_createWithSpriteFrames'");
}

// Meshes and generators have no retain method: they are not reference counted, and Lua's collector
// decides when they go. The explicit collections make that happen inside the test. Assigning a
// wrong value to a field raises no error but resets it: nil turns the file name into '' and a
// number turns the rectangle into zeros. The traced area must lie above the 400 opaque pixels and
// below the full 32 * 32 = 1024; the part is bounded by 16 * 16 = 256.
TEST_F(SpriteFrameBindingTest, PolygonMeshesBelongToTheirScripts) {
    EXPECT_EQ(run("local mesh = cc.PolygonInfo:new()\n"
                  "assert(tolua.type(mesh) == 'cc.PolygonInfo' and mesh.retain == nil)\n"
                  "assert(mesh:getVertCount() == 0 and mesh:getTrianglesCount() == 0 and mesh:getArea() == 0)\n"
                  "mesh.filename = 'a.png'\n"
                  "assert(mesh.filename == 'a.png' and mesh:getFilename() == 'a.png')\n"
                  "mesh.filename = nil\n"
                  "assert(mesh.filename == '')\n"
                  "mesh.rect = {x = 1, y = 2, width = 3, height = 4}\n"
                  "assert(mesh:getRect().width == 3 and mesh.rect.height == 4)\n"
                  "mesh.rect = 3\n"
                  "local r = mesh.rect\n"
                  "assert(r.x == 0 and r.y == 0 and r.width == 0 and r.height == 0)\n"
                  "mesh = nil\n"
                  "collectgarbage()\n"
                  // Traced from the picture: smaller than its 32 x 32 rectangle.
                  "local traced = cc.AutoPolygon:generatePolygon(scratch .. '/sheet.png')\n"
                  "assert(tolua.type(traced) == 'cc.PolygonInfo' and traced:getTrianglesCount() > 0)\n"
                  "assert(traced:getArea() > 400 and traced:getArea() < 32 * 32)\n"
                  "assert(traced.filename == scratch .. '/sheet.png' and traced.rect.width == 32)\n"
                  "local part = cc.AutoPolygon:generatePolygon(scratch .. '/sheet.png', {x = 0, y = 0, width = 16, "
                  "height = 16}, 1, 10)\n"
                  "assert(part.rect.width == 16 and part:getArea() <= 16 * 16)\n"
                  "local generator = cc.AutoPolygon:new(scratch .. '/sheet.png')\n"
                  "assert(tolua.type(generator) == 'cc.AutoPolygon' and generator.retain == nil)\n"
                  "traced, part, generator = nil\n"
                  "collectgarbage()"),
              "");
    // A mesh is not a quad, so the argument is refused by its type even though the count is right.
    EXPECT_EQ(run("cc.PolygonInfo:new():setQuad(cc.PolygonInfo:new())"),
              "invalid arguments in function 'lua_stage2d_PolygonInfo_setQuad'");
    EXPECT_EQ(run("cc.PolygonInfo:new():setQuads(1)"),
              "cc.PolygonInfo:setQuads has wrong number of arguments: 1, was expecting 2 \n");
    // This text ends in a newline followed by a space, the reverse of the other count messages,
    // and the comparison is exact.
    EXPECT_EQ(run("cc.AutoPolygon:generatePolygon()"),
              "cc.AutoPolygon:generatePolygon has wrong number of arguments: 0, was expecting 1\n ");
    // The optional second argument must be a rectangle when it is given; a string there is an
    // error, not a request for the default.
    EXPECT_EQ(run("cc.AutoPolygon:generatePolygon('a.png', 'not a rect')"),
              "invalid arguments in function 'lua_stage2d_AutoPolygon_generatePolygon'");
    EXPECT_EQ(run("cc.AutoPolygon:new()"),
              "cc.AutoPolygon:AutoPolygon has wrong number of arguments: 0, was expecting 1 \n");
}

TEST_F(SpriteFrameBindingTest, CachesFromScripts) {
    // The steps build on one another. The sheet added with nil counts as read but yields no
    // frames, so it is removed before being added again with a real texture. Removing 'a' leaves
    // 'b' alone, and after a full removal the sheet's path is enough to bring 'a' back. The
    // dictionary names 'b' and the unknown 'zz', which is dropped, leaving one frame. A cache made
    // with new shares nothing with the shared instance. Once the shared caches are destroyed, new
    // instances start empty.
    EXPECT_EQ(run("local cache = cc.SpriteFrameCache:getInstance()\n"
                  "assert(rawequal(cache, cc.SpriteFrameCache:getInstance()))\n"
                  "local sheet = scratch .. '/sheet.plist'\n"
                  // nil as the texture is the empty file name: nothing loads, the sheet counts as read.
                  "assert(rawequal(cache:addSpriteFrames(sheet, nil), cache))\n"
                  "assert(cache:isSpriteFramesWithFileLoaded(sheet) and cache:getSpriteFrame('a') == nil)\n"
                  "cache:removeSpriteFramesFromFile(sheet)\n"
                  "local t = cc.Director:getInstance():getTextureCache():addImage(scratch .. '/sheet.png')\n"
                  "cache:addSpriteFrames(sheet, t)\n"
                  "assert(rawequal(cache:getSpriteFrame('a'):getTexture(), t))\n"
                  "assert(cache:getSpriteFrame('b'):getRectInPixels().x == 16)\n"
                  "cache:removeSpriteFrameByName('a')\n"
                  "assert(cache:getSpriteFrame('a') == nil and cache:getSpriteFrame('b') ~= nil)\n"
                  "cache:removeSpriteFrames()\n"
                  "cache:addSpriteFrames(sheet)\n"
                  "assert(cache:getSpriteFrame('a') ~= nil)\n"
                  "local animations = cc.AnimationCache:getInstance()\n"
                  "local walk = cc.Animation:createWithSpriteFrames({cache:getSpriteFrame('a'), "
                  "cache:getSpriteFrame('b')}, 0.2)\n"
                  "animations:addAnimation(walk, 'walk')\n"
                  "assert(rawequal(animations:getAnimation('walk'), walk) and animations:getAnimation('run') == nil)\n"
                  "local own = cc.AnimationCache:new()\n"
                  "assert(not rawequal(own, animations) and own:getAnimation('walk') == nil)\n"
                  "animations:addAnimationsWithDictionary({animations = {run = {frames = {'b', 'zz'}, delay = 0.5}}}, "
                  "sheet)\n"
                  "assert(#animations:getAnimation('run'):getFrames() == 1)\n"
                  "animations:removeAnimation('run')\n"
                  "assert(animations:getAnimation('run') == nil)\n"
                  // Destroyed from a script: the old proxy is refused, the next one is a new cache.
                  "assert(rawequal(cc.SpriteFrameCache:destroyInstance(), cc.SpriteFrameCache))\n"
                  "assert(not pcall(cache.getSpriteFrame, cache, 'a'))\n"
                  "assert(cc.SpriteFrameCache:getInstance():getSpriteFrame('a') == nil)\n"
                  "cc.AnimationCache:destroyInstance()\n"
                  "assert(cc.AnimationCache:getInstance():getAnimation('walk') == nil)"),
              "");
    // The script's short name and the name in the message differ: addSpriteFrames reports itself
    // as addSpriteFramesWithFile. The two checks below show the same for getSpriteFrame and
    // addAnimations.
    EXPECT_EQ(run("cc.SpriteFrameCache:getInstance():addSpriteFrames()"),
              "cc.SpriteFrameCache:addSpriteFramesWithFile has wrong number of arguments: 0, was expecting 2 \n");
    EXPECT_EQ(run("cc.SpriteFrameCache:getInstance():getSpriteFrame({})"),
              "invalid arguments in function 'lua_stage2d_SpriteFrameCache_getSpriteFrameByName'");
    EXPECT_EQ(run("cc.AnimationCache:getInstance():addAnimations()"),
              "cc.AnimationCache:addAnimationsWithFile has wrong number of arguments: 0, was expecting 1 \n");
}

}  // namespace
