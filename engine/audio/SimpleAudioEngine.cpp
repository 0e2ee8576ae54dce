/*
 * Forwards each call to the desktop engine after making its arguments fit: file names become full
 * paths and volumes are limited. The desktop engine is looked up anew on every call instead of
 * being cached, so no stale pointer survives end(). That lookup also creates the engine when there
 * is none, so even a getter called after end() starts audio up again.
 */
#include "audio/SimpleAudioEngine.h"

#include "audio/DesktopSimpleAudioEngine.h"
#include "platform/FileUtils.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace StageAudio {

namespace {

// Created and deleted without a lock, unlike the desktop engine's own pointer.
SimpleAudioEngine* s_instance = nullptr;

stage2d::DesktopSimpleAudioEngine* desktop() { return stage2d::DesktopSimpleAudioEngine::sharedEngine(); }

std::string fullPath(const char* filePath) {
    // A null name is looked up as an empty one, because building a std::string from a null pointer
    // is undefined.
    return stage2d::FileUtils::getInstance()->fullPathForFilename(filePath != nullptr ? filePath : "");
}

// Limited from above by 1 and then from below by 0; a value that is not a
// number becomes 1.0 (full volume) rather than reaching OpenAL.
float clampVolume(float volume) {
    // Tested first because comparisons with NaN are false, so std::min and std::max as called
    // below would both hand the NaN through.
    if (std::isnan(volume)) {
        return 1.0f;
    }
    // For example, 1.5 becomes 1.0, -0.2 becomes 0.0 and 0.4 is unchanged.
    const double limited = std::max(std::min(static_cast<double>(volume), 1.0), 0.0);
    return static_cast<float>(limited);
}

}  // namespace

SimpleAudioEngine* SimpleAudioEngine::getInstance() {
    if (s_instance == nullptr) {
        s_instance = new (std::nothrow) SimpleAudioEngine();
    }
    return s_instance;
}

void SimpleAudioEngine::end() {
    // Pointers obtained from getInstance() before this are no longer valid; callers must fetch the
    // instance again. Deleting null is harmless, so end() may run before first use or twice.
    delete s_instance;
    s_instance = nullptr;
    stage2d::DesktopSimpleAudioEngine::end();
}

void SimpleAudioEngine::preloadBackgroundMusic(const char* filePath) {
    desktop()->preloadBackgroundMusic(fullPath(filePath));
}

void SimpleAudioEngine::playBackgroundMusic(const char* filePath, bool loop) {
    desktop()->playBackgroundMusic(fullPath(filePath), loop);
}

void SimpleAudioEngine::stopBackgroundMusic(bool) { desktop()->stopBackgroundMusic(); }
void SimpleAudioEngine::pauseBackgroundMusic() { desktop()->pauseBackgroundMusic(); }
void SimpleAudioEngine::resumeBackgroundMusic() { desktop()->resumeBackgroundMusic(); }
void SimpleAudioEngine::rewindBackgroundMusic() { desktop()->rewindBackgroundMusic(); }
bool SimpleAudioEngine::willPlayBackgroundMusic() { return desktop()->willPlayBackgroundMusic(); }
bool SimpleAudioEngine::isBackgroundMusicPlaying() { return desktop()->isBackgroundMusicPlaying(); }
float SimpleAudioEngine::getBackgroundMusicVolume() { return desktop()->backgroundMusicVolume(); }
void SimpleAudioEngine::setBackgroundMusicVolume(float volume) {
    // The getter returns what the music source reports, so after setting 1.5 the value that was
    // passed down is 1.0.
    desktop()->setBackgroundMusicVolume(clampVolume(volume));
}
float SimpleAudioEngine::getEffectsVolume() { return desktop()->effectsVolume(); }
void SimpleAudioEngine::setEffectsVolume(float volume) { desktop()->setEffectsVolume(clampVolume(volume)); }

unsigned int SimpleAudioEngine::playEffect(const char* filePath, bool loop, float pitch, float pan, float gain) {
    // Only the two volume setters limit their values; pitch, pan and gain are passed on as given.
    return desktop()->playEffect(fullPath(filePath), loop, pitch, pan, gain);
}

void SimpleAudioEngine::pauseEffect(unsigned int soundId) { desktop()->pauseEffect(soundId); }
void SimpleAudioEngine::pauseAllEffects() { desktop()->pauseAllEffects(); }
void SimpleAudioEngine::resumeEffect(unsigned int soundId) { desktop()->resumeEffect(soundId); }
void SimpleAudioEngine::resumeAllEffects() { desktop()->resumeAllEffects(); }
void SimpleAudioEngine::stopEffect(unsigned int soundId) { desktop()->stopEffect(soundId); }
void SimpleAudioEngine::stopAllEffects() { desktop()->stopAllEffects(); }
void SimpleAudioEngine::preloadEffect(const char* filePath) { desktop()->preloadEffect(fullPath(filePath)); }
// Effects are known by their full path, so the name must resolve to the same path as when the
// effect was loaded or played.
void SimpleAudioEngine::unloadEffect(const char* filePath) { desktop()->unloadEffect(fullPath(filePath)); }

}  // namespace StageAudio
