#pragma once

#include <cstdint>

namespace stage2d::audio {

// Audio files come from outside the program and their headers may claim
// anything: a few kilobytes can state hundreds of millions of frames or a
// sample rate of megahertz. Memory is therefore sized from what is decoded,
// never from what a header states, and these caps bound both.

// The highest sample rate accepted (above the rates of any real recording);
// buffers sized by time (a fraction of a second of audio) stay small.
constexpr uint32_t kMaxSampleRate = 384000;

// The most frames one sound is decoded whole to (ten minutes at 48 kHz, about
// 110 MB of 16-bit stereo); a longer sound is refused by the whole-file
// readers. Music is streamed and has no such limit.
constexpr uint64_t kMaxWholeDecodeFrames = uint64_t(48000) * 60 * 10;

}  // namespace stage2d::audio
