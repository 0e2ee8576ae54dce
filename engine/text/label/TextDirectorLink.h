#pragma once

namespace stage2d {

// Connects the text library to the director (idempotent; the start-up calls it,
// and every label's constructor too): bitmap and character-map fonts load their
// images through the director's texture cache, atlas purge and reset events go
// out through the director's event dispatcher, the director's purgeCachedData
// and reset drop the bitmap-font descriptions and then the font atlas cache
// (the reset lets FreeType go last), and the director's statistics display
// makes and rewrites its labels as label atlases.
void connectTextToDirector();

}  // namespace stage2d
