/*
 * Plays sounds on a fixed set of OpenAL sources, with one AudioPlayer for each sound and one
 * AudioCache for each file path. play2d reserves a source, files a player under a new id and adds
 * a callback to the cache; when loading is over, _play2d starts the player, possibly on a worker
 * thread. A scheduled update polls the players, deletes those that ended or were stopped and frees
 * their sources. _threadMutex guards the player map, which workers also read; the caches, source
 * flags and id counter are left to the main thread.
 */
#include "audio/AudioEngineImpl.h"

#include "audio/AudioCache.h"
#include "audio/AudioEngine.h"
#include "audio/AudioLog.h"
#include "audio/AudioPlayer.h"
#include "audio/AudioScheduler.h"
#include "audio/OpenALContext.h"
#include "core/base/EngineThreadQueue.h"
#include "core/base/Scheduler.h"
#include "platform/FileUtils.h"

#include <AL/al.h>

#include <vector>

namespace stage2d::experimental {

namespace {
// Names the scheduled update together with this object, so schedule and unschedule must both use
// it.
const char* const kUpdateKey = "AudioEngine::update";
}  // namespace

AudioEngineImpl::AudioEngineImpl() = default;

// Also runs after a failed init, so each resource is released only if its flag or pointer shows
// that it was obtained. The alive flag is cleared first: queued posts and an update still on the
// stack hold their own reference to it and read it after this object is gone.
AudioEngineImpl::~AudioEngineImpl() {
    *_alive = false;
    if (_scheduler != nullptr) {
        _scheduler->unschedule(kUpdateKey, this);
    }
    // Players still registered are stopped and deleted here, their streaming
    // threads joined, before their caches and sources go.
    std::vector<AudioPlayer*> players;
    {
        // Copied out so that destroy runs without the lock, as in stopAll. Here the map is emptied
        // too, because no update will follow to do it.
        std::lock_guard<std::mutex> lock(_threadMutex);
        for (auto& entry : _audioPlayers) {
            players.push_back(entry.second);
        }
        _audioPlayers.clear();
    }
    for (AudioPlayer* player : players) {
        player->destroy();
    }
    // Destroying a cache waits for its running decoding task, whose play
    // callbacks find no player any more.
    _audioCaches.clear();
    for (AudioPlayer* player : players) {
        delete player;
    }
    // Deleting sources needs a current OpenAL context, so this comes before the context is
    // released.
    if (_sourcesMade) {
        alDeleteSources(kMaxSources, _alSources);
    }
    if (_holdsContext) {
        audio::OpenALContext::release();
    }
    // Matches the retain in init, which kept the scheduler alive for the unschedule above.
    if (_scheduler != nullptr) {
        _scheduler->release();
    }
}

// On failure nothing is undone here: lazyInit deletes the object and the destructor releases what
// was obtained.
bool AudioEngineImpl::init() {
    if (audio::OpenALContext::acquire() == nullptr) {
        return false;
    }
    _holdsContext = true;
    // OpenAL holds an error until it is read, so an older one would be taken for a failure of
    // alGenSources.
    alGetError();
    alGenSources(kMaxSources, _alSources);
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        audio::printLine("E/AudioEngine-inl.mm (242): %s:generating sources failed! error = %x\n",
                         "bool stage2d::experimental::AudioEngineImpl::init()", error);
        return false;
    }
    _sourcesMade = true;
    // The flags are indexed by the name OpenAL gave the source, not by its position in _alSources.
    for (unsigned int source : _alSources) {
        _alSourceUsed[source] = false;
    }
    _scheduler = audio::scheduler();
    // Without a scheduler init still succeeds, and play2d then starts no update.
    if (_scheduler != nullptr) {
        _scheduler->retain();
    }
    audio::printLine("I/AudioEngine-inl.mm (314): OpenAL was initialized successfully!");
    return true;
}

// The first request for a path creates its cache and queues the decoding; later ones share it. The
// key is the path as given, so two spellings of one file are decoded separately. The returned
// pointer is good until the path is uncached.
AudioCache* AudioEngineImpl::preload(const std::string& filePath, std::function<void(bool)> callback) {
    auto found = _audioCaches.find(filePath);
    if (found == _audioCaches.end()) {
        auto cache = std::make_unique<AudioCache>();
        // Set before the task is queued, since a worker may pick the task up at once.
        cache->fileFullPath = FileUtils::getInstance()->fullPathForFilename(filePath);
        AudioEngine::queueTask(cache->makeReadTask());
        // Only the unique_ptr moves into the map; the cache keeps its address, so a task already
        // running on it is not disturbed.
        found = _audioCaches.emplace(filePath, std::move(cache)).first;
    }
    if (callback) {
        found->second->addLoadCallback(callback);
    }
    return found->second.get();
}

// Returns once the player is registered, before the file need be decoded. An id therefore means
// that a source was free, not that the sound will be heard; a refused play uses up no id.
int AudioEngineImpl::play2d(const std::string& filePath, bool loop, float volume) {
    if (!_holdsContext) {
        return AudioEngine::INVALID_AUDIO_ID;
    }
    unsigned int source = 0;
    if (!freeSource(source)) {
        // Sounds stopped since the last update still hold their sources
        // (stop() destroys a player at once, the update deletes it up to
        // 0.05 s later) while the engine already counts them gone.
        reclaimStoppedSources();
        if (!freeSource(source)) {
            return AudioEngine::INVALID_AUDIO_ID;
        }
    }
    auto* player = new (std::nothrow) AudioPlayer();
    if (player == nullptr) {
        return AudioEngine::INVALID_AUDIO_ID;
    }
    // The player is set up completely before it enters the map, because from then on a worker may
    // find it.
    player->setSource(source);
    player->setLoopBeforeStart(loop);
    player->volume = volume;
    AudioCache* cache = preload(filePath, nullptr);
    player->setCache(cache);
    const int audioID = _currentAudioID;
    {
        std::lock_guard<std::mutex> lock(_threadMutex);
        _audioPlayers[audioID] = player;
    }
    // Stays set until the player is deleted, not just until the sound stops.
    _alSourceUsed[source] = true;
    // The callback may run as soon as it is added, so the player has to be in the map by now. It
    // carries the id instead of the player, which may be deleted before the file has loaded.
    cache->addPlayCallback([this, cache, audioID] { _play2d(cache, audioID); });
    // _lazyInitLoop is true while no update is scheduled: the first sound starts the 0.05 s
    // polling, and update sets the flag again when no player is left.
    if (_lazyInitLoop && _scheduler != nullptr) {
        _lazyInitLoop = false;
        _scheduler->schedule([this](float dt) { update(dt); }, this, 0.05f, false, kUpdateKey);
    }
    ++_currentAudioID;
    return audioID;
}

void AudioEngineImpl::_play2d(AudioCache* cache, int audioID) {
    if (cache->isDestroyed() || cache->state() != AudioCache::State::READY) {
        audio::printLine("D/AudioEngine-inl.mm (423): AudioEngineImpl::_play2d, cache was destroyed or not ready!");
        std::lock_guard<std::mutex> lock(_threadMutex);
        const auto found = _audioPlayers.find(audioID);
        if (found != _audioPlayers.end()) {
            // Only marked here: this may be a worker thread, and the record and source flag are
            // for the main thread to clear in the next update.
            found->second->markRemovable();
        }
        return;
    }
    // Held across the player's play2d. Update and reclaimStoppedSources take a player out of the
    // map under this lock before deleting it, so the one found here cannot be deleted while it
    // starts.
    std::lock_guard<std::mutex> lock(_threadMutex);
    const auto found = _audioPlayers.find(audioID);
    if (found != _audioPlayers.end() && found->second->play2d()) {
        // This may run on the cache's loading thread: through the
        // engine-thread queue, which drops it once the game has ended.
        std::shared_ptr<bool> alive = _alive;
        // The engine's records have no lock, so the change is posted to the main thread. The
        // lambda takes the flag and the id but not this, which may be deleted before it runs.
        postToEngineThread([alive, audioID] {
            // Ids start again from 0 in a new implementation: only this one's
            // ids may be marked.
            if (*alive) {
                AudioEngine::markPlaying(audioID);
            }
        });
    }
}

// Only finds a source; the caller marks it as used, so a play that fails in between leaves it
// free.
bool AudioEngineImpl::freeSource(unsigned int& source) {
    for (unsigned int candidate : _alSources) {
        if (!_alSourceUsed[candidate]) {
            source = candidate;
            return true;
        }
    }
    return false;
}

// Does the update's cleaning at once for players already removable: with every source taken and
// two sounds just stopped, two sources come free and the waiting play gets one.
void AudioEngineImpl::reclaimStoppedSources() {
    std::vector<std::pair<int, AudioPlayer*>> stopped;
    {
        std::lock_guard<std::mutex> lock(_threadMutex);
        for (auto entry = _audioPlayers.begin(); entry != _audioPlayers.end();) {
            if (entry->second->isRemovable()) {
                stopped.emplace_back(*entry);
                entry = _audioPlayers.erase(entry);
            } else {
                ++entry;
            }
        }
    }
    // As the update removes them: a removed player has no end to report.
    for (const auto& [audioID, player] : stopped) {
        // A sound stopped through the engine has no record any more, but one whose file failed to
        // load still has.
        AudioEngine::dropAudio(audioID);
        const unsigned int source = player->source();
        delete player;
        // Cleared after the delete, so the source is not offered again while its old player still
        // exists.
        _alSourceUsed[source] = false;
    }
}

// The lock covers the lookup only. The pointer stays good for main-thread callers because players
// are deleted on that thread alone.
AudioPlayer* AudioEngineImpl::findPlayer(int audioID) {
    std::lock_guard<std::mutex> lock(_threadMutex);
    const auto found = _audioPlayers.find(audioID);
    return found == _audioPlayers.end() ? nullptr : found->second;
}

int AudioEngineImpl::playerCount() {
    std::lock_guard<std::mutex> lock(_threadMutex);
    return static_cast<int>(_audioPlayers.size());
}

void AudioEngineImpl::setVolume(int audioID, float volume) {
    AudioPlayer* player = findPlayer(audioID);
    if (player == nullptr) {
        return;
    }
    // Kept on the player even before it is ready, so a volume set during loading is not lost.
    player->volume = volume;
    if (player->isReady()) {
        alSourcef(player->source(), AL_GAIN, volume);
        const ALenum error = alGetError();
        if (error != AL_NO_ERROR) {
            audio::printLine("E/AudioEngine-inl.mm (442): %s: audio id = %d, error = %x\n",
                             "void stage2d::experimental::AudioEngineImpl::setVolume(int, float)", audioID, error);
        }
    }
}

void AudioEngineImpl::setLoop(int audioID, bool loop) {
    AudioPlayer* player = findPlayer(audioID);
    if (player == nullptr) {
        return;
    }
    // Three cases: a player not yet ready just notes the wish, a streaming one does the looping
    // itself, and the rest use AL_LOOPING. That flag repeats the buffers on the source, which for
    // a streamed sound are only part of the file.
    if (!player->isReady()) {
        player->setLoopBeforeStart(loop);
        return;
    }
    if (player->isStreaming()) {
        player->setLoop(loop);
        return;
    }
    alSourcei(player->source(), AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        audio::printLine("E/AudioEngine-inl.mm (463): %s: audio id = %d, error = %x\n",
                         "void stage2d::experimental::AudioEngineImpl::setLoop(int, bool)", audioID, error);
    }
}

bool AudioEngineImpl::pause(int audioID) {
    AudioPlayer* player = findPlayer(audioID);
    if (player == nullptr) {
        return false;
    }
    alSourcePause(player->source());
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        audio::printLine("E/AudioEngine-inl.mm (480): %s: audio id = %d, error = %x\n",
                         "bool stage2d::experimental::AudioEngineImpl::pause(int)", audioID, error);
        return false;
    }
    return true;
}

bool AudioEngineImpl::resume(int audioID) {
    AudioPlayer* player = findPlayer(audioID);
    if (player == nullptr) {
        return false;
    }
    // Continues a paused source where it stopped but would restart a playing one from the
    // beginning; the engine calls this only for PAUSED records.
    alSourcePlay(player->source());
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        audio::printLine("E/AudioEngine-inl.mm (494): %s: audio id = %d, error = %x\n",
                         "bool stage2d::experimental::AudioEngineImpl::resume(int)", audioID, error);
        return false;
    }
    return true;
}

// The player stays in the map with its source taken until update or reclaimStoppedSources removes
// it.
void AudioEngineImpl::stop(int audioID) {
    if (AudioPlayer* player = findPlayer(audioID)) {
        player->destroy();
    }
}

void AudioEngineImpl::stopAll() {
    std::vector<AudioPlayer*> players;
    {
        std::lock_guard<std::mutex> lock(_threadMutex);
        for (auto& entry : _audioPlayers) {
            players.push_back(entry.second);
        }
    }
    // Outside the lock: destroy waits for a play2d that a worker runs under it.
    for (AudioPlayer* player : players) {
        player->destroy();
    }
}

float AudioEngineImpl::getDuration(int audioID) {
    AudioPlayer* player = findPlayer(audioID);
    return player != nullptr && player->isReady() ? player->cache()->duration() : AudioEngine::TIME_UNKNOWN;
}

float AudioEngineImpl::getCurrentTime(int audioID) {
    AudioPlayer* player = findPlayer(audioID);
    if (player == nullptr || !player->isReady()) {
        return 0.0f;
    }
    // AL_SEC_OFFSET counts within the buffers queued on the source, so a streaming player keeps
    // its own time.
    if (player->isStreaming()) {
        return player->streamedTime();
    }
    ALfloat seconds = 0.0f;
    alGetSourcef(player->source(), AL_SEC_OFFSET, &seconds);
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        audio::printLine("E/AudioEngine-inl.mm (545): %s, audio id:%d,error code:%x\n",
                         "float stage2d::experimental::AudioEngineImpl::getCurrentTime(int)", audioID, error);
        return 0.0f;
    }
    return seconds;
}

bool AudioEngineImpl::setCurrentTime(int audioID, float time) {
    AudioPlayer* player = findPlayer(audioID);
    if (player == nullptr || !player->isReady()) {
        return false;
    }
    if (player->isStreaming()) {
        return player->setTime(time);
    }
    AudioCache* cache = player->cache();
    // In a partly loaded file only the loaded part can be reached. With 88200 of 441000 frames
    // read at 44100 Hz, 2 s gives 88200 and is accepted, while 3 s gives 132300 and is refused.
    if (cache->framesRead() != cache->totalFrames() &&
        time * static_cast<float>(cache->sampleRate()) > static_cast<float>(cache->framesRead())) {
        audio::printLine("E/AudioEngine-inl.mm (570): %s: audio id = %d\n",
                         "bool stage2d::experimental::AudioEngineImpl::setCurrentTime(int, float)", audioID);
        return false;
    }
    alSourcef(player->source(), AL_SEC_OFFSET, time);
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        audio::printLine("E/AudioEngine-inl.mm (578): %s: audio id = %d, error = %x\n",
                         "bool stage2d::experimental::AudioEngineImpl::setCurrentTime(int, float)", audioID, error);
    }
    return true;
}

void AudioEngineImpl::setFinishCallback(int audioID, const std::function<void(int, const std::string&)>& callback) {
    if (AudioPlayer* player = findPlayer(audioID)) {
        player->finishCallback = callback;
    }
}

// The engine stops the file's players before calling this, as they point at the cache. It can
// block while a running decoding task finishes.
void AudioEngineImpl::uncache(const std::string& filePath) { _audioCaches.erase(filePath); }

void AudioEngineImpl::uncacheAll() { _audioCaches.clear(); }

void AudioEngineImpl::update(float) {
    // A finish callback may end the engine (which deletes this implementation
    // and every player), stop or start sounds, or run this update again: the
    // pass takes the ids it found, looks each one up again, and ends as soon
    // as the implementation is gone.
    const std::shared_ptr<bool> alive = _alive;
    std::vector<int> audioIDs;
    {
        std::lock_guard<std::mutex> lock(_threadMutex);
        audioIDs.reserve(_audioPlayers.size());
        for (const auto& entry : _audioPlayers) {
            audioIDs.push_back(entry.first);
        }
    }
    for (int audioID : audioIDs) {
        AudioPlayer* player = findPlayer(audioID);
        if (player == nullptr) {
            continue;
        }
        ALint state = 0;
        alGetSourcei(player->source(), AL_SOURCE_STATE, &state);
        // A source used before may still read AL_STOPPED from its last sound, so the state counts
        // only once the player is ready.
        const bool endedByItself = player->isReady() && state == AL_STOPPED;
        if (!player->isRemovable() && !endedByItself) {
            continue;
        }
        // A stopped player is removed silently; only a sound that ran to its end reports.
        const bool reportEnd = !player->isRemovable() && endedByItself && player->finishCallback;
        std::string filePath;
        if (reportEnd) {
            // Fetched before dropAudio deletes the record that holds the path.
            filePath = AudioEngine::filePathOf(audioID);
        }
        AudioEngine::dropAudio(audioID);
        {
            std::lock_guard<std::mutex> lock(_threadMutex);
            // Out of the map before the delete, so a worker in _play2d can no longer find the
            // player.
            _audioPlayers.erase(audioID);
        }
        // Copied because the player that holds it is deleted before the call. By then the id is
        // gone and the source free, so the callback can start another sound on it.
        const auto callback = reportEnd ? player->finishCallback : nullptr;
        const unsigned int source = player->source();
        delete player;
        _alSourceUsed[source] = false;
        if (callback) {
            callback(audioID, filePath);
            // Read through the local reference: after a callback that ended the engine, no member
            // may be touched.
            if (!*alive) {
                return;
            }
        }
    }
    // Polling stops when no player is left. A sound started by a callback above keeps the count
    // over zero and the update scheduled.
    if (playerCount() == 0 && !_lazyInitLoop && _scheduler != nullptr) {
        _lazyInitLoop = true;
        _scheduler->unschedule(kUpdateKey, this);
    }
}

}  // namespace stage2d::experimental
