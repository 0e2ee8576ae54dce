#pragma once

#include <functional>
#include <string>

namespace stage2d::network {

// Puts a folder built beside a live one in the live one's place in one step,
// so that a reader of the live path sees the old files or the new ones, never
// a mix, and a process killed between any two system calls leaves a state
// that `recoverFolderSwap` brings back to one whole folder at the live path.
//
// The three folders are siblings on one file system: `live` (what readers
// use), `staged` (the new content, complete and flushed to the disk before
// the swap) and `aside` (used only where the file system cannot exchange two
// names). What a kill can leave, and what the recovery makes of it:
//   - `live` and `staged` both there: the swap has not happened, or has (the
//     old content then sits in `staged`); `live` is whole either way and is
//     kept. The caller discards `staged`.
//   - `live` missing, `staged` there: the kill came between the fallback's
//     two renames (`live` to `aside`, then `staged` to `live`). `staged` is
//     only ever moved once it is complete, so it becomes `live`.
//   - `live` missing, only `aside` there: put back as `live`.
// Afterwards the caller removes whatever is left at `staged` and `aside`.
//
// Folder paths end with "/" or not. Safe on any thread: no engine singleton.

// Swaps `staged` in at `live`; the old content of `live` ends at `staged`
// (exchanged in one step) or, where the file system cannot exchange names,
// at `aside`, which must not exist. A missing `live` is simply replaced.
// False with a reason when neither way worked; `live` is then as it was.
bool swapFolderIn(const std::string& staged, const std::string& live, const std::string& aside, std::string* error);

// Seams for tests. Whether the file system's exchange of two names is tried
// (true until set): false runs the two renames, as on a file system without
// the exchange. And a function called between the two renames (`live` moved
// aside, `staged` not yet in its place), where a test stops the process as a
// kill would; none by default. Set them while no swap runs.
void setFolderExchangeAvailable(bool available);
void setBetweenTheRenamesObserver(std::function<void()> observer);

// Brings a swap a kill interrupted back to a whole `live` folder (see above);
// does nothing when `live` exists.
void recoverFolderSwap(const std::string& live, const std::string& staged, const std::string& aside);

}  // namespace stage2d::network
