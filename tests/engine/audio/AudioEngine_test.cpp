#include "AudioTestSupport.h"

#include "audio/AudioCache.h"
#include "audio/AudioEngine.h"
#include "audio/AudioScheduler.h"
#include "audio/AudioWorkerPool.h"
#include "audio/OpenALContext.h"
#include "audio/SimpleAudioEngine.h"
#include "core/base/EngineThreadQueue.h"
#include "core/base/Scheduler.h"
#include "support/DrivenGameClock.h"

#include <AL/alc.h>
#include <AL/alext.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <thread>

namespace stage2d::experimental {
namespace {

using test::ScratchFolder;
using test::StdoutCapture;
using test::Tone;
using State = AudioEngine::AudioState;

class AudioEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        _scheduler = new Scheduler();
        audio::setSchedulerProvider([this] { return _scheduler; });
        // Worker results (preload completions) come through the engine-thread queue.
        stage2d::setEngineThreadScheduler(_scheduler);
        _short = _folder.file("short.wav");
        ASSERT_TRUE(test::writeTone(_short, Tone{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, 0.3}));
        _long = _folder.file("long.wav");
        ASSERT_TRUE(test::writeTone(_long, Tone{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, 3.0}));
        // More than 1 MiB of PCM in 1.5 s: streamed.
        _streamed = _folder.file("streamed.wav");
        ASSERT_TRUE(test::writeTone(_streamed, Tone{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 192000, 1.5}));
    }
    void TearDown() override {
        AudioEngine::end();
        audio::OpenALContext::setDeviceOpener({});
        AudioEngine::setMaxAudioInstance(AudioEngine::kMaxAudioInstances);
        AudioEngine::setEnabled(true);
        audio::setSchedulerProvider(nullptr);
        stage2d::setEngineThreadScheduler(nullptr);
        _scheduler->release();
    }
    // Makes the engine open an OpenAL loopback device at `rate` (16-bit
    // stereo), which plays only the samples the test renders with the
    // returned function; null when the library has no loopback devices.
    static LPALCRENDERSAMPLESSOFT useLoopbackDevice(int rate) {
        audio::OpenALContext::setDeviceOpener(
            {[] {
                 const auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
                     alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
                 return open != nullptr ? open(nullptr) : nullptr;
             },
             {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT, ALC_FREQUENCY, rate, 0}});
        return reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    }
    // Decoding is work of the audio workers: waits (a wall-clock budget only
    // a fault runs out) until none is left.
    static void waitForAudioWorkers() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (AudioWorkerPool::unfinishedTasks() > 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        EXPECT_EQ(AudioWorkerPool::unfinishedTasks(), 0);
    }
    // Playback advances with the wall clock (the output device mixes in real time), so these
    // waits are wall-clock budgets: long enough that only a fault, not a loaded machine, ends them.
    bool tickUntil(const std::function<bool()>& condition, double seconds = 30.0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            _scheduler->update(0.005f);
        }
        return true;
    }
    // Advances the scheduler by `seconds` of its own time, whatever the wall clock does:
    // on a loaded machine a wall-clock budget can pass before a 0.05 s update is due.
    void tickFor(double seconds) {
        for (double elapsed = 0.0; elapsed < seconds; elapsed += 0.005) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            _scheduler->update(0.005f);
        }
    }
    bool waitPlaying(int id) {
        return tickUntil([id] { return AudioEngine::getState(id) == State::PLAYING; });
    }

    ScratchFolder _folder;
    Scheduler* _scheduler = nullptr;
    std::string _short;
    std::string _long;
    std::string _streamed;
};

TEST_F(AudioEngineTest, IdsCountUpAndTheInstanceLimitHolds) {
    for (int expected = 0; expected < 24; ++expected) {
        ASSERT_EQ(AudioEngine::play2d(_long, true), expected);
    }
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 24);
    {
        StdoutCapture capture;
        EXPECT_EQ(AudioEngine::play2d(_long, true), AudioEngine::INVALID_AUDIO_ID);
        EXPECT_EQ(capture.text(), "Fail to play " + _long + " cause by limited max instance of AudioEngine\n");
    }
    for (int refused : {0, 25, -1}) {
        EXPECT_FALSE(AudioEngine::setMaxAudioInstance(refused));
        EXPECT_EQ(AudioEngine::getMaxAudioInstance(), 24);
    }
    AudioEngine::stopAll();
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 0);
    tickFor(0.15);
    ASSERT_TRUE(AudioEngine::setMaxAudioInstance(1));
    const int only = AudioEngine::play2d(_long, true);
    EXPECT_EQ(only, 24);  // never reused within one implementation
    EXPECT_EQ(AudioEngine::play2d(_long, true), AudioEngine::INVALID_AUDIO_ID);
    // The stopped players leave and their sources come back.
    AudioEngine::stop(only);
    ASSERT_TRUE(AudioEngine::setMaxAudioInstance(24));
    tickFor(0.15);
    for (int i = 0; i < 24; ++i) {
        EXPECT_NE(AudioEngine::play2d(_long, true), AudioEngine::INVALID_AUDIO_ID);
    }
    EXPECT_EQ(AudioEngine::play2d(_folder.file("missing.wav")), AudioEngine::INVALID_AUDIO_ID);
}

// Whenever the engine counts fewer sounds than its limit, a play finds a
// source, also right after sounds were stopped and before any update: stopped
// players used to keep their sources until the next update (up to 0.05 s),
// so play2d failed, with no log line, while getPlayingAudioCount() said 0.
TEST_F(AudioEngineTest, StoppedSoundsFreeTheirSourcesAtOnce) {
    struct Case {
        const char* how;
        std::function<void(const std::vector<int>&)> stop;
    };
    const Case cases[] = {
        {"stop each",
         [](const std::vector<int>& ids) {
             for (int id : ids) AudioEngine::stop(id);
         }},
        {"stop one", [](const std::vector<int>& ids) { AudioEngine::stop(ids[7]); }},
        {"stopAll", [](const std::vector<int>&) { AudioEngine::stopAll(); }},
        {"uncache the path", [this](const std::vector<int>&) { AudioEngine::uncache(_long); }},
        {"uncacheAll", [](const std::vector<int>&) { AudioEngine::uncacheAll(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        std::vector<int> ids;
        for (int i = 0; i < AudioEngine::kMaxAudioInstances; ++i) {
            ids.push_back(AudioEngine::play2d(_long, true));
            ASSERT_NE(ids.back(), AudioEngine::INVALID_AUDIO_ID);
        }
        c.stop(ids);
        const int places = AudioEngine::kMaxAudioInstances - AudioEngine::getPlayingAudioCount();
        ASSERT_GT(places, 0);
        for (int i = 0; i < places; ++i) {
            EXPECT_NE(AudioEngine::play2d(_long, true), AudioEngine::INVALID_AUDIO_ID) << "play " << i;
        }
        EXPECT_EQ(AudioEngine::getPlayingAudioCount(), AudioEngine::kMaxAudioInstances);
        AudioEngine::stopAll();
    }

    // Plays and stops in a seeded order, never an update between them.
    std::mt19937 random(95);
    std::vector<int> playing;
    for (int step = 0; step < 400; ++step) {
        if (playing.empty() || random() % 3 != 0) {
            const bool room = AudioEngine::getPlayingAudioCount() < AudioEngine::kMaxAudioInstances;
            const int id = AudioEngine::play2d(_long, true);
            EXPECT_EQ(id != AudioEngine::INVALID_AUDIO_ID, room) << "step " << step;
            if (id != AudioEngine::INVALID_AUDIO_ID) playing.push_back(id);
        } else {
            const size_t which = random() % playing.size();
            AudioEngine::stop(playing[which]);
            playing.erase(playing.begin() + static_cast<std::ptrdiff_t>(which));
        }
        ASSERT_EQ(AudioEngine::getPlayingAudioCount(), static_cast<int>(playing.size()));
    }
}

TEST_F(AudioEngineTest, ProfilesLimitInstancesAndDelay) {
    AudioProfile two{"two", 2, 0.0};
    const int a = AudioEngine::play2d(_long, true, 1.0f, &two);
    const int b = AudioEngine::play2d(_long, true, 1.0f, &two);
    ASSERT_NE(a, AudioEngine::INVALID_AUDIO_ID);
    ASSERT_NE(b, AudioEngine::INVALID_AUDIO_ID);
    {
        StdoutCapture capture;
        EXPECT_EQ(AudioEngine::play2d(_long, true, 1.0f, &two), AudioEngine::INVALID_AUDIO_ID);
        EXPECT_EQ(capture.text(), "Fail to play " + _long + " cause by limited max instance of AudioProfile\n");
    }
    EXPECT_EQ(AudioEngine::getProfile(a)->name, "two");
    AudioEngine::stop(a);
    EXPECT_NE(AudioEngine::play2d(_long, true, 1.0f, &two), AudioEngine::INVALID_AUDIO_ID);
    // Another record with the same name shares the profile; its limits win.
    AudioProfile sameName{"two", 5, 0.0};
    EXPECT_NE(AudioEngine::play2d(_long, true, 1.0f, &sameName), AudioEngine::INVALID_AUDIO_ID);
    EXPECT_EQ(AudioEngine::getProfile("two")->maxInstances, 5u);
    EXPECT_EQ(AudioEngine::getProfile("none"), nullptr);

    // The delay follows the game clock, driven here: a stall of the machine
    // between two plays moves nothing.
    test::DrivenGameClock clock;
    AudioProfile delayed{"delayed", 0, 0.5};
    ASSERT_NE(AudioEngine::play2d(_short, false, 1.0f, &delayed), AudioEngine::INVALID_AUDIO_ID);
    clock.advance(std::chrono::milliseconds(300));
    {
        StdoutCapture capture;
        EXPECT_EQ(AudioEngine::play2d(_short, false, 1.0f, &delayed), AudioEngine::INVALID_AUDIO_ID);
        EXPECT_EQ(capture.text(), "Fail to play " + _short + " cause by limited minimum delay\n");
    }
    clock.advance(std::chrono::milliseconds(300));
    EXPECT_NE(AudioEngine::play2d(_short, false, 1.0f, &delayed), AudioEngine::INVALID_AUDIO_ID);
    AudioProfile tiny{"tiny", 0, 0.00005};
    EXPECT_NE(AudioEngine::play2d(_short, false, 1.0f, &tiny), AudioEngine::INVALID_AUDIO_ID);
    EXPECT_NE(AudioEngine::play2d(_short, false, 1.0f, &tiny), AudioEngine::INVALID_AUDIO_ID);

    // The default profile applies once made, and only to plays without one.
    AudioProfile* fallback = AudioEngine::getDefaultProfile();
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->name, "");
    fallback->maxInstances = 1;
    const int first = AudioEngine::play2d(_long, true);
    EXPECT_EQ(AudioEngine::getProfile(first), fallback);
    EXPECT_EQ(AudioEngine::play2d(_long, true, 1.0f, fallback), AudioEngine::INVALID_AUDIO_ID);
}

TEST_F(AudioEngineTest, VolumesClampAndUnknownIdsAnswerDefaults) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float given;
        float stored;
    } cases[] = {{3.0f, 1.0f}, {1.7f, 1.0f}, {-0.5f, 0.0f}, {0.25f, 0.25f}, {nan, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        const int id = AudioEngine::play2d(_long, true, c.given);
        ASSERT_NE(id, AudioEngine::INVALID_AUDIO_ID);
        EXPECT_EQ(AudioEngine::getVolume(id), c.stored);
        AudioEngine::setVolume(id, 0.5f);
        AudioEngine::setVolume(id, c.given);
        EXPECT_EQ(AudioEngine::getVolume(id), c.stored);
    }
    StdoutCapture capture;
    EXPECT_EQ(AudioEngine::getVolume(999), 0.0f);
    EXPECT_FALSE(AudioEngine::isLoop(999));
    EXPECT_EQ(capture.text(),
              "AudioEngine::getVolume-->The audio instance 999 is non-existent\n"
              "AudioEngine::isLoop-->The audio instance 999 is non-existent\n");
    EXPECT_EQ(AudioEngine::getState(999), State::ERROR);
    EXPECT_EQ(AudioEngine::getDuration(999), AudioEngine::TIME_UNKNOWN);
    EXPECT_EQ(AudioEngine::getCurrentTime(999), 0.0f);
    EXPECT_FALSE(AudioEngine::setCurrentTime(999, 1.0f));
}

TEST_F(AudioEngineTest, StatesDurationAndPosition) {
    const int id = AudioEngine::play2d(_long, false);
    ASSERT_NE(id, AudioEngine::INVALID_AUDIO_ID);
    EXPECT_EQ(AudioEngine::getState(id), State::INITIALIZING);
    EXPECT_EQ(AudioEngine::getDuration(id), AudioEngine::TIME_UNKNOWN);
    EXPECT_FALSE(AudioEngine::setCurrentTime(id, 1.0f));
    ASSERT_TRUE(waitPlaying(id));
    EXPECT_NEAR(AudioEngine::getDuration(id), 3.0f, 1e-4);
    EXPECT_TRUE(AudioEngine::setCurrentTime(id, 2.0f));
    EXPECT_GE(AudioEngine::getCurrentTime(id), 2.0f);
    AudioEngine::pause(id);
    EXPECT_EQ(AudioEngine::getState(id), State::PAUSED);
    AudioEngine::pause(id);
    EXPECT_EQ(AudioEngine::getState(id), State::PAUSED);
    AudioEngine::resumeAll();
    EXPECT_EQ(AudioEngine::getState(id), State::PLAYING);
    AudioEngine::pauseAll();
    EXPECT_EQ(AudioEngine::getState(id), State::PAUSED);
    AudioEngine::resume(id);
    EXPECT_EQ(AudioEngine::getState(id), State::PLAYING);
    AudioEngine::setLoop(id, true);
    EXPECT_TRUE(AudioEngine::isLoop(id));
}

TEST_F(AudioEngineTest, FinishCallbackOnceForANaturalEndOnly) {
    std::vector<std::pair<int, std::string>> finished;
    const auto record = [&finished](int id, const std::string& path) { finished.emplace_back(id, path); };
    const int ends = AudioEngine::play2d(_short);
    const int stopped = AudioEngine::play2d(_long);
    AudioEngine::setFinishCallback(ends, record);
    AudioEngine::setFinishCallback(stopped, record);
    ASSERT_TRUE(waitPlaying(stopped));
    AudioEngine::stop(stopped);
    EXPECT_EQ(AudioEngine::getState(stopped), State::ERROR);
    ASSERT_TRUE(tickUntil([&] { return AudioEngine::getPlayingAudioCount() == 0; }));
    tickFor(0.2);
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].first, ends);
    EXPECT_EQ(finished[0].second, _short);
}

// On a device the caller renders itself (an OpenAL loopback device), a sound
// plays only as far as the samples rendered: it ends on the caller's clock,
// not the wall clock's. Decoding it is work of the audio workers, counted
// until done.
TEST_F(AudioEngineTest, OnADeviceTheCallerRendersASoundEndsWithTheSamplesRendered) {
    constexpr int kRate = 22050;
    const LPALCRENDERSAMPLESSOFT render = useLoopbackDevice(kRate);
    ASSERT_NE(render, nullptr);
    const auto play = [&](double seconds) {
        std::vector<short> samples(2 * static_cast<size_t>(seconds * kRate));
        render(audio::OpenALContext::device(), samples.data(), static_cast<int>(samples.size() / 2));
    };
    int finished = 0;
    const int id = AudioEngine::play2d(_short);  // 0.3 s
    ASSERT_NE(id, AudioEngine::INVALID_AUDIO_ID);
    AudioEngine::setFinishCallback(id, [&finished](int, const std::string&) { ++finished; });
    ASSERT_NE(audio::OpenALContext::device(), nullptr);
    waitForAudioWorkers();
    // Ticks alone play nothing: the sound ends when, and only when, its
    // samples have been rendered (on a real-time device it would still be
    // playing after the renders below, which take no time).
    for (int i = 0; i < 10; ++i) _scheduler->update(0.1f);
    EXPECT_EQ(AudioEngine::getState(id), State::PLAYING);
    play(0.2);
    for (int i = 0; i < 2; ++i) _scheduler->update(0.1f);
    EXPECT_EQ(finished, 0);
    play(0.15);
    for (int i = 0; i < 2; ++i) _scheduler->update(0.1f);
    EXPECT_EQ(finished, 1);
}

// A streamed sound's position follows the samples played, not the buffers
// refilled: it used to move 0.1 s at a time, once the streaming thread had
// woken to refill a finished buffer, so a game timed to music was always up to
// 0.1 s or more behind. On a device the caller renders, the position after
// each render is the time rendered.
TEST_F(AudioEngineTest, AStreamedSoundsPositionFollowsTheSamplesPlayed) {
    constexpr int kRate = 22050;
    const LPALCRENDERSAMPLESSOFT render = useLoopbackDevice(kRate);
    ASSERT_NE(render, nullptr);
    const int id = AudioEngine::play2d(_streamed, false);  // 1.5 s, streamed
    ASSERT_NE(id, AudioEngine::INVALID_AUDIO_ID);
    waitForAudioWorkers();
    for (int i = 0; i < 3; ++i) _scheduler->update(0.1f);
    ASSERT_EQ(AudioEngine::getState(id), State::PLAYING);
    EXPECT_NEAR(AudioEngine::getCurrentTime(id), 0.0f, 1e-4);
    // Steps of 7 ms up to within the three queued buffers (0.3 s): no refill is needed to play them.
    constexpr int kStep = kRate * 7 / 1000;
    std::vector<short> samples(2 * kStep);
    int rendered = 0;
    while (rendered + kStep < kRate * 28 / 100) {
        render(audio::OpenALContext::device(), samples.data(), kStep);
        rendered += kStep;
        const float expected = static_cast<float>(rendered) / kRate;
        ASSERT_NEAR(AudioEngine::getCurrentTime(id), expected, 0.004f) << "after " << expected << " s";
    }
}

TEST_F(AudioEngineTest, StreamsLongFilesAndLoopsThem) {
    std::vector<int> finished;
    const int once = AudioEngine::play2d(_streamed, false);
    AudioEngine::setFinishCallback(once, [&finished](int id, const std::string&) { finished.push_back(id); });
    const int looping = AudioEngine::play2d(_streamed, true);
    ASSERT_TRUE(waitPlaying(once));
    ASSERT_TRUE(waitPlaying(looping));
    EXPECT_NEAR(AudioEngine::getDuration(looping), 1.5f, 1e-4);
    for (float refused : {1.5f, 10.0f, -1.0f}) {
        EXPECT_FALSE(AudioEngine::setCurrentTime(looping, refused));
    }
    float latest = 0.0f;
    bool wrapped = false;
    // The non-looping stream ends by itself; the looping one wraps and plays on.
    ASSERT_TRUE(tickUntil([&] {
        const float now = AudioEngine::getCurrentTime(looping);
        wrapped = wrapped || now < latest;
        latest = now;
        EXPECT_LE(AudioEngine::getCurrentTime(once), 1.5f);
        return !finished.empty() && wrapped;
    }));
    EXPECT_EQ(finished, std::vector<int>{once});
    EXPECT_EQ(AudioEngine::getState(looping), State::PLAYING);
    EXPECT_TRUE(AudioEngine::setCurrentTime(looping, 0.5f));
}

TEST_F(AudioEngineTest, UncacheStopsEverySoundOfThePath) {
    const int other = AudioEngine::play2d(_short, true);
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(AudioEngine::play2d(_long, true), AudioEngine::INVALID_AUDIO_ID);
    }
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 4);
    AudioEngine::uncache(_long);
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 1);
    EXPECT_NE(AudioEngine::getState(other), State::ERROR);
    // Played again, the path is decoded again.
    const int again = AudioEngine::play2d(_long, true);
    EXPECT_TRUE(waitPlaying(again));
    AudioEngine::uncacheAll();
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 0);
}

TEST_F(AudioEngineTest, DisablingStopsAndRefuses) {
    const int id = AudioEngine::play2d(_long, true);
    ASSERT_NE(id, AudioEngine::INVALID_AUDIO_ID);
    AudioEngine::setEnabled(false);
    EXPECT_FALSE(AudioEngine::isEnabled());
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 0);
    EXPECT_EQ(AudioEngine::play2d(_long, true), AudioEngine::INVALID_AUDIO_ID);
    std::vector<bool> answers;
    AudioEngine::preload(_long, [&answers](bool ok) { answers.push_back(ok); });
    EXPECT_EQ(answers, std::vector<bool>{false});
    AudioEngine::setEnabled(true);
    EXPECT_NE(AudioEngine::play2d(_long, true), AudioEngine::INVALID_AUDIO_ID);
}

TEST_F(AudioEngineTest, PreloadReportsOnTheMainThread) {
    std::vector<bool> answers;
    const std::thread::id mainThread = std::this_thread::get_id();
    AudioEngine::preload(_short, [&](bool ok) {
        EXPECT_EQ(std::this_thread::get_id(), mainThread);
        answers.push_back(ok);
    });
    ASSERT_TRUE(tickUntil([&] { return !answers.empty(); }));
    EXPECT_EQ(answers, std::vector<bool>{true});
    AudioEngine::preload(_short, [&](bool ok) { answers.push_back(ok); });  // ready: at once
    EXPECT_EQ(answers, (std::vector<bool>{true, true}));
    AudioEngine::preload(_folder.file("missing.wav"), [&](bool ok) { answers.push_back(ok); });
    EXPECT_EQ(answers, (std::vector<bool>{true, true, false}));
    const std::string broken = _folder.file("broken.wav");
    test::writeBytes(broken, "RIFF not really");
    AudioEngine::preload(broken, [&](bool ok) { answers.push_back(ok); });
    ASSERT_TRUE(tickUntil([&] { return answers.size() == 4; }));
    EXPECT_FALSE(answers[3]);
    // A sound whose file fails to decode leaves without a finish callback.
    bool called = false;
    const int id = AudioEngine::play2d(broken);
    AudioEngine::setFinishCallback(id, [&called](int, const std::string&) { called = true; });
    ASSERT_TRUE(tickUntil([&] { return AudioEngine::getPlayingAudioCount() == 0; }));
    EXPECT_FALSE(called);
}

TEST_F(AudioEngineTest, EndStopsEverythingAndLeavesNoRecords) {
    AudioProfile* fallback = AudioEngine::getDefaultProfile();
    fallback->maxInstances = 10;
    const int streamed = AudioEngine::play2d(_streamed, true);
    ASSERT_TRUE(waitPlaying(streamed));
    AudioEngine::play2d(_long, true);
    AudioEngine::preload(_folder.file("other.wav"));
    AudioEngine::end();
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 0);
    EXPECT_EQ(AudioEngine::getState(streamed), State::ERROR);
    EXPECT_EQ(AudioEngine::getProfile(streamed), nullptr);
    // Everything starts again: a new default profile and ids from 0.
    AudioProfile* fresh = AudioEngine::getDefaultProfile();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->maxInstances, 0u);
    const int again = AudioEngine::play2d(_short);
    EXPECT_EQ(again, 0);
    EXPECT_EQ(AudioEngine::getProfile(again), fresh);
    EXPECT_TRUE(waitPlaying(again));
    // Ending while a decode is queued or running does not hang.
    AudioEngine::play2d(_streamed, true);
    AudioEngine::play2d(_folder.file("short.wav"), true);
    AudioEngine::end();
    AudioEngine::end();
}

// The cache on its own: what is streamed and what is held whole.
class AudioCacheTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(audio::OpenALContext::acquire(), nullptr); }
    void TearDown() override { audio::OpenALContext::release(); }
    ScratchFolder _folder;
};

TEST_F(AudioCacheTest, SixSecondsStreamFiveSecondsStayWhole) {
    const struct {
        double seconds;
        bool streamed;
    } cases[] = {{6.0, true}, {5.0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        const std::string path = _folder.file("stereo.wav");
        ASSERT_TRUE(test::writeTone(path, Tone{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, c.seconds}));
        AudioCache cache;
        cache.fileFullPath = path;
        int played = 0;
        cache.addPlayCallback([&played] { ++played; });
        cache.makeReadTask()();
        EXPECT_EQ(cache.state(), AudioCache::State::READY);
        EXPECT_EQ(played, 1);
        EXPECT_EQ(cache.isStreamed(), c.streamed);
        EXPECT_EQ(cache.totalFrames(), static_cast<uint32_t>(44100 * c.seconds));
        EXPECT_NEAR(cache.duration(), c.seconds, 1e-4);
        if (c.streamed) {
            EXPECT_EQ(cache.queueBufferFrames(), 4410u);
            for (int i = 0; i < AudioCache::kQueueBufferCount; ++i) {
                EXPECT_EQ(cache.queueBufferSize(i), 17640);
            }
            EXPECT_EQ(cache.alBufferId(), 0xFFFFFFFFu);
        } else {
            EXPECT_EQ(cache.queueBufferFrames(), 0u);
            EXPECT_EQ(cache.framesRead(), cache.totalFrames());
            EXPECT_NE(cache.alBufferId(), 0xFFFFFFFFu);
        }
        cache.addPlayCallback([&played] { ++played; });  // ready: at once
        EXPECT_EQ(played, 2);
    }
}

// A header stating half of what the file holds: the whole second is kept
// and played, not the half second stated.
TEST_F(AudioCacheTest, AWavHoldingMoreThanItsHeaderStatesIsKeptWhole) {
    const std::string path = _folder.file("understated.wav");
    ASSERT_TRUE(test::writeWavStatingFrames(path, Tone{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 1.0}, 22050));
    AudioCache cache;
    cache.fileFullPath = path;
    cache.makeReadTask()();
    ASSERT_EQ(cache.state(), AudioCache::State::READY);
    EXPECT_EQ(cache.totalFrames(), 44100u);
    EXPECT_EQ(cache.framesRead(), 44100u);
    EXPECT_NEAR(cache.duration(), 1.0f, 1e-4);
}

TEST_F(AudioCacheTest, UndecodableFilesFailWithTheDecodersText) {
    const std::string threeChannels = _folder.file("three.wav");
    ASSERT_TRUE(test::writeTone(threeChannels, Tone{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 3}));
    const std::string empty = _folder.file("empty.wav");
    ASSERT_TRUE(test::writeTone(empty, Tone{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 0.0}));
    for (const auto& [path, text] : {std::pair{threeChannels, std::string("E/AudioDecoder (72)")},
                                     std::pair{empty, std::string("E/AudioDecoder (98)")}}) {
        AudioCache cache;
        cache.fileFullPath = path;
        bool played = false;
        cache.addPlayCallback([&played] { played = true; });
        StdoutCapture capture;
        cache.makeReadTask()();
        EXPECT_EQ(capture.text().rfind(text, 0), 0u);
        EXPECT_EQ(cache.state(), AudioCache::State::FAILED);
        EXPECT_TRUE(played);  // waiting players learn of the failure
        bool answer = true;
        cache.addLoadCallback([&answer](bool ok) { answer = ok; });
        EXPECT_FALSE(answer);
    }
}

TEST_F(AudioCacheTest, ADestroyedCacheSkipsItsQueuedTask) {
    // A file the task would read: a task that ran on would decode it and
    // call the play callback of a cache that is gone.
    const std::string path = _folder.file("never-read.wav");
    ASSERT_TRUE(test::writeTone(path, Tone{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 0.1}));
    std::function<void()> task;
    std::weak_ptr<const AudioCache::Control> record;
    bool played = false;
    {
        AudioCache cache;
        cache.fileFullPath = path;
        cache.addPlayCallback([&played] { played = true; });
        task = cache.makeReadTask();
        record = cache.controlRecord();
        EXPECT_FALSE(cache.isSkipped());
    }  // destroyed before any worker took the task: no wait
    task();
    const std::shared_ptr<const AudioCache::Control> control = record.lock();
    ASSERT_NE(control, nullptr);  // the task keeps it
    EXPECT_TRUE(control->skipped);
    EXPECT_FALSE(control->taskStarted);
    EXPECT_FALSE(played);
}

}  // namespace
}  // namespace stage2d::experimental

namespace stage2d::experimental {
namespace {

// Run in a child whose OpenAL has no back end to open.
TEST(AudioWithoutDeviceChild, RefusesEverything) {
    if (!test::inChild()) {
        GTEST_SKIP() << "runs in the child of NothingPlaysAndPreloadSaysNo";
    }
    test::ScratchFolder folder;
    const std::string tone = folder.file("tone.wav");
    ASSERT_TRUE(test::writeTone(tone, test::Tone{SF_FORMAT_WAV | SF_FORMAT_PCM_16}));
    EXPECT_FALSE(AudioEngine::lazyInit());
    EXPECT_EQ(AudioEngine::play2d(tone), AudioEngine::INVALID_AUDIO_ID);
    // Without an implementation nothing would ever answer: the completion says no at once.
    std::vector<bool> answers;
    AudioEngine::preload(tone, [&answers](bool ok) { answers.push_back(ok); });
    EXPECT_EQ(answers, std::vector<bool>{false});
    EXPECT_EQ(StageAudio::SimpleAudioEngine::getInstance()->playEffect(tone.c_str()), 0xFEEDBABu);
    StageAudio::SimpleAudioEngine::end();
    AudioEngine::end();
}

TEST(AudioWithoutDevice, NothingPlaysAndPreloadSaysNo) {
    test::ScratchFolder folder;
    test::OpenALSetup setup;
    setup.drivers = "no-such-back-end";
    EXPECT_EQ(test::runTestInChild("AudioWithoutDeviceChild.RefusesEverything", setup, folder.path()), 0);
}

}  // namespace
}  // namespace stage2d::experimental
