#pragma once

#include "audio/CDAudioInterruptProtocol.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace stage2d {

class CDAudioManager;
class CDBufferManager;
class CDSoundEngine;
class CDSoundSource;

// The desktop engine behind the simple audio engine: background music through
// the audio manager's music source, effects through its sound engine in
// source group 0 (one interruptible group of every source: each new effect
// takes the next source in rotation and cuts off what it played), effect
// buffers by path through a buffer manager. Only sharedEngine() makes one.
//
// Effect ids: the sound engine answers with the OpenAL source name, so a later
// effect on the same source would answer to the same id and a stop of the
// first would stop the second. Here every play gets an id of its own, mapped
// to its source while it owns it; an id whose source was taken over reaches
// nothing.
//
// Main thread only, except sharedEngine() and end(), which lock the class.
class DesktopSimpleAudioEngine : public CDAudioInterruptProtocol {
public:
    static DesktopSimpleAudioEngine* sharedEngine();
    static void end();

    ~DesktopSimpleAudioEngine() override;
    DesktopSimpleAudioEngine(const DesktopSimpleAudioEngine&) = delete;
    DesktopSimpleAudioEngine& operator=(const DesktopSimpleAudioEngine&) = delete;

    void preloadBackgroundMusic(const std::string& filePath);
    void playBackgroundMusic(const std::string& filePath);  // loops
    void playBackgroundMusic(const std::string& filePath, bool loop);
    void stopBackgroundMusic();
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    void rewindBackgroundMusic();
    bool isBackgroundMusicPlaying();
    bool willPlayBackgroundMusic();

    uint32_t playEffect(const std::string& filePath, bool loop);
    uint32_t playEffect(const std::string& filePath, bool loop, float pitch, float pan, float gain);
    void stopEffect(uint32_t soundId);
    void pauseEffect(uint32_t soundId);
    void resumeEffect(uint32_t soundId);
    void stopAllEffects();
    void pauseAllEffects();
    void resumeAllEffects();
    void preloadEffect(const std::string& filePath);
    void unloadEffect(const std::string& filePath);
    // A source bound to the file's sound in group 0, or null.
    std::unique_ptr<CDSoundSource> soundSourceForFile(const std::string& filePath);

    bool mute() const override { return _mute; }
    void setMute(bool mute) override;
    bool enabled() const override { return _enabled; }
    void setEnabled(bool enabled) override;

    float backgroundMusicVolume();
    void setBackgroundMusicVolume(float volume);
    float effectsVolume();
    void setEffectsVolume(float volume);

    CDAudioManager* audioManager() const { return _audioManager; }
    CDSoundEngine* soundEngine() const { return _soundEngine; }
    // The OpenAL source of the effect, or 0 when the id no longer reaches one.
    uint32_t sourceForEffect(uint32_t effectId) const;

private:
    DesktopSimpleAudioEngine();
    uint32_t nextEffectId();

    CDAudioManager* _audioManager = nullptr;  // the shared manager
    CDSoundEngine* _soundEngine = nullptr;    // the manager's
    std::unique_ptr<CDBufferManager> _bufferManager;
    bool _mute = false;
    bool _enabled = true;
    uint32_t _lastEffectId = 0;
    std::unordered_map<uint32_t, uint32_t> _effectSources;  // effect id -> source name
    std::unordered_map<uint32_t, uint32_t> _sourceEffects;  // source name -> its current effect id
};

}  // namespace stage2d
