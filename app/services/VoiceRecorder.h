#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/services/VoiceSource.h"

namespace stage2d {

class AacFileWriter;

// Records a voice source as AAC in an MPEG-4 file, at most `longestSeconds`:
// a thread of its own drains the source a few times a second and stops by
// itself when the limit is reached.
//
// The file is private to the process: "RecordedFile" inside a folder made
// for this recorder alone (mode 0700) below the temporary folder ($TMPDIR or
// /tmp), created exclusively with mode 0600 and kept open, so no other user
// can place, read or swap it. Folder and file go with the recorder.
//
// Calls come from one thread (the main thread).
class VoiceRecorder {
public:
    static constexpr int kSampleRate = 8000;
    static constexpr int kLongestSeconds = 30;

    // Null when the source is null or the private file cannot be made.
    static std::unique_ptr<VoiceRecorder> create(std::unique_ptr<VoiceSource> source, int sampleRate = kSampleRate,
                                                 int longestSeconds = kLongestSeconds);
    ~VoiceRecorder();
    VoiceRecorder(const VoiceRecorder&) = delete;
    VoiceRecorder& operator=(const VoiceRecorder&) = delete;

    // Starts a new recording over the file (one still running is ended and
    // dropped first); false when the encoder or the source cannot start.
    bool record();
    // Ends the recording: what the source captured until now (within the
    // limit) goes into the file, which is then complete. Nothing when idle.
    void stop();
    // True from record() until stop() or the limit.
    bool isRecording() const { return _recording.load(std::memory_order_acquire); }

    // The bytes of the last completed recording; nothing before one completed,
    // while one runs or when it failed.
    std::optional<std::vector<unsigned char>> recordedBytes() const;
    const std::string& filePath() const { return _filePath; }
    // Frames in the last recording.
    size_t recordedFrames() const { return _frames; }

private:
    VoiceRecorder(std::unique_ptr<VoiceSource> source, int sampleRate, size_t longestFrames);
    void run();
    // Moves captured frames into the encoder; true when the limit is reached.
    bool pump();

    std::unique_ptr<VoiceSource> _source;
    int _sampleRate;
    size_t _longestFrames;
    std::string _folder;
    std::string _filePath;
    int _fd = -1;

    std::unique_ptr<AacFileWriter> _writer;  // the worker's while it runs
    size_t _frames = 0;                      // likewise
    bool _complete = false;                  // likewise
    std::thread _worker;
    std::mutex _mutex;
    std::condition_variable _wake;
    bool _stopRequested = false;  // under _mutex
    std::atomic<bool> _recording{false};
};

}  // namespace stage2d
