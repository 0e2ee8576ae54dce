#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace stage2d {

// Encodes 16-bit mono samples as AAC in an MPEG-4 file written to an open,
// seekable file descriptor (the container's index is written at the end and
// points back into the file). The descriptor stays the caller's.
class AacFileWriter {
public:
    AacFileWriter();
    ~AacFileWriter();
    AacFileWriter(const AacFileWriter&) = delete;
    AacFileWriter& operator=(const AacFileWriter&) = delete;

    // Starts a file at the descriptor's current offset; false when the
    // encoder or the container cannot be set up.
    bool open(int fd, int sampleRate);
    // Adds samples; false once anything failed.
    bool write(const int16_t* samples, size_t count);
    // Flushes the encoder and completes the file; false when that failed.
    bool finish();

private:
    struct State;
    std::unique_ptr<State> _state;
};

}  // namespace stage2d
