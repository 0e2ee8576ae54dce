/*
 * Checks camera matrices by pushing known world points through the view-projection matrix and
 * comparing the clip-space result. The cameras are built from explicit sizes and planes, so no
 * director or view is set up here. Moving a camera, or the node that holds it, must show in the
 * next matrix asked for.
 */
#include "scene/node/Camera.h"

#include "foundation/base/AutoreleasePool.h"

#include <gtest/gtest.h>

#include <cstring>

namespace stage2d {
namespace {

class CameraTest : public ::testing::Test {
protected:
    void TearDown() override { PoolManager::getInstance()->getCurrentPool()->clear(); }
};

// The area starts at the origin, so its far corner (960, 640) lands on clip (1, 1). A camera made
// this way starts at depth -1.
TEST_F(CameraTest, OrthographicCameraMapsItsAreaToTheWindow) {
    Camera* camera = Camera::createOrthographic(960, 640, -1024, 1024);
    EXPECT_EQ(camera->getType(), Camera::Type::ORTHOGRAPHIC);
    EXPECT_EQ(camera->getDepth(), -1);
    EXPECT_EQ(camera->getNearPlane(), -1024);
    EXPECT_EQ(camera->getFarPlane(), 1024);
    Vec4 corner;
    camera->getViewProjectionMatrix().transformVector(Vec4(960, 640, 0, 1), &corner);
    EXPECT_NEAR(corner.x, 1, 1e-6);
    EXPECT_NEAR(corner.y, 1, 1e-6);
}

// Depth is measured along the viewing axis, not as straight distance: the origin is also 480 and
// 320 off to the side, yet its depth is 500.
TEST_F(CameraTest, PerspectiveLookAtPointsTheViewAtTheTarget) {
    Camera* camera = Camera::createPerspective(60, 1.5f, 10, 1000);
    EXPECT_EQ(camera->getType(), Camera::Type::PERSPECTIVE);
    // The position comes first because lookAt aims from where the camera stands.
    camera->setPosition3D(Vec3(480, 320, 500));
    camera->lookAt(Vec3(480, 320, 0));
    // The target sits straight ahead: the centre of clip space.
    Vec4 clip;
    camera->getViewProjectionMatrix().transformVector(Vec4(480, 320, 0, 1), &clip);
    EXPECT_NEAR(clip.x / clip.w, 0, 1e-5);
    EXPECT_NEAR(clip.y / clip.w, 0, 1e-5);
    // A point 100 to the right stays to the right (no mirror).
    camera->getViewProjectionMatrix().transformVector(Vec4(580, 320, 0, 1), &clip);
    EXPECT_GT(clip.x / clip.w, 0);
    // The world origin lies 500 in front of the camera.
    EXPECT_NEAR(camera->getDepthInView(Mat4()), 500, 1e-3);
}

TEST_F(CameraTest, ViewFollowsTheNodeTransform) {
    Camera* camera = Camera::createOrthographic(100, 100, -1, 1);
    Node* holder = Node::create();
    holder->addChild(camera);
    // This is a copy, so the later call cannot alter it. Asking before the move also makes a stale
    // matrix show up.
    const Mat4 before = camera->getViewProjectionMatrix();
    holder->setPosition(10, 0);
    const Mat4 after = camera->getViewProjectionMatrix();
    EXPECT_NE(std::memcmp(before.m, after.m, sizeof(before.m)), 0);
    Vec4 clip;
    after.transformVector(Vec4(10, 0, 0, 1), &clip);
    // The camera's 100-wide area now starts at world x 10, so that point sits on the left edge,
    // clip -1.
    EXPECT_NEAR(clip.x, -1, 1e-6);
}

TEST_F(CameraTest, RenderOrderAndFlags) {
    Camera* camera = Camera::createOrthographic(1, 1, -1, 1);
    camera->setDepth(3);
    EXPECT_EQ(camera->getRenderOrder(), (127 << 8) + 3);
    camera->setDepth(-2);
    // A negative depth sorts below the base: 32512 - 2 is 32510.
    EXPECT_EQ(camera->getRenderOrder(), (127 << 8) - 2);
    EXPECT_EQ(camera->getCameraFlag(), CameraFlag::DEFAULT);
    camera->setCameraFlag(CameraFlag::USER3);
    EXPECT_EQ(static_cast<int>(camera->getCameraFlag()), 8);
}

}  // namespace
}  // namespace stage2d
