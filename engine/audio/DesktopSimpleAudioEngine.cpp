/*
 * Plays background music and short effects for the simple audio engine by forwarding to the audio
 * manager, its sound engine and a buffer manager. An effect's path becomes a sound id, the sound
 * engine turns that into a playing source, and two maps tie the source to a fresh effect id. The
 * maps mirror each other, so both must change together whenever a source gets a new effect. Later
 * stop, pause and resume calls look the id up and do nothing when it has no source.
 */
#include "audio/DesktopSimpleAudioEngine.h"

#include "audio/CDAudioManager.h"
#include "audio/CDBufferManager.h"
#include "audio/CDSoundEngine.h"
#include "audio/CDSoundSource.h"

#include <mutex>

namespace stage2d {

namespace {
// Guards only the s_sharedEngine pointer, not the calls made on the engine.
std::mutex s_classLock;
DesktopSimpleAudioEngine* s_sharedEngine = nullptr;
}  // namespace

DesktopSimpleAudioEngine* DesktopSimpleAudioEngine::sharedEngine() {
    std::lock_guard<std::mutex> lock(s_classLock);
    if (s_sharedEngine == nullptr) {
        // The constructor runs with the lock held, so nothing it calls may come back to
        // sharedEngine() or end(): the mutex is not recursive.
        s_sharedEngine = new DesktopSimpleAudioEngine();
    }
    return s_sharedEngine;
}

void DesktopSimpleAudioEngine::end() {
    DesktopSimpleAudioEngine* engine = nullptr;
    {
        // The pointer is detached under the lock and torn down outside it. A second end() finds
        // null here, and a later sharedEngine() builds a new engine.
        std::lock_guard<std::mutex> lock(s_classLock);
        engine = s_sharedEngine;
        s_sharedEngine = nullptr;
    }
    // The buffer manager goes first: it names buffers of the manager's engine.
    if (engine != nullptr) {
        engine->_bufferManager.reset();
    }
    // Runs even when no shared engine was made, since the manager can be in use without one. From
    // here on the engine's raw manager and sound engine pointers must not be used; the delete
    // below does not touch them.
    CDAudioManager::end();
    delete engine;
}

DesktopSimpleAudioEngine::DesktopSimpleAudioEngine() {
    _audioManager = CDAudioManager::sharedManager();
    _soundEngine = _audioManager->soundEngine();
    _bufferManager = std::make_unique<CDBufferManager>(_soundEngine);
}

// Defined here because destroying the unique_ptr needs the complete CDBufferManager, which the
// header only declares.
DesktopSimpleAudioEngine::~DesktopSimpleAudioEngine() = default;

void DesktopSimpleAudioEngine::preloadBackgroundMusic(const std::string& filePath) {
    _audioManager->preloadBackgroundMusic(filePath);
}

void DesktopSimpleAudioEngine::playBackgroundMusic(const std::string& filePath) {
    _audioManager->playBackgroundMusic(filePath, true);
}

void DesktopSimpleAudioEngine::playBackgroundMusic(const std::string& filePath, bool loop) {
    _audioManager->playBackgroundMusic(filePath, loop);
}

void DesktopSimpleAudioEngine::stopBackgroundMusic() { _audioManager->stopBackgroundMusic(); }
void DesktopSimpleAudioEngine::pauseBackgroundMusic() { _audioManager->pauseBackgroundMusic(); }
void DesktopSimpleAudioEngine::resumeBackgroundMusic() { _audioManager->resumeBackgroundMusic(); }
void DesktopSimpleAudioEngine::rewindBackgroundMusic() { _audioManager->rewindBackgroundMusic(); }
bool DesktopSimpleAudioEngine::isBackgroundMusicPlaying() { return _audioManager->isBackgroundMusicPlaying(); }
bool DesktopSimpleAudioEngine::willPlayBackgroundMusic() { return _audioManager->willPlayBackgroundMusic(); }

uint32_t DesktopSimpleAudioEngine::playEffect(const std::string& filePath, bool loop) {
    return playEffect(filePath, loop, 1.0f, 0.0f, 1.0f);
}

uint32_t DesktopSimpleAudioEngine::nextEffectId() {
    // Skips the refusal codes, 0 and any id that still reaches a source (after
    // the 32-bit counter wraps).
    do {
        // From 0xFFFFFFFF the counter wraps to 0, which is skipped because sourceForEffect uses 0
        // for no source, so the next id is 1 unless that is still mapped.
        ++_lastEffectId;
    } while (_lastEffectId == 0 || _lastEffectId == CD_PLAY_REFUSED || _lastEffectId == CD_NO_FREE_SOURCE ||
             _effectSources.count(_lastEffectId) != 0);
    return _lastEffectId;
}

uint32_t DesktopSimpleAudioEngine::playEffect(const std::string& filePath, bool loop, float pitch, float pan,
                                              float gain) {
    const int soundId = _bufferManager->bufferForFile(filePath, true);
    // No buffer could be had for the file, so the caller gets the same code as for a refused play
    // and no id is used up.
    if (soundId == -1) {
        return CD_PLAY_REFUSED;
    }
    const uint32_t source = _soundEngine->playSound(soundId, 0, pitch, pan, gain, loop);
    // The refusal codes share the return type with source names, so they are filtered out before
    // they can enter the maps. Passing one to stopEffect later finds no entry and does nothing.
    if (source == CD_PLAY_REFUSED || source == CD_NO_FREE_SOURCE) {
        return source;
    }
    // The sound engine may hand back a source that an earlier effect still maps to. If source 5
    // belonged to effect 3 and the new id is 4, entry 3 is erased and source 5 then points to 4,
    // so stopEffect(3) cannot cut off the new sound.
    const auto previous = _sourceEffects.find(source);
    if (previous != _sourceEffects.end()) {
        _effectSources.erase(previous->second);
    }
    const uint32_t effectId = nextEffectId();
    // Entries are not removed when a sound ends or is stopped, only when its source is reused. The
    // maps therefore hold at most one effect per source and do not grow with the number of plays.
    _effectSources[effectId] = source;
    _sourceEffects[source] = effectId;
    return effectId;
}

uint32_t DesktopSimpleAudioEngine::sourceForEffect(uint32_t effectId) const {
    const auto found = _effectSources.find(effectId);
    // Callers test the result as a condition, so 0 has to mean that no source is reached.
    return found == _effectSources.end() ? 0 : found->second;
}

void DesktopSimpleAudioEngine::stopEffect(uint32_t soundId) {
    if (const uint32_t source = sourceForEffect(soundId)) {
        _soundEngine->stopSound(source);
    }
}

void DesktopSimpleAudioEngine::pauseEffect(uint32_t soundId) {
    if (const uint32_t source = sourceForEffect(soundId)) {
        _soundEngine->pauseSound(source);
    }
}

void DesktopSimpleAudioEngine::resumeEffect(uint32_t soundId) {
    if (const uint32_t source = sourceForEffect(soundId)) {
        _soundEngine->resumeSound(source);
    }
}

void DesktopSimpleAudioEngine::stopAllEffects() { _soundEngine->stopAllSounds(); }
void DesktopSimpleAudioEngine::pauseAllEffects() { _soundEngine->pauseAllSounds(); }
void DesktopSimpleAudioEngine::resumeAllEffects() { _soundEngine->resumeAllSounds(); }

void DesktopSimpleAudioEngine::preloadEffect(const std::string& filePath) {
    // Uses the same lookup as playEffect, with the path as the key, so the path must be given in
    // the same form to both. A failed load is not reported here.
    _bufferManager->bufferForFile(filePath, true);
}

void DesktopSimpleAudioEngine::unloadEffect(const std::string& filePath) {
    _bufferManager->releaseBufferForFile(filePath);
}

std::unique_ptr<CDSoundSource> DesktopSimpleAudioEngine::soundSourceForFile(const std::string& filePath) {
    const int soundId = _bufferManager->bufferForFile(filePath, true);
    // Null also covers a file that gave no buffer, so callers must check the result before using
    // it.
    if (soundId == -1) {
        return nullptr;
    }
    return _soundEngine->soundSourceForSound(soundId, 0);
}

void DesktopSimpleAudioEngine::setMute(bool mute) {
    // Only a change is passed on, so repeating the current value does not reach the manager.
    if (mute != _mute) {
        _mute = mute;
        _audioManager->setMute(mute);
    }
}

void DesktopSimpleAudioEngine::setEnabled(bool enabled) {
    if (enabled != _enabled) {
        _enabled = enabled;
        _audioManager->setEnabled(enabled);
    }
}

float DesktopSimpleAudioEngine::backgroundMusicVolume() { return _audioManager->backgroundMusic()->volume(); }

void DesktopSimpleAudioEngine::setBackgroundMusicVolume(float volume) {
    _audioManager->backgroundMusic()->setVolume(volume);
}

float DesktopSimpleAudioEngine::effectsVolume() { return _soundEngine->masterGain(); }

// This is the sound engine's master gain, so it also scales sources handed out by
// soundSourceForFile, not just effects started by playEffect.
void DesktopSimpleAudioEngine::setEffectsVolume(float volume) { _soundEngine->setMasterGain(volume); }

}  // namespace stage2d
