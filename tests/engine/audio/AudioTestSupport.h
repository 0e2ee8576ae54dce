#pragma once

#include "support/ScratchFolder.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace stage2d::test {

// A sine tone written with libsndfile. `format` is a libsndfile format word
// (container | sample type).
struct Tone {
    int format;
    int channels = 1;
    int sampleRate = 44100;
    double seconds = 0.5;
    double frequency = 440.0;
    double amplitude = 0.5;
};
bool writeTone(const std::string& path, const Tone& tone);
void writeBytes(const std::string& path, const std::string& bytes);

// Files whose headers lie: a tone whose header then states another frame count
// (FLAC: the stream information's total samples, 36 bits) or sample rate (WAV:
// the format chunk's rate and byte rate). The audio itself is unchanged.
bool writeFlacStatingFrames(const std::string& path, const Tone& tone, uint64_t statedFrames);
bool writeWavStatingRate(const std::string& path, const Tone& tone, uint32_t statedRate);
// A WAV tone whose data chunk states `statedFrames` frames, however many it
// holds; with `chunkAfter` a chunk of its own follows the samples.
bool writeWavStatingFrames(const std::string& path, const Tone& tone, uint32_t statedFrames, bool chunkAfter = false);

// What a WAV file holds, read back with libsndfile as 16-bit samples.
struct Recording {
    int channels = 0;
    int sampleRate = 0;
    std::vector<int16_t> samples;
    // Frames whose absolute sample value exceeds `threshold` on any channel.
    long loudFrames(int threshold = 1000) const;
};
bool readRecording(const std::string& path, Recording* recording);

// OpenAL Soft reads its configuration once per process, so a test that needs
// the wave writer (or a source limit) runs one test of this executable in a
// child process with the configuration below. The child runs the named test
// with STAGE2D_AUDIO_CHILD=1 set; returns its exit status (0 when it passed).
struct OpenALSetup {
    std::string waveFile;  // empty: the null back end
    int sources = 0;       // 0: OpenAL Soft's own limit
    std::string drivers;   // empty: "wave" with a wave file, else "null"
};
int runTestInChild(const std::string& testName, const OpenALSetup& setup, const std::filesystem::path& folder,
                   const std::vector<std::string>& extraEnvironment = {});
bool inChild();

// Waits until `condition` holds, polling; false if it still fails after
// `faultSeconds`. For what the output device does in real time (mixing,
// reaching a position): the bound only ends a failing test, so it is far above
// what a loaded machine needs.
bool waitUntil(const std::function<bool()>& condition, double faultSeconds = 60.0);

// Lines printed on standard output while the object lives.
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    std::string text();

private:
    int _saved = -1;
    std::string _file;
    bool _done = false;
};

}  // namespace stage2d::test
