#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace stage2d::experimental {

// The decoded form of one audio file for the audio engine: a short file whole,
// as 16-bit PCM in one OpenAL buffer; a long one (more than 1 MiB of PCM) as
// its first 0.3 s in three queue buffers, from which a streaming player goes
// on decoding. Filled by readDataTask on a worker thread.
//
// OpenAL Soft has no static-buffer extension, so a short file is decoded
// whole and then copied into its buffer; it becomes ready once that is done
// (rather than after its first 0.3 s), and the PCM is freed at once.
//
// Listeners: play callbacks (players waiting to start; run on the worker
// thread that finished, or at once when the cache is already ready or
// failed) and load callbacks (preload completions; run on the main thread
// through the engine's scheduler, each once).
//
// Lifetime: owned by the engine implementation, destroyed on the main thread.
// Destruction waits for a read task that has started; a task that has not
// started sees the shared control record marked destroyed and does nothing,
// and one that is never run (its pool went first) is not waited for.
class AudioCache {
public:
    static constexpr int kQueueBufferCount = 3;
    static constexpr float kQueueBufferSeconds = 0.1f;
    static constexpr uint32_t kPcmCacheLimit = 1048576;

    enum class State { INITIAL = 0, LOADING = 1, READY = 2, FAILED = 3 };

    // Shared with queued tasks and main-thread functions so that none of them
    // touches a destroyed cache.
    struct Control {
        std::mutex mutex;
        std::condition_variable finished;
        bool destroyed = false;
        bool taskStarted = false;
        bool taskFinished = false;
        bool skipped = false;
    };

    AudioCache();
    ~AudioCache();
    AudioCache(const AudioCache&) = delete;
    AudioCache& operator=(const AudioCache&) = delete;

    // The task to queue on a worker: reads the file unless the cache went first.
    std::function<void()> makeReadTask();
    void readDataTask(unsigned int selfId);

    void addPlayCallback(const std::function<void()>& callback);
    void addLoadCallback(const std::function<void(bool)>& callback);

    State state() const;
    int format() const { return _format; }
    uint32_t sampleRate() const { return _sampleRate; }
    float duration() const { return _duration; }
    uint32_t totalFrames() const { return _totalFrames; }
    uint32_t framesRead() const { return _framesRead; }
    unsigned int alBufferId() const { return _alBufferId; }
    bool isStreamed() const { return _queBufferFrames > 0; }
    uint32_t queueBufferFrames() const { return _queBufferFrames; }
    const char* queueBuffer(int index) const { return _queBuffers[index].data(); }
    int queueBufferSize(int index) const { return static_cast<int>(_queBuffers[index].size()); }
    unsigned int id() const { return _id; }
    bool isDestroyed() const;
    bool isLoadingFinished() const;
    bool isSkipped() const;
    // What the cache shares with its queued task, which keeps it past the
    // cache's end: there a task run late says whether it skipped its work.
    std::weak_ptr<const Control> controlRecord() const { return _control; }

    std::string fileFullPath;

private:
    void invokePlayCallbacks();
    void invokeLoadCallbacks();

    int _format = -1;
    uint32_t _sampleRate = 0;
    float _duration = 0.0f;
    uint32_t _totalFrames = 0;
    uint32_t _framesRead = 0;
    unsigned int _alBufferId = 0xFFFFFFFF;
    std::vector<char> _queBuffers[kQueueBufferCount];
    uint32_t _queBufferFrames = 0;

    std::mutex _playCallbackMutex;
    std::vector<std::function<void()>> _playCallbacks;
    std::vector<std::function<void(bool)>> _loadCallbacks;  // main thread only

    mutable std::mutex _stateMutex;
    State _state = State::INITIAL;

    std::shared_ptr<Control> _control;
    unsigned int _id;
};

}  // namespace stage2d::experimental
