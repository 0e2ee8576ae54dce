// Whole-file reading and writing of the file system layer.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "foundation/formats/ZipFile.h"
#include "platform/AtomicFile.h"
#include "platform/FileUtils.h"
#include "platform/PropertyList.h"

namespace stage2d {

namespace {

// Reads up to `size` bytes; fewer only at end of file or on an error.
size_t readFully(int fd, unsigned char* into, size_t size) {
    size_t total = 0;
    while (total < size) {
        const ssize_t got = ::read(fd, into + total, size - total);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (got == 0) {
            break;
        }
        total += static_cast<size_t>(got);
    }
    return total;
}

}  // namespace

FileUtils::ReadStatus FileUtils::readContents(const std::string& filename, ResizableBuffer* buffer) {
    if (filename.empty()) {
        return NotFound;
    }
    FileUtils* fs = FileUtils::getInstance();
    const std::string fullPath = fs->fullPathForFilename(filename);
    if (fullPath.empty()) {
        return NotFound;
    }
    // Opening a FIFO for reading waits for a writer, and a device or FIFO has no
    // size to read to: only regular files are read, and the open never blocks
    // (O_NONBLOCK changes nothing for a regular file).
    const int fd = ::open(fs->getSuitableFOpen(fullPath).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return CannotOpen;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || status.st_size < 0) {
        ::close(fd);
        return ReadError;
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        return CannotOpen;
    }
    const auto size = static_cast<size_t>(status.st_size);
    buffer->resize(size);
    if (buffer->size() != size) {
        // The buffer could not grow: reading into it would run past its end.
        ::close(fd);
        return ReadError;
    }
    const size_t got = size == 0 ? 0 : readFully(fd, static_cast<unsigned char*>(buffer->bytes()), size);
    ::close(fd);
    if (got < size) {
        buffer->resize(got);
        return ReadError;
    }
    return Success;
}

std::string FileUtils::getStringFromFile(const std::string& filename) {
    std::string s;
    ResizableBufferAdapter<std::string> buffer(&s);
    readContents(filename, &buffer);
    return s;
}

Data FileUtils::getDataFromFile(const std::string& filename) {
    Data d;
    ResizableBufferAdapter<Data> buffer(&d);
    readContents(filename, &buffer);
    return d;
}

unsigned char* FileUtils::readFileBytes(const std::string& filename, const char* /*mode: always binary*/,
                                        ssize_t* size) {
    Data d;
    ResizableBufferAdapter<Data> buffer(&d);
    ssize_t length = 0;
    unsigned char* bytes = nullptr;
    if (readContents(filename, &buffer) == Success && d.getSize() > 0) {
        bytes = d.takeBuffer(&length);
    }
    if (size != nullptr) {
        *size = length;
    }
    return bytes;
}

unsigned char* FileUtils::readZipEntry(const std::string& archivePath, const std::string& entryName, ssize_t* size) {
    if (size != nullptr) {
        *size = 0;
    }
    if (archivePath.empty()) {
        return nullptr;
    }
    // The ZIP reader checks every read and the entry's checksum: a damaged or
    // short entry gives null rather than a block of unread bytes.
    ZipFile archive(FileUtils::getInstance()->getSuitableFOpen(archivePath));
    ssize_t length = 0;
    unsigned char* bytes = archive.getFileData(entryName, &length);
    if (bytes == nullptr) {
        return nullptr;
    }
    if (size != nullptr) {
        *size = length;
    }
    return bytes;
}

bool FileUtils::writeDataToFile(const Data& data, const std::string& fullPath) {
    if (fullPath.empty()) {
        return false;
    }
    const std::string path = FileUtils::getInstance()->getSuitableFOpen(fullPath);
    const auto size = static_cast<size_t>(data.getSize() > 0 ? data.getSize() : 0);
    return writeFileAtomically(path, data.getBytes(), size);
}

bool FileUtils::writeStringToFile(const std::string& dataStr, const std::string& fullPath) {
    // A Data view of the string's bytes, detached before it is destroyed so the
    // string keeps its storage.
    Data view;
    view.fastSet(reinterpret_cast<unsigned char*>(const_cast<char*>(dataStr.data())),
                 static_cast<ssize_t>(dataStr.size()));
    const bool ok = writeDataToFile(view, fullPath);
    view.takeBuffer(nullptr);
    return ok;
}

bool FileUtils::writeValueMapToFile(const ValueMap& dict, const std::string& fullPath) {
    // The compaction works on the caller's map, as the interface promises.
    compactValueMap(const_cast<ValueMap&>(dict));
    std::string document;
    if (!plist::write(dict, document)) {
        return false;  // nothing is written: the destination stays as it was
    }
    return writeFileAtomically(FileUtils::getInstance()->getSuitableFOpen(fullPath), document.data(), document.size());
}

bool FileUtils::writeValueVectorToFile(const ValueVector& vecData, const std::string& fullPath) {
    std::string document;
    if (!plist::write(vecData, document)) {
        return false;
    }
    return writeFileAtomically(FileUtils::getInstance()->getSuitableFOpen(fullPath), document.data(), document.size());
}

}  // namespace stage2d
