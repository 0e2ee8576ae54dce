/*
 * Both calls forward to the object that fileAccess() returns and pass its result back unchanged.
 */
#include "foundation/formats/WholeFile.h"

#include "foundation/base/FileAccess.h"

namespace stage2d::formats {

Data readWholeFile(const std::string& fileName) { return fileAccess().readData(fileName); }

std::string suitableFOpenPath(const std::string& path) { return fileAccess().fopenPath(path); }

}  // namespace stage2d::formats
