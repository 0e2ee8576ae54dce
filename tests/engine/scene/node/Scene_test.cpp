#include "scene/node/Scene.h"

#include "foundation/base/AutoreleasePool.h"
#include "scene/director/Director.h"
#include "scene/director/EventDispatcher.h"
#include "scene/node/Camera.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace stage2d {
namespace {

class SceneTest : public ::testing::Test {
protected:
    void TearDown() override { PoolManager::getInstance()->getCurrentPool()->clear(); }
};

TEST_F(SceneTest, NewSceneIsAnchoredAtItsOriginWithADefaultCamera) {
    Scene* scene = Scene::createWithSize(Size(960, 640));
    EXPECT_EQ(scene->getDescription(), "<Scene | tag = -1>");
    EXPECT_EQ(scene->getContentSize(), Size(960, 640));
    EXPECT_EQ(scene->getAnchorPoint(), Vec2(0.5f, 0.5f));
    scene->setPosition(3, 4);
    Vec3 origin(0, 0, 0);
    scene->getNodeToParentTransform().transformPoint(&origin);
    EXPECT_EQ(Vec2(origin.x, origin.y), Vec2(3, 4));

    ASSERT_NE(scene->getDefaultCamera(), nullptr);
    EXPECT_EQ(scene->getDefaultCamera()->getParent(), scene);
    EXPECT_EQ(scene->getDefaultCamera()->getDepth(), 0);
    // Cameras join only when the scene runs.
    EXPECT_TRUE(scene->getCameras().empty());
}

TEST_F(SceneTest, CamerasRenderByOrderThenByJoining) {
    Scene* scene = Scene::createWithSize(Size(960, 640));
    Camera* early = Camera::createOrthographic(1, 1, -1, 1);  // depth -1
    Camera* sameA = Camera::createOrthographic(1, 1, -1, 1);
    Camera* sameB = Camera::createOrthographic(1, 1, -1, 1);
    sameA->setDepth(1);
    sameB->setDepth(1);
    scene->addChild(sameA);
    scene->addChild(sameB);
    scene->addChild(early);
    scene->onEnter();
    EXPECT_EQ(scene->getCameras(), (std::vector<Camera*>{early, scene->getDefaultCamera(), sameA, sameB}));
    EXPECT_EQ(scene->getDefaultCamera()->getRenderOrder(), 32512);

    // A depth change re-sorts.
    early->setDepth(2);
    EXPECT_EQ(scene->getCameras().back(), early);

    // Leaving takes the camera out of the list.
    sameA->removeFromParent();
    EXPECT_EQ(scene->getCameras().size(), 3u);
    scene->onExit();
    EXPECT_TRUE(scene->getCameras().empty());
}

// setScene lists a camera that is no child: the list must not outlive the
// camera, nor the camera the scene.
TEST_F(SceneTest, ACameraListedByHandLeavesWhenItGoesAndForgetsASceneThatWent) {
    Scene* scene = Scene::createWithSize(Size(960, 640));
    Camera* listed = Camera::createOrthographic(1, 1, -1, 1);
    Camera* kept = Camera::createOrthographic(1, 1, -1, 1);
    scene->retain();
    listed->retain();
    kept->retain();
    PoolManager::getInstance()->getCurrentPool()->clear();
    listed->setScene(scene);
    kept->setScene(scene);
    EXPECT_EQ(scene->getCameras(), (std::vector<Camera*>{listed, kept}));

    listed->release();
    EXPECT_EQ(scene->getCameras(), std::vector<Camera*>{kept});

    scene->release();
    kept->setDepth(4);
    Scene* other = Scene::createWithSize(Size(960, 640));
    kept->setScene(other);
    EXPECT_EQ(other->getCameras(), std::vector<Camera*>{kept});
    kept->release();
    EXPECT_TRUE(other->getCameras().empty());
}

TEST_F(SceneTest, RemoveAllChildrenKeepsTheDefaultCameraUnlessCleanupIsAsked) {
    Scene* scene = Scene::createWithSize(Size(10, 10));
    scene->addChild(Node::create());
    scene->addChild(Node::create());
    scene->removeAllChildren();
    ASSERT_EQ(scene->getChildrenCount(), 1);
    EXPECT_EQ(scene->getChildren().at(0), scene->getDefaultCamera());

    scene->removeAllChildrenWithCleanup(true);
    EXPECT_EQ(scene->getChildrenCount(), 0);
}

// The usual loop that removes every child takes the default camera out too:
// the scene still holds it, a projection change still reaches it, and
// removeAllChildren puts it back.
TEST_F(SceneTest, TheDefaultCameraOutlivesTheLoopThatRemovesEveryChild) {
    Scene* scene = Scene::createWithSize(Size(10, 10));
    scene->addChild(Node::create());
    scene->retain();
    PoolManager::getInstance()->getCurrentPool()->clear();
    Camera* camera = scene->getDefaultCamera();
    const Vector<Node*> children = scene->getChildren();
    for (Node* child : children) child->removeFromParent();
    EXPECT_EQ(scene->getChildrenCount(), 0);
    EXPECT_EQ(camera->getParent(), nullptr);
    scene->onProjectionChanged(nullptr);
    scene->removeAllChildren();
    ASSERT_EQ(scene->getChildrenCount(), 1);
    EXPECT_EQ(scene->getChildren().at(0), camera);
    EXPECT_EQ(scene->getDefaultCamera(), camera);
    scene->release();
}

// A script may give a scene another event dispatcher, or none: the scene's
// own listener (for changes of the projection) stayed registered where it
// was, and the next change called the freed scene.
TEST_F(SceneTest, ItsProjectionListenerGoesWithTheSceneWhateverDispatcherItWasGiven) {
    const std::string event = "director_projection_changed";
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    ASSERT_FALSE(dispatcher->hasEventListener(event)) << "no scene lives yet";
    const bool enabled = dispatcher->isEnabled();
    dispatcher->setEnabled(true);
    for (EventDispatcher* given : {static_cast<EventDispatcher*>(nullptr), new EventDispatcher()}) {
        Scene* scene = Scene::create();
        scene->retain();
        EXPECT_TRUE(dispatcher->hasEventListener(event));
        scene->setEventDispatcher(given);
        if (given) given->release();
        PoolManager::getInstance()->getCurrentPool()->clear();
        scene->release();
        EXPECT_FALSE(dispatcher->hasEventListener(event));
        dispatcher->dispatchCustomEvent(event);
    }
    dispatcher->setEnabled(enabled);
}

}  // namespace
}  // namespace stage2d
