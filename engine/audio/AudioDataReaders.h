#pragma once

#include <cstdint>
#include <string>

namespace stage2d {

// Whole-file readers for the sound engine: one malloc'ed block of PCM that the
// caller frees, plus its size in bytes, OpenAL format (0x1100 mono 8-bit,
// 0x1101 mono 16-bit, 0x1102 stereo 8-bit, 0x1103 stereo 16-bit) and sample
// rate. The out-values are written only on success; every failure gives null
// and logs nothing.

// Picks the reader by extension: "wav" in any case, or no extension, takes the
// WAV reader; anything else is decoded.
void* CDReadAudioData(const std::string& path, uint32_t* outSize, int* outFormat, int* outFrequency);
// The file's own 8- or 16-bit little-endian PCM, at most two channels.
void* CDReadWavPcm(const std::string& path, uint32_t* outSize, int* outFormat, int* outFrequency);
// Any decodable file as signed 16-bit PCM, at most two channels; the size is
// the stated frame count times the frame size, the undecoded rest zeroed.
void* CDReadDecodedPcm(const std::string& path, uint32_t* outSize, int* outFormat, int* outFrequency);

class CDUtilities {
public:
    // An absolute path unchanged; a relative one as the resource folder's file
    // of that name when it exists there, else unchanged.
    static std::string fullPathFromRelativePath(const std::string& path);
};

// Sets the OpenAL mixer's output rate through the extension that offers it;
// without it (OpenAL Soft has none) does nothing and returns the rate.
double CDSetMixerOutputRate(double rate);
// Hands a block to a buffer without copying through the extension that offers
// it; without it (OpenAL Soft has none) does nothing.
void CDBufferDataStatic(unsigned int buffer, int format, void* data, int size, int frequency);

}  // namespace stage2d
