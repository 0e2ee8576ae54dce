#pragma once

namespace stage2d {

// Pixels per point of the current display, as the director knows it. Images
// and textures measure in pixels and report some sizes in points; the
// director sits above the renderer, so it installs itself here. Without a
// source the factor is 1.
using ContentScaleFactorSource = float (*)();

void setContentScaleFactorSource(ContentScaleFactorSource source);
float contentScaleFactor();

}  // namespace stage2d
