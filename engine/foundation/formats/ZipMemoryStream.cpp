/*
 * Lets minizip read an archive straight from memory. The buffer's address and size travel as hex
 * text in the archive name; the open callback parses them back into a heap-allocated stream, which
 * minizip then passes to the read, tell, seek and close callbacks. Copying happens only in reads,
 * into the caller's buffer.
 */
#include "foundation/formats/ZipMemoryStream.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>

namespace stage2d::formats {

namespace {

struct MemoryStream {
    const unsigned char* base = nullptr;
    uint64_t size = 0;
    // Stays at or below size; seekMemory's subtraction relies on this.
    uint64_t position = 0;
};

voidpf ZCALLBACK openMemory(voidpf, const void* name, int mode) {
    // Read-only: an archive in memory is never written.
    if (!name || (mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ ||
        (mode & ZLIB_FILEFUNC_MODE_CREATE)) {
        return nullptr;
    }
    unsigned long long address = 0;
    unsigned long size = 0;
    char trailing = 0;
    // Exactly two conversions must succeed: "1000 20" gives address 0x1000 and 32 bytes, while
    // "1000 20x" also fills trailing, returns 3 and is refused.
    if (std::sscanf(static_cast<const char*>(name), "%llx %lx%c", &address, &size, &trailing) != 2) return nullptr;
    if (address == 0) return nullptr;
    auto* stream = new (std::nothrow) MemoryStream;
    if (!stream) return nullptr;
    stream->base = reinterpret_cast<const unsigned char*>(static_cast<uintptr_t>(address));
    stream->size = size;
    return stream;
}

uLong ZCALLBACK readMemory(voidpf, voidpf handle, void* buffer, uLong size) {
    auto* stream = static_cast<MemoryStream*>(handle);
    if (!stream || !buffer) return 0;
    // Reads are cut at the end: with size 100 and position 90, a request for 20 copies and returns
    // 10.
    const uint64_t left = stream->position < stream->size ? stream->size - stream->position : 0;
    const uint64_t count = size < left ? size : left;
    if (count) std::memcpy(buffer, stream->base + stream->position, size_t(count));
    stream->position += count;
    return uLong(count);
}

uLong ZCALLBACK writeMemory(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK tellMemory(voidpf, voidpf handle) {
    auto* stream = static_cast<MemoryStream*>(handle);
    return stream ? stream->position : ZPOS64_T(-1);
}

long ZCALLBACK seekMemory(voidpf, voidpf handle, ZPOS64_T offset, int origin) {
    auto* stream = static_cast<MemoryStream*>(handle);
    if (!stream) return -1;
    uint64_t from = 0;
    switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET:
            from = 0;
            break;
        case ZLIB_FILEFUNC_SEEK_CUR:
            from = stream->position;
            break;
        case ZLIB_FILEFUNC_SEEK_END:
            from = stream->size;
            break;
        default:
            return -1;
    }
    // Offsets from an archive's headers are untrusted: never leave the buffer.
    if (offset > stream->size - from) return -1;
    stream->position = from + offset;
    return 0;
}

int ZCALLBACK closeMemory(voidpf, voidpf handle) {
    // Frees the stream record only; the archive's bytes stay with their owner.
    delete static_cast<MemoryStream*>(handle);
    return 0;
}

int ZCALLBACK errorMemory(voidpf, voidpf) { return 0; }

}  // namespace

void fillMemoryFileFunctions(zlib_filefunc64_def* functions) {
    functions->zopen64_file = openMemory;
    functions->zread_file = readMemory;
    functions->zwrite_file = writeMemory;
    functions->ztell64_file = tellMemory;
    functions->zseek64_file = seekMemory;
    functions->zclose_file = closeMemory;
    functions->zerror_file = errorMemory;
    functions->opaque = nullptr;
}

std::string memoryArchiveName(const void* buffer, unsigned long size) {
    // Two 64-bit values need at most 16 + 1 + 16 digits and space plus the terminator, 34 bytes.
    char name[64];
    std::snprintf(name, sizeof name, "%llx %lx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(buffer)),
                  size);
    return name;
}

}  // namespace stage2d::formats
