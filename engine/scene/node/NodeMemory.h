#pragma once

#include <cstddef>

namespace stage2d {

// The boundary every node starts on: a frame's walk reads a still node's first
// line and its model-view matrix alone only when the node's fields fall on the
// lines they were laid out for.
inline constexpr std::size_t kNodeAlignment = 64;

// A block for a node of `size` bytes, aligned to kNodeAlignment. Nodes up to
// the size-class pool's largest size come from the pool, so nodes made one
// after the other (a parent's children, a layer's sprites) lie one after the
// other and a walk over them reads a stream; larger ones come from the global
// heap, with room to align them. Where the pool is bypassed (sanitizer builds)
// every block comes from the global aligned operator new, so the sanitizers see
// each node.
void* allocateNodeBlock(std::size_t size);
// `size` is the one the block was allocated with.
void freeNodeBlock(void* block, std::size_t size) noexcept;

}  // namespace stage2d
