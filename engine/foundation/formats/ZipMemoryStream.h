#pragma once

#include <minizip/ioapi.h>

#include <string>

namespace stage2d::formats {

// minizip I/O functions over a read-only buffer, so that an archive held in
// memory opens in place. The "file name" handed to minizip's open call is the
// buffer's address and size written as "%llx %lx" (see memoryArchiveName); the
// buffer is never copied and must outlive the archive handle. Reads and seeks
// stay inside the buffer.
void fillMemoryFileFunctions(zlib_filefunc64_def* functions);

std::string memoryArchiveName(const void* buffer, unsigned long size);

}  // namespace stage2d::formats
