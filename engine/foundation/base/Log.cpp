#include "foundation/base/Log.h"

#include <atomic>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace stage2d {

namespace {
constexpr size_t kFirstBufferSize = 16 * 1024;
std::atomic<LogRelay> g_relay{nullptr};
}  // namespace

void setLogRelay(LogRelay relay) { g_relay.store(relay); }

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
  // One fputs per line: the stream lock keeps concurrent lines from interleaving.
  std::fputs(buffer, stdout);
  std::fflush(stdout);
  if (LogRelay relay = g_relay.load()) relay(buffer);
  std::free(buffer);
}

}  // namespace stage2d
