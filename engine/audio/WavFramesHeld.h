#pragma once

#include <cstdint>
#include <optional>

namespace stage2d::audio {

// Where the samples of a RIFF/WAVE file start, and how many whole frames the
// file really holds from there. A writer that stopped before patching its
// header (or one that wrote it first with a guess) leaves a data chunk whose
// stated length is short of the samples that follow it; bytes after the data
// chunk count as frames only when they are not a chunk of their own (a
// four-character id and a length that fits in the file).
struct WavFramesHeld {
    uint64_t dataOffset = 0;
    uint64_t statedFrames = 0;
    uint64_t framesHeld = 0;
};

// `frameBytes`: the bytes of one frame in the file (channels × sample size).
// Empty when the file is no RIFF/WAVE file or has no data chunk.
std::optional<WavFramesHeld> findWavFramesHeld(const char* path, uint32_t frameBytes);

}  // namespace stage2d::audio
