// Seeded stateful runs of bound calls: for a few hundred frames of the
// engine's clock, sequences.lua beside this file keeps a pool of live objects
// and calls random functions on them, from the top level and from inside the
// engine's callbacks (scheduler ticks, call-function steps, touch, focus and
// widget listeners, node events, audio finishes, finalizers). A Lua error is
// a fine answer; a sanitizer report or a crash fails the test, and the seed
// printed before each run names the run to replay:
//   STAGE2D_SEQUENCE_SEED=<seed> scripting_sequence_tests --gtest_filter='*FromTheEnvironment*'
// (STAGE2D_SEQUENCE_TRACE=1 also names each call as it is made).
// Each share runs its seeds in a fresh engine each, so a ctest entry stays
// short and a seed replays alone as it ran in its share.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <lua.hpp>
#include <string>
#include <vector>

#include "actions/manager/ActionManager.h"
#include "audio/AudioEngine.h"
#include "audio/AudioScheduler.h"
#include "engine/scripting/bindings/SceneBindingFixture.h"
#include "support/Paths.h"
#include "support/ScratchHome.h"

namespace {

constexpr int kFrames = 250;

// The CI seeds: share `part` runs seeds first + part * perShare ...
struct Share {
    int part;
    int perShare;
};
constexpr std::uint64_t kFirstSeed = 1;

// Seeds that found a fault (in runs of 300 frames), each kept with what it
// found. A seed fixes every choice the run makes; the engine's own order of
// some callbacks follows addresses, so a replay may take another path after a
// while, and a seed finds its fault most of the times it runs, not always.
struct RegressionSeed {
    std::uint64_t seed;
    const char* found;
};
constexpr int kRegressionFrames = 300;
const RegressionSeed kRegressionSeeds[] = {
    {1, "a touch listener re-initialised while registered: the dispatcher let it go and read it freed"},
    {10, "a repeat-forever given a tree it was inside: its end of run recursed without end"},
    {15, "an ease given a tree it was inside: its stop recursed without end"},
};

// A short mono tone as a 16-bit PCM WAV file.
std::vector<unsigned char> toneWav() {
    constexpr std::uint32_t rate = 22050;
    constexpr std::uint32_t samples = rate / 10;
    std::vector<unsigned char> bytes;
    auto put = [&bytes](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes.push_back(static_cast<unsigned char>((value >> (8 * i)) & 0xff));
    };
    auto tag = [&bytes](const char* text) { bytes.insert(bytes.end(), text, text + 4); };
    tag("RIFF");
    put(36 + samples * 2, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(1, 2);  // PCM
    put(1, 2);  // mono
    put(rate, 4);
    put(rate * 2, 4);
    put(2, 2);
    put(16, 2);
    tag("data");
    put(samples * 2, 4);
    for (std::uint32_t i = 0; i < samples; ++i) put((i / 25) % 2 ? 0x2000u : 0xe000u, 2);
    return bytes;
}

class Sequences : public SceneBindingTest {
protected:
    void SetUp() override {
        // Actions run through the action manager, as in the program.
        stage2d::installActionManagerFactory();
        SceneBindingTest::SetUp();
        sound = home.folder().write("tone.wav", toneWav());
        // The audio engine's per-frame update (finish callbacks) runs on the
        // director's scheduler, as in the program.
        stage2d::audio::setSchedulerProvider([]() -> stage2d::Scheduler* {
            return stage2d::Director::hasInstance() ? stage2d::Director::getInstance()->getScheduler() : nullptr;
        });
    }

    void TearDown() override {
        endAudio();
        SceneBindingTest::TearDown();
        stage2d::audio::setSchedulerProvider(nullptr);
        stage2d::setActionRunnerFactory(nullptr);
    }

    // The audio engine goes before the script state its callbacks call.
    static void endAudio() { stage2d::experimental::AudioEngine::end(); }

    // One run in a fresh engine: the previous run's engine is closed first.
    void runSeed(std::uint64_t seed, int frames = kFrames) {
        if (runs++ > 0) {
            endAudio();
            run("scene = nil collectgarbage()");
            closeEngine();
            openEngine();
        }
        std::printf("sequence seed %llu (%d frames)\n", static_cast<unsigned long long>(seed), frames);
        std::fflush(stdout);
        const auto driver = stage2d::test::sourceDir() / "tests/engine/scripting/sequences/sequences.lua";
        const auto inventory =
            stage2d::test::binaryDir() / "tests/engine/scripting/hostile/binding_inventory.lua";
        ASSERT_EQ(luaL_loadfile(L, driver.c_str()), LUA_OK) << lua_tostring(L, -1);
        ASSERT_EQ(lua_pcall(L, 0, 1, 0), LUA_OK) << lua_tostring(L, -1);
        lua_getfield(L, -1, "run");
        lua_pushstring(L, inventory.c_str());
        lua_pushinteger(L, static_cast<lua_Integer>(seed));
        lua_pushinteger(L, frames);
        lua_pushstring(L, sound.c_str());
        ASSERT_EQ(lua_pcall(L, 4, 1, 0), LUA_OK) << "seed " << seed << ": " << lua_tostring(L, -1);
        std::printf("%s\n", lua_tostring(L, -1));
        lua_settop(L, 0);
    }

    stage2d::test::ScratchHome home;
    std::string sound;
    int runs = 0;
};

class SequenceShares : public Sequences, public testing::WithParamInterface<Share> {};

TEST_P(SequenceShares, NoRunCrashesOrCorruptsMemory) {
    const Share share = GetParam();
    const std::uint64_t first = kFirstSeed + static_cast<std::uint64_t>(share.part * share.perShare);
    for (std::uint64_t seed = first; seed < first + static_cast<std::uint64_t>(share.perShare); ++seed) {
        runSeed(seed);
        if (HasFatalFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, SequenceShares,
                         testing::Values(Share{0, 3}, Share{1, 3}, Share{2, 3}, Share{3, 3}, Share{4, 3}, Share{5, 3},
                                         Share{6, 3}, Share{7, 3}, Share{8, 3}, Share{9, 3}, Share{10, 3},
                                         Share{11, 3}),
                         [](const testing::TestParamInfo<Share>& info) {
                             return "share_" + std::to_string(info.param.part + 1);
                         });

TEST_F(Sequences, SeedsThatFoundFaultsRunClean) {
    for (const RegressionSeed& kept : kRegressionSeeds) {
        SCOPED_TRACE(kept.found);
        runSeed(kept.seed, kRegressionFrames);
        if (HasFatalFailure()) return;
    }
}

// One seed, named by STAGE2D_SEQUENCE_SEED (and STAGE2D_SEQUENCE_FRAMES), run
// alone: how a failing seed is replayed.
TEST_F(Sequences, SeedFromTheEnvironment) {
    const char* seed = std::getenv("STAGE2D_SEQUENCE_SEED");
    if (seed == nullptr) GTEST_SKIP() << "STAGE2D_SEQUENCE_SEED names the seed to replay";
    const char* frames = std::getenv("STAGE2D_SEQUENCE_FRAMES");
    runSeed(std::strtoull(seed, nullptr, 10), frames ? std::atoi(frames) : kFrames);
}

}  // namespace
