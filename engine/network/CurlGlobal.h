#pragma once

namespace stage2d::network {

// Initialises libcurl once per process, before the first handle is made.
void ensureCurlGlobal();

}  // namespace stage2d::network
