#include "network/ConfinedUnzip.h"

#include "network/ConfinedPath.h"

#include <minizip/unzip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

namespace stage2d::network {

namespace {

constexpr size_t kNameLimit = 512;
constexpr size_t kChunk = 8192;
constexpr mode_t kExtractedFileMode = 0644;

bool fail(std::string* error, const std::string& reason) {
    if (error != nullptr) {
        *error = reason;
    }
    return false;
}

bool makeFolders(const std::string& root, const std::string& folder) {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return std::filesystem::is_directory(folder, ignored) && staysInsideFolder(root, folder);
}

// A new file with a name no other file in `folder` has, so that no entry of
// the archive (already extracted or still to come) is written over or taken
// for the temporary file: any name an archive may also hold, such as the
// entry's name with a suffix, would be. The name begins with "." so that a
// temporary file a kill left is never installed.
std::FILE* createTemporaryBeside(const std::string& folder, std::string* path) {
    std::string name = folder + ".unzip-part-XXXXXX";
    const int descriptor = ::mkstemp(name.data());
    if (descriptor < 0) {
        return nullptr;
    }
    // As a file the process creates gets them, rather than mkstemp's owner-only bits.
    ::fchmod(descriptor, kExtractedFileMode);
    std::FILE* file = ::fdopen(descriptor, "wb");
    if (file == nullptr) {
        ::close(descriptor);
        std::remove(name.c_str());
        return nullptr;
    }
    *path = std::move(name);
    return file;
}

// The sum of the sizes the entries declare, which bound what they inflate
// to; false when the directory cannot be walked.
bool declaredTotal(unzFile archive, uint64_t entries, uint64_t* total) {
    *total = 0;
    for (uint64_t index = 0; index < entries; ++index) {
        unz_file_info64 info{};
        if ((index == 0 ? unzGoToFirstFile(archive) : unzGoToNextFile(archive)) != UNZ_OK ||
            unzGetCurrentFileInfo64(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
            return false;
        }
        *total += std::min<uint64_t>(info.uncompressed_size, UINT64_MAX - *total);
    }
    return entries == 0 || unzGoToFirstFile(archive) == UNZ_OK;
}

}  // namespace

bool extractZipConfined(const std::string& zipPath, const std::string& destinationRoot, std::string* error,
                        uint64_t maxEntryBytes, uint64_t maxTotalBytes, const ExtractedNameRule& accepts) {
    std::unique_ptr<void, int (*)(unzFile)> archive(unzOpen64(zipPath.c_str()), unzClose);
    if (!archive) {
        return fail(error, "not a ZIP archive: " + zipPath);
    }
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(archive.get(), &global) != UNZ_OK) {
        return fail(error, "cannot read the archive's directory");
    }
    uint64_t declared = 0;
    if (!declaredTotal(archive.get(), global.number_entry, &declared)) {
        return fail(error, "cannot read the archive's directory");
    }
    if (declared > maxTotalBytes) {
        return fail(error, "the archive would extract to " + std::to_string(declared) + " bytes, more than the " +
                               std::to_string(maxTotalBytes) + " allowed");
    }
    std::vector<char> buffer(kChunk);
    uint64_t extracted = 0;
    for (uint64_t index = 0; index < global.number_entry; ++index) {
        unz_file_info64 info{};
        char name[kNameLimit + 1] = {};
        if (unzGetCurrentFileInfo64(archive.get(), &info, name, kNameLimit, nullptr, 0, nullptr, 0) != UNZ_OK) {
            return fail(error, "cannot read an entry");
        }
        const std::string entry = name;
        const unsigned hostSystem = info.version >> 8;
        const unsigned mode = static_cast<unsigned>(info.external_fa >> 16);
        // The name as stored: one that holds a NUL (or is longer than the
        // buffer) would otherwise be read as a shorter name, and its entry
        // written over another file.
        if (!isConfinedRelativePath(entry) || entry.size() != info.size_filename) {
            return fail(error, "unsafe entry name: " + entry);
        }
        const EntryVerdict verdict = accepts ? accepts(entry) : EntryVerdict::EXTRACT;
        if (verdict == EntryVerdict::REFUSE) {
            return fail(error, "entry refused by the caller: " + entry);
        }
        if (verdict == EntryVerdict::LEAVE_OUT) {
            // Nothing written.
        } else if (hostSystem == 3 && S_ISLNK(mode)) {
            return fail(error, "symbolic-link entry: " + entry);
        } else if (entry.back() == '/') {
            const std::string fullPath = destinationRoot + entry;
            if (!makeFolders(destinationRoot, fullPath)) {
                return fail(error, "cannot create the folder " + fullPath);
            }
        } else {
            const std::string fullPath = destinationRoot + entry;
            if (info.uncompressed_size > maxEntryBytes) {
                return fail(error, "entry too large: " + entry);
            }
            const std::string folder = fullPath.substr(0, fullPath.rfind('/') + 1);
            if (!makeFolders(destinationRoot, folder)) {
                return fail(error, "cannot create the folder " + folder);
            }
            if (unzOpenCurrentFile(archive.get()) != UNZ_OK) {
                return fail(error, "cannot open the entry " + entry);
            }
            std::string temporary;
            std::FILE* out = createTemporaryBeside(folder, &temporary);
            if (out == nullptr) {
                unzCloseCurrentFile(archive.get());
                return fail(error, "cannot create " + fullPath);
            }
            uint64_t written = 0;
            bool ok = true;
            int read = 0;
            while ((read = unzReadCurrentFile(archive.get(), buffer.data(), kChunk)) > 0) {
                written += static_cast<uint64_t>(read);
                extracted += static_cast<uint64_t>(read);
                if (written > info.uncompressed_size || extracted > maxTotalBytes ||
                    std::fwrite(buffer.data(), 1, static_cast<size_t>(read), out) != static_cast<size_t>(read)) {
                    ok = false;
                    break;
                }
            }
            ok = ok && read == 0 && std::fclose(out) == 0;
            if (!ok && read != 0) {
                std::fclose(out);
            }
            // A bad CRC shows when the entry is closed.
            ok = unzCloseCurrentFile(archive.get()) == UNZ_OK && ok;
            if (!ok || std::rename(temporary.c_str(), fullPath.c_str()) != 0) {
                std::remove(temporary.c_str());
                return fail(error, "cannot extract " + entry);
            }
        }
        if (index + 1 < global.number_entry && unzGoToNextFile(archive.get()) != UNZ_OK) {
            return fail(error, "cannot move to the next entry");
        }
    }
    return true;
}

}  // namespace stage2d::network
