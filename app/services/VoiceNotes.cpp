/*
 * Connects recording and playback to the script module's voice entries. startRecord notes the
 * target, makes the recorder on first use, pauses the music and records; stopRecord ends the
 * recording, writes its bytes to the target and resumes the music. playVoice works independently
 * with a player of its own. installVoiceNotes binds four functions to one shared object.
 */
#include "app/services/VoiceNotes.h"

#include "app/services/OSNative.h"
#include "app/services/VoicePlayer.h"
#include "app/services/VoiceRecorder.h"
#include "audio/CDAudioManager.h"
#include "platform/AtomicFile.h"

namespace stage2d {

VoiceNotes::VoiceNotes(VoiceNotesBackend backend) : _backend(std::move(backend)) {}

// Defined here because the header only declares the recorder and player types, and unique_ptr
// needs them complete to delete them.
VoiceNotes::~VoiceNotes() = default;

void VoiceNotes::startRecord(const std::string& path) {
    _targetPath = path;
    if (!_recorderAsked) {
        // Asked once: a machine without a microphone is not probed again.
        _recorderAsked = true;
        if (_backend.openSource) _recorder = VoiceRecorder::create(_backend.openSource(VoiceRecorder::kSampleRate));
    }
    if (!_recorder) return;
    if (_backend.pauseMusic) _backend.pauseMusic();
    _recorder->record();
}

void VoiceNotes::stopRecord() {
    if (_recorder) {
        // Must come before recordedBytes: stop waits for the worker, which completes the file.
        _recorder->stop();
        const auto bytes = _recorder->recordedBytes();
        if (bytes && !_targetPath.empty()) writeFileAtomically(_targetPath, bytes->data(), bytes->size());
    }
    if (_backend.resumeMusic) _backend.resumeMusic();
}

void VoiceNotes::playVoice(const std::string& url) {
    // The old player goes first, so its sound ends even when the new URL yields no player.
    _player.reset();
    _player = VoicePlayer::create(url);
    if (_player) _player->play();
}

bool VoiceNotes::isVoicePlaying() const { return _player && _player->isPlaying(); }

void installVoiceNotes(OSNativeServices& services) {
    // The audio manager is asked only once it exists: without it no music plays.
    auto manager = [] {
        return CDAudioManager::sharedManagerState() == kAMStateInitialised ? CDAudioManager::sharedManager() : nullptr;
    };
    // Each of the four functions below holds a reference, so the object lives until the last of
    // them is dropped.
    auto notes = std::make_shared<VoiceNotes>(VoiceNotesBackend{
        [](int sampleRate) { return openCaptureDevice(sampleRate); },
        [manager] {
            if (CDAudioManager* m = manager()) m->pauseBackgroundMusic();
        },
        [manager] {
            if (CDAudioManager* m = manager()) m->resumeBackgroundMusic();
        },
    });
    services.startRecord = [notes](const std::string& path) { notes->startRecord(path); };
    services.stopRecord = [notes] { notes->stopRecord(); };
    services.playVoice = [notes](const std::string& url) { notes->playVoice(url); };
    services.isVoicePlaying = [notes] { return notes->isVoicePlaying(); };
}

}  // namespace stage2d
