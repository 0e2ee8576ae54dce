#pragma once

#include <sys/types.h>

#include <string>

struct unz_file_info_s;
typedef struct unz_file_info_s unz_file_info;

namespace stage2d {

class ResizableBuffer;
struct ZipFileState;

// A ZIP archive opened from a file or from memory. The entries are listed once
// (optionally only those whose names begin with a filter) into a hash map, so
// look-ups do not scan the central directory. One thread at a time: reads move
// the archive's current entry.
class ZipFile {
public:
    // Opens the archive at `zipFile`; an archive that cannot be opened leaves an
    // object whose every look-up fails.
    explicit ZipFile(const std::string& zipFile, const std::string& filter = std::string());
    // No archive and an empty list; every look-up fails.
    ZipFile();
    virtual ~ZipFile();

    ZipFile(const ZipFile&) = delete;
    ZipFile& operator=(const ZipFile&) = delete;

    // Opens the archive in place (the buffer is not copied and must outlive the
    // object); null for a null buffer, size 0 or bytes that are no archive.
    // The caller deletes the result.
    static ZipFile* createWithBuffer(const void* buffer, unsigned long size);

    // Rebuilds the entry list with the entries whose names begin with `filter`
    // (every entry when empty); false when there is no archive.
    bool setFilter(const std::string& filter);

    bool fileExists(const std::string& fileName) const;

    // The whole entry in a malloc'd buffer the caller frees; null (and *size 0)
    // when the entry is missing, unreadable, corrupt or not the size it claims.
    unsigned char* getFileData(const std::string& fileName, ssize_t* size);
    // The whole entry into the caller's buffer; false on the same failures.
    bool getFileData(const std::string& fileName, ResizableBuffer* buffer);

    // Walk every entry of the archive, whatever the filter; empty at the end.
    std::string getFirstFilename();
    std::string getNextFilename();
    int getCurrentFileInfo(std::string* name, unz_file_info* info);

private:
    ZipFileState* _data;
};

}  // namespace stage2d
