#include "AudioTestSupport.h"

#include "audio/AudioNotifications.h"
#include "audio/CDSoundEngine.h"
#include "audio/CDSoundSource.h"

#include <AL/al.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <set>
#include <thread>
#include <vector>

namespace stage2d {
namespace {

using test::ScratchFolder;
using test::Tone;

// One second of a 16-bit mono tone at 8 kHz.
std::vector<int16_t> toneData() {
    std::vector<int16_t> data(8000);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<int16_t>(8000 * std::sin(static_cast<double>(i) * 0.3));
    }
    return data;
}

bool loadTone(CDSoundEngine& engine, int soundId) {
    const auto data = toneData();
    return engine.loadBufferFromData(soundId, data.data(), AL_FORMAT_MONO16, static_cast<int>(data.size() * 2), 8000);
}

ALint sourceState(uint32_t source) {
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}

float alGain(uint32_t source) {
    ALfloat gain = -1.0f;
    alGetSourcef(source, AL_GAIN, &gain);
    return gain;
}

bool isRefusal(uint32_t result) { return result == CD_PLAY_REFUSED || result == CD_NO_FREE_SOURCE; }

TEST(CDSoundEngine, StartsWithOneGroupOfAllSources) {
    CDSoundEngine engine;
    ASSERT_TRUE(engine.functioning());
    EXPECT_EQ(engine.sourceTotal(), 32);
    EXPECT_EQ(engine.sourceGroupTotal(), 1);
    EXPECT_EQ(engine.bufferTotal(), 64);
    EXPECT_TRUE(engine.getGainWorks());
    EXPECT_NE(engine.openALContext(), nullptr);
    EXPECT_EQ(engine.masterGain(), 1.0f);
}

// Run in a child whose OpenAL grants only 20 sources.
TEST(CDSoundEngineChild, WithTwentySources) {
    if (!test::inChild()) {
        GTEST_SKIP() << "runs in the child of GrantedSourcesLimitThePool";
    }
    CDSoundEngine engine;
    ASSERT_TRUE(engine.functioning());
    EXPECT_EQ(engine.sourceTotal(), 20);
    EXPECT_EQ(engine.sourceGroupTotal(), 1);
    ASSERT_TRUE(loadTone(engine, 0));
    std::set<uint32_t> sources;
    for (int i = 0; i < 40; ++i) {
        const uint32_t result = engine.playSound(0, 0, 1.0f, 0.0f, 1.0f, true);
        ASSERT_FALSE(isRefusal(result));
        sources.insert(result);
    }
    EXPECT_EQ(sources.size(), 20u);  // only the usable sources are handed out
    for (int index = 20; index < CD_MAX_SOURCES; ++index) {
        EXPECT_EQ(engine.sourceName(index), 0u);
    }
}

TEST(CDSoundEngine, GrantedSourcesLimitThePool) {
    ScratchFolder folder;
    EXPECT_EQ(test::runTestInChild("CDSoundEngineChild.WithTwentySources", {"", 20, ""}, folder.path()), 0);
}

TEST(CDSoundEngine, BufferTableGrowsInStepsOfSixteen) {
    CDSoundEngine engine;
    const auto data = toneData();
    struct Step {
        int id;
        int total;
    } steps[] = {{63, 64}, {64, 80}, {80, 96}, {100, 112}, {5, 112}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.id);
        EXPECT_TRUE(loadTone(engine, step.id));
        EXPECT_EQ(engine.bufferTotal(), step.total);
        EXPECT_TRUE(engine.validateBufferId(step.id));
    }
    EXPECT_FALSE(engine.loadBufferFromData(-1, data.data(), AL_FORMAT_MONO16, 2, 8000));
    // No data marks the entry failed.
    EXPECT_FALSE(engine.loadBufferFromData(7, nullptr, AL_FORMAT_MONO16, 2, 8000));
    EXPECT_FALSE(engine.validateBufferId(7));
    EXPECT_FALSE(engine.loadBuffer(8, "/no/such/file.wav"));
    EXPECT_FALSE(engine.validateBufferId(8));
}

TEST(CDSoundEngine, DurationFollowsFormatSizeAndFrequency) {
    CDSoundEngine engine;
    const int frequency = 11025;
    std::vector<char> bytes(4 * frequency, 0);
    struct Case {
        int format;
        int size;
        float seconds;
    } cases[] = {
        {AL_FORMAT_STEREO16, 4 * frequency, 1.0f},
        {AL_FORMAT_MONO16, 4 * frequency, 2.0f},
        {AL_FORMAT_STEREO8, 2 * frequency, 1.0f},
        {AL_FORMAT_MONO8, frequency, 1.0f},
        // Float samples load (OpenAL Soft has them) but are not a format the
        // duration knows.
        {0x10010 /* AL_FORMAT_MONO_FLOAT32 */, 4 * frequency, 0.0f},
    };
    int id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        ASSERT_TRUE(engine.loadBufferFromData(id, bytes.data(), c.format, c.size, frequency));
        EXPECT_FLOAT_EQ(engine.bufferDurationInSeconds(id), c.seconds);
        EXPECT_EQ(engine.bufferSizeInBytes(id), c.size);
        EXPECT_EQ(engine.bufferFrequencyInHertz(id), frequency);
        ++id;
    }
    EXPECT_EQ(engine.bufferDurationInSeconds(40), -1.0f);
    EXPECT_EQ(engine.bufferDurationInSeconds(4000), -1.0f);
    EXPECT_EQ(engine.bufferSizeInBytes(40), -1);
    EXPECT_EQ(engine.bufferFrequencyInHertz(40), -1);
}

TEST(CDSoundEngine, PlayRefusals) {
    CDSoundEngine engine;
    ASSERT_TRUE(loadTone(engine, 0));
    const int counts[] = {2, 2};
    engine.defineSourceGroups(counts, 2);
    ASSERT_EQ(engine.sourceGroupTotal(), 2);
    engine.setSourceGroupNonInterruptible(1, true);

    // A full non-interruptible group.
    EXPECT_FALSE(isRefusal(engine.playSound(0, 1, 1.0f, 0.0f, 1.0f, true)));
    EXPECT_FALSE(isRefusal(engine.playSound(0, 1, 1.0f, 0.0f, 1.0f, true)));
    EXPECT_EQ(engine.playSound(0, 1, 1.0f, 0.0f, 1.0f, true), CD_NO_FREE_SOURCE);
    // Group ids out of range, and a sound never loaded.
    EXPECT_EQ(engine.playSound(0, 2, 1.0f, 0.0f, 1.0f, false), CD_NO_FREE_SOURCE);
    EXPECT_EQ(engine.playSound(0, -1, 1.0f, 0.0f, 1.0f, false), CD_NO_FREE_SOURCE);
    EXPECT_EQ(engine.playSound(9, 0, 1.0f, 0.0f, 1.0f, false), CD_PLAY_REFUSED);
    EXPECT_EQ(engine.playSound(-1, 0, 1.0f, 0.0f, 1.0f, false), CD_PLAY_REFUSED);
    // A silenced group refuses until it is let play again.
    engine.setSourceGroupEnabled(0, true);
    EXPECT_TRUE(engine.sourceGroupEnabled(0));
    EXPECT_EQ(engine.playSound(0, 0, 1.0f, 0.0f, 1.0f, false), CD_PLAY_REFUSED);
    engine.setSourceGroupEnabled(0, false);
    EXPECT_FALSE(isRefusal(engine.playSound(0, 0, 1.0f, 0.0f, 1.0f, false)));
    // A disabled engine refuses a loaded buffer, and stops what played.
    engine.setEnabled(false);
    EXPECT_EQ(engine.playSound(0, 0, 1.0f, 0.0f, 1.0f, false), CD_PLAY_REFUSED);
    engine.setEnabled(true);
    EXPECT_FALSE(isRefusal(engine.playSound(0, 0, 1.0f, 0.0f, 1.0f, false)));
}

TEST(CDSoundEngine, InterruptibleGroupsRotateAndLockedSlotsAreSkipped) {
    CDSoundEngine engine;
    ASSERT_TRUE(loadTone(engine, 0));
    const int counts[] = {3};
    engine.defineSourceGroups(counts, 1);
    const uint32_t first = engine.playSound(0, 0, 1.0f, 0.0f, 1.0f, true);
    const uint32_t second = engine.playSound(0, 0, 1.0f, 0.0f, 1.0f, true);
    const uint32_t third = engine.playSound(0, 0, 1.0f, 0.0f, 1.0f, true);
    EXPECT_EQ(std::set<uint32_t>({first, second, third}).size(), 3u);
    // Playing or not, the fourth takes the first source again.
    EXPECT_EQ(engine.playSound(0, 0, 1.0f, 0.0f, 1.0f, true), first);

    auto held = engine.soundSourceForSound(0, 0);  // takes `second`, next in rotation
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->sourceId(), second);
    EXPECT_EQ(held->soundId(), 0);
    EXPECT_FLOAT_EQ(held->durationInSeconds(), 1.0f);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NE(engine.playSound(0, 0, 1.0f, 0.0f, 1.0f, true), second);
    }
    held.reset();
    std::set<uint32_t> after;
    for (int i = 0; i < 3; ++i) {
        after.insert(engine.playSound(0, 0, 1.0f, 0.0f, 1.0f, true));
    }
    EXPECT_EQ(after.count(second), 1u);
}

TEST(CDSoundEngine, UnloadStopsEverySourceThatPlaysTheBuffer) {
    CDSoundEngine engine;
    ASSERT_TRUE(loadTone(engine, 3));
    ASSERT_TRUE(loadTone(engine, 4));
    const uint32_t a = engine.playSound(3, 0, 1.0f, 0.0f, 1.0f, true);
    const uint32_t b = engine.playSound(3, 0, 1.0f, 0.0f, 1.0f, true);
    const uint32_t other = engine.playSound(4, 0, 1.0f, 0.0f, 1.0f, true);
    ASSERT_EQ(sourceState(a), AL_PLAYING);
    ASSERT_EQ(sourceState(b), AL_PLAYING);
    EXPECT_TRUE(engine.unloadBuffer(3));
    EXPECT_EQ(sourceState(a), AL_STOPPED);
    EXPECT_EQ(sourceState(b), AL_STOPPED);
    EXPECT_EQ(sourceState(other), AL_PLAYING);
    ALint attached = -1;
    alGetSourcei(a, AL_BUFFER, &attached);
    EXPECT_EQ(attached, 0);
    EXPECT_FALSE(engine.validateBufferId(3));
    EXPECT_EQ(engine.playSound(3, 0, 1.0f, 0.0f, 1.0f, false), CD_PLAY_REFUSED);
    EXPECT_FALSE(engine.unloadBuffer(500));
    // The emptied entry loads again.
    EXPECT_TRUE(loadTone(engine, 3));
}

TEST(CDSoundEngine, PauseResumeAndStop) {
    CDSoundEngine engine;
    ASSERT_TRUE(loadTone(engine, 0));
    const uint32_t source = engine.playSound(0, 0, 1.0f, 0.0f, 1.0f, true);
    engine.pauseSound(source);
    EXPECT_EQ(sourceState(source), AL_PAUSED);
    engine.resumeSound(source);
    EXPECT_EQ(sourceState(source), AL_PLAYING);
    engine.stopSound(source);
    engine.resumeSound(source);  // only a paused source resumes
    EXPECT_EQ(sourceState(source), AL_STOPPED);
    const uint32_t again = engine.playSound(0, 0, 1.0f, 0.0f, 1.0f, true);
    engine.pauseAllSounds();
    EXPECT_EQ(sourceState(again), AL_PAUSED);
    engine.resumeAllSounds();
    EXPECT_EQ(sourceState(again), AL_PLAYING);
    engine.stopAllSounds();
    EXPECT_EQ(sourceState(again), AL_STOPPED);
}

TEST(CDSoundEngine, MasterGainSurvivesMute) {
    CDSoundEngine engine;
    ASSERT_TRUE(loadTone(engine, 0));
    const uint32_t source = engine.playSound(0, 0, 1.0f, 0.0f, 0.8f, true);
    engine.setMasterGain(0.5f);
    EXPECT_FLOAT_EQ(alGain(source), 0.4f);
    engine.setMute(true);
    EXPECT_FLOAT_EQ(alGain(source), 0.0f);
    EXPECT_FLOAT_EQ(engine.masterGain(), 0.5f);
    engine.setMute(false);
    EXPECT_FLOAT_EQ(alGain(source), 0.4f);
    EXPECT_FLOAT_EQ(engine.masterGain(), 0.5f);
    // Set while muted, heard on unmute.
    engine.setMute(true);
    engine.setMasterGain(0.25f);
    EXPECT_FLOAT_EQ(alGain(source), 0.0f);
    engine.setMute(false);
    EXPECT_FLOAT_EQ(alGain(source), 0.2f);
    // The listener is shared with the audio engine and stays untouched.
    ALfloat listener = 0.0f;
    alGetListenerf(AL_GAIN, &listener);
    EXPECT_EQ(listener, 1.0f);
}

TEST(CDSoundEngine, SoundSourceControlsItsSource) {
    CDSoundEngine engine;
    ASSERT_TRUE(loadTone(engine, 0));
    ASSERT_TRUE(loadTone(engine, 1));
    auto source = engine.soundSourceForSound(0, 0);
    ASSERT_NE(source, nullptr);
    EXPECT_FLOAT_EQ(source->pitch(), 1.0f);
    EXPECT_FLOAT_EQ(source->gain(), 1.0f);
    EXPECT_FLOAT_EQ(source->pan(), 0.0f);
    EXPECT_FALSE(source->looping());
    source->setPitch(1.5f);
    source->setPan(-1.0f);
    source->setLooping(true);
    source->setGain(0.5f);
    EXPECT_FLOAT_EQ(source->pitch(), 1.5f);
    EXPECT_FLOAT_EQ(source->pan(), -1.0f);
    EXPECT_TRUE(source->looping());
    EXPECT_TRUE(source->play());
    EXPECT_TRUE(source->isPlaying());
    source->setMute(true);
    EXPECT_FLOAT_EQ(alGain(source->sourceId()), 0.0f);
    EXPECT_FLOAT_EQ(source->gain(), 0.5f);
    source->setGain(0.75f);  // stored while muted
    source->setMute(false);
    EXPECT_FLOAT_EQ(alGain(source->sourceId()), 0.75f);
    source->setEnabled(false);
    EXPECT_FALSE(source->isPlaying());
    EXPECT_FALSE(source->play());
    source->setEnabled(true);
    source->setSoundId(1);
    EXPECT_EQ(source->soundId(), 1);
    EXPECT_TRUE(source->play());
    EXPECT_TRUE(source->pause());
    EXPECT_TRUE(source->rewind());
    EXPECT_TRUE(source->stop());
    EXPECT_EQ(source->lastError(), AL_NO_ERROR);
}

TEST(CDSoundEngine, LoadsAsynchronouslyAndPostsWhenDone) {
    ScratchFolder folder;
    std::vector<CDBufferLoadRequest> requests;
    for (int i = 0; i < 3; ++i) {
        const std::string path = folder.file("tone" + std::to_string(i) + ".wav");
        ASSERT_TRUE(test::writeTone(path, Tone{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, 0.25}));
        requests.push_back({i + 10, path});
    }
    requests.push_back({13, folder.file("missing.wav")});
    std::atomic<int> posted{0};
    int owner = 0;
    audio::AudioNotifications::addObserver("kCDN_AsynchLoadComplete", &owner, [&posted] { ++posted; });
    {
        CDSoundEngine engine;
        engine.loadBuffersAsynchronously(requests);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (posted.load() == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(posted.load(), 1);
        EXPECT_FLOAT_EQ(engine.asynchLoadProgress(), 1.0f);
        for (int id = 10; id < 13; ++id) {
            EXPECT_TRUE(engine.validateBufferId(id));
            EXPECT_FLOAT_EQ(engine.bufferDurationInSeconds(id), 0.25f);
        }
        EXPECT_FALSE(engine.validateBufferId(13));
        // A load still running when the engine goes is waited for.
        engine.loadBuffersAsynchronously(requests);
    }
    audio::AudioNotifications::removeObserver(&owner);
    EXPECT_EQ(posted.load(), 2);
}

}  // namespace
}  // namespace stage2d
