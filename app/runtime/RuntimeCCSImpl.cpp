/*
 * Records the file to start, asking ConfigParser for one when none is given.
 */
#include "app/runtime/RuntimeCCSImpl.h"
#include "app/shell/ConfigParser.h"

namespace stage2d::runtime {

void RuntimeCCSImpl::startScript(const std::string& file) {
    _startedFile = file.empty() ? ConfigParser::getInstance()->getEntryFile() : file;
}

}  // namespace stage2d::runtime
