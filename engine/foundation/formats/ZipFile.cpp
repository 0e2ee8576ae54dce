#include "foundation/formats/ZipFile.h"

#include <minizip/unzip.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>

#include "foundation/base/ResizableBuffer.h"
#include "foundation/formats/FormatLimits.h"
#include "foundation/formats/WholeFile.h"
#include "foundation/formats/ZipMemoryStream.h"

namespace stage2d {

namespace {

constexpr size_t kListedNameLimit = 256;  // names are cut to 256 bytes in the entry list
constexpr size_t kInfoNameLimit = 1024;   // getCurrentFileInfo reads up to 1024 bytes

struct ZipEntryInfo {
    unz64_file_pos pos{};
    uint64_t uncompressed_size = 0;
};

// Reads the current entry's information and its name, cut to `limit` bytes.
// minizip leaves the name unterminated when it fills the buffer, so the name
// is taken by the length it reports, never by a terminator it may not write.
int currentInfo(unzFile file, unz_file_info64* info, std::string* name, size_t limit) {
    char buffer[kInfoNameLimit + 1];
    limit = std::min(limit, kInfoNameLimit);
    std::memset(buffer, 0, limit + 1);
    const int err = unzGetCurrentFileInfo64(file, info, buffer, uLong(limit), nullptr, 0, nullptr, 0);
    if (name) {
        if (err == UNZ_OK) {
            // A name ends at its first zero byte, as C strings do.
            name->assign(buffer, ::strnlen(buffer, std::min<size_t>(limit, info->size_filename)));
        } else {
            name->clear();
        }
    }
    return err;
}

}  // namespace

struct ZipFileState {
    unzFile zipFile = nullptr;
    // Size of the archive's bytes: no entry can claim to hold more than this.
    uint64_t archiveSize = 0;
    std::unordered_map<std::string, ZipEntryInfo> fileList;
};

ZipFile::ZipFile() : _data(new ZipFileState) {}

ZipFile::ZipFile(const std::string& zipFile, const std::string& filter) : _data(new ZipFileState) {
    const std::string path = formats::suitableFOpenPath(zipFile);
    _data->zipFile = unzOpen64(path.c_str());
    struct stat st {};
    if (_data->zipFile && ::stat(path.c_str(), &st) == 0) _data->archiveSize = uint64_t(st.st_size);
    setFilter(filter);
}

ZipFile::~ZipFile() {
    if (_data && _data->zipFile) unzClose(_data->zipFile);
    delete _data;
}

ZipFile* ZipFile::createWithBuffer(const void* buffer, unsigned long size) {
    if (!buffer || size == 0) return nullptr;
    zlib_filefunc64_def functions{};
    formats::fillMemoryFileFunctions(&functions);
    const std::string name = formats::memoryArchiveName(buffer, size);
    unzFile file = unzOpen2_64(name.c_str(), &functions);
    if (!file) return nullptr;

    auto* zip = new (std::nothrow) ZipFile;
    if (!zip) {
        unzClose(file);
        return nullptr;
    }
    zip->_data->zipFile = file;
    zip->_data->archiveSize = size;
    zip->setFilter(std::string());
    return zip;
}

bool ZipFile::setFilter(const std::string& filter) {
    if (!_data->zipFile) return false;
    _data->fileList.clear();

    unz_file_info64 info{};
    std::string name;
    int err = unzGoToFirstFile(_data->zipFile);
    while (err == UNZ_OK) {
        if (currentInfo(_data->zipFile, &info, &name, kListedNameLimit) == UNZ_OK) {
            ZipEntryInfo entry;
            if (unzGetFilePos64(_data->zipFile, &entry.pos) == UNZ_OK &&
                (filter.empty() || name.compare(0, filter.size(), filter) == 0)) {
                entry.uncompressed_size = info.uncompressed_size;
                _data->fileList[name] = entry;  // a name met twice keeps the later entry
            }
        }
        err = unzGoToNextFile(_data->zipFile);
    }
    return true;
}

bool ZipFile::fileExists(const std::string& fileName) const {
    return _data->fileList.find(fileName) != _data->fileList.end();
}

namespace {

// Moves to the listed entry, checks that its recorded sizes are possible for
// the archive and opens it. The size the entry must unpack to, or false.
bool openListedEntry(ZipFileState* state, const std::string& fileName, uint64_t* size) {
    if (!state->zipFile || fileName.empty()) return false;
    const auto it = state->fileList.find(fileName);
    if (it == state->fileList.end()) return false;
    if (unzGoToFilePos64(state->zipFile, &it->second.pos) != UNZ_OK) return false;

    unz_file_info64 info{};
    if (currentInfo(state->zipFile, &info, nullptr, 0) != UNZ_OK) return false;
    // Sizes in the directory are untrusted: memory is only reserved for what
    // the entry's stored bytes can really produce.
    if (info.compressed_size > state->archiveSize) return false;
    const uint64_t possible =
        info.compression_method == 0 ? info.compressed_size : formats::maxInflatedSize(info.compressed_size);
    if (info.uncompressed_size > possible || info.uncompressed_size != it->second.uncompressed_size) return false;
    if (info.uncompressed_size > uint64_t(SSIZE_MAX) || info.uncompressed_size > SIZE_MAX) return false;
    if (!formats::inflatedEntrySizeAllowed(info.uncompressed_size, "ZIP entry")) return false;

    if (unzOpenCurrentFile(state->zipFile) != UNZ_OK) return false;
    *size = info.uncompressed_size;
    return true;
}

// Reads exactly `size` bytes of the open entry and closes it. Fails when the
// entry gives fewer bytes or its checksum does not match, so that no caller is
// handed bytes the archive did not provide.
bool readOpenEntry(unzFile file, unsigned char* destination, uint64_t size) {
    uint64_t total = 0;
    bool ok = true;
    while (total < size) {
        const unsigned request = unsigned(std::min<uint64_t>(size - total, uint64_t(INT_MAX)));
        const int got = unzReadCurrentFile(file, destination + total, request);
        if (got <= 0) {
            ok = false;
            break;
        }
        total += uint64_t(got);
    }
    const int closed = unzCloseCurrentFile(file);
    return ok && total == size && closed == UNZ_OK;
}

}  // namespace

unsigned char* ZipFile::getFileData(const std::string& fileName, ssize_t* size) {
    if (size) *size = 0;
    uint64_t length = 0;
    if (!openListedEntry(_data, fileName, &length)) return nullptr;

    auto* buffer = static_cast<unsigned char*>(std::malloc(std::max<size_t>(size_t(length), 1)));
    if (!buffer) {
        unzCloseCurrentFile(_data->zipFile);
        return nullptr;
    }
    if (!readOpenEntry(_data->zipFile, buffer, length)) {
        std::free(buffer);
        return nullptr;
    }
    if (size) *size = ssize_t(length);
    return buffer;
}

bool ZipFile::getFileData(const std::string& fileName, ResizableBuffer* buffer) {
    if (!buffer) return false;
    uint64_t length = 0;
    if (!openListedEntry(_data, fileName, &length)) return false;

    buffer->resize(size_t(length));
    if (buffer->size() != size_t(length)) {  // the caller's storage could not grow
        unzCloseCurrentFile(_data->zipFile);
        return false;
    }
    if (!readOpenEntry(_data->zipFile, static_cast<unsigned char*>(buffer->bytes()), length)) {
        buffer->resize(0);
        return false;
    }
    return true;
}

std::string ZipFile::getFirstFilename() {
    if (!_data->zipFile || unzGoToFirstFile(_data->zipFile) != UNZ_OK) return std::string();
    std::string name;
    unz_file_info info{};
    return getCurrentFileInfo(&name, &info) == UNZ_OK ? name : std::string();
}

std::string ZipFile::getNextFilename() {
    if (!_data->zipFile || unzGoToNextFile(_data->zipFile) != UNZ_OK) return std::string();
    std::string name;
    unz_file_info info{};
    return getCurrentFileInfo(&name, &info) == UNZ_OK ? name : std::string();
}

int ZipFile::getCurrentFileInfo(std::string* name, unz_file_info* info) {
    if (!_data->zipFile) {
        if (name) name->clear();
        return UNZ_PARAMERROR;
    }
    char buffer[kInfoNameLimit + 1] = {};
    const int err = unzGetCurrentFileInfo(_data->zipFile, info, buffer, kInfoNameLimit, nullptr, 0, nullptr, 0);
    if (name) {
        if (err == UNZ_OK && info) {
            name->assign(buffer, ::strnlen(buffer, std::min<size_t>(kInfoNameLimit, info->size_filename)));
        } else if (err == UNZ_OK) {
            name->assign(buffer, ::strnlen(buffer, kInfoNameLimit));
        } else {
            name->clear();
        }
    }
    return err;
}

}  // namespace stage2d
