/*
 * Keeps the main-thread bookkeeping of playing sounds and forwards the playback itself to an
 * AudioEngineImpl. One shared state holds the records by audio id, the ids by file path and the
 * profiles: play2d checks the limits, gets an id from the implementation and enters it in them,
 * and dropAudio takes it out again. lazyInit makes the implementation and end deletes it; records
 * exist only in between, so a method that has found a record uses the implementation without a
 * null check. Changes go to the implementation first and then into the record.
 */
#include "audio/AudioEngine.h"

#include "audio/AudioEngineImpl.h"
#include "audio/AudioWorkerPool.h"
#include "foundation/base/GameClock.h"
#include "foundation/base/Log.h"
#include "platform/FileUtils.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <new>
#include <optional>
#include <unordered_map>

namespace stage2d::experimental {

namespace {
// A minDelay has to exceed this before play2d looks at the clock: 0.001 is enforced, 0.0001 is
// not.
constexpr double kDelayPrecision = 0.0001;
constexpr int kWorkerThreads = 4;
}  // namespace

// A profile's limits with what is needed to enforce them. Records point here with raw pointers, so
// a helper must outlive them: named ones stay in their map, and end deletes the default one only
// after the records are gone.
struct AudioEngine::ProfileHelper {
    AudioProfile profile;
    // The length of this list is what play2d compares with maxInstances, so an id left behind
    // would take up a slot for good.
    std::list<int> audioIDs;
    // The last play's reading of the game clock, for the profile's minimum delay.
    std::optional<GameClock::Mark> lastPlay;
};

struct AudioEngine::AudioInfo {
    // An unordered_map keeps its keys in place through a rehash, so this stays good until the
    // path's entry is erased.
    const std::string* filePath = nullptr;  // the key of its pathAudioIds entry
    // Null when the sound was played without a profile before a default profile existed.
    ProfileHelper* profileHelper = nullptr;
    float volume = 1.0f;
    bool loop = false;
    // Filled in by getDuration; while it is TIME_UNKNOWN the next call asks the implementation
    // again.
    float duration = TIME_UNKNOWN;
    // Stays INITIALIZING until the implementation calls markPlaying.
    AudioState state = AudioState::INITIALIZING;
};

namespace {

// What the static methods share. No lock guards it, so worker threads must not reach it directly.
struct EngineState {
    std::unordered_map<int, AudioEngine::AudioInfo*> audioRecords;  // owned
    std::unordered_map<std::string, std::list<int>> pathAudioIds;
    std::unordered_map<std::string, std::unique_ptr<AudioEngine::ProfileHelper>> namedProfiles;
    AudioEngine::ProfileHelper* defaultProfile = nullptr;  // owned
    AudioEngineImpl* impl = nullptr;
    AudioWorkerPool* pool = nullptr;
    int maxInstances = AudioEngine::kMaxAudioInstances;
    bool enabled = true;
};

// Built on the first call, so it is ready even for a caller that runs during static
// initialization.
EngineState& engine() {
    static EngineState state;
    return state;
}

// Volumes are clamped to 0..1; a value that is not a number becomes 1.0 (as
// the simple audio engine does) instead of reaching OpenAL.
float clampVolume(float volume) {
    if (std::isnan(volume)) {
        return 1.0f;
    }
    return volume < 0.0f ? 0.0f : (volume > 1.0f ? 1.0f : volume);
}

// The pointer is good only until the record is erased, so it is looked up again on each call and
// not kept.
AudioEngine::AudioInfo* record(int audioID) {
    auto& records = engine().audioRecords;
    const auto found = records.find(audioID);
    return found == records.end() ? nullptr : found->second;
}

// Deletes the record alone. The profile and path lists are found through the record, so dropAudio
// clears the id from those first.
void eraseRecord(int audioID) {
    auto& records = engine().audioRecords;
    const auto found = records.find(audioID);
    if (found != records.end()) {
        delete found->second;
        records.erase(found);
    }
}

}  // namespace

// Makes whatever is missing, so it can be called before each play. A failed init leaves the
// pointer null and the next call starts afresh; a pool that could not be allocated is also tried
// again, but does not make the call fail.
bool AudioEngine::lazyInit() {
    EngineState& state = engine();
    if (state.impl == nullptr) {
        state.impl = new (std::nothrow) AudioEngineImpl();
        if (state.impl == nullptr) {
            return false;
        }
        if (!state.impl->init()) {
            delete state.impl;
            state.impl = nullptr;
            return false;
        }
    }
    if (state.pool == nullptr) {
        state.pool = new (std::nothrow) AudioWorkerPool(kWorkerThreads);
    }
    return true;
}

void AudioEngine::end() {
    EngineState& state = engine();
    // Every player is stopped and its streaming thread joined before the
    // workers and the implementation go, so nothing is left running and no
    // record keeps pointing at the deleted default profile.
    stopAll();
    // The workers go before the implementation because their decoding tasks belong to caches that
    // it owns.
    delete state.pool;
    state.pool = nullptr;
    delete state.impl;
    state.impl = nullptr;
    for (auto& entry : state.audioRecords) {
        delete entry.second;
    }
    state.audioRecords.clear();
    state.pathAudioIds.clear();
    // Named profiles keep their limits and last play time, so a minimum delay can still refuse a
    // play after a restart.
    delete state.defaultProfile;
    state.defaultProfile = nullptr;
}

// A refused play enters no id anywhere, but the limits passed for a named profile are stored even
// then.
int AudioEngine::play2d(const std::string& filePath, bool loop, float volume, const AudioProfile* profile) {
    EngineState& state = engine();
    if (!state.enabled || !lazyInit() || !FileUtils::getInstance()->isFileExist(filePath)) {
        return INVALID_AUDIO_ID;
    }
    ProfileHelper* helper = nullptr;
    // The default profile is recognised by its address; a copy of it is filed under its name like
    // any other profile.
    if (profile != nullptr && (state.defaultProfile == nullptr || profile != &state.defaultProfile->profile)) {
        auto& named = state.namedProfiles[profile->name];
        if (named == nullptr) {
            named = std::make_unique<ProfileHelper>();
        }
        // The latest limits replace the stored ones and also count the sounds already playing
        // under that name. A pointer obtained from getProfile may be passed back in; it then
        // copies onto itself.
        named->profile = *profile;
        helper = named.get();
    } else {
        // Still null if getDefaultProfile has not been called, and then no profile limit applies.
        helper = state.defaultProfile;
    }

    if (static_cast<int>(state.audioRecords.size()) >= state.maxInstances) {
        log("Fail to play %s cause by limited max instance of AudioEngine", filePath.c_str());
        return INVALID_AUDIO_ID;
    }
    if (helper != nullptr) {
        // With maxInstances 2 and two ids listed, a third play is refused until one of them is
        // dropped.
        if (helper->profile.maxInstances != 0 && helper->audioIDs.size() >= helper->profile.maxInstances) {
            log("Fail to play %s cause by limited max instance of AudioProfile", filePath.c_str());
            return INVALID_AUDIO_ID;
        }
        if (helper->profile.minDelay > kDelayPrecision) {
            // With a minDelay of 0.5, a play exactly 0.5 s after the last one is still refused and
            // one after 0.6 s passes. The first play has no earlier mark and passes too.
            if (helper->lastPlay && std::chrono::duration<double>(GameClock::mark().since(*helper->lastPlay)).count() <=
                                        helper->profile.minDelay) {
                log("Fail to play %s cause by limited minimum delay", filePath.c_str());
                return INVALID_AUDIO_ID;
            }
        }
    }

    volume = clampVolume(volume);
    const int audioID = state.impl->play2d(filePath, loop, volume);
    if (audioID == INVALID_AUDIO_ID) {
        return INVALID_AUDIO_ID;
    }
    // Finds the path's list or makes an empty one; the record below points at the key stored here,
    // not at the caller's string.
    const auto path = state.pathAudioIds.try_emplace(filePath).first;
    path->second.push_back(audioID);
    auto* info = new AudioInfo();
    info->filePath = &path->first;
    info->volume = volume;
    info->loop = loop;
    info->profileHelper = helper;
    if (helper != nullptr) {
        // Set only once the implementation has given an id, so refused plays do not prolong the
        // delay.
        helper->lastPlay = GameClock::mark();
        helper->audioIDs.push_back(audioID);
    }
    // Frees a record that might still be filed under this id, which the assignment below would
    // otherwise leak.
    eraseRecord(audioID);
    state.audioRecords[audioID] = info;
    return audioID;
}

void AudioEngine::setLoop(int audioID, bool loop) {
    AudioInfo* info = record(audioID);
    if (info != nullptr && info->loop != loop) {
        engine().impl->setLoop(audioID, loop);
        info->loop = loop;
    }
}

bool AudioEngine::isLoop(int audioID) {
    if (AudioInfo* info = record(audioID)) {
        return info->loop;
    }
    log("AudioEngine::isLoop-->The audio instance %d is non-existent", audioID);
    return false;
}

void AudioEngine::setVolume(int audioID, float volume) {
    AudioInfo* info = record(audioID);
    if (info == nullptr) {
        return;
    }
    volume = clampVolume(volume);
    // Compared after clamping: 1.5 for a sound already at 1.0 changes nothing and makes no OpenAL
    // call.
    if (info->volume != volume) {
        engine().impl->setVolume(audioID, volume);
        info->volume = volume;
    }
}

float AudioEngine::getVolume(int audioID) {
    if (AudioInfo* info = record(audioID)) {
        return info->volume;
    }
    log("AudioEngine::getVolume-->The audio instance %d is non-existent", audioID);
    return 0.0f;
}

void AudioEngine::pause(int audioID) {
    AudioInfo* info = record(audioID);
    // A sound that is still loading or already paused is left as it is.
    if (info != nullptr && info->state == AudioState::PLAYING) {
        engine().impl->pause(audioID);
        info->state = AudioState::PAUSED;
    }
}

void AudioEngine::pauseAll() {
    for (auto& entry : engine().audioRecords) {
        if (entry.second->state == AudioState::PLAYING) {
            engine().impl->pause(entry.first);
            entry.second->state = AudioState::PAUSED;
        }
    }
}

void AudioEngine::resume(int audioID) {
    AudioInfo* info = record(audioID);
    if (info != nullptr && info->state == AudioState::PAUSED) {
        engine().impl->resume(audioID);
        info->state = AudioState::PLAYING;
    }
}

// Also resumes sounds that were paused one by one before a pauseAll, as the record does not tell
// the two apart.
void AudioEngine::resumeAll() {
    for (auto& entry : engine().audioRecords) {
        if (entry.second->state == AudioState::PAUSED) {
            engine().impl->resume(entry.first);
            entry.second->state = AudioState::PLAYING;
        }
    }
}

// The record goes at once, while the player is only destroyed here and deleted by a later update,
// whose own dropAudio then finds nothing to do.
void AudioEngine::stop(int audioID) {
    if (record(audioID) != nullptr) {
        engine().impl->stop(audioID);
        dropAudio(audioID);
    }
}

void AudioEngine::removeFromProfile(int audioID) {
    AudioInfo* info = record(audioID);
    if (info != nullptr && info->profileHelper != nullptr) {
        info->profileHelper->audioIDs.remove(audioID);
    }
}

void AudioEngine::stopAll() {
    EngineState& state = engine();
    if (state.impl == nullptr) {
        return;
    }
    state.impl->stopAll();
    // dropAudio is not used here because it would erase from the map being walked.
    for (auto& entry : state.audioRecords) {
        if (entry.second->profileHelper != nullptr) {
            entry.second->profileHelper->audioIDs.remove(entry.first);
        }
        delete entry.second;
    }
    state.audioRecords.clear();
    state.pathAudioIds.clear();
}

// Does nothing for an unknown id, so both stop and the implementation's update may call it for the
// same sound.
void AudioEngine::dropAudio(int audioID) {
    AudioInfo* info = record(audioID);
    if (info == nullptr) {
        return;
    }
    removeFromProfile(audioID);
    auto path = engine().pathAudioIds.find(*info->filePath);
    if (path != engine().pathAudioIds.end()) {
        path->second.remove(audioID);
        // An emptied entry stays, as the path's key may still name a record
        // being made; uncache erases it.
    }
    eraseRecord(audioID);
}

bool AudioEngine::setCurrentTime(int audioID, float sec) {
    AudioInfo* info = record(audioID);
    if (info == nullptr || info->state == AudioState::INITIALIZING) {
        return false;
    }
    return engine().impl->setCurrentTime(audioID, sec);
}

float AudioEngine::getCurrentTime(int audioID) {
    AudioInfo* info = record(audioID);
    if (info == nullptr || info->state == AudioState::INITIALIZING) {
        return 0.0f;
    }
    return engine().impl->getCurrentTime(audioID);
}

float AudioEngine::getDuration(int audioID) {
    AudioInfo* info = record(audioID);
    if (info == nullptr || info->state == AudioState::INITIALIZING) {
        return TIME_UNKNOWN;
    }
    // The implementation answers TIME_UNKNOWN until the player is ready; a real duration is asked
    // for once and then kept.
    if (info->duration == TIME_UNKNOWN) {
        info->duration = engine().impl->getDuration(audioID);
    }
    return info->duration;
}

AudioEngine::AudioState AudioEngine::getState(int audioID) {
    AudioInfo* info = record(audioID);
    // ERROR also covers ids that have ended or been stopped, since their records are gone.
    return info == nullptr ? AudioState::ERROR : info->state;
}

void AudioEngine::setFinishCallback(int audioID, const std::function<void(int, const std::string&)>& callback) {
    if (record(audioID) != nullptr) {
        // The callback is kept by the player and not in the record, so it goes away with the
        // player.
        engine().impl->setFinishCallback(audioID, callback);
    }
}

int AudioEngine::getMaxAudioInstance() { return engine().maxInstances; }

bool AudioEngine::setMaxAudioInstance(int maxInstances) {
    if (maxInstances > 0 && maxInstances <= kMaxAudioInstances) {
        // Lowering the limit below the number now playing stops nothing; new plays are refused
        // until enough sounds have gone.
        engine().maxInstances = maxInstances;
        return true;
    }
    return false;
}

void AudioEngine::uncache(const std::string& filePath) {
    EngineState& state = engine();
    const auto path = state.pathAudioIds.find(filePath);
    if (path != state.pathAudioIds.end()) {
        // Walks a copy, so nothing done while stopping a sound can disturb the loop.
        const std::list<int> ids = path->second;
        for (int audioID : ids) {
            state.impl->stop(audioID);
            if (record(audioID) != nullptr) {
                removeFromProfile(audioID);
                eraseRecord(audioID);
            }
        }
        // Erased after the records, which point at this entry's key.
        state.pathAudioIds.erase(filePath);
    }
    if (state.impl != nullptr) {
        state.impl->uncache(filePath);
    }
}

void AudioEngine::uncacheAll() {
    if (engine().impl == nullptr) {
        return;
    }
    // Sounds are stopped first because their players point at the caches about to be deleted.
    stopAll();
    engine().impl->uncacheAll();
}

// Leads to the live profile, so limits changed through it count from the next play.
AudioProfile* AudioEngine::getProfile(int audioID) {
    AudioInfo* info = record(audioID);
    return info != nullptr && info->profileHelper != nullptr ? &info->profileHelper->profile : nullptr;
}

AudioProfile* AudioEngine::getProfile(const std::string& profileName) {
    const auto found = engine().namedProfiles.find(profileName);
    return found == engine().namedProfiles.end() ? nullptr : &found->second->profile;
}

// Creating the default profile affects later plays: from then on those without a profile share its
// limits. end deletes it, so the pointer must be fetched again afterwards.
AudioProfile* AudioEngine::getDefaultProfile() {
    EngineState& state = engine();
    if (state.defaultProfile == nullptr) {
        state.defaultProfile = new (std::nothrow) ProfileHelper();
    }
    return state.defaultProfile == nullptr ? nullptr : &state.defaultProfile->profile;
}

void AudioEngine::preload(const std::string& filePath, std::function<void(bool)> callback) {
    if (!engine().enabled) {
        if (callback) {
            callback(false);
        }
        return;
    }
    if (!lazyInit()) {
        // Without an implementation nothing will ever report: say no now.
        if (callback) {
            callback(false);
        }
        return;
    }
    if (FileUtils::getInstance()->isFileExist(filePath)) {
        engine().impl->preload(filePath, std::move(callback));
    } else if (callback) {
        callback(false);
    }
}

// Counts records, so paused and still loading sounds are included.
int AudioEngine::getPlayingAudioCount() { return static_cast<int>(engine().audioRecords.size()); }

void AudioEngine::setEnabled(bool isEnabled) {
    if (engine().enabled == isEnabled) {
        return;
    }
    engine().enabled = isEnabled;
    // Enabling again does not bring back the sounds stopped here.
    if (!isEnabled) {
        stopAll();
    }
}

bool AudioEngine::isEnabled() { return engine().enabled; }

// A task that arrives without an implementation or a pool is dropped without being run.
void AudioEngine::queueTask(std::function<void()> task) {
    if (engine().impl != nullptr && engine().pool != nullptr) {
        engine().pool->addTask(std::move(task));
    }
}

void AudioEngine::markPlaying(int audioID) {
    // The sound may have been stopped between the worker's post and this call; then there is no
    // record to mark.
    if (AudioInfo* info = record(audioID)) {
        info->state = AudioState::PLAYING;
    }
}

std::string AudioEngine::filePathOf(int audioID) {
    AudioInfo* info = record(audioID);
    // Returns a copy, which stays usable after dropAudio has deleted the record.
    return info != nullptr ? *info->filePath : std::string();
}

}  // namespace stage2d::experimental
