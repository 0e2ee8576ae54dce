#pragma once

#include <cstdint>
#include <string>

namespace stage2d {

// The audio-session interface the desktop audio manager was written against.
// The desktop has no audio session: there is no shared instance, so every
// request made through sharedInstance() reaches no object and fails.
extern const char* const AVAudioSessionCategoryAmbient;
extern const char* const AVAudioSessionCategorySoloAmbient;
extern const char* const AVAudioSessionCategoryPlayback;
extern const char* const AVAudioSessionCategoryRecord;
extern const char* const AVAudioSessionCategoryPlayAndRecord;
extern const char* const AVAudioSessionCategoryAudioProcessing;

class AVAudioSession {
public:
    // None on the desktop.
    static AVAudioSession* sharedInstance() { return nullptr; }

    // Accept and change nothing.
    bool setActive(bool) { return true; }
    bool setCategory(const std::string&) { return true; }
    bool setPreferredHardwareSampleRate(double) { return true; }
    bool setPreferredIOBufferDuration(double) { return true; }
    const std::string& category() const { return _category; }

private:
    std::string _category;
};

// Property ids of AudioSessionGetProperty.
constexpr uint32_t kAudioSessionProperty_OtherAudioIsPlaying = 0;
constexpr uint32_t kAudioSessionProperty_AudioRoute = 1;
// Answers nothing and reports success (0): the out-value keeps the default
// the caller gave it.
int AudioSessionGetProperty(uint32_t propertyId, uint32_t* ioSize, void* outValue);

}  // namespace stage2d
