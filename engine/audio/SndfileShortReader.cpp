/*
 * Reads audio frames through libsndfile as 16-bit samples, converting floating-point files itself.
 * Callers pass the result of hasFloatSamples() to readShortFrames(), whose out buffer must hold
 * frames times channels samples.
 */
#include "audio/SndfileShortReader.h"

#include <cmath>
#include <vector>

namespace stage2d::audio {

bool hasFloatSamples(const SF_INFO& info) {
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    return subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
}

sf_count_t readShortFrames(SNDFILE* file, bool floatSamples, int channels, int16_t* out, sf_count_t frames) {
    if (!floatSamples) {
        // Integer formats need no scaling here; libsndfile converts them to shorts.
        return sf_readf_short(file, out, frames);
    }
    constexpr sf_count_t kBlockFrames = 4096;
    std::vector<float> block(static_cast<size_t>(kBlockFrames * channels));
    sf_count_t total = 0;
    while (total < frames) {
        // A request for 10000 frames is read as 4096, 4096 and 1808.
        const sf_count_t want = frames - total < kBlockFrames ? frames - total : kBlockFrames;
        const sf_count_t got = sf_readf_float(file, block.data(), want);
        if (got <= 0) {
            break;
        }
        const size_t samples = static_cast<size_t>(got * channels);
        int16_t* target = out + total * channels;
        for (size_t i = 0; i < samples; ++i) {
            float value = block[i] * 32767.0f;
            // Clamped before the cast, as 1.2 scales to about 39320, beyond int16_t. NaN fails
            // both comparisons and passes through to the check below.
            value = value > 32767.0f ? 32767.0f : (value < -32768.0f ? -32768.0f : value);
            // NaN in a damaged file becomes silence rather than undefined behaviour.
            target[i] = std::isnan(value) ? 0 : static_cast<int16_t>(std::lrint(value));
        }
        total += got;
        // A short block means the data ended, so the total may be less than asked.
        if (got < want) {
            break;
        }
    }
    return total;
}

}  // namespace stage2d::audio
