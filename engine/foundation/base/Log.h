#pragma once

namespace stage2d {

// The engine's single diagnostic output: one printf-style line per call on
// standard output, flushed at once, cut at 16,380 characters. Safe from any thread.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Where a copy of every logged line (line feed included) goes besides standard
// output; the debug console installs itself here while it exists. Pass nullptr
// to detach; once this returns, the previous relay is no longer running. A
// relay must not log itself. Logging never creates the director to find the
// console.
using LogRelay = void (*)(const char* line);
void setLogRelay(LogRelay relay);

}  // namespace stage2d
