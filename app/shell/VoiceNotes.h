#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/VoiceCapture.h"

namespace stage2d {

// The scripts' voice notes: startRecord records from the capture source
// (8,000 Hz mono, at most 30 seconds, the background music paused), and
// stopRecord encodes the recording as AAC in MPEG-4 into a private file of
// the temporary folder (created exclusively) and puts a copy at the path
// startRecord named, atomically (written aside, then renamed), before the
// music resumes. playVoice plays a voice file named by a "file://" URL once
// at full volume, stopping the one before; a text without that scheme (a
// bare path) plays nothing. Main thread only; update() once per frame.
class VoiceNotes {
public:
    static constexpr int kSampleRate = 8000;
    static constexpr int kLongestSeconds = 30;

    struct Music {
        std::function<void()> pause;
        std::function<void()> resume;
    };

    VoiceNotes(std::unique_ptr<VoiceCaptureSource> source, Music music);
    ~VoiceNotes();

    void startRecord(const std::string& path);
    void stopRecord();
    void playVoice(const std::string& url);
    bool isVoicePlaying() const;
    // Takes what the source captured; ends a recording at its limit.
    void update();

    bool isRecording() const { return _recording; }
    // The private file of the last recording (empty before one).
    const std::string& recordingFile() const { return _recordingFile; }

private:
    void stopPlayback();

    std::unique_ptr<VoiceCaptureSource> _source;
    Music _music;
    std::string _targetPath;
    std::string _recordingFile;
    std::vector<int16_t> _samples;
    bool _recording = false;
    bool _recorded = false;
    unsigned _alSource = 0;
    unsigned _alBuffer = 0;
    bool _contextHeld = false;
};

}  // namespace stage2d
