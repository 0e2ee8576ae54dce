#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace stage2d {

// Voice notes on disk: AAC in an MPEG-4 file, encoded from and decoded to
// 16-bit samples.
struct VoiceSamples {
    int sampleRate = 0;
    int channels = 0;
    std::vector<int16_t> samples;  // interleaved
};

// Writes mono samples at `sampleRate` to `path` as AAC in MPEG-4. False (and
// whatever was written left behind for the caller to remove) on failure.
bool encodeVoiceFile(const std::vector<int16_t>& mono, int sampleRate, const std::string& path);

// Reads the first audio stream of a file the codec library can open. False
// when there is none or it cannot be decoded.
bool decodeVoiceFile(const std::string& path, VoiceSamples& out);

}  // namespace stage2d
