/*
 * Adapts an OpenAL capture device to the recorder's source interface. The opening function hands
 * the device to an object that owns it and closes it on destruction. Between start and stop OpenAL
 * fills its own buffer, and each read takes out what has gathered there without waiting.
 */
#include "app/services/VoiceSource.h"

#include <AL/al.h>
#include <AL/alc.h>

namespace stage2d {
namespace {

class OpenALCaptureSource final : public VoiceSource {
public:
    explicit OpenALCaptureSource(ALCdevice* device) : _device(device) {}
    ~OpenALCaptureSource() override {
        stop();
        alcCaptureCloseDevice(_device);
    }

    bool start() override {
        alcCaptureStart(_device);
        _capturing = alcGetError(_device) == ALC_NO_ERROR;
        return _capturing;
    }

    size_t read(int16_t* frames, size_t maxFrames) override {
        ALCint available = 0;
        alcGetIntegerv(_device, ALC_CAPTURE_SAMPLES, 1, &available);
        if (available <= 0 || maxFrames == 0) return 0;
        // OpenAL rejects a request for more frames than it holds, so the count is clamped: with
        // 500 available and room for 300, 300 are copied and 200 stay for the next call.
        const size_t count = static_cast<size_t>(available) < maxFrames ? static_cast<size_t>(available) : maxFrames;
        alcCaptureSamples(_device, frames, static_cast<ALCsizei>(count));
        return count;
    }

    void stop() override {
        if (!_capturing) return;
        alcCaptureStop(_device);
        _capturing = false;
    }

private:
    ALCdevice* _device;
    bool _capturing = false;
};

}  // namespace

std::unique_ptr<VoiceSource> openCaptureDevice(int sampleRate) {
    // Two seconds of room: the recorder drains it several times a second.
    ALCdevice* device =
        alcCaptureOpenDevice(nullptr, static_cast<ALCuint>(sampleRate), AL_FORMAT_MONO16, sampleRate * 2);
    if (device == nullptr) return nullptr;
    return std::make_unique<OpenALCaptureSource>(device);
}

}  // namespace stage2d
