#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace stage2d {

// A voice file decoded to 16-bit samples: one or two interleaved channels
// (more are mixed down to one), at the file's own rate.
struct DecodedVoice {
    int sampleRate = 0;
    int channels = 0;
    std::vector<int16_t> samples;
};

// Decodes the first audio stream of the file at `path` (a local path, read
// through the file protocol only, in one of the plain audio containers:
// MPEG-4, AAC, WAV, MP3, Ogg, FLAC, CAF, AIFF). False when the file cannot be
// opened or holds no decodable audio.
bool decodeVoiceFile(const std::string& path, DecodedVoice* voice);

}  // namespace stage2d
