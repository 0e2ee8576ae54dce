#pragma once

#include <cstdint>

namespace stage2d::experimental {

// Reads an audio file (WAV, FLAC, Ogg Vorbis, MP3: whatever libsndfile
// decodes) as interleaved signed 16-bit PCM in native byte order, mono or
// stereo, frame by frame. One decoder belongs to one thread at a time.
//
// Files come from outside the program: a truncated or malformed file makes
// open fail or reads come up short, never more. Failures are results plus the
// diagnostic lines the methods document, printed on standard output.
class AudioDecoder {
public:
    static constexpr uint32_t INVALID_FRAME_INDEX = 0xFFFFFFFF;

    AudioDecoder() = default;
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    // Opens a file by its full path (UTF-8). More than two channels and files
    // without frames are refused.
    bool open(const char* path);
    void close();
    bool isOpened() const { return _isOpened; }

    // One read of up to `framesToRead` frames into `pcmBuf`; the frames read,
    // 0 at the end of the file or on an error.
    uint32_t read(uint32_t framesToRead, char* pcmBuf);
    // Reads until `framesToRead` frames are in or the file ends; zeroes the rest
    // of the request. Returns the frames really read.
    uint32_t readFull(uint32_t framesToRead, char* pcmBuf);
    // Seeking to the stated end of the file is allowed, and on to the frames
    // the file really holds past it, which reads return too.
    bool seek(uint32_t frameOffset);
    uint32_t tell() const;

    uint32_t getTotalFrames() const { return _totalFrames; }
    uint32_t getBytesPerFrame() const { return _bytesPerFrame; }
    uint32_t getSampleRate() const { return _sampleRate; }
    uint32_t getChannelCount() const { return _channelCount; }

private:
    void* _file = nullptr;  // SNDFILE*
    bool _isOpened = false;
    bool _floatSamples = false;
    uint32_t _totalFrames = 0;  // as the file states
    // More than stated when the file holds more (read through a raw view
    // of its samples); 0 otherwise.
    uint32_t _framesHeld = 0;
    uint32_t _bytesPerFrame = 0;
    uint32_t _sampleRate = 0;
    uint32_t _channelCount = 0;
};

}  // namespace stage2d::experimental
