/*
 * Streams one sound file through a single OpenAL source, decoding a short stretch at a time into a
 * small set of buffers that circulate between _freeBuffers and the source's queue. refill moves
 * them round, and _queued records in queue order which file frames each holds, so positionFrames
 * can turn OpenAL's queue offset back into a place in the file. No thread is started here: poll
 * has to be called regularly to keep the queue filled and to report the end to the delegate.
 * _started tells a sound that ran out from one that was stopped.
 */
#include "audio/CCAudioPlayer.h"
#include "foundation/base/NumberConversions.h"

#include "audio/AudioDecoder.h"
#include "audio/OpenALContext.h"

#include <AL/al.h>

#include <algorithm>
#include <cmath>

namespace stage2d {

CCAudioPlayer::CCAudioPlayer(const std::string& path) {
    auto decoder = std::make_unique<experimental::AudioDecoder>();
    if (!decoder->open(path.c_str())) {
        return;
    }
    if (audio::OpenALContext::acquire() == nullptr) {
        return;
    }
    // Set before anything below can fail, so the destructor gives the context back even if no
    // source is made.
    _holdsContext = true;
    alGetError();
    ALuint source = 0;
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR) {
        return;
    }
    alGenBuffers(kStreamBufferCount, _buffers);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteSources(1, &source);
        std::fill(std::begin(_buffers), std::end(_buffers), 0u);
        return;
    }
    // Stored only once the source and the buffers exist, so the destructor deletes either both or
    // neither.
    _source = source;
    _freeBuffers.assign(std::begin(_buffers), std::end(_buffers));
    _format = decoder->getChannelCount() > 1 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    _bufferFrames = std::max<uint32_t>(
        1, static_cast<uint32_t>(stage2d::saturateToInt64(decoder->getSampleRate() * kStreamBufferSeconds)));
    _pcm.resize(static_cast<size_t>(_bufferFrames) * decoder->getBytesPerFrame());
    _duration = static_cast<double>(decoder->getTotalFrames()) / decoder->getSampleRate();
    _decoder = std::move(decoder);
    // Music is not placed in space: it stays on the listener.
    alSourcei(_source, AL_SOURCE_RELATIVE, AL_TRUE);
}

CCAudioPlayer::~CCAudioPlayer() {
    // The order matters: a buffer attached to a source cannot be deleted, and these calls need the
    // context that is released last.
    if (_source != 0) {
        alSourceStop(_source);
        alSourcei(_source, AL_BUFFER, 0);
        alDeleteSources(1, &_source);
        alDeleteBuffers(kStreamBufferCount, _buffers);
    }
    if (_holdsContext) {
        audio::OpenALContext::release();
    }
}

int CCAudioPlayer::sourceState() const {
    ALint state = 0;
    alGetSourcei(_source, AL_SOURCE_STATE, &state);
    return state;
}

int CCAudioPlayer::queuedBufferCount() const {
    if (!hasSound()) {
        return 0;
    }
    ALint queued = 0;
    alGetSourcei(_source, AL_BUFFERS_QUEUED, &queued);
    return queued;
}

// Takes finished buffers off the front of the queue, then decodes into free ones until none is
// left or the decoder is at its end. A looping file continues from frame 0 in the next buffer, so
// a queue can hold its end and its start together.
void CCAudioPlayer::refill() {
    ALint processed = 0;
    alGetSourcei(_source, AL_BUFFERS_PROCESSED, &processed);
    for (; processed > 0 && !_queued.empty(); --processed) {
        ALuint buffer = _queued.front().buffer;
        alSourceUnqueueBuffers(_source, 1, &buffer);
        _freeBuffers.push_back(buffer);
        _queued.pop_front();
    }
    while (!_freeBuffers.empty() && !_decoderAtEnd) {
        const uint32_t firstFrame = _decoder->tell();
        uint32_t frames = _decoder->read(_bufferFrames, _pcm.data());
        if (frames == 0) {
            // The end of the file: from the start again when looping (a file
            // that gives nothing from its start either has simply ended).
            if (!_looping || firstFrame == 0 || !_decoder->seek(0)) {
                _decoderAtEnd = true;
                break;
            }
            continue;
        }
        const ALuint buffer = _freeBuffers.back();
        _freeBuffers.pop_back();
        alBufferData(buffer, _format, _pcm.data(), static_cast<ALsizei>(frames * _decoder->getBytesPerFrame()),
                     static_cast<ALsizei>(_decoder->getSampleRate()));
        alSourceQueueBuffers(_source, 1, &buffer);
        _queued.push_back(Queued{buffer, firstFrame, frames});
    }
    // Drops errors, so that the check after alSourcePlay in play and resume judges that call
    // alone.
    alGetError();
}

// Leaves the source stopped with a fresh queue; the caller starts it. Detaching empties OpenAL's
// queue at once, so _queued is emptied with it to keep the two in step.
void CCAudioPlayer::restartAt(uint32_t frame) {
    alSourceStop(_source);
    alSourcei(_source, AL_BUFFER, 0);  // unqueues everything of a stopped source
    for (const Queued& queued : _queued) {
        _freeBuffers.push_back(queued.buffer);
    }
    _queued.clear();
    _decoderAtEnd = false;
    if (!_decoder->seek(std::min(frame, _decoder->getTotalFrames()))) {
        _decoder->seek(0);
    }
    refill();
}

uint32_t CCAudioPlayer::positionFrames() const {
    ALint offset = 0;
    alGetSourcei(_source, AL_SAMPLE_OFFSET, &offset);
    // The offset counts from the start of the first buffer still queued; a
    // looping queue may wrap to the file's start within it.
    uint32_t remaining = static_cast<uint32_t>(std::max(offset, 0));
    // With buffers of 4410 frames, the first from frame 44100, an offset of 5000 leaves 590 in the
    // second, which starts at 48510: the position is 49100.
    for (const Queued& queued : _queued) {
        if (remaining < queued.frames) {
            return queued.firstFrame + remaining;
        }
        remaining -= queued.frames;
    }
    return _queued.empty() ? 0 : _queued.back().firstFrame + _queued.back().frames;
}

bool CCAudioPlayer::play() {
    if (!hasSound()) {
        return false;
    }
    const int state = sourceState();
    if (state == AL_PLAYING || state == AL_PAUSED) {
        return resume();
    }
    const double start = _startOffset >= 0.0 ? _startOffset : 0.0;
    restartAt(static_cast<uint32_t>(std::llround(start * _decoder->getSampleRate())));
    alSourcePlay(_source);
    _started = alGetError() == AL_NO_ERROR;
    _startOffset = -1.0;
    return _started;
}

bool CCAudioPlayer::resume() {
    if (!hasSound() || sourceState() != AL_PAUSED) {
        return false;
    }
    refill();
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
    // Cleared first, so poll does not take the stopped source for a sound that reached its end.
    _started = false;
    _startOffset = -1.0;
    alSourceStop(_source);
    return alGetError() == AL_NO_ERROR;
}

bool CCAudioPlayer::isPlaying() const { return hasSound() && sourceState() == AL_PLAYING; }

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
    return _looping ? -1 : 0;
}

void CCAudioPlayer::setNumberOfLoops(int64_t loops) {
    if (!hasSound()) {
        return;
    }
    // Only the sign counts: a negative number loops without end, and others read back as 0.
    _looping = loops < 0;
    if (_looping && _decoderAtEnd) {
        // The file was read to its end already: go on from its start.
        _decoderAtEnd = !_decoder->seek(0);
        refill();
    }
}

double CCAudioPlayer::currentTime() const {
    if (!hasSound()) {
        return 0.0;
    }
    const int state = sourceState();
    if (state == AL_INITIAL || state == AL_STOPPED) {
        return _startOffset >= 0.0 ? _startOffset : 0.0;
    }
    return static_cast<double>(positionFrames()) / _decoder->getSampleRate();
}

void CCAudioPlayer::setCurrentTime(double seconds) {
    if (!hasSound() || !std::isfinite(seconds) || seconds < 0.0 || seconds > _duration) {
        return;
    }
    const int state = sourceState();
    if (state == AL_INITIAL || state == AL_STOPPED) {
        // Applies to the next start.
        _startOffset = seconds;
        return;
    }
    restartAt(static_cast<uint32_t>(std::llround(seconds * _decoder->getSampleRate())));
    // restartAt stopped the source, and only a playing source can be paused, so a paused sound is
    // started for a moment to be paused at the new place.
    alSourcePlay(_source);
    if (state == AL_PAUSED) {
        alSourcePause(_source);
    }
    alGetError();
}

void CCAudioPlayer::poll() {
    if (!hasSound()) {
        return;
    }
    refill();
    if (!_started || sourceState() != AL_STOPPED) {
        return;
    }
    if (queuedBufferCount() > 0) {
        // The queue ran dry before poll() came round to refill it: play on.
        alSourcePlay(_source);
        alGetError();
        return;
    }
    // Cleared before the call, so the end is reported once and a delegate that calls play keeps
    // the _started set there.
    _started = false;
    if (_delegate != nullptr) {
        _delegate->audioPlayerDidFinishPlaying(this, true);
    }
}

}  // namespace stage2d
