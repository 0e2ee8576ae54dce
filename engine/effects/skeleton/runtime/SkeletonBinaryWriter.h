#pragma once
// Writes skeleton data in the binary encoding that SkeletonBinary reads (see
// README.md). Values are written as the data holds them, so reading the bytes
// back at scale 1 gives the same data. Tests and tools use it to produce
// binary skeletons from JSON ones.

#include <vector>

#include "effects/skeleton/runtime/SkeletonData.h"

namespace stage2d::skeleton {

std::vector<unsigned char> writeSkeletonBinary(const SkeletonData& data);

}  // namespace stage2d::skeleton
