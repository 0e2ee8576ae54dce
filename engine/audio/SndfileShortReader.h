#pragma once

#include <sndfile.h>

#include <cstdint>

namespace stage2d::audio {

// libsndfile converts integer and compressed data to 16-bit samples itself,
// but reads floating-point files as unscaled integers (a sine of amplitude 0.5
// comes out as zeros). Those files are read as floats and scaled here.
bool hasFloatSamples(const SF_INFO& info);
sf_count_t readShortFrames(SNDFILE* file, bool floatSamples, int channels, int16_t* out, sf_count_t frames);

}  // namespace stage2d::audio
