// The skeleton animation node: tracks through the node, listeners, time scale.

#include "effects/skeleton/SkeletonAnimation.h"

#include <gtest/gtest.h>

#include <cmath>

#include "SkeletonNodeTestSupport.h"
#include "effects/skeleton/SkeletonBatch.h"
#include "effects/skeleton/runtime/Atlas.h"

namespace stage2d {
namespace {

using skeleton::TrackEntry;

// Plays animations through the scene node and checks the results against values worked out by
// hand. Each test writes the fixture skeleton to a scratch folder, loads it into a node, starts
// tracks by animation name, calls update with chosen times and reads back bone poses, track times
// or the order of callbacks. The other cases cover refusals, nodes without a skeleton, binary
// files against their JSON source, and who owns the data. Listeners capture locals of the test by
// reference, so an entry must not be disposed under a listener whose captures are already gone.
class SkeletonAnimationTest : public test::SpriteGLTest {
protected:
    // The batch instance goes before the base fixture's teardown, so it never outlives what the
    // base takes down.
    void TearDown() override {
        SkeletonBatch::destroyInstance();
        test::SpriteGLTest::TearDown();
    }
    // Uses EXPECT because gtest's ASSERT macros only work in functions returning void; a failed
    // load is reported and the node is still returned.
    SkeletonAnimation* load() {
        const std::string file = test::writeSkeletonFiles(folder, test::kTestSkeletonJson);
        SkeletonAnimation* node = SkeletonAnimation::createWithJsonFile(file, folder.file("parts.json"));
        EXPECT_TRUE(node->hasSkeleton());
        return node;
    }

    // A member, so the files stay on disk for the whole test; some tests read them again by name
    // after load() has returned.
    test::ScratchFolder folder;
};

TEST_F(SkeletonAnimationTest, UpdatePosesTheSkeletonByTheTimeScale) {
    SkeletonAnimation* node = load();
    TrackEntry* wave = node->setAnimation(0, "wave", true);
    ASSERT_NE(wave, nullptr);
    node->update(0.5f);
    // "wave" turns the arm 90 degrees in one second from a setup rotation of 90, so half a second
    // gives 90 + 45 = 135.
    EXPECT_NEAR(node->findBone("arm")->rotation, 135, 1e-3);
    // World transforms follow: the arm's x axis now points up-left.
    EXPECT_NEAR(node->findBone("arm")->a, -std::sqrt(0.5f), 1e-4);

    node->setTimeScale(0.5f);
    node->update(0.5f);
    // 0.5 s at full speed plus 0.5 s at half speed is 0.75 s. The skeleton's own clock is scaled
    // in the same way as the track.
    EXPECT_NEAR(wave->trackTime, 0.75f, 1e-5);
    EXPECT_NEAR(node->getSkeleton()->time, 0.75f, 1e-5);
    node->setTimeScale(0);
    node->update(1);
    EXPECT_NEAR(wave->trackTime, 0.75f, 1e-5);
    EXPECT_NEAR(node->getSkeleton()->time, 0.75f, 1e-5);
}

TEST_F(SkeletonAnimationTest, NodeListenersGetEachEventTypeAndCompleteIsNotDispose) {
    SkeletonAnimation* node = load();
    std::vector<std::string> calls;
    // The returned lambda holds the label by value, since the parameter is gone once record
    // returns, and the shared list by reference.
    auto record = [&](const char* what) { return [&calls, what](TrackEntry*) { calls.emplace_back(what); }; };
    node->setStartListener(record("start"));
    node->setInterruptListener(record("interrupt"));
    node->setEndListener(record("end"));
    node->setDisposeListener(record("dispose"));
    node->setCompleteListener(record("complete"));
    node->setEventListener([&](TrackEntry*, const skeleton::Event* event) {
        calls.push_back("event " + event->data->name + " " + event->stringValue);
    });
    node->setAnimation(0, "wave", false);
    node->update(1);
    node->setAnimation(0, "walk", false);
    // Completing leaves the entry on its track. Only the second setAnimation interrupts, ends and
    // disposes it, and the start of "walk" is reported after all three.
    EXPECT_EQ(calls, (std::vector<std::string>{"start", "event step left", "complete", "interrupt", "end", "dispose",
                                               "start"}));
    // An emptied listener is no longer called.
    node->setStartListener(nullptr);
    calls.clear();
    node->clearTracks();
    // Clearing puts nothing in the entry's place, so no interrupt comes before the end.
    EXPECT_EQ(calls, (std::vector<std::string>{"end", "dispose"}));
}

TEST_F(SkeletonAnimationTest, EntryListenersServeTheirEntryAndGoWithItsDispose) {
    SkeletonAnimation* node = load();
    TrackEntry* first = node->setAnimation(0, "wave", false);
    // A delay of 0 queues "walk" at the end of "wave", one second in, so the 1.5 s update below
    // crosses the change.
    TrackEntry* second = node->addAnimation(0, "walk", false, 0);
    ASSERT_NE(first, second);
    std::vector<std::string> calls;
    node->setTrackCompleteListener(first, [&](TrackEntry* entry) {
        EXPECT_EQ(entry, first);
        calls.emplace_back("complete");
    });
    // A second per-entry listener joins the same record.
    node->setTrackDisposeListener(first, [&](TrackEntry*) { calls.emplace_back("dispose"); });
    node->setTrackEventListener(first, [&](TrackEntry*, const skeleton::Event* event) {
        calls.push_back("event " + std::to_string(event->intValue));
    });
    node->update(1.5f);  // wave completes, walk takes over, wave is disposed with its record
    EXPECT_EQ(node->getCurrent(0), second);
    EXPECT_EQ(calls, (std::vector<std::string>{"event 3", "complete", "dispose"}));
    calls.clear();
    node->update(5);  // walk completes: the first entry's listeners are gone
    EXPECT_TRUE(calls.empty());
}

TEST_F(SkeletonAnimationTest, MissingAnimationsAndNodesWithoutSkeletonRefuse) {
    SkeletonAnimation* node = load();
    TrackEntry* wave = node->setAnimation(0, "wave", true);
    EXPECT_EQ(node->setAnimation(0, "fly", true), nullptr);
    EXPECT_TRUE(loggedSomething("Animation not found: fly"));
    EXPECT_EQ(node->addAnimation(0, "swim", true, 0), nullptr);
    EXPECT_TRUE(loggedSomething("Animation not found: swim"));
    // The pointer still matches, so a failed lookup neither replaced the playing entry nor queued
    // over it.
    EXPECT_EQ(node->getCurrent(0), wave);  // the track is unchanged
    EXPECT_EQ(node->findAnimation("fly"), nullptr);
    EXPECT_NE(node->findAnimation("walk"), nullptr);
    EXPECT_FALSE(node->setMix("wave", "fly", 1));
    EXPECT_TRUE(node->setMix("wave", "walk", 0.25f));
    EXPECT_EQ(node->getState()->data().getMix(node->findAnimation("wave"), node->findAnimation("walk")), 0.25f);

    SkeletonAnimation* empty = SkeletonAnimation::create();
    // Emptied here so that the count below covers only the calls on the node without a skeleton.
    test::spriteLogLines().clear();
    EXPECT_EQ(empty->setAnimation(0, "wave", true), nullptr);
    EXPECT_EQ(empty->addAnimation(0, "wave", true, 0), nullptr);
    EXPECT_EQ(empty->getCurrent(0), nullptr);
    EXPECT_EQ(empty->findAnimation("wave"), nullptr);
    EXPECT_FALSE(empty->setMix("wave", "walk", 1));
    EXPECT_FALSE(empty->clearTracks());
    EXPECT_FALSE(empty->clearTrack(0));
    EXPECT_EQ(empty->getState(), nullptr);
    // The exact count matters: the eight calls since the log was emptied add seven lines between
    // them, so an extra or a lost message shows here.
    EXPECT_EQ(test::spriteLogLines().size(), 7u);
    EXPECT_TRUE(loggedSomething("setAnimation needs a skeleton"));
    // Passes simply by returning, as there is no state to advance.
    empty->update(1);
}

TEST_F(SkeletonAnimationTest, ABinaryFileAnimatesAndDrawsAsItsJsonSource) {
    SkeletonAnimation* json = load();
    const std::string binaryFile = test::writeBinarySkeleton(folder, test::kTestSkeletonJson);
    std::string atlasError;
    auto atlas = skeleton::Atlas::createFromJson(test::kTestAtlasJson, folder.path().string() + "/",
                                                 Stage2dAttachmentLoader::pageTextureHooks(), &atlasError);
    ASSERT_TRUE(atlas) << atlasError;
    SkeletonAnimation* fromFile = SkeletonAnimation::createWithBinaryFile(binaryFile, folder.file("parts.json"));
    // release() gives up the test's ownership, so from here the atlas belongs to the node.
    SkeletonAnimation* fromAtlas = SkeletonAnimation::createWithBinaryFile(binaryFile, atlas.release());
    for (SkeletonAnimation* node : {json, fromFile, fromAtlas}) {
        ASSERT_TRUE(node->hasSkeleton());
        int steps = 0;
        // The counter lives for one pass of the loop, so a node must not be updated again after
        // its own pass.
        node->setEventListener([&steps](TrackEntry*, const skeleton::Event* event) {
            if (event->data->name == "step" && event->intValue == 3) ++steps;
        });
        node->setAnimation(0, "wave", true);
        node->update(0.6f);
        EXPECT_EQ(steps, 1);
        // 90 + 0.6 * 90 = 144, and 0.6 s is also past the event at 0.5 s, hence one step.
        EXPECT_NEAR(node->findBone("arm")->rotation, 144, 1e-3);
    }
    // The bounding box covers every attachment's world vertices: same pose, same box.
    const Rect box = json->getBoundingBox();
    EXPECT_GT(box.size.width, 0);
    for (SkeletonAnimation* node : {fromFile, fromAtlas}) {
        EXPECT_TRUE(node->getBoundingBox().equals(box));
        // Attachments are compared within one node, because each node loaded its own copies.
        EXPECT_EQ(node->findSlot("face")->attachment, node->getAttachment("face", "head"));
    }
    // JSON bytes are not the binary encoding, and the reverse: no skeleton, logged.
    EXPECT_FALSE(fromFile->initWithBinaryFile(folder.file("skeleton.json"), folder.file("parts.json")));
    EXPECT_TRUE(loggedSomething("not a binary skeleton"));
    EXPECT_FALSE(fromFile->hasSkeleton());
    EXPECT_FALSE(fromAtlas->initWithJsonFile(binaryFile, folder.file("parts.json")));
    EXPECT_FALSE(fromAtlas->hasSkeleton());
}

TEST_F(SkeletonAnimationTest, CallerStateDataOutlivesTheNodeAndASecondInitStartsAfresh) {
    auto loaded = test::loadSkeleton(test::kTestSkeletonJson);
    ASSERT_TRUE(loaded.data);
    auto stateData = std::make_unique<skeleton::AnimationStateData>(*loaded.data);
    stateData->defaultMix = 0.5f;
    {
        auto* node = new SkeletonAnimation();
        // With false the node does not own the data, which is still read through stateData after
        // the node is gone.
        EXPECT_TRUE(node->initWithData(loaded.data.get(), false));
        EXPECT_TRUE(node->setAnimationStateData(stateData.get()));
        node->setAnimation(0, "wave", false);
        TrackEntry* walk = node->setAnimation(0, "walk", false);
        EXPECT_EQ(walk->mixDuration, 0.5f);
        int disposed = 0;
        node->setDisposeListener([&](TrackEntry*) { ++disposed; });
        node->release();  // the state's entries are disposed while the listeners are alive
        // Nothing was updated, so "wave" is still mixing out under "walk" when the node goes, and
        // both entries are disposed.
        EXPECT_EQ(disposed, 2);
    }
    EXPECT_EQ(&stateData->skeletonData(), loaded.data.get());

    SkeletonAnimation* node = load();
    int disposed = 0;
    node->setDisposeListener([&](TrackEntry*) { ++disposed; });
    node->setAnimation(0, "wave", true);
    EXPECT_TRUE(node->initWithJsonFile(folder.file("skeleton.json"), folder.file("parts.json")));
    EXPECT_EQ(disposed, 1);  // the first init's state went with it
    EXPECT_EQ(node->getCurrent(0), nullptr);
    EXPECT_NE(node->setAnimation(0, "walk", true), nullptr);
    node->setDisposeListener(nullptr);  // the node outlives `disposed`
}

}  // namespace
}  // namespace stage2d
