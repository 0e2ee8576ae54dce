#pragma once

#include <cstddef>
#include <string>

namespace stage2d {

// Writes `size` bytes to `path` so that a reader sees either the old file or
// the whole new one: the bytes go to a temporary file in the same folder, are
// flushed to the disk and then renamed over the destination. Every write, the
// flush and the close are checked; on any failure the temporary file is removed,
// the destination is left as it was, and the result is false. An existing
// destination keeps its permission bits and is replaced only when the process
// may write it; a symbolic link is written through (a dangling one creates the
// file it names). Only regular files and missing paths are replaced: a
// character device is written in place, and a folder, FIFO, socket or block
// device is refused. Temporary files that a killed write left for the same
// destination are removed by the next write.
bool writeFileAtomically(const std::string& path, const void* bytes, size_t size);

}  // namespace stage2d
