/*
 * Records 16-bit mono sound from the default OpenAL capture device. The device handle doubles as
 * the state: null means stopped, and read and stop then do nothing.
 */
#include "app/shell/VoiceCapture.h"

#include <AL/al.h>
#include <AL/alc.h>

namespace stage2d {

namespace {

class OpenALCaptureSource : public VoiceCaptureSource {
public:
    ~OpenALCaptureSource() override { stop(); }

    bool start(int sampleRate) override {
        // Closes a device left from an earlier start, whose handle would otherwise be overwritten
        // and lost.
        stop();
        // A second of room: the frame loop reads far more often.
        _device = alcCaptureOpenDevice(nullptr, static_cast<ALCuint>(sampleRate), AL_FORMAT_MONO16, sampleRate);
        if (_device == nullptr) return false;
        alcCaptureStart(_device);
        return true;
    }

    void read(std::vector<int16_t>& out) override {
        if (_device == nullptr) return;
        ALCint available = 0;
        alcGetIntegerv(_device, ALC_CAPTURE_SAMPLES, 1, &available);
        if (available <= 0) return;
        const std::size_t at = out.size();
        // The new samples go behind those already in the vector. Exactly the available count is
        // requested, since OpenAL refuses a request for more.
        out.resize(at + static_cast<std::size_t>(available));
        alcCaptureSamples(_device, out.data() + at, available);
    }

    void stop() override {
        if (_device == nullptr) return;
        alcCaptureStop(_device);
        alcCaptureCloseDevice(_device);
        _device = nullptr;
    }

private:
    ALCdevice* _device = nullptr;
};

}  // namespace

std::unique_ptr<VoiceCaptureSource> makeOpenALCaptureSource() { return std::make_unique<OpenALCaptureSource>(); }

}  // namespace stage2d
