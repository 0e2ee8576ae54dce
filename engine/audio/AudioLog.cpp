#include "audio/AudioLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace stage2d::audio {

void printLine(const char* format, ...) {
    char line[2048];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (length < 0) {
        return;
    }
    const size_t used = std::strlen(line);
    // One write per line keeps lines from different threads whole.
    if (used == 0 || line[used - 1] != '\n') {
        std::printf("%s\n", line);
    } else {
        std::printf("%s", line);
    }
    std::fflush(stdout);
}

}  // namespace stage2d::audio
