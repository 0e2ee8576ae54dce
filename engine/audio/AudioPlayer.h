#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace stage2d::experimental {

class AudioCache;

// One sound of the audio engine on one OpenAL source. A short file plays from
// its cache's buffer; a long one from three buffers queued on the source,
// which a streaming thread of the player's own refills as OpenAL finishes
// them, decoding the rest of the file.
//
// Threads: play2d runs on a worker (the cache's play callback) or the main
// thread; the streaming thread reads the loop flag and the position the main
// thread writes; destroy (main thread) waits for a play2d in progress, stops
// the streaming thread and joins it. Deleting a player destroys it first.
class AudioPlayer {
public:
    AudioPlayer();
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    void setCache(AudioCache* cache) { _audioCache = cache; }
    AudioCache* cache() const { return _audioCache; }
    void setSource(unsigned int source) { _alSource = source; }
    unsigned int source() const { return _alSource; }

    bool play2d();
    // Stops the sound and the streaming thread; safe to call more than once.
    void destroy();
    // False once destroyed.
    bool setLoop(bool loop);
    // Streamed files: the position of the next refilled buffer; accepted from
    // 0 up to (not including) the duration.
    bool setTime(float time);
    float getTime() const { return _currentTime.load(); }
    // Streamed files: where playback is, to the sample: the position of the
    // oldest buffer still queued plus OpenAL's offset into the queue. (The
    // position alone moves a whole buffer, 0.1 s, at a time, and only once the
    // streaming thread has woken to refill it.)
    float streamedTime();

    bool isStreaming() const { return _streamingSource; }
    bool isReady() const { return _ready.load(); }
    bool isRemovable() const { return _removeByAudioEngine.load(); }
    void markRemovable() { _removeByAudioEngine = true; }
    bool isDestroyed() const { return _isDestroyed.load(); }
    bool loop() const { return _loop.load(); }
    bool streamingThreadExited() const { return _threadExited.load(); }

    float volume = 1.0f;
    std::function<void(int, const std::string&)> finishCallback;
    void setLoopBeforeStart(bool loop) { _loop = loop; }
    unsigned int id() const { return _id; }

private:
    void rotateBufferThread(uint32_t offsetFrame);

    AudioCache* _audioCache = nullptr;
    std::atomic<bool> _loop{false};
    std::atomic<bool> _isDestroyed{false};
    std::atomic<bool> _removeByAudioEngine{false};
    std::atomic<bool> _ready{false};
    unsigned int _alSource = 0;
    std::atomic<float> _currentTime{0.0f};
    bool _streamingSource = false;
    unsigned int _bufferIds[3] = {0, 0, 0};
    std::thread _rotateBufferThread;
    std::condition_variable _sleepCondition;
    std::mutex _sleepMutex;
    std::atomic<bool> _timeDirty{false};
    // Held while the streaming thread moves the position past a finished
    // buffer and takes that buffer off the queue, so that streamedTime never
    // sees the one without the other.
    std::mutex _queueMutex;
    std::atomic<bool> _threadExited{false};
    std::mutex _play2dMutex;
    unsigned int _id;
};

}  // namespace stage2d::experimental
