/*
 * Plays short sounds by handing OpenAL buffers to a pool of sources. Loading fills an entry of the
 * buffer table under the buffer-load mutex, on the caller's thread or the loader's. A play looks
 * up its buffer under the same mutex, takes a source from a group in rotation, sets it up and
 * starts it. A CDSoundSource instead reserves its source through a lock bit in the group's list.
 * Gains are stored as asked and scaled by the master gain on their way to OpenAL, so volume and
 * mute changes can be reapplied to the whole pool.
 */
#include "audio/CDSoundEngine.h"

#include "audio/AudioDataReaders.h"
#include "audio/AudioNotifications.h"
#include "audio/CDSoundSource.h"
#include "audio/OpenALContext.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <pthread.h>

#include <cstdlib>

namespace stage2d {

namespace {
// Shared by all engines of the process and read only while an engine starts.
bool s_mixerRateSet = false;
float s_mixerRate = 44100.0f;

// A paused source counts as not playing. If the query fails, state normally stays 0 and the answer
// is false.
bool isPlaying(ALuint source) {
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}
}  // namespace

void CDSoundEngine::setMixerSampleRate(float rate) {
    s_mixerRateSet = true;
    s_mixerRate = rate;
}

CDSoundEngine::CDSoundEngine() {
    _asynchLoadProgress = 0.0f;
    // The table needs its size before initOpenAL(), which creates a buffer name for each entry.
    _buffers.resize(CD_BUFFER_TABLE_START);
    if (initOpenAL()) {
        const int total = _sourceTotal;
        // Until groups are defined, group 0 holds the whole pool.
        setUpSourceGroups(&total, 1);
        _functioning = true;
        _mute = false;
        _enabled = true;
        testGetGain();
    } else {
        _functioning = false;
    }
}

CDSoundEngine::~CDSoundEngine() {
    // The loader thread works on this object's table and mutex, so it must end before anything is
    // torn down.
    joinLoader();
    if (_context == nullptr) {
        return;
    }
    stopAllSounds();
    freeSourceGroups();
    for (int i = 0; i < _sourceTotal; ++i) {
        if (_sources[i].usable) {
            // OpenAL refuses to delete a buffer that is still attached to a source, so sources let
            // go of theirs before the buffers are deleted below.
            alSourcei(_sources[i].sourceId, AL_BUFFER, 0);
            alDeleteSources(1, &_sources[i].sourceId);
            _lastErrorCode = alGetError();
        }
    }
    for (auto& buffer : _buffers) {
        alDeleteBuffers(1, &buffer.bufferId);
    }
    _buffers.clear();
    // Comes last because the deletions above need the context. It balances the acquire() in
    // initOpenAL().
    audio::OpenALContext::release();
    _context = nullptr;
}

bool CDSoundEngine::initOpenAL() {
    _context = nullptr;
    if (!s_mixerRateSet) {
        s_mixerRate = 44100.0f;
    }
    CDSetMixerOutputRate(s_mixerRate);
    _context = audio::OpenALContext::acquire();
    if (_context == nullptr) {
        // No device, or a device without a context: no sources, not functioning.
        return false;
    }
    generateBuffers(0, static_cast<int>(_buffers.size()) - 1);
    generateSources();
    alGetError();
    if (_sourceTotal == 0) {
        audio::OpenALContext::release();
        _context = nullptr;
        return false;
    }
    return true;
}

// Finds out how many sources the device grants by creating them one at a time until one fails or
// the table is full. The usable sources therefore fill the indices from 0 to _sourceTotal - 1
// without gaps.
void CDSoundEngine::generateSources() {
    _sourceTotal = 0;
    // OpenAL keeps an error until it is read; an old one would look like a failure of the first
    // source.
    alGetError();
    while (_sourceTotal < CD_MAX_SOURCES) {
        SourceInfo& info = _sources[_sourceTotal];
        alGenSources(1, &info.sourceId);
        if (alGetError() != AL_NO_ERROR) {
            info.sourceId = 0;
            info.usable = false;
            break;
        }
        alSourcei(info.sourceId, AL_BUFFER, 0);
        if (alGetError() != AL_NO_ERROR) {
            alDeleteSources(1, &info.sourceId);
            info.sourceId = 0;
            break;
        }
        info.usable = true;
        ++_sourceTotal;
    }
    for (int i = 0; i < CD_MAX_SOURCES; ++i) {
        _sources[i].attachedBufferId = 0;
        if (i >= _sourceTotal) {
            _sources[i].usable = false;
        }
    }
}

// Both indices are inclusive. An entry whose name could not be created is marked failed, and a
// later load tries again through unloadBufferLocked().
void CDSoundEngine::generateBuffers(int startIndex, int endIndex) {
    if (_buffers.empty()) {
        return;
    }
    alGetError();
    for (int i = startIndex; i <= endIndex; ++i) {
        alGenBuffers(1, &_buffers[i].bufferId);
        _buffers[i].bufferState = alGetError() != AL_NO_ERROR ? 2 : 0;
    }
}

// Runs with the buffer-load mutex held. Growing may move the entries, so references into the table
// must be taken afterwards. If memory runs out, the old table stays as it was.
bool CDSoundEngine::resizeBuffers(int increment) {
    const int oldTotal = static_cast<int>(_buffers.size());
    try {
        _buffers.resize(static_cast<size_t>(oldTotal + increment));
    } catch (...) {
        return false;
    }
    generateBuffers(oldTotal, oldTotal + increment - 1);
    return true;
}

int CDSoundEngine::bufferTotal() const {
    // The loader thread may be growing the table at this moment.
    std::lock_guard<std::recursive_mutex> lock(_bufferLoadMutex);
    return static_cast<int>(_buffers.size());
}

void CDSoundEngine::testGetGain() {
    const ALuint source = _sources[0].sourceId;
    // Zero is written first so that reading back 0.7 proves the second write took effect. Source 0
    // exists here because initOpenAL() fails without sources.
    alSourcef(source, AL_GAIN, 0.0f);
    alSourcef(source, AL_GAIN, 0.7f);
    ALfloat value = 0.0f;
    alGetSourcef(source, AL_GAIN, &value);
    _getGainWorks = value == 0.7f;
    alSourcef(source, AL_GAIN, 1.0f);
}

bool CDSoundEngine::loadBufferFromData(int soundId, const void* soundData, int format, int size, int freq) {
    std::lock_guard<std::recursive_mutex> lock(_bufferLoadMutex);
    if (soundId < 0 || !_functioning) {
        return false;
    }
    const int total = static_cast<int>(_buffers.size());
    if (soundId >= total) {
        const int missing = soundId - total + 1;
        // Rounds the growth up to whole steps: with 64 entries, id 85 lacks 22, which becomes 32,
        // so the table grows to 96.
        const int increment = (missing + CD_BUFFER_TABLE_STEP - 1) / CD_BUFFER_TABLE_STEP * CD_BUFFER_TABLE_STEP;
        if (!resizeBuffers(increment)) {
            return false;
        }
    }
    BufferInfo& entry = _buffers[soundId];
    if (soundData == nullptr) {
        // A sound loaded earlier under this id also stops being playable through playSound().
        entry.bufferState = 2;
        return false;
    }
    // OpenAL refuses new data for a buffer in use by a source. Unloading stops and detaches those
    // sources and gives the entry a fresh name; a failed entry gets its retry the same way.
    if (entry.bufferState != 0 && !unloadBufferLocked(soundId)) {
        return false;
    }
    alBufferData(entry.bufferId, format, soundData, size, freq);
    const int error = alGetError();
    _lastErrorCode = error;
    if (error != AL_NO_ERROR) {
        entry.bufferState = 2;
        return false;
    }
    entry.format = format;
    entry.sizeInBytes = size;
    entry.frequencyInHertz = freq;
    entry.bufferState = 1;
    return true;
}

// Reads the file before the buffer-load mutex is taken, so plays on the main thread do not wait
// for the reading. An empty resolved path leaves the entry untouched, while null data marks it
// failed.
bool CDSoundEngine::loadBuffer(int soundId, const std::string& filePath) {
    const std::string path = CDUtilities::fullPathFromRelativePath(filePath);
    if (path.empty()) {
        return false;
    }
    uint32_t size = 0;
    int format = 0;
    int frequency = 0;
    void* data = CDReadAudioData(path, &size, &format, &frequency);
    const bool loaded = loadBufferFromData(soundId, data, format, static_cast<int>(size), frequency);
    // alBufferData() has made its own copy, so the data can go whether or not the load worked.
    std::free(data);
    return loaded;
}

void CDSoundEngine::loadBuffersAsynchronously(std::vector<CDBufferLoadRequest> requests) {
    std::lock_guard<std::mutex> lock(_asynchStartMutex);
    // Blocks the caller until the previous batch has finished; batches never overlap.
    joinLoader();
    _asynchLoadProgress = 0.0f;
    _loader = std::thread([this, requests = std::move(requests)] {
        // Linux limits thread names to 15 characters.
        pthread_setname_np(pthread_self(), "audio-loader");
        _asynchLoadProgress = 0.0f;
        if (!requests.empty()) {
            const float step = 1.0f / static_cast<float>(requests.size());
            for (const auto& request : requests) {
                // The result is ignored: a failed load still advances the progress, and its entry
                // has to be checked with validateBufferId().
                loadBuffer(request.soundId, request.filePath);
                _asynchLoadProgress = _asynchLoadProgress.load() + step;
            }
        }
        // Adding up the steps can miss 1 through rounding, so the exact value is set, and before
        // the post so that listeners see it.
        _asynchLoadProgress = 1.0f;
        audio::AudioNotifications::post("kCDN_AsynchLoadComplete");
    });
}

// Must not be reached from the loader thread itself, since a thread cannot join itself. That rules
// out starting a new batch directly from code that runs on that thread.
void CDSoundEngine::joinLoader() {
    if (_loader.joinable()) {
        _loader.join();
    }
}

bool CDSoundEngine::unloadBuffer(int soundId) {
    std::lock_guard<std::recursive_mutex> lock(_bufferLoadMutex);
    return unloadBufferLocked(soundId);
}

// The caller holds the buffer-load mutex. The entry's buffer is deleted and replaced by a new
// empty one, so the OpenAL name may change and should not be kept across an unload.
bool CDSoundEngine::unloadBufferLocked(int soundId) {
    if (soundId < 0 || soundId >= static_cast<int>(_buffers.size())) {
        return false;
    }
    BufferInfo& entry = _buffers[soundId];
    for (int i = 0; i < _sourceTotal; ++i) {
        SourceInfo& source = _sources[i];
        if (source.usable && source.attachedBufferId == entry.bufferId) {
            alSourceStop(source.sourceId);
            _lastErrorCode = alGetError();
            alSourcei(source.sourceId, AL_BUFFER, 0);
            // If the source cannot let go, its record stays, and the deletion below fails and
            // marks the entry failed.
            if (alGetError() == AL_NO_ERROR) {
                source.attachedBufferId = 0;
            }
        }
    }
    alDeleteBuffers(1, &entry.bufferId);
    if (alGetError() != AL_NO_ERROR) {
        entry.bufferState = 2;
        return false;
    }
    alGenBuffers(1, &entry.bufferId);
    if (alGetError() != AL_NO_ERROR) {
        entry.bufferState = 2;
        return false;
    }
    entry.bufferState = 0;
    return true;
}

// Callers such as playSound() already hold the mutex, which is why it has to be recursive.
bool CDSoundEngine::validateBufferId(int soundId) {
    std::lock_guard<std::recursive_mutex> lock(_bufferLoadMutex);
    return soundId >= 0 && soundId < static_cast<int>(_buffers.size()) && _buffers[soundId].bufferState == 1;
}

// Gives -1 for a sound that is not loaded and 0 for an unknown format or a zero frequency. The
// factor is one over the bytes per sample frame: 176400 bytes of 16-bit stereo at 44100 Hz give 4
// x 0.25 = 1 second.
float CDSoundEngine::bufferDurationInSeconds(int soundId) {
    std::lock_guard<std::recursive_mutex> lock(_bufferLoadMutex);
    if (!validateBufferId(soundId)) {
        return -1.0f;
    }
    const BufferInfo& entry = _buffers[soundId];
    float factor = 0.0f;
    switch (entry.format) {
        case AL_FORMAT_MONO8:
            factor = 1.0f;
            break;
        case AL_FORMAT_MONO16:
        case AL_FORMAT_STEREO8:
            factor = 0.5f;
            break;
        case AL_FORMAT_STEREO16:
            factor = 0.25f;
            break;
        default:
            factor = 0.0f;
            break;
    }
    if (entry.frequencyInHertz == 0) {
        return 0.0f;
    }
    return static_cast<float>(entry.sizeInBytes) / static_cast<float>(entry.frequencyInHertz) * factor;
}

int CDSoundEngine::bufferSizeInBytes(int soundId) {
    std::lock_guard<std::recursive_mutex> lock(_bufferLoadMutex);
    return validateBufferId(soundId) ? _buffers[soundId].sizeInBytes : -1;
}

int CDSoundEngine::bufferFrequencyInHertz(int soundId) {
    std::lock_guard<std::recursive_mutex> lock(_bufferLoadMutex);
    return validateBufferId(soundId) ? _buffers[soundId].frequencyInHertz : -1;
}

bool CDSoundEngine::validGroup(int sourceGroupId) const {
    return sourceGroupId >= 0 && sourceGroupId < static_cast<int>(_groups.size());
}

uint32_t CDSoundEngine::playSound(int soundId, int sourceGroupId, float pitch, float pan, float gain, bool loop) {
    ALuint buffer = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(_bufferLoadMutex);
        // The group's enabled flag means silenced, so true refuses the play. A bad group id passes
        // this test and ends as CD_NO_FREE_SOURCE below.
        if (!_enabled || !_functioning || !validateBufferId(soundId) ||
            (validGroup(sourceGroupId) && _groups[sourceGroupId].enabled)) {
            return CD_PLAY_REFUSED;
        }
        buffer = _buffers[soundId].bufferId;
    }
    // The group's rotation moves on here, even if the start fails later.
    const int sourceIndex = getSourceIndexForSourceGroup(sourceGroupId);
    if (sourceIndex == static_cast<int>(CD_NO_FREE_SOURCE)) {
        return CD_NO_FREE_SOURCE;
    }
    const ALuint source = _sources[sourceIndex].sourceId;
    alGetError();
    // In an interruptible group the chosen source may still be playing, and OpenAL does not accept
    // a new buffer for a playing source.
    if (isPlaying(source)) {
        alSourceStop(source);
    }
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcef(source, AL_PITCH, pitch);
    alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    // Kept unscaled so that applyMasterGain() can work from it later: 0.5 with a master gain of
    // 0.8 plays at 0.4.
    _sources[sourceIndex].gain = gain;
    alSourcef(source, AL_GAIN, gain * effectiveMasterGain());
    // Pan is the x coordinate of the source. OpenAL positions only mono buffers, so stereo sounds
    // are not panned.
    alSource3f(source, AL_POSITION, pan, 0.0f, 0.0f);
    // Drops errors from the settings above, so the result depends on alSourcePlay() alone.
    alGetError();
    alSourcePlay(source);
    const int error = alGetError();
    _lastErrorCode = error;
    if (error == AL_NO_ERROR) {
        // unloadBufferLocked() finds the sources it has to stop by this name.
        _sources[sourceIndex].attachedBufferId = buffer;
        // The name belongs to the source, not to this play: once the source is reused, a kept name
        // controls the newer sound.
        return source;
    }
    if (alcGetCurrentContext() == nullptr) {
        audio::AudioNotifications::post("kCDN_BadAlContext");
    }
    return CD_NO_FREE_SOURCE;
}

// Takes an OpenAL source name as returned by playSound(), not an index into the pool. An error
// from an unknown name is discarded.
void CDSoundEngine::stopSound(uint32_t sourceId) {
    if (_functioning) {
        alSourceStop(sourceId);
        alGetError();
    }
}

void CDSoundEngine::pauseSound(uint32_t sourceId) {
    if (_functioning) {
        alSourcePause(sourceId);
        alGetError();
    }
}

void CDSoundEngine::resumeSound(uint32_t sourceId) {
    if (!_functioning) {
        return;
    }
    ALint state = 0;
    alGetSourcei(sourceId, AL_SOURCE_STATE, &state);
    // alSourcePlay() would restart a playing source from the beginning and start a stopped one.
    if (state == AL_PAUSED) {
        alSourcePlay(sourceId);
    }
    alGetError();
}

void CDSoundEngine::stopAllSounds() {
    for (int i = 0; i < _sourceTotal; ++i) {
        if (_sources[i].usable) {
            alSourceStop(_sources[i].sourceId);
        }
    }
    alGetError();
}

// Pausing has no effect on sources that are not playing, so resumeAllSounds() will not start idle
// ones.
void CDSoundEngine::pauseAllSounds() {
    for (int i = 0; i < _sourceTotal; ++i) {
        if (_sources[i].usable) {
            alSourcePause(_sources[i].sourceId);
        }
    }
    alGetError();
}

// Also resumes sources paused one by one with pauseSound(); who paused them is not recorded.
void CDSoundEngine::resumeAllSounds() {
    for (int i = 0; i < _sourceTotal; ++i) {
        if (_sources[i].usable) {
            ALint state = 0;
            alGetSourcei(_sources[i].sourceId, AL_SOURCE_STATE, &state);
            if (state == AL_PAUSED) {
                alSourcePlay(_sources[i].sourceId);
            }
        }
    }
    alGetError();
}

void CDSoundEngine::stopSourceGroup(int sourceGroupId) {
    if (!_functioning || !validGroup(sourceGroupId)) {
        return;
    }
    // Shifting out the lock bit leaves the pool index. Locked sources are stopped too.
    for (int status : _groups[sourceGroupId].sourceStatuses) {
        alSourceStop(_sources[status >> 1].sourceId);
    }
    alGetError();
}

// Hands out consecutive ranges: counts of 8 and 24 give sources 0-7 and 8-31. It does not check
// the sum against the pool, so callers must pass counts that fit.
bool CDSoundEngine::setUpSourceGroups(const int* counts, int total) {
    if (total < 0) {
        return false;
    }
    // Silenced and non-interruptible flags return to false, so they must be set again after groups
    // are redefined.
    _groups.assign(static_cast<size_t>(total), SourceGroup{});
    int offset = 0;
    for (int i = 0; i < total; ++i) {
        SourceGroup& group = _groups[i];
        const int count = counts[i] < 0 ? 0 : counts[i];
        group.sourceStatuses.resize(static_cast<size_t>(count));
        for (int j = 0; j < count; ++j) {
            // The low bit starts as unlocked: source 3 is stored as 6 and becomes 7 when locked.
            group.sourceStatuses[j] = (offset + j) << 1;
        }
        offset += count;
    }
    return true;
}

void CDSoundEngine::freeSourceGroups() { _groups.clear(); }

void CDSoundEngine::redefineSourceGroups(const int* counts, int total) {
    if (!_groups.empty()) {
        stopAllSounds();
        freeSourceGroups();
    }
    // More slots than usable sources would address sources that do not exist:
    // such a definition is cut to the usable sources.
    std::vector<int> bounded(counts, counts + (total > 0 ? total : 0));
    // Earlier groups are served first: with 32 sources, counts of 20, 20 and 5 become 20, 12 and
    // 0. An empty group stays valid but has no source to give.
    int remaining = _sourceTotal;
    for (int& count : bounded) {
        count = count < 0 ? 0 : (count > remaining ? remaining : count);
        remaining -= count;
    }
    setUpSourceGroups(bounded.data(), static_cast<int>(bounded.size()));
}

void CDSoundEngine::defineSourceGroups(const int* counts, int total) { redefineSourceGroups(counts, total); }

void CDSoundEngine::defineSourceGroups(const std::vector<int>& counts) {
    redefineSourceGroups(counts.data(), static_cast<int>(counts.size()));
}

void CDSoundEngine::setSourceGroupNonInterruptible(int sourceGroupId, bool isNonInterruptible) {
    if (validGroup(sourceGroupId)) {
        _groups[sourceGroupId].nonInterruptible = isNonInterruptible;
    }
}

void CDSoundEngine::setSourceGroupEnabled(int sourceGroupId, bool silenced) {
    if (!validGroup(sourceGroupId)) {
        return;
    }
    _groups[sourceGroupId].enabled = silenced;
    // Lifting the silence does not restart the sounds stopped here.
    if (silenced) {
        stopSourceGroup(sourceGroupId);
    }
}

// True means the group is silenced; an unknown group gives false.
bool CDSoundEngine::sourceGroupEnabled(int sourceGroupId) const {
    return validGroup(sourceGroupId) && _groups[sourceGroupId].enabled;
}

// Searches the group once around from startIndex: with 4 slots and a start of 2 it tries 2, 3, 0,
// 1. Locked slots are skipped, and playing ones too if the group is non-interruptible; otherwise
// the next unlocked slot is taken even in mid-sound.
int CDSoundEngine::getSourceIndexForSourceGroup(int sourceGroupId) {
    if (!validGroup(sourceGroupId) || _groups[sourceGroupId].sourceStatuses.empty()) {
        return static_cast<int>(CD_NO_FREE_SOURCE);
    }
    SourceGroup& group = _groups[sourceGroupId];
    const int count = static_cast<int>(group.sourceStatuses.size());
    group.currentIndex = group.startIndex;
    do {
        const int status = group.sourceStatuses[group.currentIndex];
        const bool locked = (status & 1) != 0;
        const int index = status >> 1;
        if (!locked && (!group.nonInterruptible || !isPlaying(_sources[index].sourceId))) {
            // The next search begins after the chosen slot, which spreads plays over the group
            // before a source is reused.
            group.startIndex = (group.currentIndex + 1) % count;
            return index;
        }
        group.currentIndex = (group.currentIndex + 1) % count;
    } while (group.currentIndex != group.startIndex);
    return static_cast<int>(CD_NO_FREE_SOURCE);
}

// The ranges of groups do not overlap, so the first match is the only one. A source outside every
// group has no lock bit to change.
void CDSoundEngine::lockSource(int sourceIndex, bool lock) {
    for (auto& group : _groups) {
        for (int& status : group.sourceStatuses) {
            if ((status >> 1) == sourceIndex) {
                status = lock ? (status | 1) : (status & ~1);
                return;
            }
        }
    }
}

uint32_t CDSoundEngine::sourceName(int sourceIndex) const {
    return sourceIndex >= 0 && sourceIndex < CD_MAX_SOURCES ? _sources[sourceIndex].sourceId : 0;
}

std::unique_ptr<CDSoundSource> CDSoundEngine::soundSourceForSound(int soundId, int sourceGroupId) {
    if (!_functioning) {
        return nullptr;
    }
    const int sourceIndex = getSourceIndexForSourceGroup(sourceGroupId);
    if (sourceIndex == static_cast<int>(CD_NO_FREE_SOURCE)) {
        return nullptr;
    }
    auto source = std::make_unique<CDSoundSource>(_sources[sourceIndex].sourceId, sourceIndex, this);
    // Must precede the attach, so that the slot is already reserved when the object is set up.
    lockSource(sourceIndex, true);
    if (!soundSourceAttachToBuffer(source.get(), soundId)) {
        return nullptr;  // the source's destruction unlocks the slot
    }
    // An OpenAL source keeps the settings of its last sound, so they are put back to neutral.
    source->setPitch(1.0f);
    source->setPan(0.0f);
    source->setGain(1.0f);
    source->setLooping(false);
    return source;
}

bool CDSoundEngine::soundSourceAttachToBuffer(CDSoundSource* source, int soundId) {
    ALuint buffer = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(_bufferLoadMutex);
        if (soundId < 0 || soundId >= static_cast<int>(_buffers.size())) {
            return false;
        }
        buffer = _buffers[soundId].bufferId;
    }
    const ALuint name = source->sourceId();
    if (isPlaying(name)) {
        alSourceStop(name);
    }
    // Clears older errors so that the check below sees only the attach.
    alGetError();
    alSourcei(name, AL_BUFFER, static_cast<ALint>(buffer));
    const int error = alGetError();
    if (error != AL_NO_ERROR) {
        _lastErrorCode = error;
        return false;
    }
    // Recorded only after success, for unloadBufferLocked() to detach this source when the sound
    // is unloaded.
    _sources[source->sourceIndex()].attachedBufferId = buffer;
    source->storeSoundId(soundId);
    return true;
}

void CDSoundEngine::soundSourcePreRelease(CDSoundSource* source) { lockSource(source->sourceIndex(), false); }

float CDSoundEngine::masterGain() const { return _masterGain; }

void CDSoundEngine::applyMasterGain() {
    for (int i = 0; i < _sourceTotal; ++i) {
        if (_sources[i].usable) {
            alSourcef(_sources[i].sourceId, AL_GAIN, _sources[i].gain * effectiveMasterGain());
        }
    }
    alGetError();
}

void CDSoundEngine::setMasterGain(float gain) {
    _masterGain = gain;
    // While muted the new value is only stored; setMute(false) applies it.
    if (!_mute) {
        applyMasterGain();
    }
}

void CDSoundEngine::setMute(bool mute) {
    if (mute == _mute) {
        return;
    }
    // Must change before applyMasterGain(), which reads it through effectiveMasterGain().
    _mute = mute;
    applyMasterGain();
}

void CDSoundEngine::setSourceGain(int sourceIndex, float gain) {
    if (sourceIndex < 0 || sourceIndex >= _sourceTotal) {
        return;
    }
    // Stored even while muted: OpenAL then gets 0, and unmuting brings this gain back.
    _sources[sourceIndex].gain = gain;
    alSourcef(_sources[sourceIndex].sourceId, AL_GAIN, gain * effectiveMasterGain());
}

// Returns the gain as asked, without the master gain or mute.
float CDSoundEngine::sourceGain(int sourceIndex) const {
    return sourceIndex >= 0 && sourceIndex < _sourceTotal ? _sources[sourceIndex].gain : 0.0f;
}

void CDSoundEngine::setEnabled(bool enabled) {
    if (enabled == _enabled) {
        return;
    }
    _enabled = enabled;
    // Enabling again only lets playSound() work; stopped sounds stay stopped.
    if (!enabled) {
        stopAllSounds();
    }
}

}  // namespace stage2d
