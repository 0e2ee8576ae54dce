#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/services/VoiceSource.h"

namespace stage2d {

struct OSNativeServices;
class VoicePlayer;
class VoiceRecorder;

// What voice notes use of the rest of the program.
struct VoiceNotesBackend {
    // The capture source, asked once, on the first recording; null: no recorder.
    std::function<std::unique_ptr<VoiceSource>(int sampleRate)> openSource;
    std::function<void()> pauseMusic;
    std::function<void()> resumeMusic;
};

// The scripts' voice notes: one recorder for the process (made on the first
// startRecord and kept), whose recording stopRecord copies to the path the
// last startRecord named; and one player, replaced by each playVoice. The
// background music rests from startRecord to stopRecord. Nothing reports a
// failure: a recorder or player that cannot be made leaves its calls without
// effect. Main thread only.
class VoiceNotes {
public:
    explicit VoiceNotes(VoiceNotesBackend backend);
    ~VoiceNotes();
    VoiceNotes(const VoiceNotes&) = delete;
    VoiceNotes& operator=(const VoiceNotes&) = delete;

    void startRecord(const std::string& path);
    // Copies the recording to the target path atomically (nothing when there
    // is no completed recording), then resumes the music.
    void stopRecord();
    // Plays the file a "file://" URL names, once; any other text plays nothing.
    void playVoice(const std::string& url);
    bool isVoicePlaying() const;

    // The recorder, once made (null before the first startRecord or when it
    // could not be made).
    VoiceRecorder* recorder() const { return _recorder.get(); }

private:
    VoiceNotesBackend _backend;
    std::string _targetPath;
    bool _recorderAsked = false;
    std::unique_ptr<VoiceRecorder> _recorder;
    std::unique_ptr<VoicePlayer> _player;
};

// Puts voice notes on the default capture device and the audio manager's
// background music into the four voice entries of `services`.
void installVoiceNotes(OSNativeServices& services);

}  // namespace stage2d
