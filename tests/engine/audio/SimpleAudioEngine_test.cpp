#include "AudioTestSupport.h"

#include "audio/AudioScheduler.h"
#include "audio/CDAudioManager.h"
#include "audio/CDSoundEngine.h"
#include "audio/DesktopSimpleAudioEngine.h"
#include "audio/SimpleAudioEngine.h"
#include "core/base/EngineThreadQueue.h"
#include "core/base/Scheduler.h"

#include <AL/al.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace stage2d {
namespace {

using StageAudio::SimpleAudioEngine;
using test::ScratchFolder;
using test::Tone;

ALint sourceState(uint32_t source) {
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}

// A scheduler the audio layers reach through the provider, ticked by hand.
class SimpleAudioEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        _scheduler = new Scheduler();
        audio::setSchedulerProvider([this] { return _scheduler; });
        // Worker results (preload completions) come through the engine-thread queue.
        stage2d::setEngineThreadScheduler(_scheduler);
        _effect = _folder.file("effect.wav");
        _music = _folder.file("music.ogg");
        ASSERT_TRUE(test::writeTone(_effect, Tone{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, 0.5}));
        ASSERT_TRUE(test::writeTone(_music, Tone{SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 22050, 2.0}));
    }
    void TearDown() override {
        SimpleAudioEngine::end();
        audio::setSchedulerProvider(nullptr);
        stage2d::setEngineThreadScheduler(nullptr);
        _scheduler->release();
    }
    // Ticks until the condition holds or `seconds` pass. Playback follows the wall clock, so
    // the default budget is long enough that only a fault, not a loaded machine, ends a wait.
    bool tickUntil(const std::function<bool()>& condition, double seconds = 30.0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            _scheduler->update(0.01f);
        }
        return true;
    }
    DesktopSimpleAudioEngine* desktop() { return DesktopSimpleAudioEngine::sharedEngine(); }

    ScratchFolder _folder;
    Scheduler* _scheduler = nullptr;
    std::string _effect;
    std::string _music;
};

TEST_F(SimpleAudioEngineTest, VolumesAreClamped) {
    auto* engine = SimpleAudioEngine::getInstance();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->getBackgroundMusicVolume(), 1.0f);
    EXPECT_EQ(engine->getEffectsVolume(), 1.0f);
    const struct {
        float given;
        float stored;
    } cases[] = {{1.7f, 1.0f},
                 {-0.2f, 0.0f},
                 {0.3f, 0.3f},
                 {std::numeric_limits<float>::quiet_NaN(), 1.0f},
                 {std::numeric_limits<float>::infinity(), 1.0f},
                 {-std::numeric_limits<float>::infinity(), 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        engine->setBackgroundMusicVolume(0.5f);
        engine->setBackgroundMusicVolume(c.given);
        EXPECT_EQ(engine->getBackgroundMusicVolume(), c.stored);
        engine->setEffectsVolume(0.5f);
        engine->setEffectsVolume(c.given);
        EXPECT_EQ(engine->getEffectsVolume(), c.stored);
    }
}

TEST_F(SimpleAudioEngineTest, EffectsPlayFromSharedBuffersAndRefuseMissingFiles) {
    auto* engine = SimpleAudioEngine::getInstance();
    EXPECT_EQ(engine->playEffect(_folder.file("missing.wav").c_str()), CD_PLAY_REFUSED);
    const unsigned a = engine->playEffect(_effect.c_str(), true);
    const unsigned b = engine->playEffect(_effect.c_str(), true, 2.0f, -0.5f, 0.5f);
    ASSERT_NE(a, CD_PLAY_REFUSED);
    ASSERT_NE(b, CD_PLAY_REFUSED);
    EXPECT_NE(a, b);
    const uint32_t sourceA = desktop()->sourceForEffect(a);
    const uint32_t sourceB = desktop()->sourceForEffect(b);
    ALint bufferA = 0;
    ALint bufferB = 0;
    alGetSourcei(sourceA, AL_BUFFER, &bufferA);
    alGetSourcei(sourceB, AL_BUFFER, &bufferB);
    EXPECT_NE(bufferA, 0);
    EXPECT_EQ(bufferA, bufferB);
    ALfloat pitch = 0.0f;
    alGetSourcef(sourceB, AL_PITCH, &pitch);
    EXPECT_EQ(pitch, 2.0f);
    // Pause, resume and stop reach the effect's own source.
    engine->pauseEffect(a);
    EXPECT_EQ(sourceState(sourceA), AL_PAUSED);
    EXPECT_EQ(sourceState(sourceB), AL_PLAYING);
    engine->resumeEffect(a);
    EXPECT_EQ(sourceState(sourceA), AL_PLAYING);
    // Unloading stops every source that plays the file.
    engine->unloadEffect(_effect.c_str());
    EXPECT_EQ(sourceState(sourceA), AL_STOPPED);
    EXPECT_EQ(sourceState(sourceB), AL_STOPPED);
    EXPECT_NE(engine->playEffect(_effect.c_str()), CD_PLAY_REFUSED);
}

TEST_F(SimpleAudioEngineTest, AnEffectIdStopsOnlyItsOwnEffect) {
    auto* engine = SimpleAudioEngine::getInstance();
    ASSERT_EQ(desktop()->soundEngine()->sourceTotal(), 32);
    std::vector<unsigned> ids;
    for (int i = 0; i < 32; ++i) {
        ids.push_back(engine->playEffect(_effect.c_str(), true));
    }
    const uint32_t firstSource = desktop()->sourceForEffect(ids[0]);
    ASSERT_NE(firstSource, 0u);
    // The 33rd takes over the source of the 1st and cuts it off ...
    const unsigned takeover = engine->playEffect(_effect.c_str(), true);
    EXPECT_EQ(desktop()->sourceForEffect(takeover), firstSource);
    // ... but answers to an id of its own: the old id reaches nothing.
    EXPECT_NE(takeover, ids[0]);
    EXPECT_EQ(desktop()->sourceForEffect(ids[0]), 0u);
    engine->stopEffect(ids[0]);
    engine->pauseEffect(ids[0]);
    EXPECT_EQ(sourceState(firstSource), AL_PLAYING);
    engine->stopEffect(takeover);
    EXPECT_EQ(sourceState(firstSource), AL_STOPPED);
    // Every id handed out is distinct.
    ids.push_back(takeover);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
    // All-effects operations reach every source.
    engine->pauseAllEffects();
    EXPECT_EQ(sourceState(desktop()->sourceForEffect(ids[5])), AL_PAUSED);
    engine->resumeAllEffects();
    EXPECT_EQ(sourceState(desktop()->sourceForEffect(ids[5])), AL_PLAYING);
    engine->stopAllEffects();
    EXPECT_EQ(sourceState(desktop()->sourceForEffect(ids[5])), AL_STOPPED);
}

TEST_F(SimpleAudioEngineTest, BackgroundMusicTransport) {
    auto* engine = SimpleAudioEngine::getInstance();
    EXPECT_TRUE(engine->willPlayBackgroundMusic());
    engine->playBackgroundMusic(_music.c_str(), false);
    EXPECT_TRUE(engine->isBackgroundMusicPlaying());
    CDLongAudioSource* music = desktop()->audioManager()->backgroundMusic();
    EXPECT_EQ(music->numberOfLoops(), 0);
    // Stop, then resume: nothing, since the source is not paused.
    engine->stopBackgroundMusic(true);
    EXPECT_FALSE(engine->isBackgroundMusicPlaying());
    engine->resumeBackgroundMusic();
    EXPECT_FALSE(engine->isBackgroundMusicPlaying());
    // Pause, then resume: plays on from where it was.
    engine->playBackgroundMusic(_music.c_str(), true);
    EXPECT_EQ(music->numberOfLoops(), -1);
    // The device plays in real time: wait for a position, however long the
    // machine takes; far enough in that a restart cannot reach it in a stall.
    ASSERT_TRUE(tickUntil([music] { return music->audioSourcePlayer()->currentTime() > 0.5; }));
    engine->pauseBackgroundMusic();
    const double pausedAt = music->audioSourcePlayer()->currentTime();
    EXPECT_GT(pausedAt, 0.5);
    EXPECT_FALSE(engine->isBackgroundMusicPlaying());
    engine->resumeBackgroundMusic();
    EXPECT_TRUE(engine->isBackgroundMusicPlaying());
    EXPECT_GE(music->audioSourcePlayer()->currentTime(), pausedAt);
    // Playing the loaded path again starts it from the beginning.
    engine->playBackgroundMusic(_music.c_str(), true);
    EXPECT_TRUE(engine->isBackgroundMusicPlaying());
    EXPECT_LT(music->audioSourcePlayer()->currentTime(), pausedAt);
    engine->rewindBackgroundMusic();
    EXPECT_TRUE(engine->isBackgroundMusicPlaying());
}

TEST_F(SimpleAudioEngineTest, MutedManagerLoadsButDoesNotPlay) {
    desktop()->setMute(true);
    EXPECT_TRUE(desktop()->audioManager()->mute());
    SimpleAudioEngine::getInstance()->playBackgroundMusic(_music.c_str(), true);
    EXPECT_FALSE(SimpleAudioEngine::getInstance()->isBackgroundMusicPlaying());
    EXPECT_EQ(desktop()->audioManager()->backgroundMusic()->state(), 1);
    desktop()->setMute(false);
    SimpleAudioEngine::getInstance()->playBackgroundMusic(_music.c_str(), true);
    EXPECT_TRUE(SimpleAudioEngine::getInstance()->isBackgroundMusicPlaying());
}

TEST_F(SimpleAudioEngineTest, DisabledMusicStaysStopped) {
    SimpleAudioEngine::getInstance()->playBackgroundMusic(_music.c_str(), true);
    ASSERT_TRUE(SimpleAudioEngine::getInstance()->isBackgroundMusicPlaying());
    desktop()->setEnabled(false);
    EXPECT_FALSE(SimpleAudioEngine::getInstance()->isBackgroundMusicPlaying());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(SimpleAudioEngine::getInstance()->isBackgroundMusicPlaying());
    // A disabled source refuses to play; effects are refused as well.
    SimpleAudioEngine::getInstance()->playBackgroundMusic(_music.c_str(), true);
    EXPECT_FALSE(SimpleAudioEngine::getInstance()->isBackgroundMusicPlaying());
    EXPECT_EQ(SimpleAudioEngine::getInstance()->playEffect(_effect.c_str()), CD_PLAY_REFUSED);
    desktop()->setEnabled(true);
    SimpleAudioEngine::getInstance()->playBackgroundMusic(_music.c_str(), true);
    EXPECT_TRUE(SimpleAudioEngine::getInstance()->isBackgroundMusicPlaying());
}

TEST_F(SimpleAudioEngineTest, MusicEndReachesTheCompletionListenerOnce) {
    const std::string shortMusic = _folder.file("short.wav");
    ASSERT_TRUE(test::writeTone(shortMusic, Tone{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, 0.2}));
    int ended = 0;
    desktop()->audioManager()->setBackgroundMusicCompletionListener([&ended] { ++ended; });
    SimpleAudioEngine::getInstance()->playBackgroundMusic(shortMusic.c_str(), false);
    EXPECT_TRUE(tickUntil([&] { return ended > 0; }));
    tickUntil([] { return false; }, 0.2);
    EXPECT_EQ(ended, 1);
    // A stopped track is no natural end.
    SimpleAudioEngine::getInstance()->playBackgroundMusic(shortMusic.c_str(), false);
    SimpleAudioEngine::getInstance()->stopBackgroundMusic();
    tickUntil([] { return false; }, 0.4);
    EXPECT_EQ(ended, 1);
}

TEST_F(SimpleAudioEngineTest, EndRecreatesEverythingOnDemand) {
    auto* first = SimpleAudioEngine::getInstance();
    first->playBackgroundMusic(_music.c_str(), true);
    CDAudioManager* firstManager = CDAudioManager::sharedManager();
    SimpleAudioEngine::end();
    auto* second = SimpleAudioEngine::getInstance();
    ASSERT_NE(second, nullptr);
    second->playBackgroundMusic(_music.c_str(), true);
    EXPECT_TRUE(second->isBackgroundMusicPlaying());
    EXPECT_EQ(desktop()->audioManager(), CDAudioManager::sharedManager());
    (void)firstManager;  // deleted by end(): only its replacement may be used
    EXPECT_NE(second->playEffect(_effect.c_str()), CD_PLAY_REFUSED);
}

// Run in a child whose OpenAL writes what it mixes to a WAV file.
TEST(SimpleAudioEngineOutputChild, PlaysASine) {
    if (!test::inChild()) {
        GTEST_SKIP() << "runs in the child of ASinePlayedAsAnEffectIsMixed";
    }
    const char* tone = std::getenv("STAGE2D_AUDIO_TONE");
    ASSERT_NE(tone, nullptr);
    auto* engine = SimpleAudioEngine::getInstance();
    const unsigned int effect = engine->playEffect(tone);
    ASSERT_NE(effect, CD_PLAY_REFUSED);
    // The device mixes in real time: the whole tone is in the file once its
    // source has stopped, however long a loaded machine takes.
    const uint32_t source = DesktopSimpleAudioEngine::sharedEngine()->sourceForEffect(effect);
    ASSERT_NE(source, 0u);
    EXPECT_TRUE(test::waitUntil([source] { return sourceState(source) == AL_STOPPED; }));
    SimpleAudioEngine::end();  // closes the device, which finishes the file
}

TEST(SimpleAudioEngineOutput, ASinePlayedAsAnEffectIsMixed) {
    ScratchFolder folder;
    const std::string tone = folder.file("sine.wav");
    ASSERT_TRUE(test::writeTone(tone, Tone{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 0.5, 440.0, 0.5}));
    const std::string output = folder.file("mixed.wav");
    ASSERT_EQ(test::runTestInChild("SimpleAudioEngineOutputChild.PlaysASine", {output, 0, ""}, folder.path(),
                                   {"STAGE2D_AUDIO_TONE=" + tone}),
              0);
    test::Recording recording;
    ASSERT_TRUE(test::readRecording(output, &recording));
    ASSERT_GT(recording.sampleRate, 0);
    const double loudSeconds = static_cast<double>(recording.loudFrames()) / recording.sampleRate;
    // 0.5 s of tone; the sine dips below the threshold near its zero crossings.
    EXPECT_GT(loudSeconds, 0.4);
    EXPECT_LT(loudSeconds, 0.55);
}

}  // namespace
}  // namespace stage2d
