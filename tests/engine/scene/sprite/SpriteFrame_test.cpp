/*
 * Checks how a sprite frame keeps its rectangle, offset and sizes in points and in pixels, what a
 * clone carries over, and how frames named by file treat a missing image. The fixture runs each
 * test at a content scale factor of 2, so a nonzero point value and its pixel twin differ and a
 * mix-up shows. Frames come autoreleased from their factories, while the textures made with new
 * belong to the test. Draining the pool therefore drops the frames' references, after which the
 * test releases its own.
 */
#include "scene/sprite/SpriteFrame.h"

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/base/AutoreleasePool.h"
#include "renderer/texture/Texture2D.h"
#include "scene/director/Director.h"
#include "support/ScratchFolder.h"

namespace stage2d {
namespace {

class SpriteFrameTest : public ::testing::Test {
protected:
    void SetUp() override { Director::getInstance()->setContentScaleFactor(2.0f); }
    void TearDown() override {
        PoolManager::getInstance()->getCurrentPool()->clear();
        // The factor lives in the director singleton, so leaving it at 2 would change the sizes
        // later tests see.
        Director::getInstance()->setContentScaleFactor(1.0f);
    }
};

void expectRect(const Rect& got, const Rect& expected) {
    EXPECT_TRUE(got.equals(expected)) << got.origin.x << "," << got.origin.y << " " << got.size.width << "x"
                                      << got.size.height;
}

TEST_F(SpriteFrameTest, PointsAndPixelsFollowTheContentScaleFactor) {
    auto* texture = new Texture2D();
    // Points: the pixel twins are twice as large, nothing rotated or trimmed.
    SpriteFrame* frame = SpriteFrame::createWithTexture(texture, Rect(1, 2, 3, 4));
    expectRect(frame->getRectInPixels(), Rect(2, 4, 6, 8));
    EXPECT_EQ(frame->getOriginalSizeInPixels(), Size(6, 8));
    EXPECT_EQ(frame->getOriginalSize(), Size(3, 4));
    EXPECT_FALSE(frame->isRotated());
    EXPECT_FALSE(frame->hasAnchorPoint());
    EXPECT_FALSE(frame->hasCenterRect());
    EXPECT_EQ(frame->getTexture(), texture);
    // One reference is the test's own from new, the other is held by the frame.
    EXPECT_EQ(texture->getReferenceCount(), 2u);

    // Pixels: the point fields are halved.
    frame = SpriteFrame::createWithTexture(texture, Rect(10, 20, 30, 40), true, Vec2(4, -6), Size(50, 60));
    expectRect(frame->getRect(), Rect(5, 10, 15, 20));
    EXPECT_EQ(frame->getOffset(), Vec2(2, -3));
    EXPECT_EQ(frame->getOriginalSize(), Size(25, 30));
    EXPECT_TRUE(frame->isRotated());

    // Setters keep their twins in step, except the original sizes.
    frame->setRect(Rect(1, 1, 2, 2));
    expectRect(frame->getRectInPixels(), Rect(2, 2, 4, 4));
    frame->setOffsetInPixels(Vec2(8, 8));
    EXPECT_EQ(frame->getOffset(), Vec2(4, 4));
    frame->setOriginalSize(Size(1, 1));
    // The pixel size stays at the 50 x 60 given at creation, although the point size is now 1 x 1.
    EXPECT_EQ(frame->getOriginalSizeInPixels(), Size(50, 60));
    frame->setCenterRectInPixels(Rect(2, 2, 4, 6));
    EXPECT_TRUE(frame->hasCenterRect());
    expectRect(frame->getCenterRect(), Rect(1, 1, 2, 3));

    // Draining the pool lets both frames go, and with them their holds on the texture, so only the
    // test's reference is left to release.
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(texture->getReferenceCount(), 1u);
    texture->release();
}

TEST_F(SpriteFrameTest, CloneKeepsTheMeshButNotAnchorCentreOrFile) {
    auto* texture = new Texture2D();
    SpriteFrame* frame = SpriteFrame::createWithTexture(texture, Rect(0, 0, 8, 8), true, Vec2(1, 1), Size(9, 9));
    frame->setAnchorPoint(Vec2(0.25f, 0.75f));
    frame->setCenterRectInPixels(Rect(2, 2, 4, 4));
    V3F_C4B_T2F_Quad quad{};
    PolygonInfo mesh;
    mesh.setQuad(&quad);
    frame->setPolygonInfo(mesh);
    EXPECT_TRUE(frame->hasPolygonInfo());
    EXPECT_TRUE(frame->getPolygonInfo().isVertsOwner) << "the frame keeps its own copy of a borrowed mesh";

    SpriteFrame* copy = frame->clone();
    EXPECT_EQ(copy->getTexture(), texture);
    expectRect(copy->getRectInPixels(), frame->getRectInPixels());
    EXPECT_TRUE(copy->isRotated());
    EXPECT_EQ(copy->getOffsetInPixels(), Vec2(1, 1));
    EXPECT_EQ(copy->getOriginalSizeInPixels(), Size(9, 9));
    EXPECT_EQ(copy->getPolygonInfo().getVertCount(), 4u);
    // Separate vertex arrays let the clone and the original each free their own mesh.
    EXPECT_NE(copy->getPolygonInfo().triangles.verts, frame->getPolygonInfo().triangles.verts);
    EXPECT_FALSE(copy->hasAnchorPoint());
    EXPECT_FALSE(copy->hasCenterRect());

    // Setting the same texture again changes no count; another one moves it.
    copy->setTexture(texture);
    // The three holders are the test, the original frame and the clone; clearing the clone's
    // texture then brings the count to 2.
    EXPECT_EQ(texture->getReferenceCount(), 3u);
    copy->setTexture(nullptr);
    EXPECT_EQ(texture->getReferenceCount(), 2u);
    PoolManager::getInstance()->getCurrentPool()->clear();
    texture->release();
}

TEST_F(SpriteFrameTest, FileNamedFramesNeedAnExistingFile) {
    test::ScratchFolder folder;
    // The content is plain text, so creating a frame for it succeeds only if the image is not
    // decoded at that point.
    const std::string present = folder.write("sheet.png", "not decoded here");
    const std::string missing = folder.file("missing.png");

    EXPECT_EQ(SpriteFrame::create(missing, Rect(0, 0, 4, 4), false, Vec2::ZERO, Size(4, 4)), nullptr);
    SpriteFrame* frame = SpriteFrame::create(present, Rect(0, 0, 4, 4), false, Vec2::ZERO, Size(4, 4));
    ASSERT_NE(frame, nullptr);
    // This longer form takes pixels, so at a factor of 2 the 4 x 4 rectangle reads back as 2 x 2
    // points.
    expectRect(frame->getRect(), Rect(0, 0, 2, 2));

    // The point form hands back a frame either way; a missing file leaves the
    // constructed values, whose zero anchor and centre count as present.
    SpriteFrame* unknown = SpriteFrame::create(missing, Rect(0, 0, 4, 4));
    ASSERT_NE(unknown, nullptr);
    expectRect(unknown->getRect(), Rect());
    EXPECT_TRUE(unknown->hasAnchorPoint());
    EXPECT_TRUE(unknown->hasCenterRect());
    EXPECT_EQ(unknown->getTexture(), nullptr);
}

}  // namespace
}  // namespace stage2d
