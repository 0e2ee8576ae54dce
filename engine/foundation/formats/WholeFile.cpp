#include "foundation/formats/WholeFile.h"

#include "platform/FileUtils.h"

namespace stage2d::formats {

Data readWholeFile(const std::string& fileName) { return FileUtils::getInstance()->getDataFromFile(fileName); }

std::string suitableFOpenPath(const std::string& path) { return FileUtils::getInstance()->getSuitableFOpen(path); }

}  // namespace stage2d::formats
