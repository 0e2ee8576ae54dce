/*
 * Points the standard output descriptor at /dev/null and later back at a saved duplicate, so
 * output written past stdio is silenced too.
 */
#include "support/SilencedOutput.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace stage2d::test {

SilencedOutput::SilencedOutput() {
    std::fflush(stdout);
    _saved = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(null);
}

SilencedOutput::~SilencedOutput() {
    // Text still buffered has to leave before the descriptor is switched back, or it would appear
    // after all.
    std::fflush(stdout);
    dup2(_saved, STDOUT_FILENO);
    close(_saved);
}

}  // namespace stage2d::test
