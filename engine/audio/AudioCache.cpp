/*
 * Loads one sound on a worker thread and tells waiting players and preload requests when it is
 * done. makeReadTask wraps readDataTask, which fills either one OpenAL buffer or the queue
 * buffers, then publishes the state and only after that runs the callbacks. _stateMutex guards the
 * state, _playCallbackMutex the players' list, and the mutex in Control the flags the task shares
 * with the destructor. The format, rate and buffer fields have no lock of their own, so another
 * thread must see READY before it reads them.
 */
#include "audio/AudioCache.h"
#include "foundation/base/NumberConversions.h"

#include "audio/AudioDecoder.h"
#include "audio/AudioLimits.h"
#include "audio/AudioLog.h"
#include "core/base/EngineThreadQueue.h"

#include <AL/al.h>

#include <atomic>
#include <cstring>

namespace stage2d::experimental {

namespace {
std::atomic<unsigned int> s_nextCacheId{1};
}  // namespace

AudioCache::AudioCache() : _control(std::make_shared<Control>()), _id(s_nextCacheId++) {}

AudioCache::~AudioCache() {
    {
        std::unique_lock<std::mutex> lock(_control->mutex);
        // Set under the same mutex the task takes before it starts: either the task sees the flag
        // and skips, or taskStarted is already true here and the wait below covers it.
        _control->destroyed = true;
        // A task that started runs to its end (it reads the destroyed flag and
        // cuts its work short); one that has not started never will.
        _control->finished.wait(lock, [this] { return !_control->taskStarted || _control->taskFinished; });
    }
    // 0xFFFFFFFF marks that no buffer is held. The wait above has ended the task's use of this
    // field, so it needs no lock here.
    if (_alBufferId != 0xFFFFFFFF) {
        alDeleteBuffers(1, &_alBufferId);
        _alBufferId = 0xFFFFFFFF;
    }
}

// The task holds its own reference to the control record, because it may run after the cache is
// gone. It must not touch the cache itself until it has seen, under the lock, that destroyed is
// false.
std::function<void()> AudioCache::makeReadTask() {
    std::shared_ptr<Control> control = _control;
    return [this, control] {
        {
            std::lock_guard<std::mutex> lock(control->mutex);
            if (control->destroyed) {
                control->skipped = true;
                return;
            }
            control->taskStarted = true;
        }
        readDataTask(_id);
        {
            // From the moment this flag is visible the destructor may go on and free the cache, so
            // nothing after it uses the cache, only the task's own reference to the record.
            std::lock_guard<std::mutex> lock(control->mutex);
            control->taskFinished = true;
        }
        control->finished.notify_all();
    };
}

AudioCache::State AudioCache::state() const {
    std::lock_guard<std::mutex> lock(_stateMutex);
    return _state;
}

bool AudioCache::isDestroyed() const {
    std::lock_guard<std::mutex> lock(_control->mutex);
    return _control->destroyed;
}

// Set by the wrapper from makeReadTask once readDataTask has returned, so it turns true later than
// READY or FAILED, and stays false when readDataTask is called directly.
bool AudioCache::isLoadingFinished() const {
    std::lock_guard<std::mutex> lock(_control->mutex);
    return _control->taskFinished;
}

bool AudioCache::isSkipped() const {
    std::lock_guard<std::mutex> lock(_control->mutex);
    return _control->skipped;
}

void AudioCache::readDataTask(unsigned int) {
    {
        std::lock_guard<std::mutex> lock(_stateMutex);
        _state = State::LOADING;
    }
    AudioDecoder decoder;
    bool ready = false;
    // Runs once: each break leads to the shared ending below, which closes the decoder, publishes
    // the state and runs the callbacks. ready stays false unless a branch completed.
    do {
        if (!decoder.open(fileFullPath.c_str())) {
            break;
        }
        const uint32_t totalFrames = decoder.getTotalFrames();
        const uint32_t bytesPerFrame = decoder.getBytesPerFrame();
        const uint32_t sampleRate = decoder.getSampleRate();
        const uint32_t channels = decoder.getChannelCount();
        _format = channels > 1 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
        _sampleRate = sampleRate;
        _duration = static_cast<float>(totalFrames) / static_cast<float>(sampleRate);
        _totalFrames = totalFrames;

        // Widened to 64 bits so the product cannot wrap. With 4-byte stereo frames the limit is
        // 262144 frames, about 5.9 s at 44100 Hz; exactly that many still load whole.
        if (static_cast<uint64_t>(totalFrames) * bytesPerFrame > kPcmCacheLimit) {
            // At 44100 Hz this is 4410 frames, or 17640 bytes of stereo for each queue buffer. A
            // count of 0 is refused below, since isStreamed() tells the two forms apart by it.
            _queBufferFrames = static_cast<uint32_t>(stage2d::saturateToInt64(sampleRate * kQueueBufferSeconds));
            if (_queBufferFrames == 0) {
                audio::printLine("E/AudioCache (319): (_queBufferFrames == 0) failed, message: _queBufferFrames == 0");
                break;
            }
            // The buffers take consecutive stretches of the file, so their order is the playing
            // order. readFull fills the rest with silence if the file ends early.
            for (auto& buffer : _queBuffers) {
                buffer.assign(static_cast<size_t>(_queBufferFrames) * bytesPerFrame, 0);
                decoder.readFull(_queBufferFrames, buffer.data());
            }
            ready = true;
            break;
        }

        // Whole file: everything the file holds, including frames beyond its
        // stated length, then one copy into OpenAL.
        std::vector<char> pcm(static_cast<size_t>(totalFrames) * bytesPerFrame);
        uint32_t framesRead = decoder.readFull(totalFrames, pcm.data());
        bool tooLong = false;
        // Only a full read can have more behind it; a short one already met the end. The chunk is
        // 0.3 s, 13230 frames at 44100 Hz, and at least 1 because the decoder refuses a request
        // for 0 frames.
        if (framesRead == totalFrames) {
            const uint32_t chunk = std::max<uint32_t>(1, static_cast<uint32_t>(sampleRate * kQueueBufferSeconds * 3));
            std::vector<char> extra(static_cast<size_t>(chunk) * bytesPerFrame);
            for (;;) {
                // Asked before each chunk, because the destructor blocks the main thread until
                // this task ends.
                if (isDestroyed()) {
                    break;
                }
                const uint32_t got = decoder.read(chunk, extra.data());
                if (got == 0) {
                    break;
                }
                if (static_cast<uint64_t>(framesRead) + got > audio::kMaxWholeDecodeFrames) {
                    // A short header over a long body: no end to what it could take.
                    audio::printLine("E/AudioCache: %s holds more than %llu frames beyond its stated length",
                                     fileFullPath.c_str(),
                                     static_cast<unsigned long long>(audio::kMaxWholeDecodeFrames));
                    tooLong = true;
                    break;
                }
                pcm.insert(pcm.end(), extra.begin(), extra.begin() + static_cast<std::ptrdiff_t>(got) * bytesPerFrame);
                framesRead += got;
                _totalFrames += got;
            }
            // The tail changed the frame count, so the duration is worked out again: 44100 stated
            // frames with 22050 more behind them give 1.5 s, not 1.
            _duration = static_cast<float>(_totalFrames) / static_cast<float>(sampleRate);
        }
        if (tooLong || isDestroyed()) {
            break;
        }
        // Clears an error left by an earlier call, which the check below would otherwise take for
        // its own.
        alGetError();
        ALuint buffer = 0;
        alGenBuffers(1, &buffer);
        ALenum error = alGetError();
        if (error != AL_NO_ERROR) {
            audio::printLine("E/AudioCache (273): %s: attaching audio to buffer fail: %x\n",
                             "void stage2d::experimental::AudioCache::readDataTask(unsigned int)", error);
            break;
        }
        // Stored before the upload, so that a failed upload leaves the id where the ending below
        // finds and deletes it.
        _alBufferId = buffer;
        // Frames missing from a short read stay silent (the block is zeroed).
        alBufferData(buffer, _format, pcm.data(), static_cast<ALsizei>(pcm.size()), static_cast<ALsizei>(sampleRate));
        error = alGetError();
        if (error != AL_NO_ERROR) {
            audio::printLine("E/AudioCache (273): %s: attaching audio to buffer fail: %x\n",
                             "void stage2d::experimental::AudioCache::readDataTask(unsigned int)", error);
            break;
        }
        _framesRead = _totalFrames;
        ready = true;
    } while (false);

    decoder.close();
    {
        // Published before the callbacks run, so that a player asking for the state inside its
        // callback gets the final answer.
        std::lock_guard<std::mutex> lock(_stateMutex);
        _state = ready ? State::READY : State::FAILED;
    }
    if (!ready && _alBufferId != 0xFFFFFFFF) {
        alDeleteBuffers(1, &_alBufferId);
        _alBufferId = 0xFFFFFFFF;
    }
    invokePlayCallbacks();
    invokeLoadCallbacks();
}

void AudioCache::addPlayCallback(const std::function<void()>& callback) {
    // Held across the state check and the push. The worker sets the state before it takes this
    // mutex to empty the list, so a callback is either in the list by then or sees the final state
    // here; none is left behind.
    std::unique_lock<std::mutex> lock(_playCallbackMutex);
    switch (state()) {
        case State::INITIAL:
        case State::LOADING:
            _playCallbacks.push_back(callback);
            break;
        case State::READY:
        case State::FAILED:
            // Released first, so that the callback may add another one without locking this mutex
            // twice.
            lock.unlock();
            callback();
            break;
    }
}

void AudioCache::invokePlayCallbacks() {
    std::vector<std::function<void()>> callbacks;
    {
        std::lock_guard<std::mutex> lock(_playCallbackMutex);
        // Swapped out so that the callbacks run without the lock.
        callbacks.swap(_playCallbacks);
    }
    for (auto& callback : callbacks) {
        callback();
    }
}

// Takes no lock on the list: it is called on the main thread, where the posted function below also
// empties it.
void AudioCache::addLoadCallback(const std::function<void(bool)>& callback) {
    switch (state()) {
        case State::READY:
            callback(true);
            break;
        case State::FAILED:
            callback(false);
            break;
        case State::INITIAL:
        case State::LOADING:
            _loadCallbacks.push_back(callback);
            break;
    }
}

void AudioCache::invokeLoadCallbacks() {
    if (isDestroyed()) {
        return;
    }
    // The loading thread: the callbacks reach the engine thread through its
    // queue (never a scheduler asked for here, which the main thread may be
    // freeing), and are dropped once the game has ended.
    std::shared_ptr<Control> control = _control;
    postToEngineThread([this, control] {
        // Main thread, like the destruction: the flag cannot change under us.
        if (control->destroyed) {
            return;
        }
        const bool ready = state() == State::READY;
        std::vector<std::function<void(bool)>> callbacks;
        // Emptied before the calls, so that each callback runs once and the loop walks a list no
        // callback can change.
        callbacks.swap(_loadCallbacks);
        for (auto& callback : callbacks) {
            callback(ready);
        }
    });
}

}  // namespace stage2d::experimental
