#pragma once

#include <sys/types.h>

#include <cstdint>

namespace stage2d {

// In-memory zlib/gzip inflation, gzip files and the CCZ container (a 16-byte
// big-endian header in front of a zlib stream, optionally scrambled under a
// process-wide four-word content key).
//
// Every buffer handed out is allocated with malloc; the caller frees it with free.
// Input is treated as untrusted: truncated, corrupt or lying input fails with
// the documented result and never allocates more than the input can justify.
class ZipUtils {
public:
    // Unpacks a zlib or gzip stream (the header is recognised automatically).
    // Returns the unpacked length, or 0 with *out null on any failure.
    static ssize_t inflateMemoryWithHint(const unsigned char* in, ssize_t inLength, unsigned char** out,
                                         ssize_t outLengthHint);
    // The same, starting from a 256 KiB output buffer.
    static ssize_t inflateMemory(const unsigned char* in, ssize_t inLength, unsigned char** out);

    // Unpacks a zlib or gzip stream into `out`, at most `capacity` bytes:
    // what the stream holds past them is not inflated, so a reader that needs
    // a known size pays only for it. Returns the bytes written, or -1 when the
    // stream fails before it fills them (a cut stream that fills them counts
    // as whole). `*more` tells whether anything but the stream's end follows
    // them.
    static ssize_t inflateInto(const unsigned char* in, ssize_t inLength, unsigned char* out, size_t capacity,
                               bool* more);

    // Unpacks a gzip file (a file that is not gzip-compressed is returned as is).
    // Returns the length, or -1 with *out null.
    static int inflateGZipFile(const char* path, unsigned char** out);

    static bool isGZipBuffer(const unsigned char* buffer, ssize_t length);
    static bool isGZipFile(const char* path);

    static bool isCCZBuffer(const unsigned char* buffer, ssize_t length);
    static bool isCCZFile(const char* path);

    // Unpacks a CCZ container; the content length, or -1 with *out null.
    // The caller's buffer is never modified, also for the protected form.
    static int inflateCCZBuffer(const unsigned char* buffer, ssize_t length, unsigned char** out);
    static int inflateCCZFile(const char* path, unsigned char** out);

    // The content key of the protected form. Setting a word to a new value
    // invalidates the derived key table, which is rebuilt on next use.
    static void setCCZKeyPart(int index, unsigned int value);
    static void setCCZKey(unsigned int k0, unsigned int k1, unsigned int k2, unsigned int k3);

    // Scrambles or unscrambles (the operation is its own inverse) `count` words
    // of a protected CCZ body in place.
    static void decodeProtectedCCZ(unsigned int* data, ssize_t count);

    // Size of the CCZ header; the payload starts here.
    static constexpr ssize_t kCCZHeaderSize = 16;
};

}  // namespace stage2d
