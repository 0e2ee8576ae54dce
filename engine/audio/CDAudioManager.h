#pragma once

#include "audio/CDAudioInterruptProtocol.h"
#include "audio/CDLongAudioSource.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace stage2d {

class CDSoundEngine;
class Scheduler;

enum CDAudioManagerMode {
    kAMM_FxOnly = 0,                     // CDModeEffectsOnly
    kAMM_FxPlusMusic = 1,                // CDModeEffectsAndMusic
    kAMM_FxPlusMusicIfNoOtherAudio = 2,  // CDModeMusicUnlessOtherAudio (the default)
    kAMM_MediaPlayback = 3,              // CDModeMediaPlayback
    kAMM_PlayAndRecord = 4,              // CDModePlayAndRecord
};

enum CDAudioManagerResignBehavior {
    kAMRBDoNothing = 0,  // CDResignIgnore
    kAMRBStopPlay = 1,   // CDResignSuspend: stop what plays, resume it on return
    kAMRBStop = 2,       // CDResignStopAll
};

enum CDAudioManagerState {
    kAMStateUninitialised = 0,
    kAMStateInitialising = 1,
    kAMStateInitialised = 2,
};

constexpr int kASC_Left = 0;   // the background-music channel
constexpr int kASC_Right = 1;  // the second long source

// The shared owner of the desktop audio layer behind the simple audio engine:
// the sound engine for effects and two long sources, the first of which plays
// the background music. It spreads mute and enable over all of them and calls
// a listener when the background music ends. The desktop has no audio
// session: session requests fail and change nothing (see AVAudioSession).
//
// Threads: the shared accessor, initAsynchronously and end lock the class;
// everything else runs on the main thread. The end of the music is found by a
// per-frame poll on the engine's scheduler (audio::setSchedulerProvider),
// started by the first main-thread operation that plays.
class CDAudioManager : public CDAudioInterruptProtocol, public CDLongAudioSourceDelegate {
public:
    static CDAudioManager* sharedManager();
    static int sharedManagerState();
    // The mode of the next creation.
    static void configure(int mode);
    // Creates the shared manager on a thread of its own (once); the thread is
    // joined by end() or at exit.
    static void initAsynchronously(int mode);
    // Deletes the shared manager; the next sharedManager() makes a new one.
    static void end();

    ~CDAudioManager() override;
    CDAudioManager(const CDAudioManager&) = delete;
    CDAudioManager& operator=(const CDAudioManager&) = delete;

    void setMode(int mode);
    bool audioSessionSetActive(bool active);
    bool audioSessionSetCategory(const std::string& category);
    bool isOtherAudioPlaying() const;
    bool isDeviceMuted() const;
    const std::string& audioSessionCategory() const { return _audioSessionCategory; }

    CDLongAudioSource* audioSourceForChannel(int channel) const;
    CDLongAudioSource* audioSourceLoad(const std::string& filePath, int channel);
    CDLongAudioSource* backgroundMusic() const { return _channels[kASC_Left].get(); }
    CDSoundEngine* soundEngine() const { return _soundEngine.get(); }
    bool willPlayBackgroundMusic() const { return _willPlayBackgroundMusic; }

    void preloadBackgroundMusic(const std::string& filePath);
    void playBackgroundMusic(const std::string& filePath, bool loop);
    void stopBackgroundMusic();
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    void rewindBackgroundMusic();
    bool isBackgroundMusicPlaying() const;
    // Called with no argument when the background music ends by itself.
    void setBackgroundMusicCompletionListener(std::function<void()> listener);

    bool mute() const override { return _mute; }
    void setMute(bool mute) override;
    bool enabled() const override { return _enabled; }
    void setEnabled(bool enabled) override;

    // Focus. With autoHandle, the manager observes the application
    // notifications ("UIApplicationWillResignActiveNotification",
    // "UIApplicationDidBecomeActiveNotification",
    // "UIApplicationWillTerminateNotification") that the shell posts through
    // audio::AudioNotifications.
    void setResignBehavior(int behavior, bool autoHandle);
    void applicationWillResignActive();
    void applicationDidBecomeActive();
    void applicationWillTerminate();
    void beginInterruption() { audioSessionInterrupted(); }
    void endInterruption() { audioSessionResumed(); }
    void audioSessionInterrupted();
    void audioSessionResumed();
    void badAlContextHandler();

    void cdAudioSourceDidFinishPlaying(CDLongAudioSource* source) override;

    // One poll of the long sources (the scheduler calls it every frame).
    void update(float dt);

private:
    explicit CDAudioManager(int mode);
    void ensurePolling();
    void stopPolling();

    std::unique_ptr<CDSoundEngine> _soundEngine;
    std::unique_ptr<CDLongAudioSource> _channels[2];
    std::string _audioSessionCategory;
    int _mode = kAMM_FxPlusMusicIfNoOtherAudio;
    bool _willPlayBackgroundMusic = false;
    std::function<void()> _completionListener;
    bool _mute = false;
    bool _resigned = false;
    bool _interrupted = false;
    bool _audioSessionActive = false;
    bool _enabled = true;
    bool _isObservingAppEvents = false;
    int _resignBehavior = kAMRBDoNothing;
    Scheduler* _pollingScheduler = nullptr;  // retained while polling
};

}  // namespace stage2d
