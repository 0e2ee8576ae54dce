#include "foundation/base/Log.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace stage2d {

namespace {
constexpr size_t kFirstBufferSize = 16 * 1024;

// Held while a line is written and relayed: lines reach standard output and
// the relay in the same order, and setLogRelay returns only once no call of
// the previous relay is still running (its receiver may then go away).
std::mutex g_lineMutex;
LogRelay g_relay = nullptr;
}  // namespace

void setLogRelay(LogRelay relay) {
    std::lock_guard<std::mutex> lock(g_lineMutex);
    g_relay = relay;
}

void log(const char* format, ...) {
    size_t size = kFirstBufferSize;
    char* buffer = nullptr;
    for (;;) {
        buffer = static_cast<char*>(std::malloc(size));
        if (!buffer) return;
        va_list args;
        va_start(args, format);
        // Three bytes are kept back: room for the line feed and the terminator.
        int written = std::vsnprintf(buffer, size - 3, format, args);
        va_end(args);
        if (written >= 0) break;
        std::free(buffer);
        buffer = nullptr;
        if (size > static_cast<size_t>(INT_MAX) / 2) return;  // past 1 GiB: give up silently
        size *= 2;
    }
    std::strcat(buffer, "\n");
    {
        std::lock_guard<std::mutex> lock(g_lineMutex);
        // One fputs per line; write errors are ignored, the relay still runs.
        std::fputs(buffer, stdout);
        std::fflush(stdout);
        if (g_relay) g_relay(buffer);
    }
    std::free(buffer);
}

}  // namespace stage2d
