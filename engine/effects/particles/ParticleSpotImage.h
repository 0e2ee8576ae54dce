#pragma once
// The particle presets' built-in texture, compiled into the program: a PNG of
// 32 x 32 white pixels whose alpha is a soft round spot (our own drawing, made
// by scripts/make_particle_spot.py).

namespace stage2d {

// The PNG's bytes (static storage, particleSpotPngLength of them).
const unsigned char* particleSpotPng();
unsigned int particleSpotPngLength();

}  // namespace stage2d
