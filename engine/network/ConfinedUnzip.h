#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace stage2d::network {

// The most bytes one archive may extract to, all entries together. A small
// archive can inflate about a thousandfold; an update's package or compressed
// asset that needs more than this is refused rather than allowed to fill the
// disk. Sizes that a manifest gives play no part: they are progress
// information only.
constexpr uint64_t kMaxExtractedBytes = uint64_t{512} << 20;
// The largest entry extracted when the caller names no other bound.
constexpr uint64_t kMaxExtractedEntryBytes = uint64_t{1} << 31;

// What becomes of an entry, by its name (as stored, checked safe): the
// caller's own rules on top of the safety checks. An entry left out is
// passed over; one refused fails the extraction.
enum class EntryVerdict : uint8_t { EXTRACT, LEAVE_OUT, REFUSE };
using ExtractedNameRule = std::function<EntryVerdict(const std::string& entry)>;

// Extracts a ZIP archive below `destinationRoot` (a folder path ending in
// "/"). Archives come from servers, so every entry is checked first: a name
// that is absolute, climbs with ".." or holds a NUL, a symbolic-link entry, a
// path that would leave the root through a link already on disk, an entry
// larger than `maxEntryBytes`, one that inflates to more than it declared and
// one whose name `accepts` (when given) refuses all fail the extraction;
// an entry it leaves out is not written. The
// sizes the archive declares must add up to `maxTotalBytes` at most; that is
// checked before anything is written. Each file is written to a temporary
// file beside its place, under a name no file there has, and renamed over it,
// so a link at the destination is replaced, not followed, and no other entry
// is taken for the temporary file. Returns false (and a reason in `error`) on
// the first failure; entries extracted before it stay. Safe on any thread: it
// uses no engine singleton.
bool extractZipConfined(const std::string& zipPath, const std::string& destinationRoot, std::string* error,
                        uint64_t maxEntryBytes = kMaxExtractedEntryBytes, uint64_t maxTotalBytes = kMaxExtractedBytes,
                        const ExtractedNameRule& accepts = nullptr);

}  // namespace stage2d::network
