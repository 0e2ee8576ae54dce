/*
 * Checks the quads and meshes a sprite builds from textures, frames, names and polygon meshes, and
 * then the pixels they produce. The geometry tests read vertices directly through small corner and
 * grid helpers, while the pixel tests at the end draw into a 16 x 16 offscreen target and compare
 * exact colours. Sprites from the factories are autoreleased and live until the fixture drains the
 * pool. The fixture does not reset the content scale factor or the frame and animation caches, so
 * a test that touches them has to restore them itself.
 */
#include "scene/sprite/Sprite.h"

#include <gtest/gtest.h>

#include <memory>

#include "SpriteTestSupport.h"
#include "renderer/core/Renderer.h"
#include "scene/node/Camera.h"
#include "scene/node/Scene.h"
#include "scene/sprite/Animation.h"
#include "scene/sprite/AnimationCache.h"
#include "scene/sprite/SpriteFrame.h"
#include "scene/sprite/SpriteFrameCache.h"
#include "support/ScratchFolder.h"

namespace stage2d {
namespace {

using test::Pixel;

// Serves for positions and texture coordinates alike. The helpers and the expected brace lists
// fill it by position, in the order bottom-left, bottom-right, top-left, top-right.
struct Corners {
    Vec2 bl, br, tl, tr;
};

// Drops z, since the expected outlines are flat.
Corners positionsOf(const V3F_C4B_T2F_Quad& q) {
    auto xy = [](const V3F_C4B_T2F& v) { return Vec2(v.vertices.x, v.vertices.y); };
    return {xy(q.bl), xy(q.br), xy(q.tl), xy(q.tr)};
}

Corners texCoordsOf(const V3F_C4B_T2F_Quad& q) {
    auto uv = [](const V3F_C4B_T2F& v) { return Vec2(v.texCoords.u, v.texCoords.v); };
    return {uv(q.bl), uv(q.br), uv(q.tl), uv(q.tr)};
}

// The small tolerance absorbs float rounding, and the label tells which corner of the quad is off.
void expectCorners(const Corners& got, const Corners& expected) {
    auto near = [](const char* which, const Vec2& a, const Vec2& b) {
        EXPECT_NEAR(a.x, b.x, 1e-5) << which;
        EXPECT_NEAR(a.y, b.y, 1e-5) << which;
    };
    near("bottom-left", got.bl, expected.bl);
    near("bottom-right", got.br, expected.br);
    near("top-left", got.tl, expected.tl);
    near("top-right", got.tr, expected.tr);
}

using SpriteTest = test::SpriteGLTest;

// Runs once for each kind of alpha, because the blend function and the handling of opacity follow
// from how the texture was made.
TEST_F(SpriteTest, AWholeTextureBecomesOneQuad) {
    for (bool premultiplied : {true, false}) {
        SCOPED_TRACE(premultiplied);
        Texture2D* texture = test::makeTexture(100, 50, premultiplied);
        Sprite* sprite = Sprite::createWithTexture(texture);
        ASSERT_NE(sprite, nullptr);
        EXPECT_EQ(sprite->getContentSize(), Size(100, 50));
        EXPECT_EQ(sprite->getAnchorPoint(), Vec2(0.5f, 0.5f));
        EXPECT_EQ(sprite->getRenderMode(), Sprite::RenderMode::QUAD);
        expectCorners(positionsOf(sprite->getQuad()), {{0, 0}, {100, 0}, {0, 50}, {100, 50}});
        // Positions grow upward but v grows downward, so the bottom corners carry v = 1 and the
        // top corners v = 0.
        expectCorners(texCoordsOf(sprite->getQuad()), {{0, 1}, {1, 1}, {0, 0}, {1, 0}});
        EXPECT_EQ(sprite->getBlendFunc(),
                  premultiplied ? BlendFunc::ALPHA_PREMULTIPLIED : BlendFunc::ALPHA_NON_PREMULTIPLIED);
        // With premultiplied alpha, a change of opacity has to scale the colour channels too, so
        // this flag must agree with the blend function.
        EXPECT_EQ(sprite->isOpacityModifyRGB(), premultiplied);
        EXPECT_EQ(sprite->getQuad().tr.colors, Color4B(255, 255, 255, 255));
        // The mesh borrows the quad.
        const PolygonInfo& mesh = sprite->getPolygonInfo();
        EXPECT_FALSE(mesh.isVertsOwner);
        // The vertex array starts at the quad's top-left corner, so a change to the quad reaches
        // the mesh without a copy.
        EXPECT_EQ(mesh.triangles.verts, &sprite->getQuad().tl);
        // Two triangles with three indices each.
        EXPECT_EQ(mesh.triangles.indexCount, 6);
        EXPECT_EQ(sprite->getDescription(),
                  "<Sprite | Tag = -1, TextureID = " + std::to_string(texture->getName()) + ">");
    }

    // Without a texture: the shared white 2 x 2 texture and an empty rectangle.
    Sprite* blank = Sprite::create();
    ASSERT_NE(blank->getTexture(), nullptr);
    EXPECT_EQ(blank->getTexture(), Director::getInstance()->getTextureCache()->getTextureForKey("/cc_2x2_white_image"));
    EXPECT_EQ(blank->getTexture()->getPixelsWide(), 2);
    EXPECT_EQ(blank->getContentSize(), Size(0, 0));
    // A null texture falls back to the shared white one, whereas an empty name, a missing file or
    // a null frame gives no sprite at all.
    EXPECT_EQ(Sprite::createWithTexture(nullptr)->getTexture(), blank->getTexture());

    EXPECT_EQ(Sprite::create(""), nullptr);
    EXPECT_EQ(Sprite::create("/no/such/image.png"), nullptr);
    EXPECT_EQ(Sprite::createWithSpriteFrame(nullptr), nullptr);
}

TEST_F(SpriteTest, TextureCoordinatesFollowRotationAndFlips) {
    // The picture is 16 x 32 at (8, 16) of a 64 x 64 texture; stored rotated
    // it occupies 32 x 16 there.
    Texture2D* texture = test::makeTexture(64, 64);
    struct Case {
        bool rotated, flipX, flipY;
        Corners uv;
    };
    // Edges divided by the texture size: left 8 / 64, right (8 + 16) / 64, top 16 / 64 and bottom
    // (16 + 32) / 64.
    const float l = 0.125f, r = 0.375f, t = 0.25f, b = 0.75f;  // not rotated
    // Turned, the area is 32 wide and 16 high, so right is (8 + 32) / 64 and bottom (16 + 16) /
    // 64. Left and top stay the same.
    const float rr = 0.625f, rb = 0.5f;                        // rotated: right, bottom
    const Case cases[] = {
        {false, false, false, {{l, b}, {r, b}, {l, t}, {r, t}}},
        {false, true, false, {{r, b}, {l, b}, {r, t}, {l, t}}},
        {false, false, true, {{l, t}, {r, t}, {l, b}, {r, b}}},
        {true, false, false, {{l, t}, {l, rb}, {rr, t}, {rr, rb}}},
        // A rotated picture flipped in x exchanges v, flipped in y exchanges u.
        {true, true, false, {{l, rb}, {l, t}, {rr, rb}, {rr, t}}},
        {true, false, true, {{rr, t}, {rr, rb}, {l, t}, {l, rb}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rotated " << c.rotated << " flipX " << c.flipX << " flipY " << c.flipY);
        // The rectangle gives the picture's upright 16 x 32 size in every case; only the flag says
        // that the area in the texture has its sides exchanged.
        Sprite* sprite = Sprite::createWithTexture(texture, Rect(8, 16, 16, 32), c.rotated);
        sprite->setFlippedX(c.flipX);
        sprite->setFlippedY(c.flipY);
        expectCorners(texCoordsOf(sprite->getQuad()), c.uv);
        // Positions never move with a flip of an untrimmed picture.
        expectCorners(positionsOf(sprite->getQuad()), {{0, 0}, {16, 0}, {0, 32}, {16, 32}});
    }
}

TEST_F(SpriteTest, TrimmedFramesSitAtTheirOffsetAndFlipsMirrorIt) {
    Texture2D* texture = test::makeTexture(64, 64);
    // A 10 x 20 picture trimmed out of 30 x 40, its centre 4 right and 2 up of the untrimmed centre.
    SpriteFrame* frame = SpriteFrame::createWithTexture(texture, Rect(0, 0, 10, 20), false, Vec2(4, 2), Size(30, 40));
    Sprite* sprite = Sprite::createWithSpriteFrame(frame);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getSpriteFrame(), frame);
    EXPECT_TRUE(sprite->isFrameDisplayed(frame));
    EXPECT_EQ(sprite->getContentSize(), Size(30, 40));
    // (30 - 10) / 2 + 4 = 14, (40 - 20) / 2 + 2 = 12.
    EXPECT_EQ(sprite->getOffsetPosition(), Vec2(14, 12));
    // The quad covers only the trimmed 10 x 20 picture, starting at the offset: 14 + 10 = 24 and
    // 12 + 20 = 32.
    expectCorners(positionsOf(sprite->getQuad()), {{14, 12}, {24, 12}, {14, 32}, {24, 32}});
    sprite->setFlippedX(true);
    // A flip in x negates the frame's own x offset: (30 - 10) / 2 - 4 = 6. The y offset is not
    // touched.
    EXPECT_EQ(sprite->getOffsetPosition(), Vec2(6, 12));
    sprite->setFlippedY(true);
    // Likewise (40 - 20) / 2 - 2 = 8.
    EXPECT_EQ(sprite->getOffsetPosition(), Vec2(6, 8));

    // A sprite without a stored frame describes what it shows, in pixels.
    Director::getInstance()->setContentScaleFactor(2.0f);
    Sprite* plain = Sprite::createWithTexture(texture, Rect(1, 2, 3, 4));
    SpriteFrame* described = plain->getSpriteFrame();
    // The rectangle was given in points, so at a factor of 2 each of its values doubles.
    EXPECT_TRUE(described->getRectInPixels().equals(Rect(2, 4, 6, 8)));
    EXPECT_EQ(described->getOriginalSizeInPixels(), Size(6, 8));
    // The sprite was not made from this frame, yet it counts as displayed, because the frame
    // describes the same picture.
    EXPECT_TRUE(plain->isFrameDisplayed(described));
    EXPECT_FALSE(sprite->isFrameDisplayed(described));
    // Has to go back to 1 before the frames below are made, as they are also given in points.
    Director::getInstance()->setContentScaleFactor(1.0f);

    // Frames carry an anchor and a polygon mesh to the sprite.
    SpriteFrame* polygonal = SpriteFrame::createWithTexture(texture, Rect(0, 0, 8, 8));
    polygonal->setAnchorPoint(Vec2(0, 1));
    PolygonInfo mesh;
    mesh.triangles.verts = new V3F_C4B_T2F[3]{};
    mesh.triangles.indices = new unsigned short[3]{0, 1, 2};
    mesh.triangles.vertCount = 3;
    mesh.triangles.indexCount = 3;
    polygonal->setPolygonInfo(mesh);
    // A frame with a mesh switches the sprite from a quad to polygon rendering, and its anchor
    // replaces the sprite's own.
    sprite->setSpriteFrame(polygonal);
    EXPECT_EQ(sprite->getRenderMode(), Sprite::RenderMode::POLYGON);
    EXPECT_EQ(sprite->getAnchorPoint(), Vec2(0, 1));
    EXPECT_EQ(sprite->getPolygonInfo().getVertCount(), 3u);
    // The cast names the overload that takes a frame, as there is another that takes a name.
    // Passing null keeps the frame already set.
    sprite->setSpriteFrame(static_cast<SpriteFrame*>(nullptr));
    EXPECT_EQ(sprite->getSpriteFrame(), polygonal);
}

// The name lookups go through two singleton caches, which are filled here and emptied again at the
// end of the test.
TEST_F(SpriteTest, FramesAndAnimationsAreFoundByName) {
    Texture2D* texture = test::makeTexture(32, 32);
    SpriteFrame* first = SpriteFrame::createWithTexture(texture, Rect(0, 0, 16, 16));
    SpriteFrame* second = SpriteFrame::createWithTexture(texture, Rect(16, 0, 8, 8));
    SpriteFrameCache::getInstance()->addSpriteFrame(first, "first.png");
    Vector<SpriteFrame*> frames;
    frames.pushBack(first);
    frames.pushBack(second);
    // Frame order gives the indices used below: 0 is the 16 x 16 frame and 1 the 8 x 8 one.
    AnimationCache::getInstance()->addAnimation(Animation::createWithSpriteFrames(frames, 0.1f), "walk");

    Sprite* sprite = Sprite::createWithSpriteFrameName("first.png");
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getSpriteFrame(), first);
    EXPECT_EQ(Sprite::createWithSpriteFrameName("missing.png"), nullptr);
    // Initialised by name, the sprite remembers the name as its resource.
    auto* named = new Sprite();
    // Called on a sprite made with new, so the result of the initialiser itself can be checked and
    // the test has to release the sprite.
    EXPECT_TRUE(named->initWithSpriteFrameName("first.png"));
    EXPECT_EQ(named->getResourceName(), "first.png");
    EXPECT_EQ(named->getResourceType(), 1);
    // An empty name is refused even on a sprite that is already initialised.
    EXPECT_FALSE(named->initWithSpriteFrameName(""));
    named->release();

    // Unknown names and indices outside the animation change nothing.
    sprite->setSpriteFrame(std::string("missing.png"));
    sprite->setDisplayFrameWithAnimationName("run", 0);
    // The animation has two frames, so 2 is the first index past its end, and -1 lies before its
    // start.
    sprite->setDisplayFrameWithAnimationName("walk", 2);
    sprite->setDisplayFrameWithAnimationName("walk", -1);
    EXPECT_EQ(sprite->getSpriteFrame(), first);
    sprite->setDisplayFrameWithAnimationName("walk", 1);
    EXPECT_EQ(sprite->getSpriteFrame(), second);
    // The content size follows the frame, from 16 x 16 down to 8 x 8.
    EXPECT_EQ(sprite->getContentSize(), Size(8, 8));
    sprite->setSpriteFrame(std::string("first.png"));
    EXPECT_TRUE(sprite->isFrameDisplayed(first));

    // The fixture's teardown clears the texture cache but not these two, so entries left here
    // would still be found by later tests.
    AnimationCache::getInstance()->removeAnimation("walk");
    SpriteFrameCache::getInstance()->removeSpriteFrames();
}

TEST_F(SpriteTest, ContentSizeStretchesTheQuadUnlessStretchingIsOff) {
    Sprite* sprite = Sprite::createWithTexture(test::makeTexture(20, 10));
    sprite->setContentSize(Size(40, 20));
    // The 20 x 10 texture is stretched to fill the whole content size.
    expectCorners(positionsOf(sprite->getQuad()), {{0, 0}, {40, 0}, {0, 20}, {40, 20}});
    sprite->setStretchEnabled(false);
    EXPECT_FALSE(sprite->isStretchEnabled());
    // Without stretching, the picture keeps its 20 x 10 size and is centred in 40 x 20: it starts
    // at (40 - 20) / 2 = 10 and (20 - 10) / 2 = 5.
    expectCorners(positionsOf(sprite->getQuad()), {{10, 5}, {30, 5}, {10, 15}, {30, 15}});
    sprite->setStretchEnabled(true);
    sprite->setContentSize(Size(0, 5));
    // A width of zero folds the quad into a vertical line, while its height still follows the
    // content size.
    expectCorners(positionsOf(sprite->getQuad()), {{0, 0}, {0, 0}, {0, 5}, {0, 5}});
}

TEST_F(SpriteTest, ColourAndOpacityReachEveryVertex) {
    Sprite* sprite = Sprite::createWithTexture(test::makeTexture(4, 4));
    sprite->setOpacity(128);
    // Premultiplied: 255 * (128 / 255) truncated.
    EXPECT_EQ(sprite->getQuad().bl.colors, Color4B(128, 128, 128, 128));
    sprite->setColor(Color3B(200, 100, 0));
    // Each channel is scaled by 128 / 255 and truncated: 200 gives 100.39, stored as 100, and 100
    // gives 50.2, stored as 50.
    EXPECT_EQ(sprite->getQuad().tr.colors, Color4B(100, 50, 0, 128));
    sprite->setOpacityModifyRGB(false);
    // With the flag off, the colour is stored unscaled and the opacity appears in alpha alone.
    EXPECT_EQ(sprite->getQuad().br.colors, Color4B(200, 100, 0, 128));
    // A nine-sliced sprite keeps the colour in all sixteen vertices.
    sprite->setCenterRectNormalized(Rect(0.25f, 0.25f, 0.5f, 0.5f));
    const PolygonInfo& mesh = sprite->getPolygonInfo();
    for (int i = 0; i < mesh.triangles.vertCount; ++i) {
        EXPECT_EQ(mesh.triangles.verts[i].colors, Color4B(200, 100, 0, 128)) << "vertex " << i;
    }
}

TEST_F(SpriteTest, PolygonSpritesMirrorTheirVertices) {
    Sprite* sprite = Sprite::createWithTexture(test::makeTexture(10, 10));
    PolygonInfo mesh;
    mesh.triangles.verts = new V3F_C4B_T2F[3]{};
    mesh.triangles.verts[0].vertices = Vec3(1, 2, 0);
    mesh.triangles.verts[1].vertices = Vec3(9, 2, 0);
    mesh.triangles.verts[2].vertices = Vec3(5, 7, 0);
    mesh.triangles.indices = new unsigned short[3]{0, 1, 2};
    mesh.triangles.vertCount = 3;
    mesh.triangles.indexCount = 3;
    sprite->setPolygonInfo(mesh);
    EXPECT_EQ(sprite->getRenderMode(), Sprite::RenderMode::POLYGON);
    // The sprite works on its own copy of the vertices, so flipping it leaves the mesh passed in
    // as it was.
    EXPECT_NE(sprite->getPolygonInfo().triangles.verts, mesh.triangles.verts);
    sprite->setFlippedX(true);
    sprite->setFlippedY(true);
    // Vertices are mirrored within the 10 x 10 content size: (1, 2) becomes (10 - 1, 10 - 2) = (9,
    // 8).
    EXPECT_EQ(sprite->getPolygonInfo().triangles.verts[0].vertices, Vec3(9, 8, 0));
    // Here 10 - 5 = 5 and 10 - 7 = 3; a vertex on the middle line keeps its x.
    EXPECT_EQ(sprite->getPolygonInfo().triangles.verts[2].vertices, Vec3(5, 3, 0));
    sprite->setFlippedX(false);
    sprite->setFlippedY(false);
    // Taking both flips back restores the original positions, so mirroring does not add up over
    // repeated calls.
    EXPECT_EQ(sprite->getPolygonInfo().triangles.verts[1].vertices, Vec3(9, 2, 0));
    // A polygon sprite takes no centre rectangle.
    sprite->setCenterRectNormalized(Rect(0.25f, 0.25f, 0.5f, 0.5f));
    EXPECT_EQ(sprite->getRenderMode(), Sprite::RenderMode::POLYGON);
    // Initialising again returns to a plain quad.
    sprite->initWithTexture(test::makeTexture(10, 10));
    EXPECT_EQ(sprite->getRenderMode(), Sprite::RenderMode::QUAD);
    // After the second initialisation the mesh borrows the sprite's quad again, in place of the
    // polygon's vertices.
    EXPECT_EQ(sprite->getPolygonInfo().triangles.verts, &sprite->getQuad().tl);
}

TEST_F(SpriteTest, PolygonMeshesNameTheirImage) {
    test::ScratchFolder folder;
    // 8 x 4 pixels with four bytes each, all opaque white.
    const std::vector<unsigned char> pixels(8 * 4 * 4, 255);
    auto* image = new Image();
    ASSERT_TRUE(image->initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), 8, 4, 8));
    const std::string path = folder.file("mesh.png");
    ASSERT_TRUE(image->saveToFile(path, false));
    image->release();

    PolygonInfo mesh;
    mesh.triangles.verts = new V3F_C4B_T2F[3]{};
    mesh.triangles.indices = new unsigned short[3]{0, 1, 2};
    mesh.triangles.vertCount = 3;
    mesh.triangles.indexCount = 3;
    mesh.setFilename(path);
    mesh.setRect(Rect(0, 0, 8, 4));
    Director::getInstance()->setContentScaleFactor(2.0f);
    Sprite* sprite = Sprite::create(mesh);
    // Reset before the assertion below, because a failing ASSERT leaves the test at once and would
    // let the factor of 2 reach later tests.
    Director::getInstance()->setContentScaleFactor(1.0f);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getRenderMode(), Sprite::RenderMode::POLYGON);
    // The mesh's rectangle is in pixels: the content size is in points.
    EXPECT_EQ(sprite->getContentSize(), Size(4, 2));
    EXPECT_EQ(sprite->getPolygonInfo().getVertCount(), 3u);
    EXPECT_TRUE(sprite->getPolygonInfo().isVertsOwner);
    EXPECT_EQ(sprite->getTexture()->getPixelsWide(), 8);

    // Only the file name differs from the mesh that worked above, so the null result comes from
    // the missing image.
    mesh.setFilename(folder.file("missing.png"));
    EXPECT_EQ(Sprite::create(mesh), nullptr);
}

// --- nine-slice ----------------------------------------------------------------------

// The grid's column edges (x of vertices 0..3) and row edges (y of vertices 0, 4, 8, 12).
std::array<float, 4> columnsOf(const PolygonInfo& mesh) {
    // Vertices are numbered row by row from the bottom-left corner, so the first four hold the x
    // of each column.
    return {mesh.triangles.verts[0].vertices.x, mesh.triangles.verts[1].vertices.x, mesh.triangles.verts[2].vertices.x,
            mesh.triangles.verts[3].vertices.x};
}
// Each step of four goes up one row, so these are the leftmost vertices from bottom to top.
std::array<float, 4> rowsOf(const PolygonInfo& mesh) {
    return {mesh.triangles.verts[0].vertices.y, mesh.triangles.verts[4].vertices.y, mesh.triangles.verts[8].vertices.y,
            mesh.triangles.verts[12].vertices.y};
}

TEST_F(SpriteTest, NineSliceStretchesOnlyTheCentre) {
    Texture2D* texture = test::makeTexture(40, 40);
    Sprite* sprite = Sprite::createWithTexture(texture);
    sprite->setCenterRectNormalized(Rect(0.25f, 0.25f, 0.5f, 0.5f));
    ASSERT_EQ(sprite->getRenderMode(), Sprite::RenderMode::SLICE9);
    const PolygonInfo& mesh = sprite->getPolygonInfo();
    EXPECT_EQ(mesh.triangles.vertCount, 16);
    // Nine slices of two triangles with three indices each: 9 * 6 = 54.
    EXPECT_EQ(mesh.triangles.indexCount, 54);
    EXPECT_FALSE(mesh.isVertsOwner);
    // Quad i: bottom-left b = 4i/3; indices b+4, b, b+5, b+1, b+5, b.
    const unsigned short firstQuad[6] = {4, 0, 5, 1, 5, 0};
    // For the last quad, i = 8 and b = 32 / 3 = 10 in whole numbers. The division skips the fourth
    // vertex of each row, which starts no quad: i = 2 gives 2, but i = 3 gives 4.
    const unsigned short lastQuad[6] = {14, 10, 15, 11, 15, 10};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(mesh.triangles.indices[k], firstQuad[k]);
        EXPECT_EQ(mesh.triangles.indices[48 + k], lastQuad[k]);
    }
    EXPECT_TRUE(sprite->getCenterRectNormalized().equals(Rect(0.25f, 0.25f, 0.5f, 0.5f)));
    // The same rectangle in points is a share of the 40 x 40 picture: 0.25 * 40 = 10 and 0.5 * 40
    // = 20.
    EXPECT_TRUE(sprite->getCenterRect().equals(Rect(10, 10, 20, 20)));

    // Texture side: the insets are 10 pixels of a 40-pixel texture; v grows downward.
    const std::array<float, 4> edges{0, 0.25f, 0.75f, 1};
    for (int column = 0; column < 4; ++column) {
        EXPECT_FLOAT_EQ(mesh.triangles.verts[column].texCoords.u, edges[column]) << column;
        // The loop index also serves as the row here. Row 0 is the bottom of the picture, where v
        // is 1, so the edges are read from the far end.
        EXPECT_FLOAT_EQ(mesh.triangles.verts[4 * column].texCoords.v, edges[3 - column]) << column;
    }

    struct Case {
        Size content;
        std::array<float, 4> columns, rows;
    };
    const Case cases[] = {
        {Size(100, 60), {0, 10, 90, 100}, {0, 10, 50, 60}},  // centre stretched 4 x 2
        {Size(40, 40), {0, 10, 30, 40}, {0, 10, 30, 40}},
        {Size(15, 60), {0, 7.5f, 7.5f, 15}, {0, 10, 50, 60}},  // narrower than the two fixed columns
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.content.width << "x" << c.content.height);
        // For a width of 15 the two outer columns would need 10 + 10 = 20, so each shrinks to 10 *
        // 15 / 20 = 7.5 and the centre column gets no width. The height of 60 still has room, so
        // the rows keep their full insets.
        sprite->setContentSize(c.content);
        EXPECT_EQ(columnsOf(sprite->getPolygonInfo()), c.columns);
        EXPECT_EQ(rowsOf(sprite->getPolygonInfo()), c.rows);
    }

    // Flipped, the outline stays and each slice takes the mirrored texture.
    sprite->setContentSize(Size(100, 60));
    sprite->setFlippedX(true);
    EXPECT_EQ(columnsOf(sprite->getPolygonInfo()), (std::array<float, 4>{0, 10, 90, 100}));
    // Across the bottom row u now falls from 1 to 0 instead of rising, while the column positions
    // checked above stay in ascending order.
    EXPECT_FLOAT_EQ(sprite->getPolygonInfo().triangles.verts[0].texCoords.u, 1.0f);
    EXPECT_FLOAT_EQ(sprite->getPolygonInfo().triangles.verts[3].texCoords.u, 0.0f);
    sprite->setFlippedX(false);

    // The whole picture, or no stretching, ends nine-slicing.
    sprite->setCenterRectNormalized(Rect(0, 0, 1, 1));
    // A centre covering the whole picture leaves no fixed border, so an ordinary quad with four
    // vertices does the same job.
    EXPECT_EQ(sprite->getRenderMode(), Sprite::RenderMode::QUAD);
    EXPECT_EQ(sprite->getPolygonInfo().triangles.vertCount, 4);
    sprite->setCenterRect(Rect(10, 10, 20, 20));
    EXPECT_EQ(sprite->getRenderMode(), Sprite::RenderMode::SLICE9);
    sprite->setStretchEnabled(false);
    EXPECT_EQ(sprite->getRenderMode(), Sprite::RenderMode::QUAD);
    // The mesh has to point back at the quad here, and no longer at the sixteen grid vertices.
    EXPECT_EQ(sprite->getPolygonInfo().triangles.verts, &sprite->getQuad().tl);

    // A centre rectangle in points needs a size first.
    Sprite* empty = Sprite::create();
    // Turning points into shares of the picture needs a nonzero size, and this sprite's rectangle
    // is empty, so the call leaves the mode alone.
    empty->setCenterRect(Rect(1, 1, 1, 1));
    EXPECT_EQ(empty->getRenderMode(), Sprite::RenderMode::QUAD);
}

TEST_F(SpriteTest, NineSliceOfARotatedFrameReadsTheTurnedTexture) {
    // 40 x 20 picture stored turned in a 64 x 64 texture at (0, 0): 20 wide, 40 high there.
    Sprite* sprite = Sprite::createWithTexture(test::makeTexture(64, 64), Rect(0, 0, 40, 20), true);
    sprite->setCenterRectNormalized(Rect(0.25f, 0.25f, 0.5f, 0.5f));
    const PolygonInfo& mesh = sprite->getPolygonInfo();
    ASSERT_EQ(mesh.triangles.vertCount, 16);
    EXPECT_EQ(columnsOf(mesh), (std::array<float, 4>{0, 10, 30, 40}));
    // The insets follow the upright picture and not the turned area: 0.25 * 40 = 10 for the
    // columns, 0.25 * 20 = 5 for the rows.
    EXPECT_EQ(rowsOf(mesh), (std::array<float, 4>{0, 5, 15, 20}));
    // The picture's bottom-left corner lies at the texture's top-left; its
    // top-right corner at (20, 40) pixels.
    EXPECT_FLOAT_EQ(mesh.triangles.verts[0].texCoords.u, 0.0f);
    EXPECT_FLOAT_EQ(mesh.triangles.verts[0].texCoords.v, 0.0f);
    EXPECT_FLOAT_EQ(mesh.triangles.verts[15].texCoords.u, 20.0f / 64);
    EXPECT_FLOAT_EQ(mesh.triangles.verts[15].texCoords.v, 40.0f / 64);
    // Bottom-right corner of the picture: texture (0, 40).
    EXPECT_FLOAT_EQ(mesh.triangles.verts[3].texCoords.u, 0.0f);
    // Along the picture's bottom edge only v changes, from 0 to 40 / 64, because its width runs
    // down the texture.
    EXPECT_FLOAT_EQ(mesh.triangles.verts[3].texCoords.v, 40.0f / 64);
}

// --- pixels -------------------------------------------------------------------------------

class SpritePixelTest : public test::ScenePixelTest {
protected:
    // Draws the sprite centred in the scene and reads the centres of the quarters.
    std::array<Pixel, 4> quarters(Sprite* sprite) {
        // The sprite's anchor is its middle, so placing it at (8, 8) centres it in the 16 x 16
        // view.
        sprite->setPosition(kView / 2.0f, kView / 2.0f);
        renderOnBlack(sprite);
        return quarterCentres();
    }
};

TEST_F(SpritePixelTest, ACheckerIsStretchedFlippedAndTurned) {
    const Pixel R{255, 0, 0, 255}, G{0, 255, 0, 255}, B{0, 0, 255, 255}, W{255, 255, 255, 255};
    // Top row red, green; bottom row blue, white.
    Texture2D* checker = test::makeTexture(2, 2, {R, G, B, W});
    // Nearest sampling turns each texel into a flat 8 x 8 block, so exact colours can be compared;
    // smooth filtering would blend them across the edges.
    checker->setAliasTexParameters();
    struct Case {
        const char* what;
        bool flipX, flipY, rotatedInTexture;
        // Degrees, with positive values turning clockwise: at 90 the blue of the bottom-left
        // quarter moves to the top-left and the red from there to the top-right.
        float rotation;
        std::array<Pixel, 4> expected;
    };
    const Case cases[] = {
        {"stretched", false, false, false, 0, {R, G, B, W}},
        {"flipped in x", true, false, false, 0, {G, R, W, B}},
        {"flipped in y", false, true, false, 0, {B, W, R, G}},
        {"node turned clockwise", false, false, false, 90, {B, R, W, G}},
        // Stored turned clockwise in the texture: the sprite turns it back.
        {"rotated in the texture", false, false, true, 0, {G, W, R, B}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With the flag set, the sprite turns the stored picture a quarter anticlockwise, so the
        // green at the texture's top-right ends up at the top-left.
        Sprite* sprite = Sprite::createWithTexture(checker, Rect(0, 0, 2, 2), c.rotatedInTexture);
        sprite->setContentSize(Size(kView, kView));
        sprite->setFlippedX(c.flipX);
        sprite->setFlippedY(c.flipY);
        sprite->setRotation(c.rotation);
        const std::array<Pixel, 4> got = quarters(sprite);
        for (int q = 0; q < 4; ++q) {
            // The channels are printed as int because a stream would write a uint8_t as a
            // character.
            EXPECT_EQ(got[q], c.expected[q])
                << "quarter " << q << ": " << int(got[q][0]) << "," << int(got[q][1]) << "," << int(got[q][2]);
        }
        EXPECT_TRUE(test::noGLError());
    }
}

TEST_F(SpritePixelTest, NineSliceKeepsTheBorderCrisp) {
    // A 4 x 4 texture: a one-pixel red border around a blue centre.
    const Pixel R{255, 0, 0, 255}, B{0, 0, 255, 255};
    std::vector<Pixel> pixels(16, R);
    // Rows of four pixels put the inner 2 x 2 block at 1 * 4 + 1 = 5 and 6, then at 2 * 4 + 1 = 9
    // and 10.
    for (int i : {5, 6, 9, 10}) pixels[static_cast<size_t>(i)] = B;
    Texture2D* texture = test::makeTexture(4, 4, pixels);
    texture->setAliasTexParameters();
    Sprite* sprite = Sprite::createWithTexture(texture);
    // A quarter of four pixels is one, so the fixed border is exactly the red ring.
    sprite->setCenterRectNormalized(Rect(0.25f, 0.25f, 0.5f, 0.5f));
    sprite->setContentSize(Size(kView, kView));
    sprite->setPosition(kView / 2.0f, kView / 2.0f);
    // Drawn without the quarters helper, because the pixels to compare lie at the border and not
    // in the middle of the quarters.
    renderOnBlack(sprite);
    // The border stays one pixel wide; a plain quad would make it four.
    EXPECT_EQ(test::OffscreenTarget::pixel(0, 8), R);
    EXPECT_EQ(test::OffscreenTarget::pixel(1, 8), B);
    // The centre stretches to 16 - 2 = 14 pixels and covers 1 to 14, so 14 is its last blue pixel
    // and 15 the far border.
    EXPECT_EQ(test::OffscreenTarget::pixel(14, 14), B);
    EXPECT_EQ(test::OffscreenTarget::pixel(15, 15), R);
    EXPECT_TRUE(test::noGLError());
}

}  // namespace
}  // namespace stage2d
