#pragma once

#include "audio/CDAudioInterruptProtocol.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct ALCcontext_struct;
using ALCcontext = ALCcontext_struct;

namespace stage2d {

class CDSoundSource;

// Results of playSound besides a source name.
constexpr uint32_t CD_PLAY_REFUSED = 0xFEEDBAB;    // disabled, not functioning, not loaded, group silenced
constexpr uint32_t CD_NO_FREE_SOURCE = 0xFEEDFAC;  // bad group, no usable source, or the start failed

constexpr int CD_MAX_SOURCES = 32;
constexpr int CD_BUFFER_TABLE_START = 64;
constexpr int CD_BUFFER_TABLE_STEP = 16;

struct CDBufferLoadRequest {
    int soundId;
    std::string filePath;
};

// Plays short sounds from memory through OpenAL: a table of buffers addressed
// by small integer ids (sound ids) and a fixed pool of at most 32 sources split
// into source groups. A sound plays by handing its loaded buffer to the next
// suitable source of a group; the result is the OpenAL source name or one of
// the refusal codes above. OpenAL errors are never raised: they are kept in
// lastErrorCode() and turned into false results or refusals.
//
// The engine runs on the process's one shared OpenAL context (see
// OpenALContext), so it and the audio engine can play at once.
//
// Threads: main thread, except loadBuffer/loadBufferFromData, which may also
// run on the asynchronous loader's thread (the buffer-load lock serialises
// them). The loader thread is joined before the engine goes. CDSoundSource
// objects must be destroyed before their engine.
class CDSoundEngine : public CDAudioInterruptProtocol {
public:
    // Remembers the rate for the next engine's start (a no-op on OpenAL Soft,
    // which has no mixer-rate extension).
    static void setMixerSampleRate(float rate);

    CDSoundEngine();
    ~CDSoundEngine() override;
    CDSoundEngine(const CDSoundEngine&) = delete;
    CDSoundEngine& operator=(const CDSoundEngine&) = delete;

    bool functioning() const { return _functioning; }
    int lastErrorCode() const { return _lastErrorCode; }
    bool getGainWorks() const { return _getGainWorks; }
    int sourceTotal() const { return _sourceTotal; }
    int sourceGroupTotal() const { return static_cast<int>(_groups.size()); }
    ALCcontext* openALContext() const { return _context; }
    float asynchLoadProgress() const { return _asynchLoadProgress.load(); }
    void setAsynchLoadProgress(float progress) { _asynchLoadProgress.store(progress); }
    int bufferTotal() const;

    // Buffers.
    bool loadBuffer(int soundId, const std::string& filePath);
    bool loadBufferFromData(int soundId, const void* soundData, int format, int size, int freq);
    // Loads on a thread of its own; progress goes from 0 to 1, then
    // "kCDN_AsynchLoadComplete" is posted (on that thread).
    void loadBuffersAsynchronously(std::vector<CDBufferLoadRequest> requests);
    bool unloadBuffer(int soundId);
    bool validateBufferId(int soundId);
    float bufferDurationInSeconds(int soundId);
    int bufferSizeInBytes(int soundId);
    int bufferFrequencyInHertz(int soundId);

    // Playing.
    uint32_t playSound(int soundId, int sourceGroupId, float pitch, float pan, float gain, bool loop);
    void stopSound(uint32_t sourceId);
    void pauseSound(uint32_t sourceId);
    void resumeSound(uint32_t sourceId);
    void stopAllSounds();
    void pauseAllSounds();
    void resumeAllSounds();
    void stopSourceGroup(int sourceGroupId);

    // Groups. The counts must not add up to more than sourceTotal().
    void defineSourceGroups(const int* counts, int total);
    void defineSourceGroups(const std::vector<int>& counts);
    void setSourceGroupNonInterruptible(int sourceGroupId, bool isNonInterruptible);
    // `silenced` true stops the group and refuses its plays; false lets it play.
    void setSourceGroupEnabled(int sourceGroupId, bool silenced);
    bool sourceGroupEnabled(int sourceGroupId) const;

    // A source of the group bound to the sound, locked against play requests
    // until the object goes; null when none is free or the sound cannot attach.
    std::unique_ptr<CDSoundSource> soundSourceForSound(int soundId, int sourceGroupId);

    // The effects volume: a factor on every source of this engine (0 while
    // muted; the stored value comes back on unmute).
    float masterGain() const;
    void setMasterGain(float gain);
    bool mute() const override { return _mute; }
    void setMute(bool mute) override;
    bool enabled() const override { return _enabled; }
    void setEnabled(bool enabled) override;

    // For CDSoundSource.
    bool soundSourceAttachToBuffer(CDSoundSource* source, int soundId);
    void soundSourcePreRelease(CDSoundSource* source);
    uint32_t sourceName(int sourceIndex) const;
    void setSourceGain(int sourceIndex, float gain);
    float sourceGain(int sourceIndex) const;

private:
    struct BufferInfo {
        uint32_t bufferId = 0;
        int bufferState = 0;  // 0 empty, 1 loaded, 2 failed
        int format = 0;
        int sizeInBytes = 0;
        int frequencyInHertz = 0;
    };
    struct SourceInfo {
        bool usable = false;
        uint32_t sourceId = 0;
        uint32_t attachedBufferId = 0;
        float gain = 1.0f;  // as asked; OpenAL gets gain x master gain
    };
    struct SourceGroup {
        int startIndex = 0;
        int currentIndex = 0;
        bool enabled = false;  // the silenced flag
        bool nonInterruptible = false;
        std::vector<int> sourceStatuses;  // index << 1 | lock bit
    };

    bool initOpenAL();
    void generateSources();
    void generateBuffers(int startIndex, int endIndex);
    bool resizeBuffers(int increment);
    void testGetGain();
    bool setUpSourceGroups(const int* counts, int total);
    void redefineSourceGroups(const int* counts, int total);
    void freeSourceGroups();
    int getSourceIndexForSourceGroup(int sourceGroupId);
    void lockSource(int sourceIndex, bool lock);
    bool validGroup(int sourceGroupId) const;
    bool unloadBufferLocked(int soundId);
    void joinLoader();

    ALCcontext* _context = nullptr;
    std::vector<BufferInfo> _buffers;
    SourceInfo _sources[CD_MAX_SOURCES];
    std::vector<SourceGroup> _groups;
    // The master gain scales this engine's sources rather than setting the
    // listener gain: the listener belongs to the shared context, and the audio
    // engine's sounds must not follow the effects volume.
    float _masterGain = 1.0f;
    float effectiveMasterGain() const { return _mute ? 0.0f : _masterGain; }
    void applyMasterGain();
    mutable std::recursive_mutex _bufferLoadMutex;
    std::mutex _asynchStartMutex;
    std::thread _loader;
    bool _mute = false;
    bool _enabled = true;
    bool _functioning = false;
    bool _getGainWorks = false;
    std::atomic<int> _lastErrorCode{0};
    std::atomic<float> _asynchLoadProgress{0.0f};
    int _sourceTotal = 0;
};

}  // namespace stage2d
