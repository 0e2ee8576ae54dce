// The runtime's animation state: timelines, tracks, queue, mixes, events.

#include <gtest/gtest.h>

#include "SkeletonRuntimeFixtures.h"
#include "effects/skeleton/runtime/AnimationState.h"
#include "effects/skeleton/runtime/Skeleton.h"

namespace stage2d::test {
namespace {

using namespace stage2d::skeleton;

class SkeletonAnimationStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        _loaded = loadSkeleton(kTestSkeletonJson);
        ASSERT_TRUE(_loaded.data) << _loaded.error;
        _skeleton = std::make_unique<Skeleton>(*_loaded.data);
        _stateData = std::make_unique<AnimationStateData>(*_loaded.data);
        _state = std::make_unique<AnimationState>(*_stateData);
        _state->listener = [this](AnimationState&, EventType type, TrackEntry* entry, const Event* event) {
            std::string line = std::to_string(static_cast<int>(type)) + " " + entry->animation->name();
            if (event) line += " " + event->data->name + " " + std::to_string(event->intValue);
            _log.push_back(line);
        };
    }
    const Animation* animation(const char* name) { return _loaded.data->findAnimation(name); }
    void step(float delta) {
        _state->update(delta);
        _skeleton->setToSetupPose();
        _state->apply(*_skeleton);
        _skeleton->updateWorldTransform();
    }

    std::vector<std::string> _log;  // first: the state logs while it is destroyed
    LoadedSkeleton _loaded;
    std::unique_ptr<Skeleton> _skeleton;
    std::unique_ptr<AnimationStateData> _stateData;
    std::unique_ptr<AnimationState> _state;
};

TEST_F(SkeletonAnimationStateTest, TimelinesPoseBonesSlotsAndFireEvents) {
    _state->setAnimation(0, animation("wave"), false);
    step(0.25f);
    EXPECT_NEAR(_skeleton->findBone("arm")->rotation, 90 + 22.5f, 1e-3);
    EXPECT_NE(_skeleton->findSlot("face")->attachment, nullptr);
    step(0.5f);  // 0.75: event at 0.5 fired once, face hidden
    EXPECT_EQ(_skeleton->findSlot("face")->attachment, nullptr);
    step(0.5f);  // past the end: held at the last key, completed once
    EXPECT_NEAR(_skeleton->findBone("arm")->rotation, 180, 1e-3);
    step(0.5f);
    EXPECT_EQ(_log, (std::vector<std::string>{"0 wave", "5 wave step 3", "3 wave"}));

    _state->setAnimation(0, animation("pose"), false);
    step(0);
    EXPECT_FLOAT_EQ(_skeleton->findSlot("torso")->g, 0);
    EXPECT_FLOAT_EQ(_skeleton->findSlot("torso")->r, 1);
}

TEST_F(SkeletonAnimationStateTest, LoopsCompleteEachPassAndCountLoops) {
    TrackEntry* entry = _state->setAnimation(0, animation("wave"), true);
    for (int i = 0; i < 5; ++i) step(0.5f);  // 2.5 passes
    EXPECT_EQ(entry->loopCount(), 2);
    EXPECT_NEAR(_skeleton->findBone("arm")->rotation, 90 + 45, 1e-3);
    int completes = 0, steps = 0;
    for (const auto& line : _log) {
        completes += line == "3 wave";
        steps += line == "5 wave step 3";
    }
    EXPECT_EQ(completes, 2);
    EXPECT_EQ(steps, 3);
    // A step across the end fires the end's and the start's events of one pass.
    _log.clear();
    step(1.0f);  // 2.5 -> 3.5
    EXPECT_EQ(_log, (std::vector<std::string>{"5 wave step 3", "3 wave"}));

    // An animation that ends at 0 counts no loops however long it plays.
    TrackEntry* pose = _state->setAnimation(1, animation("pose"), true);
    step(3);
    EXPECT_EQ(pose->animationEnd(), 0);
    EXPECT_EQ(pose->loopCount(), 0);
}

TEST_F(SkeletonAnimationStateTest, QueuedEntriesStartAfterTheirDelayAndMixes) {
    TrackEntry* wave = _state->setAnimation(0, animation("wave"), false);
    TrackEntry* walk = _state->addAnimation(0, animation("walk"), true, 0);
    ASSERT_NE(walk, wave);
    EXPECT_EQ(walk->delay, 1);  // from the end of "wave"
    step(0.75f);
    EXPECT_EQ(_state->getCurrent(0), wave);
    step(0.5f);  // 1.25: walk began 0.25 s ago, wave ended without a mix
    EXPECT_EQ(_state->getCurrent(0), walk);
    EXPECT_NEAR(walk->trackTime, 0.25f, 1e-5);
    EXPECT_NEAR(_skeleton->findBone("root")->x, 10 + 1.25f, 1e-4);
    EXPECT_EQ(_log,
              (std::vector<std::string>{"0 wave", "5 wave step 3", "3 wave", "1 wave", "2 wave", "4 wave", "0 walk"}));

    // With a mix the old entry keeps posing, blended out over the duration.
    _stateData->setMix(animation("walk"), animation("wave"), 0.5f);
    _log.clear();
    TrackEntry* again = _state->setAnimation(0, animation("wave"), false);
    EXPECT_EQ(again->mixingFrom, walk);
    step(0.25f);  // walk at 0.5 → x 12.5; wave at 0.25 sets no root key; half mixed
    EXPECT_NEAR(_skeleton->findBone("root")->x, 12.5f, 1e-4);
    EXPECT_NEAR(_skeleton->findBone("arm")->rotation, 90 + (22.5f * 0.5f), 1e-3);
    step(0.25f);
    EXPECT_EQ(again->mixingFrom, nullptr);
    EXPECT_EQ(_log, (std::vector<std::string>{"1 walk", "0 wave", "2 walk", "4 walk", "5 wave step 3"}));
}

TEST_F(SkeletonAnimationStateTest, EntryListenersRunForTheirEntryUntilDisposed) {
    std::vector<std::string> own;
    TrackEntry* first = _state->setAnimation(0, animation("wave"), false);
    TrackEntry* second = _state->addAnimation(0, animation("walk"), false, 0.5f);
    first->listener = [&](AnimationState&, EventType type, TrackEntry* entry, const Event*) {
        EXPECT_EQ(entry, first);
        own.push_back(std::to_string(static_cast<int>(type)));
    };
    step(0.75f);  // the second begins at 0.5 and replaces the first
    EXPECT_EQ(_state->getCurrent(0), second);
    EXPECT_EQ(own, (std::vector<std::string>{"5", "1", "2", "4"}));

    // Time scales: the state's and the entry's multiply; 0 stops time.
    _state->timeScale = 0.5f;
    const float before = second->trackTime;
    step(1);
    EXPECT_NEAR(second->trackTime - before, 0.5f, 1e-5);
    _state->timeScale = 0;
    step(1);
    EXPECT_NEAR(second->trackTime - before, 0.5f, 1e-5);
}

TEST_F(SkeletonAnimationStateTest, ClearingAndDestroyingDisposeEveryEntry) {
    _state->setAnimation(0, animation("wave"), false);
    _state->addAnimation(0, animation("walk"), false, 0);
    _state->setAnimation(1, animation("pose"), true);
    _state->clearTrack(0);
    EXPECT_EQ(_state->getCurrent(0), nullptr);
    EXPECT_EQ(_log, (std::vector<std::string>{"0 wave", "0 pose", "4 walk", "2 wave", "4 wave"}));
    EXPECT_EQ(_state->setAnimation(0, nullptr, false), nullptr);
    EXPECT_EQ(_state->addAnimation(-1, animation("wave"), false, 0), nullptr);
    _log.clear();
    // A listener may start another animation while an event is delivered.
    _state->listener = [&](AnimationState& state, EventType type, TrackEntry* entry, const Event*) {
        _log.push_back(std::to_string(static_cast<int>(type)) + " " + entry->animation->name());
        if (type == EventType::Dispose && entry->animation->name() == "pose") {
            TrackEntry* started = state.setAnimation(2, animation("walk"), false);
            EXPECT_EQ(started, state.getCurrent(2));
        }
    };
    _state->clearTrack(1);
    EXPECT_EQ(_log, (std::vector<std::string>{"2 pose", "4 pose", "0 walk"}));
    _log.clear();
    _state.reset();
    EXPECT_EQ(_log, (std::vector<std::string>{"2 walk", "4 walk"}));
}

// A track index of 100,000,000 made a slot for every track below it (and a
// walk over all of them each frame); 2^31 - 1 overflowed the slot count.
TEST_F(SkeletonAnimationStateTest, TrackIndicesOutsideTheRangeAreRefused) {
    for (int index : {AnimationState::kMaxTracks, 100000000, 2147483647, -1, -2147483647 - 1}) {
        EXPECT_EQ(_state->setAnimation(index, animation("wave"), true), nullptr) << index;
        EXPECT_EQ(_state->addAnimation(index, animation("wave"), true, 0), nullptr) << index;
        EXPECT_EQ(_state->getCurrent(index), nullptr) << index;
        _state->clearTrack(index);
    }
    EXPECT_TRUE(_log.empty());
    // The highest track plays like any other.
    const int last = AnimationState::kMaxTracks - 1;
    ASSERT_NE(_state->setAnimation(last, animation("wave"), false), nullptr);
    step(0.25f);
    EXPECT_NEAR(_skeleton->findBone("arm")->rotation, 90 + 22.5f, 1e-3);
    EXPECT_EQ(_state->getCurrent(last)->animation, animation("wave"));
}

}  // namespace
}  // namespace stage2d::test
