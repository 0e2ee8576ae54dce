#pragma once
// A tile layer's own copy of the cells of its record, classic or fast: two
// layers made from one record, or a record released first, can never free
// one array twice.

#include <cstddef>
#include <cstdint>

namespace stage2d {

class TMXLayerInfo;

// The record's cells, copied into memory from malloc (the layer frees it),
// their number in `count`; null when the record has no cells, more than a
// layer may hold (logged, with the layer's name), or memory runs out.
uint32_t* copyLayerCells(const TMXLayerInfo& layerInfo, size_t& count);

}  // namespace stage2d
