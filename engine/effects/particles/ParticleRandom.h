#pragma once

#include <cstdint>
#include <cstring>

namespace stage2d {

// The emitters' random draw: a linear congruential step per value, the float
// built from the step's low 15 bits, so a draw costs a multiply and no call.
// Values lie in [-1, 1) in steps of 2^-14. An emitter seeds one from `rand`
// each time it adds particles.
class ParticleRandom {
public:
    explicit ParticleRandom(uint32_t seed) : _seed(seed) {}

    float minusOneToOne() {
        _seed = _seed * 134775813u + 1u;
        // 0x40000000 is 2.0f; the 15 bits fill the top of its mantissa, giving [2, 4).
        const uint32_t bits = 0x40000000u | ((_seed & 0x7fffu) << 8);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value - 3.0f;
    }

    // value + variance x draw.
    float around(float value, float variance) { return value + variance * minusOneToOne(); }

    uint32_t seed() const { return _seed; }

private:
    uint32_t _seed;
};

}  // namespace stage2d
