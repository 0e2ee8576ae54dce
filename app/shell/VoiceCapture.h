#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace stage2d {

// Where recorded voice comes from: 16-bit mono samples at the rate asked for.
// The player uses the default capture device; tests put a synthetic source
// in its place. Main thread only.
class VoiceCaptureSource {
public:
    virtual ~VoiceCaptureSource() = default;
    // False when nothing can be captured.
    virtual bool start(int sampleRate) = 0;
    // Appends what was captured since the last call.
    virtual void read(std::vector<int16_t>& out) = 0;
    virtual void stop() = 0;
};

// The default capture device of OpenAL Soft (8-bit depth is not offered:
// the samples are 16-bit).
std::unique_ptr<VoiceCaptureSource> makeOpenALCaptureSource();

}  // namespace stage2d
