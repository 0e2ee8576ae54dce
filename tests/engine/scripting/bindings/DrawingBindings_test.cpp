/*
 * Drives the drawing classes from Lua on a real GL context and checks the outcome at three depths:
 * the vertices stored in a draw node, the pixels in an offscreen target, and the renderer's count
 * of drawn vertices. Scripts run through `run`, whose result is empty on success and the error
 * text otherwise. Names shared between scripts have to be Lua globals, because each call is a
 * chunk of its own. The immediate-drawing tests also connect the GL layer to the director's
 * projection and disconnect it before they end.
 */
#include <array>
#include <cstdint>
#include <string>

#include "GLProgramBindingFixture.h"
#include "foundation/base/AutoreleasePool.h"
#include "platform/FileUtils.h"
#include "renderer/core/Renderer.h"
#include "renderer/gl/GLEnvironment.h"
#include "renderer/gl/GLProgramCache.h"
#include "renderer/gl/GLStateCache.h"
#include "renderer/gl/ProgramStateCache.h"
#include "renderer/texture/TextureCache.h"
#include "scene/clipping/ClippingNode.h"
#include "scene/clipping/ClippingRectangleNode.h"
#include "scene/director/Director.h"
#include "scene/draw/DrawNode.h"
#include "scene/draw/DrawPrimitives.h"
#include "scene/rendertexture/RenderTexture.h"
#include "scene/sprite/Sprite.h"
#include "support/GLContext.h"

namespace {

using stage2d::DrawNode;

// Draw nodes, clipping nodes, protected nodes and render textures from
// scripts, on a real GL context (draw nodes and render textures make GL
// objects). `draw` is a draw node made by create.
class DrawingBindingTest : public GLProgramBindingTest {
protected:
    // The base fixture comes first because the script needs its Lua state.
    void SetUp() override {
        GLProgramBindingTest::SetUp();
        ASSERT_EQ(run("draw = cc.DrawNode:create()"), "");
    }
    // The order matters: emptying the Lua stack and dropping `draw` leaves the collector free to
    // take the proxies, then the queued commands, the pool and the cached textures go. The base
    // class comes last, since the first steps still use `L`.
    void TearDown() override {
        lua_settop(L, 0);
        run("draw = nil collectgarbage()");
        // Render textures queue commands that no frame renders here.
        stage2d::Director::getInstance()->getRenderer()->clean();
        stage2d::PoolManager::getInstance()->getCurrentPool()->clear();
        stage2d::Director::getInstance()->getTextureCache()->removeAllTextures();
        GLProgramBindingTest::TearDown();
    }
    // Looks the global up on each call, so it gives whatever node the scripts have in `draw` at
    // that moment.
    DrawNode* drawNode() { return global<DrawNode>("draw", "cc.DrawNode"); }
};

// One failing script and the exact text it must produce, line endings included.
struct Case {
    const char* code;
    const char* error;
};

TEST_F(DrawingBindingTest, DrawNodeFunctionsPickTheirFormsByCount) {
    // drawRect takes four corners or two opposite ones before the colour, and drawCircle takes six
    // arguments or eight with the x and y scales. The number of arguments is what separates the
    // forms.
    EXPECT_EQ(run("assert(tolua.type(draw) == 'cc.DrawNode')\n"
                  "assert(draw:getLineWidth() == 2)\n"
                  "assert(cc.DrawNode:create(5):getLineWidth() == 5)\n"
                  "assert(cc.DrawNode:new():getLineWidth() == 2 and cc.DrawNode:new(3):getLineWidth() == 3)\n"
                  "local red = {r = 1, g = 0, b = 0, a = 1}\n"
                  "assert(rawequal(draw:drawRect({x=0,y=0}, {x=4,y=0}, {x=4,y=4}, {x=0,y=4}, red), draw))\n"
                  "draw:drawRect({x=0,y=0}, {x=4,y=4}, red)\n"
                  "draw:drawCircle({x=0,y=0}, 1, 0, 4, false, red)\n"
                  "draw:drawCircle({x=0,y=0}, 1, 0, 4, true, 2, 3, red)\n"
                  "draw:drawSolidCircle({x=0,y=0}, 1, 0, 4, red)\n"
                  "draw:drawDot({x=1,y=1}, 2, red)\n"
                  "local b = draw:getBlendFunc() assert(b.src == 1 and b.dst == 771)"),
              "");
    DrawNode* node = drawNode();
    ASSERT_NE(node, nullptr);
    // Two rectangles (8 each) and two circles (10 without, 12 with the centre).
    EXPECT_EQ(node->getLineVertexCount(), 8u + 8u + 10u + 12u);
    // The second circle: scales 2 and 3, from (2, 0) to (0, 3).
    EXPECT_NEAR(node->getLineVertices()[26].vertices.x, 2.0f, 1e-5);
    // Index 26 is 8 + 8 + 10, the start of the second circle. With 4 segments the next point lies
    // a quarter turn on, where y is radius 1 times scale 3.
    EXPECT_NEAR(node->getLineVertices()[27].vertices.y, 3.0f, 1e-5);
    // The solid circle's four points make two triangles, and the dot adds 6 vertices for its
    // square.
    EXPECT_EQ(node->getTriangleVertexCount(), 3u * 2 + 6u);

    // `red` was a local of the earlier script, so it is nil in the drawCircle case but still
    // counts as the fifth argument. A colour of the wrong type also ends in the count message,
    // which is how 3 against 3 comes about.
    const Case cases[] = {
        {"draw:drawRect({x=0,y=0}, {x=4,y=4}, 'red')",
         "cc.DrawNode:drawRect has wrong number of arguments: 3, was expecting 3 \n"},
        {"draw:drawCircle({x=0,y=0}, 1, 0, 4, red)",
         "cc.DrawNode:drawCircle has wrong number of arguments: 5, was expecting 8 \n"},
        {"cc.DrawNode:create(1, 2)", "cc.DrawNode:create has wrong number of arguments: 2, was expecting 0\n "},
        {"cc.DrawNode:create('x')", "invalid arguments in function 'lua_stage2d_DrawNode_create'"},
        {"draw:drawDot({x=1,y=1}, 2)", "cc.DrawNode:drawDot has wrong number of arguments: 2, was expecting 3 \n"},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.code), c.error) << c.code;
}

TEST_F(DrawingBindingTest, PointTablesReachTheDrawNodeUpToTheirCount) {
    // The count decides how much of a table is read: 3 takes only the first three corners of the
    // square. A count of 9, an empty spline and an entry that is not a table raise no error and
    // add no vertices. The two drawPoints calls give 2 + 1 points, the second with a size of 7.
    EXPECT_EQ(run("local c = {r = 0, g = 1, b = 0, a = 1}\n"
                  "local square = {{x=0,y=0}, {x=10,y=0}, {x=10,y=10}, {x=0,y=10}}\n"
                  "assert(draw:drawPoly(square, 3, true, c) == nil)\n"
                  "draw:drawSolidPoly(square, 9, c)\n"  // the missing entries are not tables
                  "draw:drawPolygon(square, 4, c, 1, c)\n"
                  "draw:drawPoints(square, 2, c)\n"
                  "draw:drawPoints(square, 1, 7, c)\n"
                  "draw:drawCardinalSpline({}, 0.5, 8, c)\n"
                  "draw:drawCatmullRom(square, 4, c)\n"
                  "draw:drawPoly({{x=0,y=0}, 5}, 2, false, c)"),
              "");
    DrawNode* node = drawNode();
    ASSERT_NE(node, nullptr);
    // drawPoly of 3 closed points (6) and the Catmull-Rom of 4 segments (8).
    ASSERT_EQ(node->getLineVertexCount(), 6u + 8u);
    // Lines are stored as pairs of end points: indices 0 and 1 are the first side, 2 and 3 the
    // second, 4 and 5 the closing one. Index 3 is therefore the third corner.
    EXPECT_EQ(node->getLineVertices()[3].vertices, stage2d::Vec2(10, 10));
    EXPECT_EQ(node->getLineVertices()[5].vertices, stage2d::Vec2(0, 0)) << "closed back to the first point";
    // 30 vertices are ten triangles; the solid polygon with a count of 9 would have added to them
    // if it had drawn its four valid corners.
    EXPECT_EQ(node->getTriangleVertexCount(), 30u) << "only the bordered polygon";
    ASSERT_EQ(node->getPointVertexCount(), 3u);
    // Index 2 is the point from the second drawPoints call, and its size of 7 travels in the
    // texture coordinate.
    EXPECT_EQ(node->getPointVertices()[2].texCoords.u, 7.0f);

    // A count of 0 is refused with the same message as a wrong number of arguments, so the two
    // numbers in the text can be equal.
    const Case cases[] = {
        {"draw:drawPoly({}, 0, true, {r=1,g=1,b=1,a=1})",
         "cc.DrawNode:drawPoly has wrong number of arguments: 4, was expecting 4 \n"},
        {"draw:drawPoints({{x=1,y=1}}, 0, {r=1,g=1,b=1,a=1})",
         "cc.DrawNode:drawPoints has wrong number of arguments: 3, was expecting 3 \n"},
        {"draw:drawPoints({{x=1,y=1}}, 1)",
         "cc.DrawNode:drawPoints has wrong number of arguments: 2, was expecting 3 \n"},
        {"draw:drawPolygon({{x=1,y=1}}, 0, {}, 1, {})",
         "cc.DrawNode:drawPolygon has wrong number of arguments: 5, was expecting 5\n"},
        {"draw:drawSolidPoly({{x=1,y=1}})",
         "cc.DrawNode:drawSolidPoly has wrong number of arguments: 1, was expecting 3 \n"},
        {"draw:drawCatmullRom({}, 4)",
         "cc.DrawNode:drawCatmullRom has wrong number of arguments: 2, was expecting 3 \n"},
        {"draw:drawCardinalSpline({}, 4)",
         "cc.DrawNode:drawCardinalSpline has wrong number of arguments: 2, was expecting 4 \n"},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.code), c.error) << c.code;
}

// The GL layer reads the director's projection, as the player connects them.
struct DirectorProjection : stage2d::GLEnvironment {
    // Asks the director at each call, so a projection loaded later is seen without registering the
    // environment again.
    stage2d::Mat4 projectionMatrix(std::size_t index) const override {
        return stage2d::Director::getInstance()->getProjectionMatrix(index);
    }
};

// The immediate functions draw through the director's matrices at once: with
// the model-view moved by (100, 100), every point of a list lands moved.
TEST_F(DrawingBindingTest, ImmediatePointListsDrawEachPointWhereTheScriptPutIt) {
    // The environment is registered by address, so this object must live until the registration is
    // set back to null below.
    DirectorProjection projection;
    stage2d::setGLEnvironment(&projection);
    constexpr int kWidth = 400;
    constexpr int kHeight = 300;
    using Stack = stage2d::Director::MatrixStackType;
    auto* director = stage2d::Director::getInstance();
    stage2d::test::OffscreenTarget target(kWidth, kHeight);
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    stage2d::Mat4 ortho;
    // The projection maps one unit to one pixel of the 400 by 300 target, so a script coordinate
    // plus 100 is directly the pixel to look at.
    stage2d::Mat4::createOrthographicOffCenter(0, kWidth, 0, kHeight, -1, 1, &ortho);
    stage2d::Mat4 moved;
    stage2d::Mat4::createTranslation(100, 100, 0, &moved);
    // Both stacks are pushed before loading, so the pops below give the director its earlier
    // matrices back.
    director->pushProjectionMatrix(0);
    director->loadProjectionMatrix(ortho, 0);
    director->pushMatrix(Stack::MATRIX_STACK_MODELVIEW);
    director->loadMatrix(Stack::MATRIX_STACK_MODELVIEW, moved);
    // The result is kept and asserted only after the clean-up, because a failing ASSERT leaves the
    // test at once and would skip the pops and the reset of the environment. The y of 10.5 puts
    // the first side on the centre of a pixel row, 110.5 after the move. The script ends by
    // setting the point size to 1 and the colour to white, so later drawing does not inherit its
    // values.
    const std::string error =
        run("local dp = cc.DrawPrimitives\n"
            "dp.setPointSize(3)\n"
            "dp.drawPoints({{x = 150, y = 120}, {x = 250, y = 20}}, 2)\n"
            "dp.drawColor4B(0, 255, 0, 255)\n"
            "dp.drawPoly({{x = 10, y = 10.5}, {x = 60, y = 10.5}, {x = 60, y = 40}}, 3, true)\n"
            "dp.drawSolidPoly({{x = 150, y = 150}, {x = 200, y = 150}, {x = 200, y = 190}}, 3,\n"
            "                 {r = 1, g = 0, b = 0, a = 1})\n"
            "dp.setPointSize(1) dp.drawColor4B(255, 255, 255, 255)");
    director->popMatrix(Stack::MATRIX_STACK_MODELVIEW);
    director->popProjectionMatrix(0);
    stage2d::setGLEnvironment(nullptr);
    stage2d::DrawPrimitives::free();
    ASSERT_EQ(error, "");

    using Pixel = std::array<uint8_t, 4>;
    const Pixel white{255, 255, 255, 255};
    const Pixel green{0, 255, 0, 255};
    const Pixel red{255, 0, 0, 255};
    const Pixel black{0, 0, 0, 255};
    // The point (150, 120) moved by (100, 100) is (250, 220), and (250, 20) becomes (350, 120).
    // Both are drawn before any colour is set, hence white.
    EXPECT_EQ(target.pixel(250, 220), white);
    EXPECT_EQ(target.pixel(350, 120), white);
    // The first side runs from x 110 to 160 in row 110, so x 130 is well inside it.
    EXPECT_EQ(target.pixel(130, 110), green) << "the polygon's first side, moved";
    // The moved corners are (250, 250), (300, 250) and (300, 290). At x 295 the slanted side is at
    // y 286, so y 260 lies inside.
    EXPECT_EQ(target.pixel(295, 260), red) << "inside the solid triangle, moved";
    EXPECT_EQ(target.pixel(100, 100), black) << "nothing was drawn at the origin";
    EXPECT_TRUE(stage2d::test::noGLError());
}

// Counts a script should not pass: a negative or NaN count draws nothing
// (instead of wrapping to four billion points and a 32 GB buffer), a count past
// the list's end raises the argument error without sizing a buffer by it, and
// a list longer than the first buffer draws every point. Segment counts of
// billions draw no curve.
TEST_F(DrawingBindingTest, ImmediateCountsOutsideTheListDrawNothingOrRaise) {
    DirectorProjection projection;
    stage2d::setGLEnvironment(&projection);
    stage2d::test::OffscreenTarget target(64, 64);
    // These are globals because every case below runs as a separate script. `many` holds 300
    // points, kept within the 64 by 64 target by the remainders.
    ASSERT_EQ(run("dp = cc.DrawPrimitives\n"
                  "three = {{x = 1, y = 1}, {x = 2, y = 2}, {x = 3, y = 3}}\n"
                  "many = {} for i = 1, 300 do many[i] = {x = i % 60, y = i % 50} end\n"
                  "a, b, c, d = {x = 0, y = 0}, {x = 5, y = 9}, {x = 9, y = 5}, {x = 10, y = 0}"),
              "");
    // `error` is only a part of the message here, unlike in `Case`, and `drawn` is the number of
    // vertices the single call adds to the renderer's total.
    struct Count {
        const char* code;
        const char* error;  // empty when the call succeeds
        long drawn;
    };
    // 2^31 - 1 and 4 both reach past the three entries, so those calls raise. A closed polygon of
    // 65 points counts 65 vertices, as closing it adds none, and a curve of 4 segments has 5
    // points.
    const Count cases[] = {
        {"dp.drawPoints(three, -1)", "", 0},
        {"dp.drawPoints(three, 0/0)", "", 0},
        {"dp.drawPoly(three, -2, true)", "", 0},
        {"dp.drawSolidPoly(three, -1, {r = 1, g = 1, b = 1, a = 1})", "", 0},
        {"dp.drawPoints(three, 2^31 - 1)", "drawPoints", 0},
        {"dp.drawPoly(three, 4, false)", "ccDrawPoly", 0},
        {"dp.drawPoints(many, 300)", "", 300},
        {"dp.drawPoly(many, 65, true)", "", 65},
        {"dp.drawQuadBezier(a, b, d, -3)", "", 0},
        {"dp.drawCubicBezier(a, b, c, d, 2^31)", "", 0},
        {"dp.drawCatmullRom(three, -3)", "", 0},
        {"dp.drawCardinalSpline(three, 0.5, 2^31 + 7)", "", 0},
        {"dp.drawQuadBezier(a, b, d, 4)", "", 5},
    };
    auto* renderer = stage2d::Director::getInstance()->getRenderer();
    for (const Count& c : cases) {
        // Clears what an earlier call may have left on the stack, so each case starts from an
        // empty one.
        lua_settop(L, 0);
        // The renderer's count runs on from case to case, so only the difference belongs to this
        // call.
        const auto before = renderer->getDrawnVertices();
        const std::string error = run(c.code);
        // An empty expectation needs an exact match, since searching for an empty string would
        // succeed on any error text.
        if (*c.error == '\0') {
            EXPECT_EQ(error, "") << c.code;
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << c.code << ": " << error;
        }
        EXPECT_EQ(renderer->getDrawnVertices() - before, c.drawn) << c.code;
    }
    stage2d::setGLEnvironment(nullptr);
    stage2d::DrawPrimitives::free();
    EXPECT_TRUE(stage2d::test::noGLError());
}

TEST_F(DrawingBindingTest, SetBlendFuncTakesTwoNumbersOrOneTable) {
    // The two-number form returns nothing, while the table form returns the object for chaining.
    // The index passed to assert names the class in the list that failed.
    EXPECT_EQ(run("local objects = {draw, cc.Sprite:create(), cc.LayerColor:create(),\n"
                  "                 cc.SpriteBatchNode:new(), cc.AtlasNode:new()}\n"
                  "for i, o in ipairs(objects) do\n"
                  "  assert(o:setBlendFunc(770, 1) == nil, i)\n"
                  "  local b = o:getBlendFunc() assert(b.src == 770 and b.dst == 1, i)\n"
                  "  assert(rawequal(o:setBlendFunc({src = 1, dst = 0}), o), i)\n"
                  "  b = o:getBlendFunc() assert(b.src == 1 and b.dst == 0, i)\n"
                  "end"),
              "");
    // Two numbers are accepted as well, but the message mentions only the table form's single
    // argument.
    EXPECT_EQ(run("draw:setBlendFunc()"),
              "cc.DrawNode:setBlendFunc has wrong number of arguments: 0, was expecting 1 \n");
}

TEST_F(DrawingBindingTest, ClippingNodesFromScripts) {
    // The setters return the node, which lets the script chain them and read the result in one
    // expression. Passing nil to setStencil takes the stencil away, and init can then set one on
    // the same node. A rectangle node created without a region starts with a width of 0.
    EXPECT_EQ(run("local stencil = cc.Sprite:create()\n"
                  "local clip = cc.ClippingNode:create(stencil)\n"
                  "assert(tolua.type(clip) == 'cc.ClippingNode' and clip:getStencil() == stencil)\n"
                  "assert(clip:hasContent() == false)\n"
                  "clip:addChild(cc.Node:create()) assert(clip:hasContent())\n"
                  "assert(clip:getAlphaThreshold() == 1 and clip:isInverted() == false)\n"
                  "clip:setAlphaThreshold(0.5):setInverted(true)\n"
                  "assert(clip:getAlphaThreshold() == 0.5 and clip:isInverted())\n"
                  "assert(clip:setStencil(nil):getStencil() == nil)\n"
                  "assert(clip:init(stencil) and clip:getStencil() == stencil)\n"
                  "assert(cc.ClippingNode:create():getStencil() == nil)\n"
                  "local rect = cc.ClippingRectangleNode:create({x = 0, y = 0, width = 10, height = 10})\n"
                  "local r = rect:getClippingRegion() assert(r.width == 10 and r.height == 10)\n"
                  "assert(rect:isClippingEnabled() and not rect:setClippingEnabled(false):isClippingEnabled())\n"
                  "rect:setClippingRegion({x = 1, y = 2, width = 3, height = 4})\n"
                  "assert(rect:getClippingRegion().y == 2)\n"
                  "assert(cc.ClippingRectangleNode:create():getClippingRegion().width == 0)"),
              "");
    // An argument that is not a stencil or a rectangle is reported through the count message, and
    // the expected number there is that of one form only.
    const Case cases[] = {
        {"cc.ClippingNode:create('x')", "cc.ClippingNode:create has wrong number of arguments: 1, was expecting 0"},
        {"cc.ClippingRectangleNode:create('x')",
         "cc.ClippingRectangleNode:create has wrong number of arguments: 1, was expecting 1"},
        {"cc.ClippingNode:create():init()",
         "cc.ClippingNode:init has wrong number of arguments: 0, was expecting 1 \n"},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.code), c.error) << c.code;
}

TEST_F(DrawingBindingTest, ProtectedNodesFromScripts) {
    // The arguments are the child, its z order and its tag, so 7 and 8 are the tags looked up
    // later. Removal works with and without the flag after the tag.
    EXPECT_EQ(run("local p = cc.ProtectedNode:create()\n"
                  "local kept, gone = cc.Node:create(), cc.Node:create()\n"
                  "p:addProtectedChild(kept, 1, 7):addProtectedChild(gone, 0, 8)\n"
                  "assert(p:getProtectedChildByTag(7) == kept)\n"
                  "p:removeProtectedChildByTag(7, false) assert(p:getProtectedChildByTag(7) == nil)\n"
                  "p:removeProtectedChildByTag(8) assert(p:getProtectedChildByTag(8) == nil)\n"
                  "assert(tolua.type(cc.ProtectedNode:new()) == 'cc.ProtectedNode')"),
              "");
    EXPECT_EQ(run("cc.ProtectedNode:create():addProtectedChild()"),
              "cc.ProtectedNode:addProtectedChild has wrong number of arguments: 0, was expecting 3 \n");
    // The count is right here and nil is the bad part, so this is the "invalid arguments" text and
    // not the count text.
    EXPECT_EQ(run("cc.ProtectedNode:create():reorderProtectedChild(nil, 1)"),
              "invalid arguments in function 'lua_stage2d_ProtectedNode_reorderProtectedChild'");
}

TEST_F(DrawingBindingTest, RenderTexturesFromScripts) {
    std::string writable = folder.makeFolder("writable") + "/";
    // File names given to saveToFile are taken relative to this folder, so the test's images stay
    // in the fixture's own directory. A name that climbs out of it, '../g.png', is refused with
    // false.
    stage2d::FileUtils::getInstance()->setWritablePath(writable);
    // `end` is a reserved word in Lua, so the call that closes a pass is endToLua and there is no
    // 'end' entry. Every begin is paired with one. The longer clear forms add a depth and then a
    // stencil value, and the last call leaves 0.5 and 3 to be read back. `rt`, `image` and `flat`
    // are globals because the scripts below use them.
    EXPECT_EQ(run("rt = cc.RenderTexture:create(8, 4)\n"
                  "assert(tolua.type(rt) == 'cc.RenderTexture')\n"
                  "assert(cc.RenderTexture:create(8, 4, 2):getSprite() ~= nil)\n"
                  "assert(cc.RenderTexture:create(8, 4, 99) == nil)\n"  // no such pixel format
                  "assert(rawequal(rt:begin(), rt) and rawequal(rt:endToLua(), rt))\n"
                  "rt:beginWithClear(1, 0, 0, 1) rt:endToLua()\n"
                  "rt:beginWithClear(1, 0, 0, 1, 0.5) rt:endToLua()\n"
                  "rt:beginWithClear(1, 0, 0, 1, 0.5, 3) rt:endToLua()\n"
                  "assert(rt:getClearStencil() == 3 and rt:getClearDepth() == 0.5)\n"
                  "local called = false\n"
                  "assert(rt:saveToFile('a.png') == true)\n"
                  "assert(rt:saveToFile('b.jpg', true) == true)\n"
                  "assert(rt:saveToFile('c.png', 1) == true)\n"
                  "assert(rt:saveToFile('d.png', 1, false) == true)\n"
                  "assert(rt:saveToFile('e.png', true, function() called = true end) == true)\n"
                  "assert(rt:saveToFile('f.png', 1, true, function() called = true end) == true)\n"
                  "assert(rt:saveToFile('../g.png') == false)\n"
                  "assert(rt['end'] == nil)\n"
                  "image = rt:newImage()\n"
                  "assert(tolua.type(image) == 'cc.Image' and image:getWidth() == 8)\n"
                  "assert(image:getReferenceCount() == 1)\n"
                  "flat = rt:newImage(false)\n"
                  "assert(cc.RenderTexture:new():newImage() == nil)"),
              "");
    // The count of 1 is the reference that newImage hands to the script, which has to give it back
    // with release for each of the two images.
    EXPECT_EQ(run("collectgarbage() assert(image:getReferenceCount() == 1) image:release() flat:release()"), "");

    // A table as the file name and a string as the stencil value have the right count but the
    // wrong type, and both end in the count message.
    const Case cases[] = {
        {"rt:saveToFile()", "cc.RenderTexture:saveToFile has wrong number of arguments: 0, was expecting 1 \n"},
        {"rt:saveToFile({})", "cc.RenderTexture:saveToFile has wrong number of arguments: 1, was expecting 1 \n"},
        {"rt:beginWithClear(1, 0, 0, 1, 0.5, 'x')",
         "cc.RenderTexture:beginWithClear has wrong number of arguments: 6, was expecting 6 \n"},
        {"cc.RenderTexture:create(8)", "cc.RenderTexture:create has wrong number of arguments: 1, was expecting 2"},
        {"rt:endToLua(1)", "cc.RenderTexture:end has wrong number of arguments: 1, was expecting 0 \n"},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.code), c.error) << c.code;
    // TearDown clears only `draw`, so this global is dropped here for the collection there to
    // reach the render texture.
    run("rt = nil");
}

}  // namespace

// Point tables whose length or entries come from metamethods: a length beyond
// what memory can hold draws nothing (instead of a buffer sized by an
// overflowed product), and the node stays usable.
TEST_F(DrawingBindingTest, PointTablesWithHostileMetatablesDrawNothing) {
    // The table claims 2^61 points and answers every index with a valid one, so no missing entry
    // stops the reading early. At 8 bytes for a point of two floats that is 2^64 bytes, which
    // wraps round to 0 in 64 bits.
    ASSERT_EQ(run("endless = setmetatable({}, {__index = function() return {x = 1, y = 2} end,\n"
                  "                             __len = function() return 1 << 61 end})\n"
                  "red = {r = 1, g = 0, b = 0, a = 1}"),
              "");
    // These two functions take no point count: the 4 is the number of segments, and the number of
    // points comes from the table's own length, which is how `__len` gets its say.
    const char* const calls[] = {
        "draw:drawCatmullRom(endless, 4, red)",
        "draw:drawCardinalSpline(endless, 0.5, 4, red)",
    };
    for (const char* call : calls) {
        lua_settop(L, 0);
        // The result is left unchecked, because the test asks only that nothing is drawn, whether
        // or not the call raises.
        run(call);
        // The node is fetched from Lua again after each call, which also shows that it can still
        // be reached and read.
        EXPECT_EQ(drawNode()->getLineVertexCount(), 0u) << call;
    }
}
