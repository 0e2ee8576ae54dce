/*
 * Runs one shared manager that connects background music, effects, application focus and the
 * OpenAL context. The manager is created under s_classLock, by the first caller or on the thread
 * of initAsynchronously, and deleted by end(). Playing music loads the left source and starts a
 * per-frame poll, through which the end of a sound travels from the player to the source, then to
 * cdAudioSourceDidFinishPlaying and the listener. Losing focus stops the sources as the resign
 * behaviour asks and then detaches the context; regaining it undoes these steps in reverse order.
 */
#include "audio/CDAudioManager.h"

#include "audio/AVAudioSession.h"
#include "audio/AudioNotifications.h"
#include "audio/AudioScheduler.h"
#include "audio/CDSoundEngine.h"
#include "audio/OpenALContext.h"
#include "core/base/Scheduler.h"
#include "foundation/base/GameClock.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace stage2d {

namespace {

std::mutex s_classLock;
CDAudioManager* s_sharedManager = nullptr;
std::atomic<int> s_state{kAMStateUninitialised};
bool s_configured = false;
int s_configuredMode = kAMM_FxPlusMusicIfNoOtherAudio;

// The asynchronous creation's thread, joined by end() or at exit.
struct InitThread {
    std::thread thread;
    // Destroying a joinable std::thread terminates the program, so the static instance joins on
    // its own destruction at exit.
    ~InitThread() { join(); }
    void join() {
        if (thread.joinable()) {
            thread.join();
        }
    }
};
InitThread& initThread() {
    static InitThread instance;
    return instance;
}
// Guards the thread object. Where both locks are held, this one is taken before s_classLock; the
// opposite order could deadlock.
std::mutex s_initThreadMutex;

}  // namespace

CDAudioManager* CDAudioManager::sharedManager() {
    bool created = false;
    CDAudioManager* manager = nullptr;
    {
        // The constructor runs under this lock, so two threads asking at once get the same
        // manager, and nothing in the constructor may call sharedManager(), since std::mutex is
        // not recursive.
        std::lock_guard<std::mutex> lock(s_classLock);
        if (s_sharedManager == nullptr) {
            s_sharedManager = new CDAudioManager(s_configured ? s_configuredMode : kAMM_FxPlusMusicIfNoOtherAudio);
            s_state = kAMStateInitialised;
            created = true;
        }
        manager = s_sharedManager;
    }
    // Posted after the lock is released, so that an observer can call sharedManager() itself.
    if (created) {
        audio::AudioNotifications::post("kCDN_AudioManagerInitialised");
    }
    return manager;
}

int CDAudioManager::sharedManagerState() { return s_state.load(); }

void CDAudioManager::configure(int mode) {
    std::lock_guard<std::mutex> lock(s_classLock);
    s_configuredMode = mode;
    s_configured = true;
}

void CDAudioManager::initAsynchronously(int mode) {
    std::lock_guard<std::mutex> threadLock(s_initThreadMutex);
    {
        std::lock_guard<std::mutex> lock(s_classLock);
        // A creation already under way or done makes this call do nothing, and the given mode is
        // then dropped.
        if (s_state != kAMStateUninitialised) {
            return;
        }
        s_state = kAMStateInitialising;
        s_configuredMode = mode;
        s_configured = true;
    }
    // Assigning to a std::thread that is still joinable terminates the program, so an earlier
    // thread is joined first.
    initThread().join();
    initThread().thread = std::thread([] { sharedManager(); });
}

void CDAudioManager::end() {
    {
        std::lock_guard<std::mutex> threadLock(s_initThreadMutex);
        // Waits for a creation under way, so that its manager is deleted below instead of
        // appearing after end(). s_classLock must not be held here: the thread needs it to create
        // the manager, and the join would never return.
        initThread().join();
    }
    CDAudioManager* manager = nullptr;
    {
        std::lock_guard<std::mutex> lock(s_classLock);
        manager = s_sharedManager;
        s_sharedManager = nullptr;
    }
    delete manager;
}

CDAudioManager::CDAudioManager(int mode) {
    _mode = mode;
    setMode(mode);
    _soundEngine = std::make_unique<CDSoundEngine>();
    _channels[kASC_Left] = std::make_unique<CDLongAudioSource>();
    _channels[kASC_Left]->setBackgroundMusic(true);
    _channels[kASC_Right] = std::make_unique<CDLongAudioSource>();
    // The right source gets no delegate here, so the end of its sound does not reach the
    // completion listener.
    _channels[kASC_Left]->setDelegate(this);
    audio::AudioNotifications::addObserver("kCDN_BadAlContext", this, [this] { badAlContextHandler(); });
}

CDAudioManager::~CDAudioManager() {
    // The scheduler's callback captures this and uses the channels, so it is unscheduled before
    // anything is torn down.
    stopPolling();
    stopBackgroundMusic();
    _soundEngine.reset();
    audio::AudioNotifications::removeObserver(this);
    audioSessionSetActive(false);
    _channels[kASC_Left].reset();
    _channels[kASC_Right].reset();
}

void CDAudioManager::setMode(int mode) {
    _mode = mode;
    switch (mode) {
        case kAMM_FxOnly:
            _audioSessionCategory = AVAudioSessionCategoryAmbient;
            _willPlayBackgroundMusic = false;
            break;
        case kAMM_FxPlusMusic:
            _audioSessionCategory = AVAudioSessionCategorySoloAmbient;
            _willPlayBackgroundMusic = true;
            break;
        case kAMM_MediaPlayback:
            _audioSessionCategory = AVAudioSessionCategoryPlayback;
            _willPlayBackgroundMusic = true;
            break;
        case kAMM_PlayAndRecord:
            _audioSessionCategory = AVAudioSessionCategoryPlayAndRecord;
            _willPlayBackgroundMusic = true;
            break;
        // Covers kAMM_FxPlusMusicIfNoOtherAudio and unknown values. The question is asked anew at
        // each call, so the answer can change when applicationDidBecomeActive calls setMode again.
        default:
            if (isOtherAudioPlaying()) {
                _audioSessionCategory = AVAudioSessionCategoryAmbient;
                _willPlayBackgroundMusic = false;
            } else {
                _audioSessionCategory = AVAudioSessionCategorySoloAmbient;
                _willPlayBackgroundMusic = true;
            }
            break;
    }
    audioSessionSetCategory(_audioSessionCategory);
}

bool CDAudioManager::audioSessionSetActive(bool active) {
    AVAudioSession* session = AVAudioSession::sharedInstance();
    if (session != nullptr && session->setActive(active)) {
        _audioSessionActive = active;
        return true;
    }
    return false;
}

bool CDAudioManager::audioSessionSetCategory(const std::string& category) {
    AVAudioSession* session = AVAudioSession::sharedInstance();
    return session != nullptr && session->setCategory(category);
}

bool CDAudioManager::isOtherAudioPlaying() const {
    // Stays 0 if the query writes nothing, which counts as no other audio.
    uint32_t otherAudio = 0;
    uint32_t size = sizeof otherAudio;
    AudioSessionGetProperty(kAudioSessionProperty_OtherAudioIsPlaying, &size, &otherAudio);
    return otherAudio != 0;
}

bool CDAudioManager::isDeviceMuted() const {
    const char* route = nullptr;
    uint32_t size = sizeof route;
    AudioSessionGetProperty(kAudioSessionProperty_AudioRoute, &size, &route);
    return route == nullptr || route[0] == '\0';
}

CDLongAudioSource* CDAudioManager::audioSourceForChannel(int channel) const {
    return channel == kASC_Left || channel == kASC_Right ? _channels[channel].get() : nullptr;
}

CDLongAudioSource* CDAudioManager::audioSourceLoad(const std::string& filePath, int channel) {
    CDLongAudioSource* source = audioSourceForChannel(channel);
    // A channel other than left or right gives null; nothing is loaded and polling is not started.
    if (source != nullptr) {
        ensurePolling();
        source->load(filePath);
    }
    return source;
}

void CDAudioManager::preloadBackgroundMusic(const std::string& filePath) { backgroundMusic()->load(filePath); }

void CDAudioManager::playBackgroundMusic(const std::string& filePath, bool loop) {
    // The player streams four buffers of half a second, so without polling its queue would run dry
    // after about two seconds.
    ensurePolling();
    CDLongAudioSource* music = backgroundMusic();
    music->load(filePath);
    music->setNumberOfLoops(loop ? -1 : 0);
    if (_willPlayBackgroundMusic && !_mute) {
        music->play();
    }
}

void CDAudioManager::stopBackgroundMusic() { backgroundMusic()->stop(); }

void CDAudioManager::pauseBackgroundMusic() { backgroundMusic()->pause(); }

void CDAudioManager::resumeBackgroundMusic() {
    if (!_willPlayBackgroundMusic || _mute) {
        return;
    }
    if (backgroundMusic()->paused()) {
        backgroundMusic()->resume();
    }
}

void CDAudioManager::rewindBackgroundMusic() { backgroundMusic()->rewind(); }

bool CDAudioManager::isBackgroundMusicPlaying() const { return backgroundMusic()->isPlaying(); }

void CDAudioManager::setBackgroundMusicCompletionListener(std::function<void()> listener) {
    _completionListener = std::move(listener);
}

void CDAudioManager::setMute(bool mute) {
    if (mute == _mute) {
        return;
    }
    _mute = mute;
    _soundEngine->setMute(mute);
    // Muted sources play on at volume 0, so unmuting picks the music up where it has got to, not
    // where it was silenced.
    for (auto& channel : _channels) {
        channel->setMute(mute);
    }
}

void CDAudioManager::setEnabled(bool enabled) {
    if (enabled == _enabled) {
        return;
    }
    _enabled = enabled;
    _soundEngine->setEnabled(enabled);
    for (auto& channel : _channels) {
        channel->setEnabled(enabled);
    }
}

void CDAudioManager::setResignBehavior(int behavior, bool autoHandle) {
    // The flag keeps the observers from being added twice. A later call still takes effect through
    // _resignBehavior, which the handlers read when they run.
    if (autoHandle && !_isObservingAppEvents) {
        audio::AudioNotifications::addObserver("UIApplicationWillResignActiveNotification", this, [this] {
            // The sources are stopped while the context is still current; the interruption then
            // takes it away.
            applicationWillResignActive();
            audioSessionInterrupted();
        });
        audio::AudioNotifications::addObserver("UIApplicationDidBecomeActiveNotification", this, [this] {
            audioSessionResumed();
            applicationDidBecomeActive();
        });
        audio::AudioNotifications::addObserver("UIApplicationWillTerminateNotification", this,
                                               [this] { applicationWillTerminate(); });
        _isObservingAppEvents = true;
    }
    _resignBehavior = behavior;
}

void CDAudioManager::applicationWillResignActive() {
    _resigned = true;
    audioSessionSetCategory(AVAudioSessionCategoryAmbient);
    switch (_resignBehavior) {
        case kAMRBStop:
            for (auto& channel : _channels) {
                channel->stop();
            }
            break;
        case kAMRBStopPlay:
            for (auto& channel : _channels) {
                // Read before stop(), after which the source no longer counts as playing. A true
                // answer also means that there is a player to ask for its position below.
                channel->systemPaused = channel->isPlaying();
                if (channel->systemPaused) {
                    channel->systemPauseLocation = channel->audioSourcePlayer()->currentTime();
                    channel->stop();
                }
            }
            break;
        default:
            break;
    }
}

void CDAudioManager::applicationDidBecomeActive() {
    if (!_resigned) {
        return;
    }
    _resigned = false;
    // Sets the category again and decides anew whether music may play: if other audio started
    // meanwhile, the default mode gives false here and the stopped sources stay silent.
    setMode(_mode);
    if (_resignBehavior == kAMRBStopPlay && _willPlayBackgroundMusic) {
        for (auto& channel : _channels) {
            if (channel->systemPaused) {
                // The source was stopped, not paused: the player's resume would
                // refuse, so it plays again (from the start; the recorded
                // location is not used to reposition).
                channel->play();
                // play() clears this mark itself, but returns before that on a disabled source, so
                // it is cleared here for that case.
                channel->systemPaused = false;
            }
        }
    }
}

void CDAudioManager::applicationWillTerminate() { stopBackgroundMusic(); }

void CDAudioManager::audioSessionInterrupted() {
    if (_interrupted) {
        return;
    }
    _interrupted = true;
    audioSessionSetActive(false);
    if (alcGetCurrentContext() != nullptr) {
        alcMakeContextCurrent(nullptr);
        alGetError();
    }
}

void CDAudioManager::audioSessionResumed() {
    if (!_interrupted) {
        return;
    }
    _interrupted = false;
    // Retrying (up to ten times, half a second apart) helps only a session
    // that exists; the desktop has none, and sleeping five seconds on the main
    // thread at every return of focus would freeze the game.
    if (!audioSessionSetActive(true) && AVAudioSession::sharedInstance() != nullptr) {
        for (int attempt = 0; attempt < 10; ++attempt) {
            GameClock::sleepFor(std::chrono::milliseconds(500));
            if (audioSessionSetActive(true)) {
                break;
            }
        }
    }
    if (alcGetCurrentContext() == nullptr) {
        audio::OpenALContext::makeCurrent();
        alGetError();
    }
}

void CDAudioManager::badAlContextHandler() {
    // Acts only if the context is gone during an interruption; a missing context without one is
    // left alone.
    if (_interrupted && alcGetCurrentContext() == nullptr) {
        audioSessionResumed();
    }
}

void CDAudioManager::cdAudioSourceDidFinishPlaying(CDLongAudioSource*) {
    if (_completionListener) {
        _completionListener();
    }
}

void CDAudioManager::update(float) {
    for (auto& channel : _channels) {
        channel->poll();
    }
}

void CDAudioManager::ensurePolling() {
    if (_pollingScheduler != nullptr) {
        return;
    }
    // Without a scheduler nothing is stored, so the next call tries again.
    _pollingScheduler = audio::scheduler();
    if (_pollingScheduler != nullptr) {
        // Retained so that stopPolling can still unschedule from it at the end; the release there
        // balances this.
        _pollingScheduler->retain();
        _pollingScheduler->schedulePerFrame([this](float dt) { update(dt); }, this, 0, false);
    }
}

void CDAudioManager::stopPolling() {
    if (_pollingScheduler != nullptr) {
        _pollingScheduler->unscheduleUpdate(this);
        _pollingScheduler->release();
        _pollingScheduler = nullptr;
    }
}

}  // namespace stage2d
