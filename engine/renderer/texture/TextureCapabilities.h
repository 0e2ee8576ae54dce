#pragma once

namespace stage2d {

// What the GPU accepts, as far as images and textures care. Decoders read it
// to choose between keeping compressed data and decoding it in software;
// uploads read the size limit. The configuration's GPU probe sets it once the
// GL context exists (Configuration::gatherGPUInfo), from the same answers the
// configuration gives; until then nothing compressed is supported and the
// size limit is the smallest that GL guarantees.
//
// Set on the main thread before images are decoded on other threads; read
// without locks.
struct TextureCapabilities {
    bool supportsNPOT = true;
    bool supportsPVRTC = false;
    bool supportsETC = false;
    bool supportsS3TC = false;
    bool supportsATITC = false;
    bool supportsBGRA8888 = false;
    int maxTextureSize = 1024;
    // Whether maxTextureSize is the GPU's answer (the probe ran) rather than
    // the guaranteed minimum: decoders hold pictures to it only then.
    bool maxTextureSizeKnown = false;

    static const TextureCapabilities& current();
    static void setCurrent(const TextureCapabilities& capabilities);
};

}  // namespace stage2d
