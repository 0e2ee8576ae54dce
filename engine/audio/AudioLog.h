#pragma once

namespace stage2d::audio {

// The lower audio layers print their diagnostics as plain lines on standard
// output ("E/AudioDecoder (135): ..."), not through the engine's log: they run
// on worker and streaming threads and their texts are part of their contract.
// A line feed is added unless the text already ends with one.
void printLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace stage2d::audio
