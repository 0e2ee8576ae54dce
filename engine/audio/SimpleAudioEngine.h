#pragma once

#include <string>

// The simple audio engine: one background music track and any number of
// short effects. A process-wide facade with no state of its own; every
// operation resolves file names through the file system layer and forwards
// to the desktop engine (stage2d::DesktopSimpleAudioEngine). The application
// shell pauses music and effects when the application goes to the
// background, resumes them when it returns, and calls end() on shutdown.
// Main thread only.
namespace StageAudio {

class SimpleAudioEngine {
public:
    // Made on first use; null only when it cannot be allocated.
    static SimpleAudioEngine* getInstance();
    // Deletes the facade and ends the desktop engine and its audio manager;
    // the next call makes everything again.
    static void end();

    virtual void preloadBackgroundMusic(const char* filePath);
    virtual void playBackgroundMusic(const char* filePath, bool loop = false);
    // The flag is not used.
    virtual void stopBackgroundMusic(bool releaseData = false);
    virtual void pauseBackgroundMusic();
    virtual void resumeBackgroundMusic();
    virtual void rewindBackgroundMusic();
    virtual bool willPlayBackgroundMusic();
    virtual bool isBackgroundMusicPlaying();
    virtual float getBackgroundMusicVolume();
    // Volumes are clamped to 0..1; a value that is not a number becomes 1.0.
    virtual void setBackgroundMusicVolume(float volume);
    virtual float getEffectsVolume();
    virtual void setEffectsVolume(float volume);
    // The effect's id, or 0xFEEDBAB (not loadable, or refused) / 0xFEEDFAC (no
    // source). Ids stay unique while the effect can be addressed: when a later
    // effect takes over its source, the old id no longer reaches anything.
    virtual unsigned int playEffect(const char* filePath, bool loop = false, float pitch = 1.0f, float pan = 0.0f,
                                    float gain = 1.0f);
    virtual void pauseEffect(unsigned int soundId);
    virtual void pauseAllEffects();
    virtual void resumeEffect(unsigned int soundId);
    virtual void resumeAllEffects();
    virtual void stopEffect(unsigned int soundId);
    virtual void stopAllEffects();
    virtual void preloadEffect(const char* filePath);
    virtual void unloadEffect(const char* filePath);

    virtual ~SimpleAudioEngine() = default;

protected:
    SimpleAudioEngine() = default;
};

}  // namespace StageAudio
