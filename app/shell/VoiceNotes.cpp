/*
 * Records, saves and plays voice notes. Samples gather in _samples through update() while
 * _recording is set; once the source stops at the limit or on request, _recorded marks a take that
 * stopRecord has still to encode. Encoding goes to the private file, whose bytes are then read
 * back and written to the target path. Playback is separate: a whole file is decoded into one
 * OpenAL buffer on one source, and a zero name means there is none.
 */
#include "app/shell/VoiceNotes.h"

#include <AL/al.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/shell/VoiceCodec.h"
#include "audio/OpenALContext.h"
#include "foundation/base/Log.h"

namespace stage2d {

namespace {

std::string temporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && folder[0] != '\0' ? folder : "/tmp";
}

// A new file only this user can read, made exclusively: no other program
// can have put a file or a link there first.
std::string makePrivateFile(const std::string& folder, const std::string& stem) {
    // mkostemp needs the six X's at the end and overwrites them in place, so afterwards name holds
    // the real path. The empty file stays on disk for the caller to remove.
    std::string name = folder + "/" + stem + "-XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return "";
    ::close(fd);
    return name;
}

bool readWhole(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Written beside the target, then renamed over it.
bool writeAtomically(const std::string& path, const std::string& bytes) {
    const std::filesystem::path target(path);
    // The temporary file must share the target's folder, because a rename cannot cross file
    // systems. For "notes/a.m4a" it is "notes/.a.m4a-" plus six characters; a bare file name uses
    // the current folder.
    const std::string folder = target.has_parent_path() ? target.parent_path().string() : ".";
    const std::string aside = makePrivateFile(folder, "." + target.filename().string());
    if (aside.empty()) return false;
    std::ofstream out(aside, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing first flushes the last bytes, so the test below also catches a disk that filled up
    // late.
    out.close();
    if (!out || std::rename(aside.c_str(), path.c_str()) != 0) {
        std::remove(aside.c_str());
        return false;
    }
    return true;
}

}  // namespace

VoiceNotes::VoiceNotes(std::unique_ptr<VoiceCaptureSource> source, Music music)
    : _source(std::move(source)), _music(std::move(music)) {}

VoiceNotes::~VoiceNotes() {
    if (_recording && _source) _source->stop();
    stopPlayback();
    if (_contextHeld) audio::OpenALContext::release();
    if (!_recordingFile.empty()) std::remove(_recordingFile.c_str());
}

void VoiceNotes::startRecord(const std::string& path) {
    _targetPath = path;
    // Starting again during a recording drops the earlier take without encoding it.
    if (_recording && _source) _source->stop();
    _recording = false;
    _recorded = false;
    _samples.clear();
    if (_source && _source->start(kSampleRate)) {
        if (_music.pause) _music.pause();
        _recording = true;
    } else {
        log("voice: no capture device");
    }
}

void VoiceNotes::update() {
    if (!_recording) return;
    _source->read(_samples);
    // 8,000 samples times 30 seconds is 240,000. The last read may overshoot this, so the excess
    // is cut off.
    const std::size_t limit = static_cast<std::size_t>(kSampleRate) * kLongestSeconds;
    if (_samples.size() >= limit) {
        // The recorder stops by itself at its limit; stopRecord still copies.
        _samples.resize(limit);
        _source->stop();
        _recording = false;
        _recorded = true;
    }
}

void VoiceNotes::stopRecord() {
    if (_recording) {
        // Fetches what was captured since the last frame. This may reach the limit and stop the
        // source itself, hence the second test.
        update();
        if (_recording) {
            _source->stop();
            _recording = false;
            _recorded = true;
        }
    }
    if (_recorded) {
        // Cleared first, so a second stopRecord does not save the same take again.
        _recorded = false;
        if (_recordingFile.empty()) _recordingFile = makePrivateFile(temporaryFolder(), "RecordedFile");
        std::string bytes;
        if (!_recordingFile.empty() && encodeVoiceFile(_samples, kSampleRate, _recordingFile) &&
            readWhole(_recordingFile, bytes) && !_targetPath.empty()) {
            writeAtomically(_targetPath, bytes);
        }
    }
    if (_music.resume) _music.resume();
}

void VoiceNotes::stopPlayback() {
    // The source goes first: OpenAL refuses to delete a buffer that is still attached to one.
    if (_alSource != 0) {
        alSourceStop(_alSource);
        alDeleteSources(1, &_alSource);
        _alSource = 0;
    }
    if (_alBuffer != 0) {
        alDeleteBuffers(1, &_alBuffer);
        _alBuffer = 0;
    }
}

void VoiceNotes::playVoice(const std::string& url) {
    stopPlayback();
    // Only a file URL names a file; nothing is escaped or guessed.
    static const std::string kScheme = "file://";
    if (url.rfind(kScheme, 0) != 0) return;
    VoiceSamples voice;
    if (!decodeVoiceFile(url.substr(kScheme.size()), voice) || voice.samples.empty() || voice.channels > 2) return;
    // Acquired at the first playback and held until the destructor; a failed attempt is repeated
    // at the next call.
    if (!_contextHeld) _contextHeld = audio::OpenALContext::acquire() != nullptr;
    if (!_contextHeld) return;
    audio::OpenALContext::makeCurrent();
    alGenBuffers(1, &_alBuffer);
    alBufferData(_alBuffer, voice.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, voice.samples.data(),
                 static_cast<ALsizei>(voice.samples.size() * sizeof(int16_t)), voice.sampleRate);
    alGenSources(1, &_alSource);
    alSourcei(_alSource, AL_BUFFER, static_cast<ALint>(_alBuffer));
    alSourcei(_alSource, AL_LOOPING, AL_FALSE);
    alSourcef(_alSource, AL_GAIN, 1.0f);
    alSourcePlay(_alSource);
}

bool VoiceNotes::isVoicePlaying() const {
    // A note that has played to its end keeps its source until the next playVoice or the
    // destructor, so the state must be asked for.
    if (_alSource == 0) return false;
    ALint state = AL_STOPPED;
    alGetSourcei(_alSource, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

}  // namespace stage2d
