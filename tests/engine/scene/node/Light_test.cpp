/*
 * Checks that lights keep their direction as a node rotation, hold the properties of their kind,
 * and enter and leave a scene's light list. Directions go in as vectors and are read back from the
 * rotation, alone and under a turned parent. Scenes and nodes are entered and exited by hand,
 * since no director runs them.
 */
#include "scene/node/Light.h"

#include "foundation/base/AutoreleasePool.h"
#include "scene/node/Scene.h"

#include <gtest/gtest.h>

#include <cmath>

namespace stage2d {
namespace {

class LightTest : public ::testing::Test {
protected:
    void TearDown() override { PoolManager::getInstance()->getCurrentPool()->clear(); }
};

void expectNear(const Vec3& got, const Vec3& expected) {
    EXPECT_NEAR(got.x, expected.x, 1e-5);
    EXPECT_NEAR(got.y, expected.y, 1e-5);
    EXPECT_NEAR(got.z, expected.z, 1e-5);
}

// Zero rotation faces (0, 0, -1). The list includes straight down and the exact opposite of that
// default, as well as slanted directions.
TEST_F(LightTest, DirectionComesBackFromTheRotation) {
    const Vec3 directions[] = {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {1, 1, -1}, {-3, 0.5f, 2}};
    for (const Vec3& direction : directions) {
        SCOPED_TRACE(testing::Message() << direction.x << "," << direction.y << "," << direction.z);
        DirectionLight* light = DirectionLight::create(direction, Color3B(1, 2, 3));
        // Inputs need not have length 1, but the direction read back does: (1, 1, -1) returns as
        // about (0.577, 0.577, -0.577).
        Vec3 unit = direction;
        unit.normalize();
        expectNear(light->getDirection(), unit);
    }
    DirectionLight* straight = DirectionLight::create(Vec3(0, 0, -1), Color3B(1, 2, 3));
    expectNear(straight->getRotation3D(), Vec3(0, 0, 0));
    // A turn of y degrees about the vertical axis takes (0, 0, -1) to (-sin y, 0, -cos y), so
    // facing +x needs -90.
    EXPECT_NEAR(DirectionLight::create(Vec3(1, 0, 0), Color3B())->getRotation3D().y, -90, 1e-4);
    EXPECT_EQ(straight->getColor(), Color3B(1, 2, 3));

    // In the world the parent's rotation applies too.
    Node* parent = Node::create();
    parent->setRotation3D(Vec3(0, 90, 0));
    parent->addChild(straight);
    // By the same rule the parent's +90 turns the unrotated light to face -x.
    expectNear(straight->getDirectionInWorld(), Vec3(-1, 0, 0));
}

TEST_F(LightTest, KindsAndTheirProperties) {
    PointLight* point = PointLight::create(Vec3(1, 2, 3), Color3B(9, 9, 9), 50);
    EXPECT_EQ(point->getLightType(), LightType::POINT);
    EXPECT_EQ(point->getPosition3D(), Vec3(1, 2, 3));
    EXPECT_EQ(point->getRange(), 50);

    // The direction comes first here, while PointLight::create starts with the position. The
    // angles are in radians.
    SpotLight* spot = SpotLight::create(Vec3(0, -1, 0), Vec3(0, 10, 0), Color3B(), 0.0f, 0.5f, 20);
    EXPECT_EQ(spot->getLightType(), LightType::SPOT);
    EXPECT_EQ(spot->getCosInnerAngle(), 1.0f);
    EXPECT_FLOAT_EQ(spot->getCosOuterAngle(), std::cos(0.5f));
    // Changing the angle must refresh the cosine kept for it.
    spot->setInnerAngle(0.25f);
    EXPECT_FLOAT_EQ(spot->getCosInnerAngle(), std::cos(0.25f));
    expectNear(spot->getDirection(), Vec3(0, -1, 0));

    AmbientLight* ambient = AmbientLight::create(Color3B(5, 6, 7));
    EXPECT_EQ(ambient->getLightType(), LightType::AMBIENT);
    EXPECT_EQ(ambient->getIntensity(), 1.0f);
    EXPECT_EQ(ambient->getLightFlag(), 1);
    EXPECT_TRUE(ambient->isEnabled());
    EXPECT_EQ(DirectionLight::create(Vec3(0, 0, -1), Color3B())->getLightType(), LightType::DIRECTIONAL);
}

TEST_F(LightTest, LightsJoinTheRunningSceneOnce) {
    Scene* scene = Scene::createWithSize(Size(10, 10));
    // The scene is running before the holder is added, so addChild enters the light at once and
    // lists it, though it is not a direct child.
    scene->onEnter();
    AmbientLight* light = AmbientLight::create(Color3B());
    Node* holder = Node::create();
    holder->addChild(light);
    scene->addChild(holder);
    light->onEnter();  // a second enter does not list it twice
    // An ASSERT, because the next line indexes the list.
    ASSERT_EQ(scene->getLights().size(), 1u);
    EXPECT_EQ(scene->getLights()[0], light);
    holder->removeChild(light);
    EXPECT_TRUE(scene->getLights().empty());

    // Under a node that is in no scene it joins no list.
    Node* loose = Node::create();
    // Entered by hand so the light added next really enters, with no scene above it.
    loose->onEnter();
    loose->addChild(AmbientLight::create(Color3B()));
    EXPECT_TRUE(scene->getLights().empty());
    loose->onExit();
    scene->onExit();
}

}  // namespace
}  // namespace stage2d
