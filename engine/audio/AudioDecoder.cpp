/*
 * Turns a sound file into interleaved 16-bit PCM through libsndfile, counting positions in frames.
 * open() fills the fields that the other methods rely on and close() resets them; the read
 * position lives in the libsndfile handle alone. For a plain WAV that holds more than its header
 * states, open() swaps the handle for a raw view of the same file, and a nonzero _framesHeld then
 * bounds read() and seek(). readFull() repeats read() and pads with silence.
 */
#include "audio/AudioDecoder.h"

#include "audio/AudioLimits.h"
#include "audio/AudioLog.h"
#include "audio/SndfileShortReader.h"
#include "audio/WavFramesHeld.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace stage2d::experimental {

namespace {
SNDFILE* asFile(void* file) { return static_cast<SNDFILE*>(file); }

// The bytes of one sample of an uncompressed WAV, 0 for other files: only
// those are read on past the length their header states.
uint32_t plainWavSampleBytes(const SF_INFO& info) {
    const int container = info.format & SF_FORMAT_TYPEMASK;
    if (container != SF_FORMAT_WAV && container != SF_FORMAT_WAVEX) return 0;
    switch (info.format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_U8: return 1;
        case SF_FORMAT_PCM_16: return 2;
        case SF_FORMAT_PCM_24: return 3;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT: return 4;
        case SF_FORMAT_DOUBLE: return 8;
        // Compressed samples such as ADPCM have no fixed size in bytes, so frames cannot be
        // counted from the data's length.
        default: return 0;
    }
}

// A WAV whose data chunk states fewer frames than the file holds: the file
// again, read as raw samples from the start of its data, so that reads go on
// to the frames really there. Null when the file holds no more than it
// states.
SNDFILE* openFramesHeld(const char* path, const SF_INFO& info, uint32_t& framesHeld) {
    // Multiplied by the channels this gives the frame size: 2 bytes and 2 channels make 4.
    const uint32_t sampleBytes = plainWavSampleBytes(info);
    if (sampleBytes == 0) return nullptr;
    const std::optional<audio::WavFramesHeld> held =
        audio::findWavFramesHeld(path, sampleBytes * static_cast<uint32_t>(info.channels));
    // The count must stay below INVALID_FRAME_INDEX, which tell() returns for an error; that also
    // lets it fit the 32-bit field without loss.
    if (!held || held->framesHeld <= held->statedFrames || held->framesHeld >= AudioDecoder::INVALID_FRAME_INDEX) {
        return nullptr;
    }
    // A raw file has no header to read, so the rate, channels and sample type come from the first
    // open; WAV data is little-endian.
    SF_INFO raw{};
    raw.samplerate = info.samplerate;
    raw.channels = info.channels;
    raw.format = SF_FORMAT_RAW | (info.format & SF_FORMAT_SUBMASK) | SF_ENDIAN_LITTLE;
    SNDFILE* file = sf_open(path, SFM_READ, &raw);
    if (file == nullptr) return nullptr;
    auto start = static_cast<sf_count_t>(held->dataOffset);
    // The new start takes effect at the next seek.
    if (sf_command(file, SFC_SET_RAW_START_OFFSET, &start, sizeof(start)) != 0 || sf_seek(file, 0, SEEK_SET) != 0) {
        sf_close(file);
        return nullptr;
    }
    // Written only on success, so after any null return the caller's count keeps its 0 and the
    // ordinary handle stays in use.
    framesHeld = static_cast<uint32_t>(held->framesHeld);
    return file;
}
}  // namespace

AudioDecoder::~AudioDecoder() { close(); }

bool AudioDecoder::open(const char* path) {
    // Releases an earlier file and sets _framesHeld back to 0; a leftover count would cut off
    // reads of the new file.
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
    _totalFrames = static_cast<uint32_t>(static_cast<uint64_t>(info.frames) & 0xFFFFFFFFu);
    // _totalFrames keeps the stated length even when the raw view holds more. A caller that wants
    // the rest reads on past it until read() gives 0, as AudioCache does for short files.
    if (SNDFILE* held = openFramesHeld(path, info, _framesHeld)) {
        sf_close(file);
        file = held;
    }
    _file = file;
    _floatSamples = audio::hasFloatSamples(info);
    _sampleRate = static_cast<uint32_t>(info.samplerate);
    _channelCount = static_cast<uint32_t>(info.channels);
    // Output samples take 2 bytes whatever the file stores, so a stereo frame is 4 bytes even from
    // a 24-bit file.
    _bytesPerFrame = 2 * _channelCount;
    _isOpened = true;
    return true;
}

// May be called repeatedly, or on a decoder that was never opened: the null test skips the handle,
// and the fields return to their empty values.
void AudioDecoder::close() {
    if (_file != nullptr) {
        sf_close(asFile(_file));
    }
    _file = nullptr;
    _isOpened = false;
    _floatSamples = false;
    _totalFrames = 0;
    _framesHeld = 0;
    _bytesPerFrame = 0;
    _sampleRate = 0;
    _channelCount = 0;
}

// Returns the frames written, possibly fewer than asked. End of file, a decoding error and a
// refused request all give 0, so a caller's loop must stop there.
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
    // The raw view of a file holding more than it states ends where its
    // frames do, not where its bytes do (a pad byte or a cut frame).
    if (_framesHeld != 0) {
        // With 1000 frames held and the position at 900, a request for 200 is cut to 100; at 1000
        // the answer is 0.
        const uint32_t position = tell();
        if (position == INVALID_FRAME_INDEX || position >= _framesHeld) return 0;
        framesToRead = std::min(framesToRead, _framesHeld - position);
    }
    const sf_count_t got = audio::readShortFrames(asFile(_file), _floatSamples, static_cast<int>(_channelCount),
                                                  reinterpret_cast<int16_t*>(pcmBuf), framesToRead);
    return got > 0 ? static_cast<uint32_t>(got) : 0;
}

// The buffer must have room for the whole request, because the part not read is zeroed. If 4410
// stereo frames are asked for and 1000 remain, it returns 1000 and clears the other 3410 frames,
// 13640 bytes.
uint32_t AudioDecoder::readFull(uint32_t framesToRead, char* pcmBuf) {
    uint32_t framesRead = 0;
    while (framesRead < framesToRead) {
        const uint32_t got = read(framesToRead - framesRead, pcmBuf + static_cast<size_t>(framesRead) * _bytesPerFrame);
        // Without this stop the loop would never end on a file shorter than the request.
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
    // The offset equal to _framesHeld is allowed: it is the end position, from which the next read
    // gives 0. Without a raw view libsndfile alone judges the range.
    if (_framesHeld != 0 && frameOffset > _framesHeld) return false;
    return sf_seek(asFile(_file), frameOffset, SEEK_SET) >= 0;
}

uint32_t AudioDecoder::tell() const {
    if (!isOpened()) {
        audio::printLine("E/AudioDecoder (193): (!isOpened()) failed, message: decoder isn't openned");
        return INVALID_FRAME_INDEX;
    }
    // Seeking by 0 from the current position reports it without moving.
    const sf_count_t position = sf_seek(asFile(_file), 0, SEEK_CUR);
    return position < 0 ? INVALID_FRAME_INDEX : static_cast<uint32_t>(position);
}

}  // namespace stage2d::experimental
