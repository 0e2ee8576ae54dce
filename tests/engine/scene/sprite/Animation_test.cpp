/*
 * Checks how an animation adds up its timing, what cloning shares and copies, and how the
 * animation cache turns property lists into animations. The first two tests build animations in
 * memory from frames cut out of one shared texture. The cache test writes a real picture, a sprite
 * sheet and an animation file to a scratch folder, because loading follows names from the
 * animation file to the sheet and from there to its frames. Its later parts reuse the frames
 * loaded earlier, so their order matters. Log output goes to a list that the error checks compare
 * line by line.
 */
#include "scene/sprite/Animation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/base/AutoreleasePool.h"
#include "foundation/base/Log.h"
#include "platform/FileUtils.h"
#include "renderer/image/Image.h"
#include "renderer/texture/Texture2D.h"
#include "renderer/texture/TextureCache.h"
#include "scene/director/Director.h"
#include "scene/sprite/AnimationCache.h"
#include "scene/sprite/SpriteFrame.h"
#include "scene/sprite/SpriteFrameCache.h"
#include "support/GLContext.h"
#include "support/ScratchFolder.h"

namespace stage2d {
namespace {

// Shared by the tests of this file, so SetUp empties it before the relay starts filling it again.
std::vector<std::string> g_logLines;
void recordLog(const char* line) { g_logLines.emplace_back(line); }

Value text(const char* s) { return Value(s); }

class AnimationTest : public test::GLContextTest {
protected:
    void SetUp() override {
        GLContextTest::SetUp();
        g_logLines.clear();
        setLogRelay(recordLog);
        _texture = new Texture2D();
    }
    // The relay comes off first, so nothing logged during the clean-up is recorded. The caches and
    // the pool then drop their objects before the fixture gives up its own reference to the
    // texture those frames use. The hasInstance check avoids asking for a Director when none
    // exists.
    void TearDown() override {
        setLogRelay(nullptr);
        AnimationCache::destroyInstance();
        SpriteFrameCache::destroyInstance();
        PoolManager::getInstance()->getCurrentPool()->clear();
        _texture->release();
        if (Director::hasInstance()) Director::getInstance()->release();
    }

    // Each call makes a new frame over the same 4 x 4 area, so tests can tell frames apart by
    // pointer although their rectangles are equal.
    SpriteFrame* frame() const { return SpriteFrame::createWithTexture(_texture, Rect(0, 0, 4, 4)); }

    Texture2D* _texture = nullptr;
    test::ScratchFolder _folder;
};

TEST_F(AnimationTest, DelayUnitsAndDuration) {
    // A plain sprite frame counts as one delay unit: 3 units at 0.1 s each last 0.3 s.
    Animation* three = Animation::createWithSpriteFrames(Vector<SpriteFrame*>{frame(), frame(), frame()}, 0.1f);
    EXPECT_FLOAT_EQ(three->getTotalDelayUnits(), 3.0f);
    EXPECT_FLOAT_EQ(three->getDuration(), 0.3f);
    EXPECT_EQ(three->getLoops(), 1u);
    EXPECT_FALSE(three->getRestoreOriginalFrame());

    // Steps may last different numbers of units: 1 + 2 + 0.5 = 3.5 units, and at 0.2 s a unit that
    // gives 0.7 s.
    Vector<AnimationFrame*> steps{AnimationFrame::create(frame(), 1.0f, {}), AnimationFrame::create(frame(), 2.0f, {}),
                                  AnimationFrame::create(frame(), 0.5f, {})};
    Animation* timed = Animation::create(steps, 0.2f, 4);
    EXPECT_FLOAT_EQ(timed->getDuration(), 0.7f);
    EXPECT_EQ(timed->getLoops(), 4u);
    // A frame added without a length of its own is worth one unit, which takes the total from 3.5
    // to 4.5.
    timed->addSpriteFrame(frame());
    EXPECT_FLOAT_EQ(timed->getTotalDelayUnits(), 4.5f);
    // setFrames replaces the list without recounting.
    timed->setFrames(Vector<AnimationFrame*>{steps.at(0)});
    EXPECT_EQ(timed->getFrames().size(), 1u);
    EXPECT_FLOAT_EQ(timed->getTotalDelayUnits(), 4.5f);

    Animation* empty = Animation::create();
    EXPECT_EQ(empty->getLoops(), 1u);
    EXPECT_EQ(empty->getDuration(), 0.0f);
}

TEST_F(AnimationTest, ClonesShareStepsButStepsCopyTheirFrames) {
    SpriteFrame* picture = frame();
    AnimationFrame* step = AnimationFrame::create(picture, 2.0f, ValueMap{{"event", text("hit")}});
    Animation* original = Animation::create(Vector<AnimationFrame*>{step}, 0.5f, 3);
    original->setRestoreOriginalFrame(true);

    Animation* copy = original->clone();
    EXPECT_NE(copy, original);
    // The pointer is the same, so a change made to a step through one animation shows in its clone
    // too.
    EXPECT_EQ(copy->getFrames().at(0), step);
    EXPECT_FLOAT_EQ(copy->getTotalDelayUnits(), 2.0f);
    EXPECT_FLOAT_EQ(copy->getDelayPerUnit(), 0.5f);
    EXPECT_EQ(copy->getLoops(), 3u);
    EXPECT_TRUE(copy->getRestoreOriginalFrame());

    AnimationFrame* stepCopy = step->clone();
    // Cloning a step goes one level deeper than cloning an animation: the sprite frame is a new
    // object with an equal rectangle.
    EXPECT_NE(stepCopy->getSpriteFrame(), picture);
    EXPECT_TRUE(stepCopy->getSpriteFrame()->getRectInPixels().equals(picture->getRectInPixels()));
    EXPECT_FLOAT_EQ(stepCopy->getDelayUnits(), 2.0f);
    EXPECT_EQ(stepCopy->getUserInfo().at("event").asString(), "hit");

    // Setting the same frame again keeps it alive.
    const unsigned int before = picture->getReferenceCount();
    // The reference count must end where it began, so the setter may neither leak a reference nor
    // drop the one it needs.
    step->setSpriteFrame(picture);
    EXPECT_EQ(picture->getReferenceCount(), before);
}

TEST_F(AnimationTest, CacheReadsBothFileVersions) {
    // A sprite sheet with frames a, b and c that the animation file names.
    std::vector<unsigned char> pixels(16 * 16 * 4, 255);
    auto* image = new Image();
    image->initWithRawData(pixels.data(), static_cast<ssize_t>(pixels.size()), 16, 16, 8);
    _folder.makeFolder("anim");
    ASSERT_TRUE(image->saveToFile(_folder.file("anim/frames.png"), false));
    image->release();
    ValueMap sheetFrames;
    // The three names point at the same 4 x 4 area, since this test looks frames up by name and
    // never compares their pixels.
    for (const char* name : {"a", "b", "c"}) {
        sheetFrames[name] = Value(ValueMap{{"frame", text("{{0,0},{4,4}}")}, {"sourceSize", text("{4,4}")}});
    }
    FileUtils* files = FileUtils::getInstance();
    ASSERT_TRUE(files->writeValueMapToFile(
        ValueMap{{"frames", Value(sheetFrames)}, {"metadata", Value(ValueMap{{"format", Value(2)}})}},
        _folder.file("anim/frames.plist")));

    const auto step = [](const char* name, float units) {
        return Value(ValueMap{{"spriteframe", text(name)}, {"delayUnits", Value(units)}});
    };
    // Only step "b" carries a notification. It has to come back as that step's user info, while
    // step "a" gets an empty map.
    ValueMap stepWithNote = step("b", 2.0f).asValueMap();
    stepWithNote["notification"] = Value(ValueMap{{"sound", text("hit.wav")}});
    // The sheet is given by bare file name and is resolved against the folder of the animation
    // file. "walk" mixes known names with the unknown "zz", "ghost" has only the unknown one, and
    // "nothing" has an empty list.
    const ValueMap version2{
        {"properties",
         Value(ValueMap{{"format", Value(2)}, {"spritesheets", Value(ValueVector{text("frames.plist")})}})},
        {"animations",
         Value(ValueMap{
             {"walk",
              Value(ValueMap{{"frames", Value(ValueVector{step("a", 1.0f), Value(stepWithNote), step("zz", 1.0f)})},
                             {"delayPerUnit", Value(0.25f)},
                             {"loops", Value(3)},
                             {"restoreOriginalFrame", Value(true)}})},
             {"ghost",
              Value(ValueMap{{"frames", Value(ValueVector{step("zz", 1.0f)})}, {"delayPerUnit", Value(0.1f)}})},
             {"nothing", Value(ValueMap{{"frames", Value(ValueVector{})}})},
         })}};
    const std::string file2 = _folder.file("anim/version2.plist");
    ASSERT_TRUE(files->writeValueMapToFile(version2, file2));

    AnimationCache* cache = AnimationCache::getInstance();
    cache->addAnimationsWithFile(file2);
    // The sheet was loaded under its full path before the frames were looked up.
    EXPECT_TRUE(SpriteFrameCache::getInstance()->isSpriteFramesWithFileLoaded(_folder.file("anim/frames.plist")));
    Animation* walk = cache->getAnimation("walk");
    ASSERT_NE(walk, nullptr);
    ASSERT_EQ(walk->getFrames().size(), 2u) << "an unknown frame name is left out";
    EXPECT_EQ(walk->getFrames().at(0)->getSpriteFrame(), SpriteFrameCache::getInstance()->getSpriteFrameByName("a"));
    // The dropped "zz" step adds no units: 1 + 2 = 3, and 3 x 0.25 s = 0.75 s.
    EXPECT_FLOAT_EQ(walk->getTotalDelayUnits(), 3.0f);
    EXPECT_FLOAT_EQ(walk->getDuration(), 0.75f);
    EXPECT_EQ(walk->getLoops(), 3u);
    EXPECT_TRUE(walk->getRestoreOriginalFrame());
    EXPECT_EQ(walk->getFrames().at(1)->getUserInfo().at("sound").asString(), "hit.wav");
    EXPECT_TRUE(walk->getFrames().at(0)->getUserInfo().empty());
    // Version 2 keeps an animation none of whose frames exists; plays once without "loops".
    ASSERT_NE(cache->getAnimation("ghost"), nullptr);
    EXPECT_TRUE(cache->getAnimation("ghost")->getFrames().empty());
    EXPECT_EQ(cache->getAnimation("ghost")->getLoops(), 1u);
    // An empty frame list in the file adds no animation, unlike "ghost", whose list had an entry
    // that was not found.
    EXPECT_EQ(cache->getAnimation("nothing"), nullptr);

    // Version 1 (no "properties"): names and one delay; nothing found, nothing added.
    const ValueMap version1{
        {"animations",
         Value(
             ValueMap{{"run", Value(ValueMap{{"frames", Value(ValueVector{text("c"), text("zz"), text("a")})},
                                             {"delay", Value(0.2f)}})},
                      {"lost", Value(ValueMap{{"frames", Value(ValueVector{text("zz")})}, {"delay", Value(0.2f)}})}})}};
    // This dictionary names no sheet, so "c" and "a" are found only because the version 2 file has
    // already put them in the sprite frame cache.
    cache->addAnimationsWithDictionary(version1, file2);
    Animation* run = cache->getAnimation("run");
    ASSERT_NE(run, nullptr);
    ASSERT_EQ(run->getFrames().size(), 2u);
    // Version 1 steps count one unit each, so the two that were found last 2 x 0.2 s.
    EXPECT_FLOAT_EQ(run->getDuration(), 0.4f);
    EXPECT_EQ(run->getLoops(), 1u);
    EXPECT_FALSE(run->getRestoreOriginalFrame());
    EXPECT_EQ(cache->getAnimation("lost"), nullptr);

    // An unknown version adds nothing.
    ValueMap version3 = version2;
    version3["properties"] = Value(ValueMap{{"format", Value(3)}});
    // Without this removal the "walk" added from the version 2 file would still be found, and the
    // check below could not show that version 3 was ignored.
    cache->removeAnimation("walk");
    cache->addAnimationsWithDictionary(version3, file2);
    EXPECT_EQ(cache->getAnimation("walk"), nullptr);

    // Whole pictures as frames; a picture that cannot be loaded adds nothing.
    Animation* pictures = Animation::create();
    pictures->addSpriteFrameWithFile(_folder.file("anim/frames.png"));
    pictures->addSpriteFrameWithFile(_folder.file("anim/none.png"));
    ASSERT_EQ(pictures->getFrames().size(), 1u);
    EXPECT_TRUE(pictures->getFrames().at(0)->getSpriteFrame()->getRect().equals(Rect(0, 0, 16, 16)));
    EXPECT_FLOAT_EQ(pictures->getTotalDelayUnits(), 1.0f);

    // Earlier steps may have logged lines of their own. Starting from an empty list lets the count
    // prove that each of the two failing calls logs exactly one line.
    g_logLines.clear();
    cache->addAnimationsWithFile("");
    cache->addAnimationsWithFile(_folder.file("anim/missing.plist"));
    ASSERT_EQ(g_logLines.size(), 2u);
    EXPECT_EQ(g_logLines[0], "addAnimationsWithFile error:file name is empty!\n");
    EXPECT_EQ(g_logLines[1],
              "AnimationCache::addAnimationsWithFile error:" + _folder.file("anim/missing.plist") + " not exist!\n");
}

}  // namespace
}  // namespace stage2d
