/*
 * Reads whole sound files through libsndfile into malloc'ed PCM blocks ready for OpenAL.
 * CDReadAudioData chooses by extension between a reader that copies a WAV's stored bytes and one
 * that decodes to 16-bit samples in a growing block. Local holder objects own the file and the
 * growing block, so an early return releases them, and the out-values are written after the last
 * check. The remaining functions find a file in the resource folder and call optional OpenAL
 * extensions, each looked up once.
 */
#include "audio/AudioDataReaders.h"

#include "audio/AudioLimits.h"
#include "audio/SndfileShortReader.h"
#include "platform/PlatformFolders.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace stage2d {

namespace {

// The dot must come after the last slash, or it belongs to a folder: "a/B.WAV" gives "wav", while
// "snd.d/click" gives an empty string.
std::string lowerExtension(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return {};
    }
    std::string extension = path.substr(dot + 1);
    // Goes through unsigned char because tolower is undefined for negative values, which bytes
    // above 127 may be in a plain char.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// Closes the file on every path.
struct SoundFile {
    SNDFILE* file = nullptr;
    SF_INFO info{};
    // A failed open leaves the pointer null; callers test it before they use info, and the
    // destructor then closes nothing.
    explicit SoundFile(const std::string& path) { file = sf_open(path.c_str(), SFM_READ, &info); }
    ~SoundFile() {
        if (file != nullptr) {
            sf_close(file);
        }
    }
    // A copy would close the same handle twice.
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;
};

// A RIFX file is a big-endian WAV; libsndfile reads it fine, but the reader
// hands bytes to OpenAL as they are stored, so it is refused like any
// big-endian PCM.
bool isBigEndianWav(const std::string& path) {
    FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        return false;
    }
    char magic[4] = {};
    const size_t got = std::fread(magic, 1, 4, in);
    std::fclose(in);
    return got == 4 && std::memcmp(magic, "RIFX", 4) == 0;
}

bool rateAccepted(int rate) { return rate > 0 && static_cast<uint32_t>(rate) <= audio::kMaxSampleRate; }

// A malloc'ed block that grows by doubling; freed unless released.
struct DecodedBlock {
    void* bytes = nullptr;
    size_t capacity = 0;
    uint64_t frames = 0;

    ~DecodedBlock() { std::free(bytes); }
    // At least `needed` bytes (growing by doubling, but never past `most`).
    bool reserve(size_t needed, size_t most) {
        if (needed <= capacity) {
            return true;
        }
        // With 44100 Hz stereo the reader asks for 176400 bytes more each round: the block becomes
        // 176400, then 352800, then 705600 bytes, which also serves the fourth round. needed wins
        // where doubling falls short, as it does from a capacity of 0.
        const size_t grown = std::max(needed, std::min(capacity * 2, most));
        // Kept in a second pointer because a failed realloc leaves the old block allocated; the
        // destructor still has to free that one.
        void* moved = std::realloc(bytes, grown == 0 ? 1 : grown);
        if (moved == nullptr) {
            return false;
        }
        bytes = moved;
        capacity = grown;
        return true;
    }
    // Passes ownership to the caller. An empty block becomes one byte, so that null keeps meaning
    // failure.
    void* release() {
        void* out = bytes != nullptr ? bytes : std::malloc(1);
        bytes = nullptr;
        return out;
    }
};

}  // namespace

void* CDReadAudioData(const std::string& path, uint32_t* outSize, int* outFormat, int* outFrequency) {
    const std::string extension = lowerExtension(path);
    if (!extension.empty() && extension != "wav") {
        return CDReadDecodedPcm(path, outSize, outFormat, outFrequency);
    }
    return CDReadWavPcm(path, outSize, outFormat, outFrequency);
}

// Takes 8-bit unsigned and 16-bit samples only; 24-bit, float and compressed WAVs give null. The
// format code is built from the mono 8-bit one, adding 2 for stereo and 1 for 16-bit: stereo
// 16-bit is 0x1100 + 2 + 1 = 0x1103.
void* CDReadWavPcm(const std::string& path, uint32_t* outSize, int* outFormat, int* outFrequency) {
    SoundFile sound(path);
    if (sound.file == nullptr) {
        return nullptr;
    }
    const int container = sound.info.format & SF_FORMAT_TYPEMASK;
    const int subtype = sound.info.format & SF_FORMAT_SUBMASK;
    const bool wav = container == SF_FORMAT_WAV || container == SF_FORMAT_WAVEX;
    if (!wav || sound.info.channels < 1 || sound.info.channels > 2 || isBigEndianWav(path)) {
        return nullptr;
    }
    int bytesPerSample = 0;
    if (subtype == SF_FORMAT_PCM_U8) {
        bytesPerSample = 1;
    } else if (subtype == SF_FORMAT_PCM_16) {
        bytesPerSample = 2;
    } else {
        return nullptr;
    }
    // The sign is tested before the cast, which would turn a negative count into a huge one.
    if (!rateAccepted(sound.info.samplerate) || sound.info.frames < 0 ||
        static_cast<uint64_t>(sound.info.frames) > audio::kMaxWholeDecodeFrames) {
        return nullptr;
    }
    // libsndfile states no more frames than the data chunk holds in the file,
    // so the stated size is bounded by the file's own size.
    const size_t frameBytes = static_cast<size_t>(sound.info.channels) * static_cast<size_t>(bytesPerSample);
    const size_t size = static_cast<size_t>(sound.info.frames) * frameBytes;
    // A WAV with no frames still gets a one-byte block and a size of 0, so the caller can tell it
    // from a failure.
    void* data = std::calloc(size == 0 ? 1 : size, 1);
    if (data == nullptr) {
        return nullptr;
    }
    // The raw read gives the data chunk's bytes as stored: unsigned 8-bit or
    // little-endian 16-bit, which is what OpenAL takes.
    const sf_count_t read = size == 0 ? 0 : sf_read_raw(sound.file, data, static_cast<sf_count_t>(size));
    *outSize = read > 0 ? static_cast<uint32_t>(read) : 0;
    *outFormat = AL_FORMAT_MONO8 + (sound.info.channels > 1 ? 2 : 0) + (bytesPerSample == 2 ? 1 : 0);
    *outFrequency = sound.info.samplerate;
    return data;
}

// The size handed back counts the frames really decoded, not those the header states; spare room
// at the end of the block lies outside it and is not cleared.
void* CDReadDecodedPcm(const std::string& path, uint32_t* outSize, int* outFormat, int* outFrequency) {
    SoundFile sound(path);
    if (sound.file == nullptr || sound.info.channels < 1 || sound.info.channels > 2 ||
        !rateAccepted(sound.info.samplerate)) {
        return nullptr;
    }
    // The block grows with what is decoded: the stated frame count may be far
    // more than the file holds.
    const size_t bytesPerFrame = 2u * static_cast<size_t>(sound.info.channels);
    const bool floatSamples = audio::hasFloatSamples(sound.info);
    // One second of sound per round, but at least 4096 frames, so that a low rate does not lead to
    // many tiny reads.
    const sf_count_t chunkFrames = std::max<sf_count_t>(sound.info.samplerate, 4096);
    DecodedBlock block;
    for (;;) {
        // Tested before the block grows: with the count within the limit here, one more chunk
        // never needs more than `most` bytes.
        if (block.frames > audio::kMaxWholeDecodeFrames) {
            return nullptr;  // longer than a sound decoded whole may be
        }
        const size_t needed = static_cast<size_t>(block.frames + static_cast<uint64_t>(chunkFrames)) * bytesPerFrame;
        const size_t most = static_cast<size_t>(audio::kMaxWholeDecodeFrames + chunkFrames) * bytesPerFrame;
        if (!block.reserve(needed, most)) {
            return nullptr;
        }
        // Worked out anew each round, because reserve may have moved the block.
        auto* at = reinterpret_cast<int16_t*>(static_cast<char*>(block.bytes) + block.frames * bytesPerFrame);
        const sf_count_t got = audio::readShortFrames(sound.file, floatSamples, sound.info.channels, at, chunkFrames);
        if (got < 0) {
            return nullptr;
        }
        block.frames += static_cast<uint64_t>(got);
        // A chunk that is not filled marks the end of the file.
        if (got < chunkFrames) {
            break;
        }
    }
    // The last, short chunk leaves the loop without passing the test at its top, and may have
    // carried the count over the limit.
    if (block.frames > audio::kMaxWholeDecodeFrames) {
        return nullptr;
    }
    *outSize = static_cast<uint32_t>(block.frames * bytesPerFrame);
    *outFormat = sound.info.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    *outFrequency = sound.info.samplerate;
    return block.release();
}

// With the folder "/res", "a.wav" becomes "/res/a.wav" if that is a regular file; a directory of
// that name does not count. Unresolved paths come back as given, so the caller's open reports the
// failure.
std::string CDUtilities::fullPathFromRelativePath(const std::string& path) {
    if (!path.empty() && path[0] == '/') {
        return path;
    }
    const std::string folder = PlatformFolders::getResourceFolder();
    if (folder.empty()) {
        return path;
    }
    const std::string candidate = folder + (folder.back() == '/' ? "" : "/") + path;
    struct stat status {};
    if (!path.empty() && ::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
        return candidate;
    }
    return path;
}

double CDSetMixerOutputRate(double rate) {
    using MixerRateFunction = ALvoid (*)(const ALdouble);
    // Looked up on the first call and kept for the process, whether found or null.
    static const auto function =
        reinterpret_cast<MixerRateFunction>(alcGetProcAddress(nullptr, "alcMacOSXMixerOutputRate"));
    if (function != nullptr) {
        function(rate);
    }
    return rate;
}

// With the extension the buffer keeps reading the caller's memory, so the block must stay
// allocated and unchanged as long as the buffer uses it.
void CDBufferDataStatic(unsigned int buffer, int format, void* data, int size, int frequency) {
    using StaticBufferFunction = ALvoid (*)(const ALint, ALenum, ALvoid*, ALsizei, ALsizei);
    static const auto function =
        reinterpret_cast<StaticBufferFunction>(alcGetProcAddress(nullptr, "alBufferDataStatic"));
    if (function != nullptr) {
        function(static_cast<ALint>(buffer), format, data, size, frequency);
    }
}

}  // namespace stage2d
