// Cameras against a director that has taken over a 960 x 640 view.
#include "foundation/base/AutoreleasePool.h"
#include "scene/director/Director.h"
#include "scene/director/EventDispatcher.h"
#include "scene/node/Camera.h"
#include "scene/node/Scene.h"
#include "support/DesignView.h"
#include "support/GLContext.h"

#include <gtest/gtest.h>

namespace stage2d {
namespace {

using test::DesignView;

// The fixture installs the view on the director before a test body runs, because the cameras and
// scenes made there take their size and projection from the director.
class CameraWindowTest : public test::GLContextTest {
protected:
    void SetUp() override {
        test::GLContextTest::SetUp();
        view = new DesignView();
        director = Director::getInstance();
        director->setOpenGLView(view);
    }
    // The order matters: clearing the pool frees the autoreleased cameras, nodes and scenes while
    // the director and view still exist. The director goes next, and the test's own reference to
    // the view goes last.
    void TearDown() override {
        PoolManager::getInstance()->getCurrentPool()->clear();
        // Asking hasInstance first keeps the teardown from calling getInstance when no director is
        // left.
        if (Director::hasInstance()) Director::getInstance()->release();
        view->release();
    }

    DesignView* view = nullptr;
    Director* director = nullptr;
};

void expectNear(const Vec3& actual, const Vec3& expected, float tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST_F(CameraWindowTest, DefaultCamerasFollowTheDirectorsProjection) {
    // The projection is chosen before Camera::create, which picks the camera's type from the
    // director's current setting.
    director->setProjection(Director::Projection::_2D);
    Camera* flat = Camera::create();
    EXPECT_EQ(flat->getType(), Camera::Type::ORTHOGRAPHIC);
    EXPECT_EQ(flat->getNearPlane(), -1024);
    EXPECT_EQ(flat->getFarPlane(), 1024);
    EXPECT_EQ(flat->getPosition3D(), Vec3(0, 0, 0));
    // The render order is (127 << 8) plus the depth, so 32512 means this camera has depth 0.
    EXPECT_EQ(flat->getRenderOrder(), 32512);
    // The window's corners are clip space's corners.
    Vec4 corner;
    // An orthographic matrix leaves w at 1, so x and y can be compared without dividing.
    flat->getViewProjectionMatrix().transformVector(Vec4(960, 640, 0, 1), &corner);
    EXPECT_NEAR(corner.x, 1, 1e-5);
    EXPECT_NEAR(corner.y, 1, 1e-5);

    director->setProjection(Director::Projection::_3D);
    Camera* deep = Camera::create();
    const float zEye = director->getZEye();
    EXPECT_EQ(deep->getType(), Camera::Type::PERSPECTIVE);
    EXPECT_EQ(deep->getNearPlane(), 10);
    // Distances are measured from the eye at z = zEye, so the visible range runs from z = zEye -
    // 10 back to z = -320, behind the window plane.
    EXPECT_FLOAT_EQ(deep->getFarPlane(), zEye + 320);
    expectNear(deep->getPosition3D(), Vec3(480, 320, zEye), 1e-3f);
    // It looks at the window centre, which projects to the middle of the window.
    const Vec2 centre = deep->project(Vec3(480, 320, 0));
    EXPECT_NEAR(centre.x, 480, 1e-2);
    EXPECT_NEAR(centre.y, 320, 1e-2);
    // The same view as the director's own 3D projection.
    const Mat4& directorProjection = director->getProjectionMatrix(0);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(deep->getViewProjectionMatrix().m[i], directorProjection.m[i], 1e-4);

    // Project and unproject are inverse to each other, in both origins.
    for (const Vec3& point : {Vec3(100, 200, 0), Vec3(480, 320, -50), Vec3(900, 10, 30)}) {
        // project counts y from the top and projectGL from the bottom, so a GL y of 200 is a
        // window y of 440.
        const Vec2 window = deep->project(point);
        const Vec2 windowGL = deep->projectGL(point);
        EXPECT_NEAR(window.y, 640 - windowGL.y, 1e-2);
        Vec4 clip;
        deep->getViewProjectionMatrix().transformVector(Vec4(point.x, point.y, point.z, 1), &clip);
        // The projected points carry no depth, so it is worked out here. Dividing by w gives -1 to
        // 1, and (depth + 1) / 2 moves that to the 0 to 1 range unproject takes: 0 becomes 0.5.
        const float depth = clip.z / clip.w;
        expectNear(deep->unproject(Vec3(window.x, window.y, (depth + 1) / 2)), point, 0.05f);
        expectNear(deep->unprojectGL(Vec3(windowGL.x, windowGL.y, (depth + 1) / 2)), point, 0.05f);
    }
}

// The scene exists before the second setProjection, so its default camera must change type and
// leave the perspective eye point for the origin.
TEST_F(CameraWindowTest, ASceneDefaultCameraFollowsProjectionChanges) {
    director->setProjection(Director::Projection::_3D);
    Scene* scene = Scene::create();
    EXPECT_EQ(scene->getContentSize(), Size(960, 640));
    EXPECT_EQ(scene->getDefaultCamera()->getType(), Camera::Type::PERSPECTIVE);
    director->setProjection(Director::Projection::_2D);
    EXPECT_EQ(scene->getDefaultCamera()->getType(), Camera::Type::ORTHOGRAPHIC);
    EXPECT_EQ(scene->getDefaultCamera()->getPosition3D(), Vec3(0, 0, 0));
}

TEST_F(CameraWindowTest, ScreenPointsHitRectanglesSeenThroughTheCamera) {
    director->setProjection(Director::Projection::_3D);
    Camera* camera = Camera::create();
    Node* node = Node::create();
    node->setPosition(400, 300);
    const Rect rect(0, 0, 100, 50);
    Vec3 hit;
    // The node's corner (400, 300) seen through the camera lands where project says.
    const Vec2 corner = camera->projectGL(Vec3(410, 310, 0));
    // The hit comes back in the node's own space: world (410, 310) less the node's position (400,
    // 300) is (10, 10), inside the 100 x 50 rectangle.
    EXPECT_TRUE(isScreenPointInRect(corner, camera, node->getWorldToNodeTransform(), rect, &hit));
    EXPECT_NEAR(hit.x, 10, 0.05);
    EXPECT_NEAR(hit.y, 10, 0.05);
    // World x 390 is -10 in the node, left of the rectangle. The hit pointer may be null when only
    // the answer is wanted.
    EXPECT_FALSE(isScreenPointInRect(camera->projectGL(Vec3(390, 310, 0)), camera, node->getWorldToNodeTransform(),
                                     rect, nullptr));
    // No camera, or an empty rectangle, never hits.
    EXPECT_FALSE(isScreenPointInRect(corner, nullptr, node->getWorldToNodeTransform(), rect, nullptr));
    EXPECT_FALSE(isScreenPointInRect(corner, camera, node->getWorldToNodeTransform(), Rect(0, 0, 0, 50), nullptr));
}

}  // namespace
}  // namespace stage2d
