#pragma once

namespace stage2d {

// Connects the fonts to the director (idempotent; every label's constructor
// calls it, and so may the start-up): bitmap and character-map fonts load their
// images through the director's texture cache, atlas purge and reset events go
// out through the director's event dispatcher, and the director's
// purgeCachedData and reset empty the font atlas cache.
void connectTextToDirector();

}  // namespace stage2d
