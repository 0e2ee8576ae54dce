#pragma once

#include "foundation/base/Ref.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace stage2d {
class Scheduler;
}

namespace stage2d::experimental {

class AudioCache;
class AudioPlayer;

// Carries out the audio engine's requests with OpenAL: 24 sources made once,
// one decoded cache per file path, one player per audio id, and, while players
// exist, an update on the main thread every 0.05 s that removes finished and
// stopped players and reports natural ends to their finish callbacks.
//
// It runs on the process's shared OpenAL context (see OpenALContext), so the
// simple audio engine can play at the same time. Its teardown stops and
// deletes every player still registered (joining their streaming threads)
// before the caches and the sources go.
//
// A finish callback may end the engine, which deletes this implementation
// while its update is calling the callback: the update ends there.
//
// Threads: main thread, except _play2d, which the caches' play callbacks run
// on worker threads; the players mutex guards the players map.
class AudioEngineImpl : public Ref {
public:
    static constexpr int kMaxSources = 24;

    AudioEngineImpl();
    ~AudioEngineImpl() override;

    bool init();
    int play2d(const std::string& filePath, bool loop, float volume);
    AudioCache* preload(const std::string& filePath, std::function<void(bool)> callback);
    void setVolume(int audioID, float volume);
    void setLoop(int audioID, bool loop);
    bool pause(int audioID);
    bool resume(int audioID);
    void stop(int audioID);
    void stopAll();
    float getDuration(int audioID);
    float getCurrentTime(int audioID);
    bool setCurrentTime(int audioID, float time);
    void setFinishCallback(int audioID, const std::function<void(int, const std::string&)>& callback);
    void uncache(const std::string& filePath);
    void uncacheAll();
    void update(float dt);

    // The cache's play callback (any thread).
    void _play2d(AudioCache* cache, int audioID);

    int playerCount();
    bool isUpdateScheduled() const { return !_lazyInitLoop; }

private:
    AudioPlayer* findPlayer(int audioID);
    // The first source no player holds, if any.
    bool freeSource(unsigned int& source);
    // Deletes the players stopped or failed since the last update and frees
    // their sources, as the update would.
    void reclaimStoppedSources();

    unsigned int _alSources[kMaxSources] = {};
    std::unordered_map<unsigned int, bool> _alSourceUsed;
    std::unordered_map<std::string, std::unique_ptr<AudioCache>> _audioCaches;
    std::unordered_map<int, AudioPlayer*> _audioPlayers;  // owned
    std::mutex _threadMutex;
    bool _lazyInitLoop = true;
    int _currentAudioID = 0;
    bool _holdsContext = false;
    bool _sourcesMade = false;
    Scheduler* _scheduler = nullptr;  // retained
    // Tells main-thread functions queued by workers whether this
    // implementation still exists.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace stage2d::experimental
