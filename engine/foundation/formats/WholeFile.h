#pragma once

#include <string>

#include "foundation/base/Data.h"

namespace stage2d::formats {

// The data-format readers reach files only through the calls the file system
// layer installs (foundation/base/FileAccess.h): these two are that seam.

// The whole file found through the search paths; empty when it cannot be read.
Data readWholeFile(const std::string& fileName);

// The path to hand to fopen-style calls (zlib, minizip).
std::string suitableFOpenPath(const std::string& path);

}  // namespace stage2d::formats
