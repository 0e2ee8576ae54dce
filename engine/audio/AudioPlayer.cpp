/*
 * Starts a sound on its OpenAL source, keeps a streamed one fed, and tears both down. play2d needs
 * the cache to be READY and either attaches the cache's single buffer or queues copies of its
 * queue buffers, with rotateBufferThread decoding the file from there on. _currentTime and
 * _timeDirty carry a requested position from setTime to that thread, which also advances the
 * position as buffers finish. A failed start sets _removeByAudioEngine instead of trying again,
 * and destroy sets _isDestroyed, which play2d and the thread test before going on.
 */
#include "audio/AudioPlayer.h"

#include "audio/AudioCache.h"
#include "audio/AudioDecoder.h"
#include "audio/AudioLog.h"

#include <AL/al.h>

#include <pthread.h>

#include <cmath>
#include <vector>

namespace stage2d::experimental {

namespace {
std::atomic<unsigned int> s_nextPlayerId{1};
}  // namespace

AudioPlayer::AudioPlayer() : _id(s_nextPlayerId++) {}

AudioPlayer::~AudioPlayer() {
    destroy();
    // destroy has already emptied the source's queue, which matters because OpenAL refuses to
    // delete a buffer still attached to a source. The flag is set only after alGenBuffers
    // succeeded, so ids that were never made are not passed on.
    if (_streamingSource) {
        alDeleteBuffers(AudioCache::kQueueBufferCount, _bufferIds);
    }
}

bool AudioPlayer::play2d() {
    std::lock_guard<std::mutex> playLock(_play2dMutex);
    if (_isDestroyed) {
        _removeByAudioEngine = true;
        return false;
    }
    if (_audioCache == nullptr || _audioCache->state() != AudioCache::State::READY) {
        audio::printLine("E/AudioPlayer (157): alBuffer isn't ready for play!");
        _removeByAudioEngine = true;
        return false;
    }
    alGetError();
    alSourcei(_alSource, AL_BUFFER, 0);
    alSourcef(_alSource, AL_PITCH, 1.0f);
    alSourcef(_alSource, AL_GAIN, volume);
    alSourcei(_alSource, AL_LOOPING, AL_FALSE);

    if (!_audioCache->isStreamed()) {
        // Only a sound held whole in one buffer loops through OpenAL. On a queue AL_LOOPING would
        // repeat the queued buffers and none would count as processed, so the streaming thread
        // loops by seeking instead.
        if (_loop) {
            alSourcei(_alSource, AL_LOOPING, AL_TRUE);
        }
    } else {
        alGenBuffers(AudioCache::kQueueBufferCount, _bufferIds);
        const ALenum error = alGetError();
        if (error != AL_NO_ERROR) {
            audio::printLine("E/AudioPlayer (188): %s:alGenBuffers error code:%x\n",
                             "bool stage2d::experimental::AudioPlayer::play2d()", error);
            _removeByAudioEngine = true;
            return false;
        }
        for (int i = 0; i < AudioCache::kQueueBufferCount; ++i) {
            alBufferData(_bufferIds[i], _audioCache->format(), _audioCache->queueBuffer(i),
                         _audioCache->queueBufferSize(i), static_cast<ALsizei>(_audioCache->sampleRate()));
        }
        _streamingSource = true;
    }

    {
        // destroy sets its flag under this same mutex. Either the flag is seen here and nothing
        // starts, or the thread is started first and destroy, waiting on _play2dMutex, finds it
        // joinable.
        std::lock_guard<std::mutex> sleepLock(_sleepMutex);
        if (_isDestroyed) {
            _removeByAudioEngine = true;
            return false;
        }
        if (_streamingSource) {
            alSourceQueueBuffers(_alSource, AudioCache::kQueueBufferCount, _bufferIds);
            // The thread goes on right after the frames the queue buffers hold.
            const uint32_t offset = AudioCache::kQueueBufferCount * _audioCache->queueBufferFrames();
            _rotateBufferThread = std::thread([this, offset] { rotateBufferThread(offset); });
        } else {
            alSourcei(_alSource, AL_BUFFER, static_cast<ALint>(_audioCache->alBufferId()));
        }
        alSourcePlay(_alSource);
    }

    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        audio::printLine("E/AudioPlayer (217): %s:alSourcePlay error code:%x\n",
                         "bool stage2d::experimental::AudioPlayer::play2d()", error);
        _removeByAudioEngine = true;
        return false;
    }
    _ready = true;
    return true;
}

void AudioPlayer::rotateBufferThread(uint32_t offsetFrame) {
    pthread_setname_np(pthread_self(), "audio-stream");
    AudioDecoder decoder;
    std::vector<char> work;
    do {
        if (!decoder.open(_audioCache->fileFullPath.c_str())) {
            break;
        }
        const uint32_t framesPerBuffer = _audioCache->queueBufferFrames();
        const uint32_t bytesPerFrame = decoder.getBytesPerFrame();
        const uint32_t sampleRate = decoder.getSampleRate();
        const float duration = _audioCache->duration();
        work.assign(static_cast<size_t>(framesPerBuffer) * bytesPerFrame, 0);
        if (offsetFrame != 0) {
            decoder.seek(offsetFrame);
        }
        bool needToExitThread = false;
        while (!_isDestroyed) {
            ALint state = 0;
            alGetSourcei(_alSource, AL_SOURCE_STATE, &state);
            if (state == AL_PLAYING) {
                ALint processed = 0;
                alGetSourcei(_alSource, AL_BUFFERS_PROCESSED, &processed);
                while (processed-- > 0) {
                    // exchange takes the request and clears it in one step, so a request is not
                    // served twice. A position of 1.5 s at 48000 Hz seeks to frame 72000.
                    const bool seeked = _timeDirty.exchange(false);
                    if (seeked) {
                        decoder.seek(static_cast<uint32_t>(_currentTime.load() * static_cast<float>(sampleRate)));
                    }
                    // The position moves past the finished buffer as it leaves the queue.
                    const auto passBuffer = [&] {
                        // After a seek the position is already the one setTime stored, so adding
                        // the finished buffer's length would overshoot it.
                        if (seeked) {
                            return;
                        }
                        // With a duration of 10 s and the position at 9.95 s, a 0.1 s buffer gives
                        // 10.05 s, which becomes 0 when looping and 10 otherwise.
                        float time = _currentTime.load() + AudioCache::kQueueBufferSeconds;
                        if (time > duration) {
                            time = _loop ? 0.0f : duration;
                        }
                        _currentTime = time;
                    };
                    uint32_t framesRead = decoder.readFull(framesPerBuffer, work.data());
                    if (framesRead == 0) {
                        if (_loop) {
                            decoder.seek(0);
                            framesRead = decoder.readFull(framesPerBuffer, work.data());
                        } else {
                            std::lock_guard<std::mutex> queueLock(_queueMutex);
                            passBuffer();
                            // The break leaves only the loop over processed buffers; the flag ends
                            // the outer loop below.
                            needToExitThread = true;
                            break;
                        }
                    }
                    std::lock_guard<std::mutex> queueLock(_queueMutex);
                    passBuffer();
                    ALuint buffer = 0;
                    alSourceUnqueueBuffers(_alSource, 1, &buffer);
                    alBufferData(buffer, _audioCache->format(), work.data(),
                                 static_cast<ALsizei>(framesRead * bytesPerFrame), static_cast<ALsizei>(sampleRate));
                    alSourceQueueBuffers(_alSource, 1, &buffer);
                }
            }
            // destroy raises its flag under this mutex, so its notify cannot fall between the test
            // and the wait. The wait of 75 ms is shorter than one 0.1 s buffer.
            std::unique_lock<std::mutex> lock(_sleepMutex);
            if (needToExitThread || _isDestroyed) {
                break;
            }
            _sleepCondition.wait_for(lock, std::chrono::milliseconds(75));
        }
    } while (false);
    decoder.close();
    _threadExited = true;
}

float AudioPlayer::streamedTime() {
    std::lock_guard<std::mutex> queueLock(_queueMutex);
    ALint offset = 0;
    alGetSourcei(_alSource, AL_SAMPLE_OFFSET, &offset);
    alGetError();
    const float rate = static_cast<float>(_audioCache->sampleRate());
    const float duration = _audioCache->duration();
    float time = _currentTime.load() + (rate > 0.0f ? static_cast<float>(offset) / rate : 0.0f);
    // A position of 9.9 s plus an offset of 12000 samples at 48000 Hz is 10.15 s; in a 10 s file
    // that reads as 0.15 s when looping and as 10 s otherwise.
    if (time >= duration && duration > 0.0f) {
        time = _loop ? std::fmod(time, duration) : duration;
    }
    return time;
}

void AudioPlayer::destroy() {
    {
        std::lock_guard<std::mutex> sleepLock(_sleepMutex);
        if (_isDestroyed) {
            return;
        }
        _isDestroyed = true;
    }
    // Waits for a play2d in progress (on a worker), which sees the flag.
    { std::lock_guard<std::mutex> playLock(_play2dMutex); }
    _sleepCondition.notify_all();
    if (_rotateBufferThread.joinable()) {
        _rotateBufferThread.join();
    }
    alSourceStop(_alSource);
    alSourcei(_alSource, AL_BUFFER, 0);
    alGetError();
    _removeByAudioEngine = true;
    _ready = false;
}

bool AudioPlayer::setLoop(bool loop) {
    if (_isDestroyed) {
        return false;
    }
    _loop = loop;
    return true;
}

bool AudioPlayer::setTime(float time) {
    // The negated comparison also turns away NaN, which a plain time < 0 would let through.
    if (_isDestroyed || !(time >= 0.0f) || _audioCache == nullptr || time >= _audioCache->duration()) {
        return false;
    }
    // The position is stored before the flag is raised, so the thread that sees the flag reads the
    // new position.
    _currentTime = time;
    _timeDirty = true;
    return true;
}

}  // namespace stage2d::experimental
