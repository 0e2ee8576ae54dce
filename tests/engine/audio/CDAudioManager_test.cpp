#include "AudioTestSupport.h"

#include "audio/AVAudioSession.h"
#include "audio/AudioNotifications.h"
#include "audio/CCAudioPlayer.h"
#include "audio/CDAudioManager.h"
#include "audio/CDBufferManager.h"
#include "audio/CDSoundEngine.h"
#include "support/DrivenGameClock.h"
#include "support/JoinedText.h"

#include <AL/alc.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <thread>

namespace stage2d {
namespace {

using test::ScratchFolder;
using test::Tone;

TEST(CDAudioManager, ModesPickCategoryAndBackgroundMusic) {
    const struct {
        int mode;
        const char* category;
        bool music;
    } cases[] = {
        {kAMM_FxOnly, "AVAudioSessionCategoryAmbient", false},
        {kAMM_FxPlusMusic, "AVAudioSessionCategorySoloAmbient", true},
        // No other audio is ever reported on the desktop.
        {kAMM_FxPlusMusicIfNoOtherAudio, "AVAudioSessionCategorySoloAmbient", true},
        {kAMM_MediaPlayback, "AVAudioSessionCategoryPlayback", true},
        {kAMM_PlayAndRecord, "AVAudioSessionCategoryPlayAndRecord", true},
        {17, "AVAudioSessionCategorySoloAmbient", true},
    };
    CDAudioManager* manager = CDAudioManager::sharedManager();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        manager->setMode(c.mode);
        EXPECT_EQ(manager->audioSessionCategory(), c.category);
        EXPECT_EQ(manager->willPlayBackgroundMusic(), c.music);
    }
    // The desktop session: requests fail, nothing is reported.
    EXPECT_EQ(AVAudioSession::sharedInstance(), nullptr);
    EXPECT_FALSE(manager->audioSessionSetActive(true));
    EXPECT_FALSE(manager->audioSessionSetCategory(AVAudioSessionCategoryPlayback));
    EXPECT_FALSE(manager->isOtherAudioPlaying());
    EXPECT_TRUE(manager->isDeviceMuted());
    uint32_t value = 0;
    uint32_t size = sizeof value;
    EXPECT_EQ(AudioSessionGetProperty(kAudioSessionProperty_OtherAudioIsPlaying, &size, &value), 0);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(manager->audioSourceForChannel(kASC_Left), manager->backgroundMusic());
    EXPECT_TRUE(manager->backgroundMusic()->backgroundMusic());
    EXPECT_FALSE(manager->audioSourceForChannel(kASC_Right)->backgroundMusic());
    EXPECT_EQ(manager->audioSourceForChannel(2), nullptr);
    CDAudioManager::end();
}

// The shared-manager state outlives end(): run in a fresh process.
TEST(CDAudioManagerChild, CreatesAsynchronously) {
    if (!test::inChild()) {
        GTEST_SKIP() << "runs in the child of AsynchronousCreationMakesOneManager";
    }
    EXPECT_EQ(CDAudioManager::sharedManagerState(), kAMStateUninitialised);
    int announced = 0;
    audio::AudioNotifications::addObserver("kCDN_AudioManagerInitialised", &announced, [&announced] { ++announced; });
    CDAudioManager::initAsynchronously(kAMM_FxOnly);
    CDAudioManager::initAsynchronously(kAMM_FxPlusMusic);  // already started: ignored
    CDAudioManager* fromMainThread = CDAudioManager::sharedManager();
    EXPECT_TRUE(test::waitUntil([] { return CDAudioManager::sharedManagerState() == kAMStateInitialised; }));
    EXPECT_EQ(CDAudioManager::sharedManager(), fromMainThread);
    EXPECT_FALSE(fromMainThread->willPlayBackgroundMusic());  // the configured mode
    CDAudioManager::end();
    audio::AudioNotifications::removeObserver(&announced);
    EXPECT_EQ(announced, 1);
}

TEST(CDAudioManager, AsynchronousCreationMakesOneManager) {
    ScratchFolder folder;
    EXPECT_EQ(test::runTestInChild("CDAudioManagerChild.CreatesAsynchronously", {}, folder.path()), 0);
}

TEST(CDAudioManager, InterruptionsRestoreTheContextWithoutWaiting) {
    CDAudioManager* manager = CDAudioManager::sharedManager();
    ASSERT_TRUE(manager->soundEngine()->functioning());
    manager->audioSessionInterrupted();
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
    // A play without a current context asks the manager to restore it.
    test::DrivenGameClock clock;
    audio::AudioNotifications::post("kCDN_BadAlContext");
    EXPECT_EQ(alcGetCurrentContext(), manager->soundEngine()->openALContext());
    // No session to retry on the desktop: no ten half-second waits.
    EXPECT_EQ(clock.waited(), GameClock::Duration::zero());
    CDAudioManager::end();
}

TEST(CDAudioManager, ResignSuspendsAndResumesPlayingSources) {
    ScratchFolder folder;
    const std::string music = folder.file("music.wav");
    ASSERT_TRUE(test::writeTone(music, Tone{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, 2.0}));
    CDAudioManager* manager = CDAudioManager::sharedManager();
    manager->setResignBehavior(kAMRBStopPlay, true);
    manager->playBackgroundMusic(music, true);
    ASSERT_TRUE(manager->isBackgroundMusicPlaying());
    audio::AudioNotifications::post("UIApplicationWillResignActiveNotification");
    EXPECT_FALSE(manager->isBackgroundMusicPlaying());
    EXPECT_TRUE(manager->backgroundMusic()->systemPaused);
    audio::AudioNotifications::post("UIApplicationDidBecomeActiveNotification");
    EXPECT_TRUE(manager->isBackgroundMusicPlaying());
    EXPECT_FALSE(manager->backgroundMusic()->systemPaused);
    manager->setResignBehavior(kAMRBStop, false);
    manager->applicationWillResignActive();
    manager->applicationDidBecomeActive();
    EXPECT_FALSE(manager->isBackgroundMusicPlaying());
    CDAudioManager::end();
}

TEST(CDBufferManager, IdsByPathAndReuseOfReleasedIds) {
    ScratchFolder folder;
    CDSoundEngine engine;
    CDBufferManager manager(&engine);
    std::vector<std::string> files;
    for (int i = 0; i < 4; ++i) {
        files.push_back(folder.file(stage2d::test::joined({"f", std::to_string(i), ".wav"})));
        ASSERT_TRUE(test::writeTone(files.back(), Tone{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, 0.1}));
    }
    EXPECT_EQ(manager.bufferForFile(files[0], false), -1);
    EXPECT_EQ(manager.bufferForFile(files[0], true), 0);
    EXPECT_EQ(manager.bufferForFile(files[1], true), 1);
    EXPECT_EQ(manager.bufferForFile(files[2], true), 2);
    EXPECT_EQ(manager.bufferForFile(files[1], true), 1);
    manager.releaseBufferForFile(files[1]);
    EXPECT_FALSE(engine.validateBufferId(1));
    EXPECT_EQ(manager.bufferForFile(files[1], false), -1);
    EXPECT_EQ(manager.bufferForFile(files[3], true), 1);
    // A failed load keeps its id for the next file.
    EXPECT_EQ(manager.bufferForFile(folder.file("missing.wav"), true), -1);
    EXPECT_EQ(manager.bufferForFile(files[1], true), 3);
    manager.releaseBufferForFile(folder.file("never.wav"));  // unknown: nothing
}

TEST(CCAudioPlayer, PlaysLoopsPausesAndAnswersWithoutASound) {
    ScratchFolder folder;
    const std::string path = folder.file("tone.flac");
    ASSERT_TRUE(test::writeTone(path, Tone{SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 22050, 1.0}));
    CCAudioPlayer player(path);
    ASSERT_TRUE(player.hasSound());
    EXPECT_NEAR(player.duration(), 1.0, 1e-6);
    player.setNumberOfLoops(3);
    EXPECT_EQ(player.numberOfLoops(), 0);
    player.setNumberOfLoops(-2);
    EXPECT_EQ(player.numberOfLoops(), -1);
    player.setPan(-1.0f);
    EXPECT_EQ(player.pan(), -1.0f);
    player.setVolume(0.25f);
    EXPECT_EQ(player.volume(), 0.25f);
    EXPECT_TRUE(player.play());
    EXPECT_FALSE(player.play());  // already playing: refused
    // The device plays in real time: wait for a position, however long the
    // machine takes to reach it.
    ASSERT_TRUE(test::waitUntil([&player] { return player.currentTime() > 0.05; }));
    EXPECT_TRUE(player.pause());
    const double pausedAt = player.currentTime();
    EXPECT_GT(pausedAt, 0.05);
    EXPECT_TRUE(player.play());  // resumes where it paused
    EXPECT_TRUE(player.isPlaying());
    EXPECT_GE(player.currentTime(), pausedAt);
    EXPECT_TRUE(player.stop());
    player.setCurrentTime(0.5);
    EXPECT_NEAR(player.currentTime(), 0.5, 0.01);
    EXPECT_FALSE(player.isMeteringEnabled());
    EXPECT_EQ(player.peakPowerForChannel(0), 0.0f);

    CCAudioPlayer missing(folder.file("missing.mp3"));
    EXPECT_FALSE(missing.hasSound());
    EXPECT_FALSE(missing.play());
    EXPECT_FALSE(missing.pause());
    EXPECT_FALSE(missing.resume());
    EXPECT_FALSE(missing.stop());
    EXPECT_FALSE(missing.isPlaying());
    EXPECT_EQ(missing.volume(), 0.0f);
    EXPECT_EQ(missing.duration(), 0.0);
    EXPECT_EQ(missing.currentTime(), 0.0);
}

// Music is streamed through a few queued buffers, so neither a long track nor
// a header claiming one (268 million frames in a few kilobytes) is decoded
// whole; positions and loops work across the queue.
TEST(CCAudioPlayer, StreamsThroughAFewQueuedBuffers) {
    ScratchFolder folder;
    const std::string longTrack = folder.file("long.flac");
    ASSERT_TRUE(test::writeTone(longTrack, Tone{SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 8000, 30.0}));
    CCAudioPlayer player(longTrack);
    ASSERT_TRUE(player.hasSound());
    EXPECT_NEAR(player.duration(), 30.0, 1e-6);
    EXPECT_TRUE(player.play());
    EXPECT_GT(player.queuedBufferCount(), 0);
    EXPECT_LE(player.queuedBufferCount(), CCAudioPlayer::kStreamBufferCount);
    player.setCurrentTime(20.0);
    EXPECT_TRUE(player.isPlaying());
    EXPECT_NEAR(player.currentTime(), 20.0, CCAudioPlayer::kStreamBufferSeconds);
    EXPECT_TRUE(player.pause());
    player.setCurrentTime(25.0);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_NEAR(player.currentTime(), 25.0, 1e-3);
    EXPECT_TRUE(player.resume());
    player.poll();
    EXPECT_LE(player.queuedBufferCount(), CCAudioPlayer::kStreamBufferCount);
    EXPECT_GE(player.currentTime(), 25.0);

    // What the file holds plays, then the player ends, although its header
    // promised nine hours.
    class Ended : public AVAudioPlayerDelegate {
    public:
        void audioPlayerDidFinishPlaying(CCAudioPlayer*, bool) override { ++count; }
        int count = 0;
    } ended;
    const std::string claims = folder.file("claims.flac");
    ASSERT_TRUE(
        test::writeFlacStatingFrames(claims, Tone{SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 8000, 0.3}, 0x0FFFFFFF));
    CCAudioPlayer lying(claims);
    ASSERT_TRUE(lying.hasSound());
    lying.setDelegate(&ended);
    EXPECT_TRUE(lying.play());
    EXPECT_EQ(lying.queuedBufferCount(), 1);
    // Playback follows the wall clock: the deadline only stops a fault.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ended.count == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        lying.poll();
    }
    EXPECT_EQ(ended.count, 1);

    // A looping track reads on from its start: the position comes round again.
    const std::string loop = folder.file("loop.wav");
    ASSERT_TRUE(test::writeTone(loop, Tone{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, 0.7}));
    CCAudioPlayer looping(loop);
    looping.setNumberOfLoops(-1);
    looping.setDelegate(&ended);
    EXPECT_TRUE(looping.play());
    double highest = 0.0;
    bool cameRound = false;
    const auto loopDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!cameRound && std::chrono::steady_clock::now() < loopDeadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        looping.poll();
        const double now = looping.currentTime();
        cameRound = highest > 0.4 && now < highest - 0.2;
        highest = std::max(highest, now);
    }
    EXPECT_TRUE(cameRound);
    EXPECT_TRUE(looping.isPlaying());
    EXPECT_EQ(ended.count, 1);
}

}  // namespace
}  // namespace stage2d
