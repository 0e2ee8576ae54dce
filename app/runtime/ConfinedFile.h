#pragma once

#include <string>

namespace stage2d::runtime {

// Opens `name` (relative, '/'-separated) below `folder` for writing, making
// the missing folders on the way, without ever following a symbolic link
// below `folder`: every step is taken from the descriptor of the folder
// above it with O_NOFOLLOW, so a link planted inside (dangling or not, to a
// folder or to a file) cannot lead the write, or a folder made for it, out
// of `folder`. `folder` itself is trusted and made when missing.
//
// The file is emptied (or appended to when `append`). Returns its
// descriptor, or -1 with `error` set: EACCES for a link on the way, the
// system's error otherwise. A folder that cannot be made is logged
// ("mkdir error").
int openConfinedFile(const std::string& folder, const std::string& name, bool append, int& error);

}  // namespace stage2d::runtime
