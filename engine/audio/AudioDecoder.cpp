#include "audio/AudioDecoder.h"

#include "audio/AudioLimits.h"
#include "audio/AudioLog.h"
#include "audio/SndfileShortReader.h"

#include <sndfile.h>

#include <cstring>

namespace stage2d::experimental {

namespace {
SNDFILE* asFile(void* file) { return static_cast<SNDFILE*>(file); }
}  // namespace

AudioDecoder::~AudioDecoder() { close(); }

bool AudioDecoder::open(const char* path) {
    close();
    if (path == nullptr || std::strlen(path) == 0) {
        audio::printLine("E/AudioDecoder (56): (path == nullptr || strlen(path) == 0) failed, message: Invalid path!");
        return false;
    }
    SF_INFO info{};
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    if (file == nullptr) {
        audio::printLine(
            "E/AudioDecoder (64): (status != noErr) failed, message: ExtAudioFileOpenURL FAILED, Error = %ld\n",
            static_cast<long>(sf_error(nullptr)));
        return false;
    }
    if (info.channels <= 0 || info.samplerate <= 0) {
        sf_close(file);
        return false;
    }
    if (static_cast<uint32_t>(info.samplerate) > audio::kMaxSampleRate) {
        // Buffers are sized by time; a rate no recording has would make them huge.
        audio::printLine("E/AudioDecoder: sample rate %d of %s is above the supported %u", info.samplerate, path,
                         audio::kMaxSampleRate);
        sf_close(file);
        return false;
    }
    if (info.channels > 2) {
        audio::printLine(
            "E/AudioDecoder (72): (fileFormat.mChannelsPerFrame > 2) failed, message: Unsupported Format, channel "
            "count is greater than stereo!");
        sf_close(file);
        return false;
    }
    if (info.frames <= 0) {
        audio::printLine(
            "E/AudioDecoder (98): (totalFrames <= 0) failed, message: Total frames is 0, it's an invalid audio file: "
            "%s\n",
            path);
        sf_close(file);
        return false;
    }
    _file = file;
    _floatSamples = audio::hasFloatSamples(info);
    _sampleRate = static_cast<uint32_t>(info.samplerate);
    _channelCount = static_cast<uint32_t>(info.channels);
    _bytesPerFrame = 2 * _channelCount;
    _totalFrames = static_cast<uint32_t>(static_cast<uint64_t>(info.frames) & 0xFFFFFFFFu);
    _isOpened = true;
    return true;
}

void AudioDecoder::close() {
    if (_file != nullptr) {
        sf_close(asFile(_file));
    }
    _file = nullptr;
    _isOpened = false;
    _floatSamples = false;
    _totalFrames = 0;
    _bytesPerFrame = 0;
    _sampleRate = 0;
    _channelCount = 0;
}

uint32_t AudioDecoder::read(uint32_t framesToRead, char* pcmBuf) {
    if (!isOpened()) {
        audio::printLine("E/AudioDecoder (135): (!isOpened()) failed, message: decoder isn't openned");
        return 0;
    }
    if (framesToRead == INVALID_FRAME_INDEX) {
        audio::printLine(
            "E/AudioDecoder (136): (framesToRead == INVALID_FRAME_INDEX) failed, message: frameToRead is "
            "INVALID_FRAME_INDEX");
        return 0;
    }
    if (framesToRead == 0) {
        audio::printLine("E/AudioDecoder (137): (framesToRead == 0) failed, message: frameToRead is 0");
        return 0;
    }
    if (pcmBuf == nullptr) {
        audio::printLine("E/AudioDecoder (138): (pcmBuf == nullptr) failed, message: pcmBuf is nullptr");
        return 0;
    }
    const sf_count_t got = audio::readShortFrames(asFile(_file), _floatSamples, static_cast<int>(_channelCount),
                                                  reinterpret_cast<int16_t*>(pcmBuf), framesToRead);
    return got > 0 ? static_cast<uint32_t>(got) : 0;
}

uint32_t AudioDecoder::readFull(uint32_t framesToRead, char* pcmBuf) {
    uint32_t framesRead = 0;
    while (framesRead < framesToRead) {
        const uint32_t got = read(framesToRead - framesRead, pcmBuf + static_cast<size_t>(framesRead) * _bytesPerFrame);
        if (got == 0) {
            break;
        }
        framesRead += got;
    }
    if (framesRead < framesToRead && pcmBuf != nullptr) {
        std::memset(pcmBuf + static_cast<size_t>(framesRead) * _bytesPerFrame, 0,
                    static_cast<size_t>(framesToRead - framesRead) * _bytesPerFrame);
    }
    return framesRead;
}

bool AudioDecoder::seek(uint32_t frameOffset) {
    if (!isOpened()) {
        audio::printLine("E/AudioDecoder (178): (!isOpened()) failed, message: decoder isn't openned");
        return false;
    }
    if (frameOffset == INVALID_FRAME_INDEX) {
        audio::printLine(
            "E/AudioDecoder (179): (frameOffset == INVALID_FRAME_INDEX) failed, message: frameIndex is "
            "INVALID_FRAME_INDEX");
        return false;
    }
    return sf_seek(asFile(_file), frameOffset, SEEK_SET) >= 0;
}

uint32_t AudioDecoder::tell() const {
    if (!isOpened()) {
        audio::printLine("E/AudioDecoder (193): (!isOpened()) failed, message: decoder isn't openned");
        return INVALID_FRAME_INDEX;
    }
    const sf_count_t position = sf_seek(asFile(_file), 0, SEEK_CUR);
    return position < 0 ? INVALID_FRAME_INDEX : static_cast<uint32_t>(position);
}

}  // namespace stage2d::experimental
