#include "audio/CCAudioPlayer.h"

#include "audio/AudioDataReaders.h"
#include "audio/OpenALContext.h"

#include <AL/al.h>

#include <cstdlib>

namespace stage2d {

namespace {
int bytesPerFrame(int format) {
    switch (format) {
        case AL_FORMAT_MONO8:
            return 1;
        case AL_FORMAT_MONO16:
        case AL_FORMAT_STEREO8:
            return 2;
        case AL_FORMAT_STEREO16:
            return 4;
        default:
            return 0;
    }
}
}  // namespace

CCAudioPlayer::CCAudioPlayer(const std::string& path) {
    uint32_t size = 0;
    int format = 0;
    int frequency = 0;
    void* data = CDReadAudioData(path, &size, &format, &frequency);
    if (data == nullptr) {
        return;
    }
    if (audio::OpenALContext::acquire() == nullptr) {
        std::free(data);
        return;
    }
    _holdsContext = true;
    alGetError();
    alGenSources(1, &_source);
    if (alGetError() != AL_NO_ERROR) {
        _source = 0;
        std::free(data);
        return;
    }
    alGenBuffers(1, &_buffer);
    alBufferData(_buffer, format, data, static_cast<ALsizei>(size), frequency);
    std::free(data);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &_buffer);
        _buffer = 0;
        return;
    }
    alSourcei(_source, AL_BUFFER, static_cast<ALint>(_buffer));
    // Music is not placed in space: it stays on the listener.
    alSourcei(_source, AL_SOURCE_RELATIVE, AL_TRUE);
    const int frameBytes = bytesPerFrame(format);
    _duration = frameBytes > 0 && frequency > 0 ? static_cast<double>(size) / frameBytes / frequency : 0.0;
}

CCAudioPlayer::~CCAudioPlayer() {
    if (_source != 0) {
        alSourceStop(_source);
        alSourcei(_source, AL_BUFFER, 0);
        alDeleteSources(1, &_source);
    }
    if (_buffer != 0) {
        alDeleteBuffers(1, &_buffer);
    }
    if (_holdsContext) {
        audio::OpenALContext::release();
    }
}

bool CCAudioPlayer::play() {
    if (!hasSound()) {
        return false;
    }
    ALint state = 0;
    alGetSourcei(_source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING || state == AL_PAUSED) {
        return resume();
    }
    alSourcePlay(_source);
    _started = alGetError() == AL_NO_ERROR;
    _startOffset = -1.0;
    return _started;
}

bool CCAudioPlayer::resume() {
    if (!hasSound()) {
        return false;
    }
    ALint state = 0;
    alGetSourcei(_source, AL_SOURCE_STATE, &state);
    if (state != AL_PAUSED) {
        return false;
    }
    alSourcePlay(_source);
    _started = alGetError() == AL_NO_ERROR;
    return _started;
}

bool CCAudioPlayer::pause() {
    if (!isPlaying()) {
        return false;
    }
    alSourcePause(_source);
    return alGetError() == AL_NO_ERROR;
}

bool CCAudioPlayer::stop() {
    if (!hasSound()) {
        return false;
    }
    _started = false;
    _startOffset = -1.0;
    alSourceStop(_source);
    return alGetError() == AL_NO_ERROR;
}

bool CCAudioPlayer::isPlaying() const {
    if (!hasSound()) {
        return false;
    }
    ALint state = 0;
    alGetSourcei(_source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

float CCAudioPlayer::volume() const {
    if (!hasSound()) {
        return 0.0f;
    }
    ALfloat gain = 0.0f;
    alGetSourcef(_source, AL_GAIN, &gain);
    return gain;
}

void CCAudioPlayer::setVolume(float volume) {
    if (hasSound()) {
        alSourcef(_source, AL_GAIN, volume);
        alGetError();
    }
}

int64_t CCAudioPlayer::numberOfLoops() const {
    if (!hasSound()) {
        return 0;
    }
    ALint looping = 0;
    alGetSourcei(_source, AL_LOOPING, &looping);
    return looping ? -1 : 0;
}

void CCAudioPlayer::setNumberOfLoops(int64_t loops) {
    if (hasSound()) {
        alSourcei(_source, AL_LOOPING, loops < 0 ? AL_TRUE : AL_FALSE);
    }
}

double CCAudioPlayer::currentTime() const {
    if (!hasSound()) {
        return 0.0;
    }
    ALint state = 0;
    alGetSourcei(_source, AL_SOURCE_STATE, &state);
    if ((state == AL_INITIAL || state == AL_STOPPED) && _startOffset >= 0.0) {
        return _startOffset;
    }
    ALfloat seconds = 0.0f;
    alGetSourcef(_source, AL_SEC_OFFSET, &seconds);
    return seconds;
}

void CCAudioPlayer::setCurrentTime(double seconds) {
    if (!hasSound()) {
        return;
    }
    ALint state = 0;
    alGetSourcei(_source, AL_SOURCE_STATE, &state);
    if (state == AL_STOPPED) {
        // A stopped source forgets offsets: rewind it to the initial state
        // first, so that the position applies to the next play.
        alSourceRewind(_source);
        state = AL_INITIAL;
    }
    alSourcef(_source, AL_SEC_OFFSET, static_cast<ALfloat>(seconds));
    // OpenAL keeps an offset set before the start but reports 0 until then.
    _startOffset = state == AL_INITIAL && alGetError() == AL_NO_ERROR ? seconds : -1.0;
    alGetError();
}

void CCAudioPlayer::poll() {
    if (!_started || !hasSound()) {
        return;
    }
    ALint state = 0;
    alGetSourcei(_source, AL_SOURCE_STATE, &state);
    if (state == AL_STOPPED) {
        _started = false;
        if (_delegate != nullptr) {
            _delegate->audioPlayerDidFinishPlaying(this, true);
        }
    }
}

}  // namespace stage2d
