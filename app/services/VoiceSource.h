#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace stage2d {

// Where a voice recording's samples come from: 16-bit mono frames at the rate
// the source was opened with. The recorder's thread reads it; tests put a
// synthetic tone in place of a microphone.
class VoiceSource {
public:
    virtual ~VoiceSource() = default;
    // Begins capturing; false when the device refuses.
    virtual bool start() = 0;
    // Copies up to `maxFrames` of the frames captured so far and returns their
    // count; never waits for more.
    virtual size_t read(int16_t* frames, size_t maxFrames) = 0;
    // Ends capturing; frames captured before stay readable.
    virtual void stop() = 0;
};

// The default capture device through OpenAL, mono 16-bit at `sampleRate`;
// null when there is none (machines without a microphone, the null and wave
// back ends).
std::unique_ptr<VoiceSource> openCaptureDevice(int sampleRate);

}  // namespace stage2d
