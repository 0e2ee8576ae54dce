#pragma once

#include <cstdint>
#include <cstdlib>
#include <new>

#include "actions/base/Action.h"

namespace stage2d::grid_effects {

constexpr float kPi = 3.1415927f;

// Makes an effect, runs its init with the arguments, autoreleases it.
template <typename Effect, typename... Args>
Effect* makeEffect(Args... args) {
    auto* effect = new (std::nothrow) Effect();
    return effect ? autoreleasedOrNull(effect, effect->initWithDuration(args...)) : nullptr;
}

// A draw from the C library's generator in [-range, range): the remainder is
// taken in 64 bits so no range overflows it. Range 0 has no draws.
inline float shake(int range) {
    const int64_t span = static_cast<int64_t>(range) * 2;
    return static_cast<float>(static_cast<int64_t>(std::rand()) % span - range);
}

}  // namespace stage2d::grid_effects
