/*
 * Controls one OpenAL source for a caller. Pitch, pan, looping and transport calls address the
 * source directly by its OpenAL name, while gain, buffer attachment and duration go through the
 * engine. Muting is kept here rather than in OpenAL: the engine's gain drops to 0 and the wanted
 * gain waits in _preMuteGain until unmuting.
 */
#include "audio/CDSoundSource.h"

#include "audio/AudioNotifications.h"
#include "audio/CDSoundEngine.h"

#include <AL/al.h>
#include <AL/alc.h>

namespace stage2d {

CDSoundSource::CDSoundSource(uint32_t sourceId, int sourceIndex, CDSoundEngine* engine)
    : _sourceId(sourceId), _sourceIndex(sourceIndex), _engine(engine) {
    _preMuteGain = _engine->sourceGain(_sourceIndex);
    // Drops any error left by earlier OpenAL calls, so the first operation does not report it as
    // its own.
    alGetError();
}

CDSoundSource::~CDSoundSource() { _engine->soundSourcePreRelease(this); }

float CDSoundSource::pitch() {
    ALfloat value = 0.0f;
    alGetSourcef(_sourceId, AL_PITCH, &value);
    _lastError = alGetError();
    return value;
}

void CDSoundSource::setPitch(float pitch) {
    alSourcef(_sourceId, AL_PITCH, pitch);
    _lastError = alGetError();
}

float CDSoundSource::gain() { return _mute ? _preMuteGain : _engine->sourceGain(_sourceIndex); }

void CDSoundSource::setGain(float gain) {
    if (_mute) {
        // The engine's gain must stay 0 while muted, so the value is only remembered; _lastError
        // keeps its earlier value.
        _preMuteGain = gain;
        return;
    }
    _engine->setSourceGain(_sourceIndex, gain);
    _lastError = alGetError();
}

float CDSoundSource::pan() {
    ALfloat position[3] = {0.0f, 0.0f, 0.0f};
    alGetSourcefv(_sourceId, AL_POSITION, position);
    _lastError = alGetError();
    return position[0];
}

void CDSoundSource::setPan(float pan) {
    // Pan is the x coordinate of the source's position, with y and z held at 0; pan() reads the
    // same x back.
    alSource3f(_sourceId, AL_POSITION, pan, 0.0f, 0.0f);
    _lastError = alGetError();
}

bool CDSoundSource::looping() {
    ALint value = 0;
    alGetSourcei(_sourceId, AL_LOOPING, &value);
    _lastError = alGetError();
    return value != 0;
}

void CDSoundSource::setLooping(bool looping) {
    alSourcei(_sourceId, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
    _lastError = alGetError();
}

bool CDSoundSource::isPlaying() {
    ALint state = 0;
    alGetSourcei(_sourceId, AL_SOURCE_STATE, &state);
    _lastError = alGetError();
    return state == AL_PLAYING;
}

bool CDSoundSource::play() {
    if (!_enabled) {
        return false;
    }
    alSourcePlay(_sourceId);
    _lastError = alGetError();
    if (_lastError != AL_NO_ERROR) {
        // The error is already stored, so this only singles out the case where no context is
        // current.
        if (alcGetCurrentContext() == nullptr) {
            audio::AudioNotifications::post("kCDN_BadAlContext");
        }
        return false;
    }
    return true;
}

bool CDSoundSource::pause() {
    alSourcePause(_sourceId);
    _lastError = alGetError();
    return _lastError == AL_NO_ERROR;
}

bool CDSoundSource::stop() {
    alSourceStop(_sourceId);
    _lastError = alGetError();
    return _lastError == AL_NO_ERROR;
}

bool CDSoundSource::rewind() {
    alSourceRewind(_sourceId);
    _lastError = alGetError();
    return _lastError == AL_NO_ERROR;
}

// _soundId is not set here; it changes when storeSoundId is called.
void CDSoundSource::setSoundId(int soundId) { _engine->soundSourceAttachToBuffer(this, soundId); }

float CDSoundSource::durationInSeconds() { return _engine->bufferDurationInSeconds(_soundId); }

void CDSoundSource::setMute(bool mute) {
    if (mute == _mute) {
        return;
    }
    if (mute) {
        // The flag is set last, because gain() and setGain() stop reaching the engine once _mute
        // is true. With a gain of 0.8, 0.8 is remembered and the engine gets 0; a setGain(0.5)
        // while muted then replaces the 0.8.
        _preMuteGain = gain();
        setGain(0.0f);
        _mute = true;
    } else {
        // The flag is cleared first, or setGain would only store the value again and the source
        // would stay silent.
        _mute = false;
        setGain(_preMuteGain);
    }
}

void CDSoundSource::setEnabled(bool enabled) {
    if (enabled == _enabled) {
        return;
    }
    _enabled = enabled;
    if (!enabled) {
        // Enabling again lets play() through but does not restart the sound.
        stop();
    }
}

}  // namespace stage2d
