/*
 * Drives tweens and camera actions mostly by hand, calling startWithTarget and then update with
 * chosen progress values, and checks what reaches the node or the eye. The tween tests use a node
 * that records each delivered key and value, so a test can read the calls back in order. The
 * camera tests read the eye and its spherical form directly, and compare the node's transform with
 * a look-at matrix built separately. An action has to be started on a target before it is stepped.
 */
#include "ActionTestSupport.h"
#include "actions/camera/ActionCamera.h"
#include "actions/interval/ReverseTime.h"
#include "actions/tween/ActionTween.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace stage2d::test {
namespace {

using CameraAndTweenActionsTest = ActionTest;

// It is both a Node and the delegate, because the tween looks for the delegate on its own target;
// a plain Node is refused at start.
class TweenedNode : public Node, public ActionTweenDelegate {
public:
    void updateTweenAction(float value, const std::string& key) override { received.emplace_back(key, value); }
    std::vector<std::pair<std::string, float>> received;
};

TEST_F(CameraAndTweenActionsTest, TweenDeliversItsKeyedValueAndEndsExactly) {
    auto* node = new TweenedNode();
    node->autorelease();
    auto* tween = ActionTween::create(2, "zoomScale", 0.1f, 0.7f);
    // Progress 0.5 gives 0.1 + (0.7 - 0.1) * 0.5 = 0.4, compared with a tolerance; the last value
    // must equal 0.7 exactly, with no rounding left over.
    tween->startWithTarget(node);
    tween->update(0);
    tween->update(0.5f);
    tween->update(1);
    ASSERT_EQ(node->received.size(), 3u);
    EXPECT_EQ(node->received[0].first, "zoomScale");
    EXPECT_NEAR(node->received[0].second, 0.1f, 1e-6);
    EXPECT_NEAR(node->received[1].second, 0.4f, 1e-6);
    EXPECT_EQ(node->received[2].second, 0.7f);
    ActionTween* back = tween->reverse();
    back->startWithTarget(node);
    back->update(1);
    EXPECT_EQ(node->received.back().second, 0.1f);
}

// A script may keep a tween and step it by hand after its node went: the
// step reaches nothing, where it used to call into the freed node.
TEST_F(CameraAndTweenActionsTest, AStepAfterTheNodeWentReachesNothing) {
    // The node is not autoreleased, so the single release below destroys it at once, while retain
    // keeps the tween alive to be stepped afterwards.
    auto* node = new TweenedNode();
    auto* tween = ActionTween::create(2, "zoomScale", 0.1f, 0.7f);
    tween->retain();
    tween->startWithTarget(node);
    tween->update(0.5f);
    EXPECT_EQ(node->received.size(), 1u);
    node->release();
    EXPECT_EQ(tween->getTarget(), nullptr);
    tween->update(1);
    tween->release();
}

TEST_F(CameraAndTweenActionsTest, TweenOnANodeOfAnotherKindIsRefusedAtStart) {
    Node* plain = makeNode();
    auto* tween = ActionTween::create(1, "sliderXPosition", 0, 1);
    plain->runAction(tween);
    EXPECT_TRUE(logged("ActionTween::startWithTarget error: target is not an ActionTweenDelegate"));
    manager->update(0);
    manager->update(1);  // runs to its end without touching the node
    EXPECT_EQ(plain->getNumberOfRunningActions(), 0);
}

TEST_F(CameraAndTweenActionsTest, SphericalFormOfTheDefaultAndTheDegenerateEye) {
    auto* camera = OrbitCamera::create(1, 1, 0, 0, 0, 0, 0);
    float radius, zenith, azimuth;
    camera->sphericalRadius(&radius, &zenith, &azimuth);
    EXPECT_EQ(radius, 1.0f);
    EXPECT_EQ(zenith, 0.0f);
    EXPECT_EQ(azimuth, 0.0f);
    // An eye at the origin has no direction to measure, yet radius, zenith and azimuth must still
    // come out as the finite values 1, pi/2 and 0.
    camera->setEye(Vec3(0, 0, 0));
    camera->sphericalRadius(&radius, &zenith, &azimuth);
    EXPECT_EQ(radius, 1.0f);
    EXPECT_FLOAT_EQ(zenith, static_cast<float>(M_PI / 2));
    EXPECT_EQ(azimuth, 0.0f);
}

TEST_F(CameraAndTweenActionsTest, OrbitSwingsTheEyeOverTheTopAndSetsTheLookAt) {
    Node* node = makeNode();
    auto* orbit = OrbitCamera::create(1, 1, 0, 0, 180, 0, 0);
    orbit->startWithTarget(node);
    const float e = ActionCamera::kFltEpsilon;
    struct Sample {
        float t;
        Vec3 eye;
    };
    // A turn of 180 degrees puts the eye on +z, then at 90 degrees on +x, then on -z. Its
    // coordinates are no larger than e, so the tolerance is a fraction of e; a fixed one could
    // hide a wrong axis.
    for (const Sample& s : {Sample{0, {0, 0, e}}, Sample{0.5f, {e, 0, 0}}, Sample{1, {0, 0, -e}}}) {
        orbit->update(s.t);
        EXPECT_NEAR(orbit->getEye().x, s.eye.x, e * 1e-3) << s.t;
        EXPECT_NEAR(orbit->getEye().y, s.eye.y, e * 1e-3) << s.t;
        EXPECT_NEAR(orbit->getEye().z, s.eye.z, e * 1e-3) << s.t;
    }
    // Halfway round, the node is seen edge on: its x axis maps onto z.
    orbit->update(0.5f);
    Mat4 expected;
    Mat4::createLookAt(orbit->getEye(), Vec3(0, 0, 0), Vec3(0, 1, 0), &expected);
    Vec3 probe(1, 0, 0), seen(1, 0, 0);
    expected.transformPoint(&probe);
    node->getNodeToParentTransform().transformPoint(&seen);
    EXPECT_NEAR(seen.x, probe.x, 1e-5);
    EXPECT_NEAR(seen.z, probe.z, 1e-5);

    OrbitCamera* copy = orbit->clone();
    EXPECT_EQ(copy->getDuration(), 1.0f);
    EXPECT_NE(dynamic_cast<ReverseTime*>(orbit->reverse()), nullptr);
}

TEST_F(CameraAndTweenActionsTest, CameraCloneIsADefaultCamera) {
    auto* camera = new ActionCamera();
    camera->autorelease();
    camera->setEye(1, 2, 3);
    ActionCamera* copy = camera->clone();
    // The copy does not take over the eye (1, 2, 3) set on the source; it has the default eye and
    // the shortest duration.
    EXPECT_EQ(copy->getEye(), Vec3(0, 0, ActionCamera::kFltEpsilon));
    EXPECT_EQ(copy->getDuration(), ActionInterval::kEpsilon);
}

}  // namespace
}  // namespace stage2d::test
