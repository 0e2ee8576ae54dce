#pragma once

#include <string>

namespace stage2d::network {

// Moves everything below the folder `from` to the same places below the folder
// `to`, replacing files that are there, and leaves `from` with folders only.
// Every destination is checked before anything moves: a file where a folder
// is to go (or the other way round), a symbolic link among the entries, or a
// destination that a link would lead out of `to` fails the merge with nothing
// moved. Each file is renamed into place, so `from` and `to` must be on one
// file system. Returns false (and a reason in `error`) on the first failure.
// Safe on any thread: it uses no engine singleton.
bool mergeFolderInto(const std::string& from, const std::string& to, std::string* error);

}  // namespace stage2d::network
