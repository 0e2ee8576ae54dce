/*
 * Exercises the Director without a view or a GL context: its life as a single instance, the
 * defaults it takes from the configuration, restart, delta time, exchangeable services and the
 * matrix stacks. Most state involved is global, so each test makes its director through
 * getInstance() and the fixture releases whichever one is left. Order matters in two ways:
 * configuration values and the action runner factory have to be in place before the director reads
 * them, and a restart is only noted when asked for and carried out by the next mainLoop().
 */
#include "scene/director/Director.h"

#include "core/base/Scheduler.h"
#include "engine/foundation/script/RecordingScriptEngine.h"
#include "foundation/base/AutoreleasePool.h"
#include "renderer/core/Configuration.h"
#include "renderer/texture/Texture2D.h"
#include "scene/director/ActionRunner.h"
#include "scene/sprite/Animation.h"
#include "scene/sprite/AnimationCache.h"
#include "scene/sprite/SpriteFrame.h"
#include "scene/sprite/SpriteFrameCache.h"
#include "support/DrivenGameClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace stage2d {
namespace {

using StackType = Director::MatrixStackType;

// Compares exactly, without a tolerance. That works because the tests use translations by small
// whole numbers, whose products are exact in floats.
bool sameMatrix(const Mat4& a, const Mat4& b) {
    for (int i = 0; i < 16; ++i) {
        if (a.m[i] != b.m[i]) return false;
    }
    return true;
}

// Translations multiply by adding their offsets, which keeps expected values easy to work out: (1,
// 2, 3) times (10, 0, 0) is (11, 2, 3).
Mat4 translation(float x, float y, float z) {
    Mat4 m;
    Mat4::createTranslation(x, y, z, &m);
    return m;
}

// A runner that only counts its per-frame steps; everything else is inert.
class CountingRunner : public ActionRunner {
public:
    void addAction(Action*, Node*, bool) override {}
    void removeAllActions() override {}
    void removeAllActionsFromTarget(Node*) override {}
    void removeAction(Action*) override {}
    void removeActionFromTarget(Action*, Node*) override {}
    void removeActionByTag(int, Node*) override {}
    void removeAllActionsByTag(int, Node*) override {}
    void removeActionsByFlags(unsigned int, Node*) override {}
    Action* getActionByTag(int, const Node*) const override { return nullptr; }
    ssize_t getNumberOfRunningActionsInTarget(const Node*) const override { return 0; }
    ssize_t getNumberOfRunningActionsInTargetByTag(const Node*, int) override { return 0; }
    void pauseTarget(Node*) override {}
    void resumeTarget(Node*) override {}
    std::vector<Node*> pauseAllRunningActions() override { return {}; }
    void resumeTargets(const std::vector<Node*>&) override {}
    void update(float dt) override { steps.push_back(dt); }

    // The delta time of each step in order, so both the number of steps and their lengths can be
    // checked.
    std::vector<float> steps;
};

// Cleans up the global state the tests share, so that none depends on which ran before it.
class DirectorTest : public testing::Test {
protected:
    void TearDown() override {
        // Some tests release the director themselves; asking hasInstance() first keeps
        // getInstance() from making a new one just to release it.
        if (Director::hasInstance()) Director::getInstance()->release();
        // The factory may capture a runner that is already freed, and the next test's director
        // would be handed that pointer.
        setActionRunnerFactory(nullptr);
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
};

TEST_F(DirectorTest, OneInstanceUntilReleasedThenAFreshOne) {
    Director* first = Director::getInstance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Director::getInstance(), first);
    EXPECT_NE(first->getScheduler(), nullptr);
    EXPECT_NE(first->getEventDispatcher(), nullptr);
    EXPECT_NE(first->getRenderer(), nullptr);
    EXPECT_NE(first->getTextureCache(), nullptr);
    EXPECT_NE(first->getConsole(), nullptr);
    EXPECT_EQ(first->getOpenGLView(), nullptr);
    EXPECT_EQ(first->getRunningScene(), nullptr);
    EXPECT_FALSE(first->isPaused());
    EXPECT_TRUE(first->isValid());
    EXPECT_FLOAT_EQ(first->getContentScaleFactor(), 1.0f);
    EXPECT_FLOAT_EQ(first->getSecondsPerFrame(), 1.0f);
    // Drops the last reference, so first dangles from here on. The new instance is not compared
    // with it: a fresh object may well get the old address.
    first->release();
    EXPECT_FALSE(Director::hasInstance());
    EXPECT_NE(Director::getInstance(), nullptr);
}

TEST_F(DirectorTest, DefaultsComeFromTheConfiguration) {
    // Both values must be set before getInstance() makes the director, which takes them up without
    // a further call: 30 frames per second become an interval of 1/30 s.
    Configuration::getInstance()->setValue("stage2d.fps", Value(30));
    Configuration::getInstance()->setValue("stage2d.gl.projection", Value("2d"));
    Director* director = Director::getInstance();
    EXPECT_FLOAT_EQ(director->getAnimationInterval(), 1.0f / 30);
    EXPECT_EQ(director->getProjection(), Director::Projection::_2D);
    director->release();
    // The director takes the configuration with it: the next one has the defaults.
    EXPECT_FLOAT_EQ(Director::getInstance()->getAnimationInterval(), 1.0f / 60);
    EXPECT_EQ(Director::getInstance()->getProjection(), Director::Projection::_3D);
}

TEST_F(DirectorTest, PngPixelFormatComesFromTheConfiguration) {
    const struct {
        const char* text;
        PixelFormat format;
    } cases[] = {
        {"rgba4444", PixelFormat::RGBA4444},
        {"rgba5551", PixelFormat::RGB5A1},
        {"rgba8888", PixelFormat::RGBA8888},
        {"RGBA4444", PixelFormat::RGBA8888},  // any other text changes nothing
    };
    // The order of the cases counts. The director stays the same and setDefaultValues() reads the
    // text again each round, so the last, unknown text is expected to leave the RGBA8888 of the
    // round before it.
    for (const auto& c : cases) {
        Configuration::getInstance()->setValue("stage2d.texture.pixel_format_for_png", Value(c.text));
        Director::getInstance()->setDefaultValues();
        EXPECT_EQ(Texture2D::getDefaultAlphaPixelFormat(), c.format) << c.text;
    }
    Director::getInstance()->release();
    // The default format is static in Texture2D and outlives the director, so it is set back by
    // hand for the tests that follow.
    Texture2D::setDefaultAlphaPixelFormat(PixelFormat::AUTO);
}

TEST_F(DirectorTest, RestartTellsTheScriptEngineOnceTheDirectorIsBack) {
    auto* engine = new test::RecordingScriptEngine();
    ScriptEngineManager::getInstance()->setScriptEngine(engine);
    Director* director = Director::getInstance();
    // Only notes the request. The first pass below carries it out and reports it once; the second
    // shows that the request was cleared and does not restart again.
    director->restart();
    EXPECT_TRUE(engine->events.empty());  // served by the next pass
    director->mainLoop();
    EXPECT_EQ(engine->events, std::vector<ScriptEventKind>{ScriptEventKind::RESTART_GAME});
    director->mainLoop();
    EXPECT_EQ(engine->events.size(), 1u);
    // Takes the recording engine away, so that directors of later tests do not report to it.
    ScriptEngineManager::destroyInstance();
}

TEST_F(DirectorTest, RestartDropsTheFrameAndAnimationCaches) {
    Director* director = Director::getInstance();
    auto* texture = new Texture2D();
    SpriteFrame* frame = SpriteFrame::createWithTexture(texture, Rect(0, 0, 1, 1));
    SpriteFrameCache::getInstance()->addSpriteFrame(frame, "frame");
    Animation* animation = Animation::createWithSpriteFrames(Vector<SpriteFrame*>{frame});
    AnimationCache::getInstance()->addAnimation(animation, "animation");
    // The test's own reference keeps the animation alive past the restart, so its count can be
    // read afterwards.
    animation->retain();
    // Dropping the pool's references now leaves only real owners: the cache and the test for the
    // animation, the cache and the animation for the frame, the test and the frame for the
    // texture.
    PoolManager::getInstance()->getCurrentPool()->clear();

    director->restart();
    director->mainLoop();
    EXPECT_EQ(SpriteFrameCache::getInstance()->getSpriteFrameByName("frame"), nullptr);
    EXPECT_EQ(AnimationCache::getInstance()->getAnimation("animation"), nullptr);
    // Of the animation's two owners only the test is left, which proves that the cache was really
    // freed or emptied and not merely replaced.
    EXPECT_EQ(animation->getReferenceCount(), 1u) << "the old cache let go of it";
    // Frees the animation and with it the last hold on the frame, which in turn lets go of the
    // texture; a count of 1 is then the test's own.
    animation->release();
    EXPECT_EQ(texture->getReferenceCount(), 1u) << "and so of the frame and its texture";
    texture->release();
    // The lookups above went through getInstance(), so both caches exist again and have to be
    // removed.
    SpriteFrameCache::destroyInstance();
    AnimationCache::destroyInstance();
}

// A frame's delta time is the game clock's interval since the last frame. A
// clock put in or taken out between two frames counts from the change: the
// distance between two unrelated clocks' readings is no frame's length.
TEST_F(DirectorTest, FrameDeltaFollowsTheGameClockAndCountsFromAChangeOfClock) {
    Director* director = Director::getInstance();
    // Gives the director a previous reading from another clock; without it the change of clock
    // below would not be tested.
    director->mainLoop();  // on the steady clock
    test::DrivenGameClock clock;
    clock.advance(std::chrono::milliseconds(250));
    director->mainLoop();
    EXPECT_FLOAT_EQ(director->getDeltaTime(), 0.25f) << "put in";
    clock.advance(std::chrono::milliseconds(100));
    director->mainLoop();
    EXPECT_FLOAT_EQ(director->getDeltaTime(), 0.1f);
    {
        // Declared before the source that captures it by reference, so it is destroyed after it.
        GameClock::TimePoint farAhead{std::chrono::hours(1000)};
        const GameClock::ScopedSource inner({[&farAhead] { return farAhead; }, {}});
        // Moved after the source was put in, so only these 40 ms count and not the 1000 hours the
        // clock started with.
        farAhead += std::chrono::milliseconds(40);
        director->mainLoop();
        EXPECT_FLOAT_EQ(director->getDeltaTime(), 0.04f) << "put in, ahead";
    }
    // The inner source ended with its block and the driven clock is in force again. Its 500 ms are
    // the whole delta; a difference from the inner clock's last reading would be hugely negative.
    clock.advance(std::chrono::milliseconds(500));
    director->mainLoop();
    EXPECT_FLOAT_EQ(director->getDeltaTime(), 0.5f) << "taken out";
}

// Callers may ask for sizes before a view is set; they get zeros, so dividing by them needs a
// check of their own.
TEST_F(DirectorTest, WithoutAViewSizesAreZero) {
    Director* director = Director::getInstance();
    EXPECT_EQ(director->getWinSize(), Size(0, 0));
    EXPECT_EQ(director->getWinSizeInPixels(), Size(0, 0));
    EXPECT_EQ(director->getVisibleSize(), Size(0, 0));
    EXPECT_EQ(director->getVisibleOrigin(), Vec2(0, 0));
}

TEST_F(DirectorTest, ActionRunnerComesFromTheInstalledFactoryAndStepsEachTick) {
    auto* runner = new CountingRunner();
    // The director takes over the reference from new and adds none: with the retain() below the
    // count is 2, and releasing the director brings it to 1.
    setActionRunnerFactory([runner] { return runner; });
    Director* director = Director::getInstance();
    ASSERT_EQ(director->getActionManager(), runner);
    runner->retain();  // outlive the director to read the steps afterwards
    // The runner is stepped by the scheduler and not by the main loop, so updating the scheduler
    // alone is enough to reach it.
    director->getScheduler()->update(0.5f);
    director->release();
    ASSERT_EQ(runner->steps.size(), 1u);
    EXPECT_FLOAT_EQ(runner->steps[0], 0.5f);
    EXPECT_EQ(runner->getReferenceCount(), 1u);
    runner->release();
}

// Relies on the fixture having removed any factory that an earlier test installed.
TEST_F(DirectorTest, WithoutAFactoryThereIsNoActionRunner) {
    EXPECT_EQ(Director::getInstance()->getActionManager(), nullptr);
}

// The texture cache made with the first scheduler keeps stepping on it, so the
// swap must not free it under the cache (the director's release below checks).
TEST_F(DirectorTest, ServiceSettersSwapRetainedObjects) {
    Director* director = Director::getInstance();
    auto* scheduler = new Scheduler();
    director->setScheduler(scheduler);
    EXPECT_EQ(director->getScheduler(), scheduler);
    // One reference is the test's from new, the other the director's.
    EXPECT_EQ(scheduler->getReferenceCount(), 2u);
    // Setting the same object again must neither add a reference nor drop the held one, so the
    // count stays at 2.
    director->setScheduler(scheduler);
    EXPECT_EQ(scheduler->getReferenceCount(), 2u);
    scheduler->release();
}

TEST_F(DirectorTest, MatrixStacksPushLoadMultiplyAndPopPerKind) {
    Director* director = Director::getInstance();
    const Mat4 a = translation(1, 2, 3);
    const Mat4 b = translation(10, 0, 0);
    // The three kinds run through the same steps: push copies the top, so a is still read;
    // multiply makes it a * b, at (11, 2, 3); identity replaces only the top; and pop uncovers the
    // a below.
    for (StackType type :
         {StackType::MATRIX_STACK_MODELVIEW, StackType::MATRIX_STACK_PROJECTION, StackType::MATRIX_STACK_TEXTURE}) {
        SCOPED_TRACE(static_cast<int>(type));
        director->loadMatrix(type, a);
        director->pushMatrix(type);
        EXPECT_TRUE(sameMatrix(director->getMatrix(type), a));
        director->multiplyMatrix(type, b);
        EXPECT_TRUE(sameMatrix(director->getMatrix(type), a * b));
        director->loadIdentityMatrix(type);
        EXPECT_TRUE(sameMatrix(director->getMatrix(type), Mat4::IDENTITY));
        director->popMatrix(type);
        EXPECT_TRUE(sameMatrix(director->getMatrix(type), a));
        // The last matrix of a stack stays.
        director->popMatrix(type);
        EXPECT_TRUE(sameMatrix(director->getMatrix(type), a));
    }
    // Unlike popMatrix(), this also replaces the bottom matrix, which still holds a in every
    // stack.
    director->resetMatrixStack();
    EXPECT_TRUE(sameMatrix(director->getMatrix(StackType::MATRIX_STACK_MODELVIEW), Mat4::IDENTITY));
    EXPECT_TRUE(sameMatrix(director->getMatrix(StackType::MATRIX_STACK_PROJECTION), Mat4::IDENTITY));
    EXPECT_TRUE(sameMatrix(director->getMatrix(StackType::MATRIX_STACK_TEXTURE), Mat4::IDENTITY));
}

TEST_F(DirectorTest, UnknownStackKindReadsModelViewAndChangesNothing) {
    Director* director = Director::getInstance();
    // Not a value of the enumeration, as a wrong cast in a caller could produce.
    const auto unknown = static_cast<StackType>(7);
    // A matrix other than identity, so that the fallback read can be told from a default, and a
    // write that wrongly landed in the model-view stack would show.
    director->loadMatrix(StackType::MATRIX_STACK_MODELVIEW, translation(5, 0, 0));
    director->pushMatrix(unknown);
    director->loadMatrix(unknown, translation(9, 9, 9));
    director->multiplyMatrix(unknown, translation(9, 9, 9));
    director->loadIdentityMatrix(unknown);
    director->popMatrix(unknown);
    EXPECT_TRUE(sameMatrix(director->getMatrix(unknown), translation(5, 0, 0)));
    for (StackType type : {StackType::MATRIX_STACK_PROJECTION, StackType::MATRIX_STACK_TEXTURE}) {
        EXPECT_TRUE(sameMatrix(director->getMatrix(type), Mat4::IDENTITY));
    }
}

TEST_F(DirectorTest, IndexedProjectionStacksAreIndependent) {
    Director* director = Director::getInstance();
    director->loadMatrix(StackType::MATRIX_STACK_MODELVIEW, translation(1, 0, 0));
    // Makes stacks 0 and 1, each starting at identity, and leaves the model-view stack as it was.
    director->initProjectionMatrixStack(2);
    ASSERT_EQ(director->getProjectionMatrixStackSize(), 2u);
    EXPECT_TRUE(sameMatrix(director->getMatrix(StackType::MATRIX_STACK_MODELVIEW), translation(1, 0, 0)));

    director->pushProjectionMatrix(1);
    // These calls take the matrix first and the index second. On stack 1 the load puts (0, 2, 0)
    // over the pushed copy and the multiply makes it (0, 2, 3); the pop then brings back identity.
    director->loadProjectionMatrix(translation(0, 2, 0), 1);
    director->multiplyProjectionMatrix(translation(0, 0, 3), 1);
    EXPECT_TRUE(sameMatrix(director->getProjectionMatrix(1), translation(0, 2, 3)));
    EXPECT_TRUE(sameMatrix(director->getProjectionMatrix(0), Mat4::IDENTITY));
    EXPECT_TRUE(sameMatrix(director->getMatrix(StackType::MATRIX_STACK_PROJECTION), Mat4::IDENTITY));
    director->popProjectionMatrix(1);
    EXPECT_TRUE(sameMatrix(director->getProjectionMatrix(1), Mat4::IDENTITY));

    // Out of range: nothing changes and reading falls back to the first stack.
    director->loadProjectionMatrix(translation(4, 4, 4), 5);
    director->pushProjectionMatrix(5);
    director->popProjectionMatrix(5);
    EXPECT_TRUE(sameMatrix(director->getProjectionMatrix(5), Mat4::IDENTITY));

    // Zero is raised to one, so there is still a first stack for out-of-range reads to fall back
    // to.
    director->initProjectionMatrixStack(0);
    EXPECT_EQ(director->getProjectionMatrixStackSize(), 1u);
}

TEST_F(DirectorTest, ProjectionStackCountsBeyondTheLimitKeepTheStacks) {
    Director* director = Director::getInstance();
    // The limit itself is still accepted; only counts above it are refused.
    director->initProjectionMatrixStack(Director::kMaxProjectionMatrixStacks);
    EXPECT_EQ(director->getProjectionMatrixStackSize(), Director::kMaxProjectionMatrixStacks);
    // A size different from the limit shows that a refused count keeps the present stacks and is
    // not cut down to the maximum.
    director->initProjectionMatrixStack(2);
    // Besides the first count past the limit, these are values that go wrong in careless
    // arithmetic: 2^31 turns negative in a 32-bit int, and SIZE_MAX + 1 wraps to 0.
    for (std::size_t count : {Director::kMaxProjectionMatrixStacks + 1, std::size_t{1} << 31, SIZE_MAX}) {
        director->initProjectionMatrixStack(count);
        EXPECT_EQ(director->getProjectionMatrixStackSize(), 2u) << count;
    }
}

}  // namespace
}  // namespace stage2d
