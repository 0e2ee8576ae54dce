#include "audio/AudioDataReaders.h"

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

std::string lowerExtension(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return {};
    }
    std::string extension = path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// Closes the file on every path.
struct SoundFile {
    SNDFILE* file = nullptr;
    SF_INFO info{};
    explicit SoundFile(const std::string& path) { file = sf_open(path.c_str(), SFM_READ, &info); }
    ~SoundFile() {
        if (file != nullptr) {
            sf_close(file);
        }
    }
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

}  // namespace

void* CDReadAudioData(const std::string& path, uint32_t* outSize, int* outFormat, int* outFrequency) {
    const std::string extension = lowerExtension(path);
    if (!extension.empty() && extension != "wav") {
        return CDReadDecodedPcm(path, outSize, outFormat, outFrequency);
    }
    return CDReadWavPcm(path, outSize, outFormat, outFrequency);
}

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
    const uint64_t bytes64 = static_cast<uint64_t>(sound.info.frames) * static_cast<uint64_t>(sound.info.channels) *
                             static_cast<uint64_t>(bytesPerSample);
    const uint32_t size = static_cast<uint32_t>(bytes64 & 0xFFFFFFFFu);
    void* data = std::calloc(size == 0 ? 1 : size, 1);
    if (data == nullptr) {
        return nullptr;
    }
    // The raw read gives the data chunk's bytes as stored: unsigned 8-bit or
    // little-endian 16-bit, which is what OpenAL takes.
    const sf_count_t read = size == 0 ? 0 : sf_read_raw(sound.file, data, size);
    *outSize = read > 0 ? static_cast<uint32_t>(read) : 0;
    *outFormat = AL_FORMAT_MONO8 + (sound.info.channels > 1 ? 2 : 0) + (bytesPerSample == 2 ? 1 : 0);
    *outFrequency = sound.info.samplerate;
    return data;
}

void* CDReadDecodedPcm(const std::string& path, uint32_t* outSize, int* outFormat, int* outFrequency) {
    SoundFile sound(path);
    if (sound.file == nullptr || sound.info.channels < 1 || sound.info.channels > 2 || sound.info.frames < 0) {
        return nullptr;
    }
    const uint32_t frames = static_cast<uint32_t>(static_cast<uint64_t>(sound.info.frames) & 0xFFFFFFFFu);
    const uint32_t bytesPerFrame = 2u * static_cast<uint32_t>(sound.info.channels);
    const uint64_t size = static_cast<uint64_t>(frames) * bytesPerFrame;
    if (size > 0xFFFFFFFFu) {
        return nullptr;
    }
    void* data = std::calloc(size == 0 ? 1 : size, 1);
    if (data == nullptr) {
        return nullptr;
    }
    if (frames > 0 && audio::readShortFrames(sound.file, audio::hasFloatSamples(sound.info), sound.info.channels,
                                             static_cast<int16_t*>(data), frames) < 0) {
        std::free(data);
        return nullptr;
    }
    *outSize = static_cast<uint32_t>(size);
    *outFormat = sound.info.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    *outFrequency = sound.info.samplerate;
    return data;
}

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
    static const auto function =
        reinterpret_cast<MixerRateFunction>(alcGetProcAddress(nullptr, "alcMacOSXMixerOutputRate"));
    if (function != nullptr) {
        function(rate);
    }
    return rate;
}

void CDBufferDataStatic(unsigned int buffer, int format, void* data, int size, int frequency) {
    using StaticBufferFunction = ALvoid (*)(const ALint, ALenum, ALvoid*, ALsizei, ALsizei);
    static const auto function =
        reinterpret_cast<StaticBufferFunction>(alcGetProcAddress(nullptr, "alBufferDataStatic"));
    if (function != nullptr) {
        function(static_cast<ALint>(buffer), format, data, size, frequency);
    }
}

}  // namespace stage2d
