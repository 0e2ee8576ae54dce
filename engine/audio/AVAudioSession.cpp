/*
 * Defines the category names, each spelled like its own identifier, and a property query that
 * returns 0 without touching either out-parameter, so a caller must set its defaults before the
 * call.
 */
#include "audio/AVAudioSession.h"

namespace stage2d {

const char* const AVAudioSessionCategoryAmbient = "AVAudioSessionCategoryAmbient";
const char* const AVAudioSessionCategorySoloAmbient = "AVAudioSessionCategorySoloAmbient";
const char* const AVAudioSessionCategoryPlayback = "AVAudioSessionCategoryPlayback";
const char* const AVAudioSessionCategoryRecord = "AVAudioSessionCategoryRecord";
const char* const AVAudioSessionCategoryPlayAndRecord = "AVAudioSessionCategoryPlayAndRecord";
const char* const AVAudioSessionCategoryAudioProcessing = "AVAudioSessionCategoryAudioProcessing";

int AudioSessionGetProperty(uint32_t, uint32_t*, void*) { return 0; }

}  // namespace stage2d
