/*
 * Runs short Lua snippets against the sprite and sprite batch bindings and compares the text that
 * comes back. A snippet checks its own results with assert, so an empty string means it ran to its
 * end, while the refusal checks expect the exact error text, trailing spaces and newlines
 * included. Snippets reach the picture through the Lua global scratch. Where the result lies
 * outside Lua, as with reference counts and GL texture state, a snippet leaves its object in a Lua
 * global and the C++ side fetches it with global<T>() to inspect it.
 */
#include "GLBindingFixture.h"
#include "foundation/base/AutoreleasePool.h"
#include "renderer/gl/GLStateCache.h"
#include "renderer/image/Image.h"
#include "renderer/texture/Texture2D.h"
#include "renderer/texture/TextureCache.h"
#include "renderer/core/Configuration.h"
#include "scene/director/Director.h"
#include "scene/sprite/Sprite.h"
#include "scene/sprite/SpriteBatchNode.h"
#include "support/GLContext.h"

namespace {

// Sprites and sprite batches from scripts, on a real GL context, with a
// 4 x 2 picture at scratch/a.png.
class SpriteBindingTest : public GLBindingTest {
protected:
    void SetUp() override {
        GLBindingTest::SetUp();
        // A failed ASSERT in the base set-up returns from that function alone, so without this
        // check the set-up would carry on with a half-made fixture.
        if (HasFatalFailure()) return;
        // The sides differ in length so that a swapped width and height shows up as 2 x 4.
        ASSERT_NO_FATAL_FAILURE(writeWhitePicture("a.png", 4, 2));
    }
};

TEST_F(SpriteBindingTest, SpritesFromFilesTexturesAndFrames) {
    // The steps share one sprite and depend on their order. setTexture(nil) puts a texture 2
    // pixels wide in place of t, and setting the path again must give back the same object t, not
    // a second load. The rotated rectangle then comes with its own size, so the content width is 3
    // although the rectangle is 2 wide. The resource type needs the math.type check as well,
    // because 0 == 0.0 holds in Lua and equality alone would not notice a change from float to
    // integer.
    EXPECT_EQ(run("local s = cc.Sprite:create(scratch .. '/a.png')\n"
                  "assert(tolua.type(s) == 'cc.Sprite')\n"
                  "local size = s:getContentSize()\n"
                  "assert(size.width == 4 and size.height == 2)\n"
                  "local r = s:getTextureRect()\n"
                  "assert(r.x == 0 and r.width == 4 and r.height == 2 and not s:isTextureRectRotated())\n"
                  "assert(s:getResourceName() == scratch .. '/a.png')\n"
                  "assert(s:getResourceType() == 0 and math.type(s:getResourceType()) == 'float')\n"
                  "assert(rawequal(s:setFlippedX(true), s) and s:isFlippedX() and not s:isFlippedY())\n"
                  "local t = s:getTexture()\n"
                  "assert(tolua.type(t) == 'cc.Texture2D' and t:getPixelsWide() == 4)\n"
                  "local part = cc.Sprite:createWithTexture(t, {x = 1, y = 0, width = 2, height = 2})\n"
                  "assert(not part:isTextureRectRotated() and part:getTextureRect().x == 1)\n"
                  "assert(cc.Sprite:createWithTexture(t, {x = 0, y = 0, width = 2, height = 1}, "
                  "true):isTextureRectRotated())\n"
                  "assert(cc.Sprite:createWithSpriteFrameName('missing.png') == nil)\n"
                  "assert(cc.Sprite:createWithSpriteFrame(nil) == nil)\n"
                  "s:setTexture(nil)\n"
                  "assert(s:getTexture() ~= t and s:getTexture():getPixelsWide() == 2)\n"
                  "s:setTexture(scratch .. '/a.png')\n"
                  "assert(s:getTexture() == t)\n"
                  "s:setTextureRect({x = 0, y = 0, width = 2, height = 2}, true, {width = 3, height = 3})\n"
                  "assert(s:isTextureRectRotated() and s:getContentSize().width == 3)\n"
                  "s:setCenterRectNormalized({x = 0.25, y = 0.25, width = 0.5, height = 0.5})\n"
                  "local c = s:getCenterRectNormalized()\n"
                  "assert(c.x == 0.25 and c.width == 0.5)\n"
                  "assert(s:getBatchNode() == nil and s:getAtlasIndex() == -1 and s:getTextureAtlas() == nil)\n"
                  "local b = s:getBlendFunc()\n"
                  "assert(b.src == 1 and b.dst == 771)\n"
                  "local fresh = cc.Sprite:new()\n"
                  "assert(fresh:getTexture() == nil)\n"
                  "assert(fresh:initWithTexture(t, {x = 0, y = 0, width = 1, height = 1}, false))\n"
                  "assert(fresh:getContentSize().width == 1)\n"
                  "assert(fresh:initWithFile(scratch .. '/a.png') and not fresh:initWithFile(scratch .. '/none.png'))\n"
                  "assert(not fresh:initWithSpriteFrameName('') and not fresh:initWithSpriteFrame(nil))\n"
                  "assert(not fresh:isFrameDisplayed(nil))"),
              "");
    EXPECT_EQ(run("cc.Sprite:new(1)"), "cc.Sprite:Sprite has wrong number of arguments: 1, was expecting 0 \n");
    // Two arguments fall between the form with one, which the message names, and the form with
    // three used above.
    EXPECT_EQ(run("cc.Sprite:create():setTextureRect({x = 0, y = 0, width = 1, height = 1}, true)"),
              "cc.Sprite:setTextureRect has wrong number of arguments: 2, was expecting 1 \n");
    // A string in a pair of arguments is reported as a wrong count, not as a wrong type, and the
    // message names the three-argument form.
    EXPECT_EQ(run("local s = cc.Sprite:create()\n"
                  "s:initWithTexture(s:getTexture(), 'x')"),
              "cc.Sprite:initWithTexture has wrong number of arguments: 2, was expecting 3 \n");
    // Given and expected counts are both 1 here: the number is refused because it is not a
    // texture, yet the text still speaks of the count.
    EXPECT_EQ(run("cc.Sprite:createWithTexture(1)"),
              "cc.Sprite:createWithTexture has wrong number of arguments: 1, was expecting 1");
    // With the right count and a wrong type, this binding names its C function instead of counting
    // arguments.
    EXPECT_EQ(run("cc.Sprite:create():setFlippedX('x')"),
              "invalid arguments in function 'lua_stage2d_Sprite_setFlippedX'");
    // Called with a dot so that a plain node can be passed as self. Self is argument #1 in the
    // message, and a node is refused because cc.Sprite is the derived class, not the other way
    // round.
    EXPECT_EQ(run("cc.Sprite.setFlippedX(cc.Node:create(), true)"),
              "error in function 'lua_stage2d_Sprite_setFlippedX'.\n     argument #1 is 'cc.Node'; 'cc.Sprite' "
              "expected.\n");
}

// The create function picks its form by count and type: nothing, a file name, a file name with a
// rectangle, or a mesh. An explicit nil still counts as an argument, so create(nil) returns nil
// where create() returns a sprite. Giving a mesh to an existing sprite with setPolygonInfo leaves
// its content size alone, hence the width of 0 there against 4 for the sprite created from the
// same mesh.
TEST_F(SpriteBindingTest, TheHandWrittenCreateAndPolygonFunctions) {
    EXPECT_EQ(run("assert(tolua.type(cc.Sprite:create()) == 'cc.Sprite')\n"
                  "assert(cc.Sprite:create(nil) == nil and cc.Sprite:create(scratch .. '/none.png') == nil)\n"
                  "local s = cc.Sprite:create(scratch .. '/a.png', {x = 2, y = 0, width = 2, height = 1})\n"
                  "assert(s:getTextureRect().x == 2 and s:getContentSize().height == 1)"),
              "");
    // A traced mesh: the sprite draws it and takes its size from the mesh's rectangle.
    EXPECT_EQ(run("local info = cc.AutoPolygon:generatePolygon(scratch .. '/a.png')\n"
                  "assert(tolua.type(info) == 'cc.PolygonInfo')\n"
                  "local s = cc.Sprite:create(info)\n"
                  "assert(tolua.type(s) == 'cc.Sprite' and s:getContentSize().width == 4)\n"
                  "local other = cc.Sprite:create()\n"
                  "assert(rawequal(other:setPolygonInfo(info), other))\n"
                  "assert(other:getContentSize().width == 0)\n"
                  "assert(cc.Sprite:new():initWithPolygon(info))"),
              "");
    // The create rows end in "expecting 2" whatever was passed, even when two arguments were given
    // and the second is merely not a rectangle. The mesh functions keep two messages apart: one
    // for a wrong count, another for nil or an object of the wrong class.
    const struct {
        const char* code;
        const char* error;
    } refusals[] = {
        {"cc.Sprite:create({})", "cc.Sprite:create has wrong number of arguments: 1, was expecting 2"},
        {"cc.Sprite:create(scratch .. '/a.png', 'x')",
         "cc.Sprite:create has wrong number of arguments: 2, was expecting 2"},
        {"cc.Sprite:create(1, 2, 3)", "cc.Sprite:create has wrong number of arguments: 3, was expecting 2"},
        {"cc.Sprite:create():initWithPolygon(nil)",
         "invalid arguments in function 'lua_stage2d_Sprite_initWithPolygon'"},
        {"cc.Sprite:create():initWithPolygon()",
         "cc.Sprite:initWithPolygon has wrong number of arguments: 0, was expecting 1 \n"},
        {"cc.Sprite:create():setPolygonInfo(cc.Node:create())",
         "invalid arguments in function 'lua_stage2d_Sprite_setPolygonInfo'"},
    };
    // The snippet is printed on failure because the loop shares one source line between the rows.
    for (const auto& refusal : refusals) EXPECT_EQ(run(refusal.code), refusal.error) << refusal.code;
}

// Follows the order of a batch's sprite list and then who owns the sprites. The nested sprite is
// added last, so the list reads first, second, nested; sorting moves it behind its parent, giving
// first 0, nested 1, second 2. That is why the highest index within first is 1 and second ends at
// 2. A plain node is turned away and keeps no parent. The names batch, first and second are Lua
// globals because the C++ checks below read them.
TEST_F(SpriteBindingTest, BatchesListTheirSpritesWithoutKeepingThem) {
    EXPECT_EQ(
        run("batch = cc.SpriteBatchNode:create(scratch .. '/a.png')\n"
            "assert(tolua.type(batch) == 'cc.SpriteBatchNode')\n"
            "local t = batch:getTexture()\n"
            "first = cc.Sprite:createWithTexture(t)\n"
            "second = cc.Sprite:createWithTexture(t)\n"
            "batch:addChild(first)\n"
            "batch:addChild(second)\n"
            "first:addChild(cc.Sprite:createWithTexture(t))\n"
            "assert(first:getBatchNode() == batch and first:getAtlasIndex() == 0)\n"
            "local list = batch:getDescendants()\n"
            "assert(#list == 3 and list[1] == first and list[2] == second)\n"  // a late child comes last until the next
                                                                               // sort
            "batch:sortAllChildren()\n"
            "list = batch:getDescendants()\n"
            "assert(list[3] == second and second:getAtlasIndex() == 2)\n"
            "assert(#batch:getDescendants() == 3)\n"
            "assert(batch:highestAtlasIndexInChild(first) == 1 and batch:lowestAtlasIndexInChild(nil) == -1)\n"
            "local plain = cc.Node:create()\n"
            "batch:addChild(plain)\n"
            "assert(plain:getParent() == nil)\n"
            "batch:removeSpriteFromAtlas(nil)\n"
            "batch:reserveCapacity(100)\n"
            "batch:increaseAtlasCapacity()\n"
            "local empty = cc.SpriteBatchNode:new()\n"
            "empty:appendChild(cc.Sprite:create())\n"
            "empty:increaseAtlasCapacity()\n"
            "assert(empty:getTexture() == nil and #empty:getDescendants() == 0)\n"
            "assert(cc.SpriteBatchNode:create(scratch .. '/none.png') == nil)\n"
            "assert(cc.SpriteBatchNode:createWithTexture(t, 5):getDescription() == '<SpriteBatchNode | tag = -1>')"),
        "");
    // Listing twice took no reference: once the pool lets go, only the batch
    // (kept here as a scene would keep it) holds the sprites.
    auto* batch = global<stage2d::SpriteBatchNode>("batch");
    // Must come before the pool is cleared, since otherwise the batch could go with it and take
    // the sprites along.
    batch->retain();
    stage2d::PoolManager::getInstance()->getCurrentPool()->clear();
    // The snippet listed the descendants three times. One leaked reference per listing would make
    // this 4 instead of 1.
    EXPECT_EQ(global<stage2d::Sprite>("first")->getReferenceCount(), 1u);
    EXPECT_EQ(global<stage2d::Sprite>("second")->getReferenceCount(), 1u);
    EXPECT_EQ(run("batch:getDescendants(1)"),
              "cc.SpriteBatchNode:getDescendants has wrong number of arguments: 1, was expecting 0 \n");
    // Removing the children empties the whole list, nested sprite included. The batch held the
    // last reference to first and second, so those Lua globals must not be used from here on.
    EXPECT_EQ(run("batch:removeAllChildrenWithCleanup(true)\n"
                  "assert(#batch:getDescendants() == 0)"),
              "");
    // Balances the retain above; the batch pointer must not be used after it.
    batch->release();
}

// Four different values show which argument lands where: 9728 is the minifying filter, 9729 the
// magnifying filter, 33071 the horizontal wrap and 10497 the vertical wrap. If two were swapped,
// two of the checks below would fail. The call itself returns nothing, which compares equal to
// nil.
TEST_F(SpriteBindingTest, TextureParametersFromFourNumbers) {
    EXPECT_EQ(run("sprite = cc.Sprite:create(scratch .. '/a.png')\n"
                  "assert(sprite:getTexture():setTexParameters(9728, 9729, 33071, 10497) == nil)"),
              "");
    auto* texture = global<stage2d::Sprite>("sprite")->getTexture();
    // The queries below read whichever texture is bound to the target, so the sprite's own must be
    // bound first.
    glBindTexture(GL_TEXTURE_2D, texture->getName());
    // One variable serves the four queries. Each expected value differs from the one before it, so
    // a query that wrote nothing would leave a stale value and fail its check.
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
    EXPECT_EQ(value, GL_NEAREST);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &value);
    EXPECT_EQ(value, GL_LINEAR);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
    EXPECT_EQ(value, GL_CLAMP_TO_EDGE);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &value);
    EXPECT_EQ(value, GL_REPEAT);
    // Leaves no texture bound to this target for the code that runs next.
    glBindTexture(GL_TEXTURE_2D, 0);
    // This binding words its message in its own way, without the cc. prefix, so the text can't be
    // shared with the checks above.
    EXPECT_EQ(run("sprite:getTexture():setTexParameters(1, 2, 3)"),
              "'setTexParameters' function of Texture2D wrong number of arguments: 3, was expecting 4\n");
}

}  // namespace
