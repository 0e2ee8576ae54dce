#pragma once

#include "audio/CDAudioInterruptProtocol.h"

#include <cstdint>

namespace stage2d {

class CDSoundEngine;

// One source of the sound engine, held for a caller that wants to control a
// sound after starting it. While the object lives its slot is locked: play
// requests of its group pass it over. Made by
// CDSoundEngine::soundSourceForSound; must go before its engine.
// Each operation keeps the OpenAL error in lastError().
class CDSoundSource : public CDAudioInterruptProtocol {
public:
    CDSoundSource(uint32_t sourceId, int sourceIndex, CDSoundEngine* engine);
    ~CDSoundSource() override;
    CDSoundSource(const CDSoundSource&) = delete;
    CDSoundSource& operator=(const CDSoundSource&) = delete;

    float pitch();
    void setPitch(float pitch);
    // The gain as asked (the pre-mute gain while muted); OpenAL plays it times
    // the engine's master gain.
    float gain();
    void setGain(float gain);
    float pan();
    void setPan(float pan);
    bool looping();
    void setLooping(bool looping);
    bool isPlaying();

    bool play();
    bool pause();
    bool stop();
    bool rewind();

    int soundId() const { return _soundId; }
    // Attaches the sound's buffer through the engine.
    void setSoundId(int soundId);
    float durationInSeconds();
    int lastError() const { return _lastError; }

    bool mute() const override { return _mute; }
    void setMute(bool mute) override;
    bool enabled() const override { return _enabled; }
    void setEnabled(bool enabled) override;

    uint32_t sourceId() const { return _sourceId; }
    int sourceIndex() const { return _sourceIndex; }
    // For the engine, once a buffer is attached.
    void storeSoundId(int soundId) { _soundId = soundId; }

private:
    int _lastError = 0;
    uint32_t _sourceId;
    int _sourceIndex;
    CDSoundEngine* _engine;
    int _soundId = -1;
    float _preMuteGain;
    bool _enabled = true;
    bool _mute = false;
};

}  // namespace stage2d
