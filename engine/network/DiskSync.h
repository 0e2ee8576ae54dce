#pragma once

#include <functional>
#include <string>

namespace stage2d::network {

// Making what was written reach the disk before a record vouches for it: a
// file renamed into place survives a power loss only once its bytes and the
// folder's entry are flushed.

// Flushes every file and folder of the file system that holds `folder`, in
// one call. For the thousands of small files an update's record marks
// downloaded at once, this costs a fraction of flushing each file and its
// folder on their own (bench/README.md). False when the flush failed. Any
// thread.
bool syncFileSystemHolding(const std::string& folder);

// Flushes a folder's entries: the names a rename or a link just changed.
// False when the flush failed. Any thread.
bool syncFolderEntries(const std::string& folder);

// Called on the flushing thread just before each flush, with its kind and
// folder: a seam for tests that check what a flush comes before. Set it while
// no flush runs; null removes it.
enum class SyncKind : unsigned char { FILE_SYSTEM, FOLDER_ENTRIES };
void setSyncObserver(std::function<void(SyncKind kind, const std::string& folder)> observer);

}  // namespace stage2d::network
