/*
 * Resolves relative paths inside a replaceable resource folder and turns property list files into
 * value containers. Relative lookups pass through bundlePath, which copies the folder under the
 * lock, and then ask the system whether the result exists; absolute paths skip the bundle. Loading
 * reads the bytes, parses them and checks the type of the root, and a failure at any step yields
 * an empty container. The two compaction methods call each other down a nested tree and strip none
 * values before a map is written.
 */
#include "platform/FileUtilsLinux.h"

#include <sys/stat.h>

#include <mutex>

#include "platform/PlatformFolders.h"
#include "platform/PropertyList.h"

namespace stage2d {

// The application bundle: its resource folder. Read by the worker threads as
// well, so a replacement takes the lock.
struct FileUtilsLinux::Bundle {
    mutable std::mutex mutex;
    // While this is empty, bundlePath returns an empty string and relative lookups find nothing.
    std::string resourceFolder;
};

namespace {

// Folders count as existing too, and links are followed, so a dangling link counts as missing.
bool existsAt(const std::string& path) {
    struct stat status {};
    return !path.empty() && ::stat(path.c_str(), &status) == 0;
}

}  // namespace

FileUtilsLinux::FileUtilsLinux() : _bundle(new Bundle) {
    _bundle->resourceFolder = PlatformFolders::getResourceFolder();
}

FileUtilsLinux::~FileUtilsLinux() { delete _bundle; }

void FileUtilsLinux::setBundle(const std::string& resourceFolder) {
    std::string folder = resourceFolder;
    // "/opt/game//" becomes "/opt/game", while "/" alone is kept because the loop stops at one
    // character.
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    {
        std::lock_guard<std::mutex> lock(_bundle->mutex);
        _bundle->resourceFolder = folder;
    }
    // Has to follow the swap: purged earlier, a lookup in between could cache a path from the old
    // folder again.
    purgeCachedEntries();  // cached answers came from the old folder
}

// Copies the folder under the lock and joins outside it. "/opt/game", "img" and "a.png" give
// "/opt/game/img/a.png"; a root of "/" gets no second slash.
std::string FileUtilsLinux::bundlePath(const std::string& directory, const std::string& filename) const {
    std::string root;
    {
        std::lock_guard<std::mutex> lock(_bundle->mutex);
        root = _bundle->resourceFolder;
    }
    if (root.empty()) {
        return "";
    }
    std::string path = root == "/" ? std::string("/") : root + "/";
    path += directory;
    if (!directory.empty() && directory.back() != '/') {
        path += '/';
    }
    path += filename;
    return path;
}

// A configured path is returned unchanged; the default is worked out on each call and ends in a
// slash, so a file name can be appended directly.
std::string FileUtilsLinux::getWritablePath() const {
    if (!_writablePath.empty()) {
        return _writablePath;
    }
    // The documents folder is expected to exist, as the platform's always does.
    const std::string folder = PlatformFolders::getDocumentsFolder();
    PlatformFolders::ensureFolder(folder);
    return folder + "/";
}

bool FileUtilsLinux::isFileExistAtPath(const std::string& filePath) const {
    if (filePath.empty()) {
        return false;
    }
    if (filePath[0] == '/') {
        return existsAt(filePath);
    }
    // "img/ui/a.png" splits into "img/ui/" and "a.png"; a name without a slash is looked up
    // directly in the resource folder.
    const auto slash = filePath.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string() : filePath.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? filePath : filePath.substr(slash + 1);
    return existsAt(bundlePath(directory, name));
}

std::string FileUtilsLinux::existingPathInDirectory(const std::string& directory, const std::string& filename) const {
    if (!directory.empty() && directory[0] == '/') {
        // No separator is added here, so an absolute directory must already end in one, whereas
        // bundlePath supplies it for relative ones.
        std::string path = directory + filename;
        return existsAt(path) ? path : std::string();
    }
    std::string path = bundlePath(directory, filename);
    return existsAt(path) ? path : std::string();
}

ValueMap FileUtilsLinux::getValueMapFromFile(const std::string& filename) {
    const Data data = FileUtils::getInstance()->getDataFromFile(filename);
    // The upper bound keeps the cast to int below from changing the size.
    if (data.getSize() <= 0 || data.getSize() > INT32_MAX) {
        return ValueMap();
    }
    return getValueMapFromData(reinterpret_cast<const char*>(data.getBytes()), static_cast<int>(data.getSize()));
}

ValueMap FileUtilsLinux::getValueMapFromData(const char* filedata, int filesize) {
    if (filedata == nullptr || filesize <= 0) {
        return ValueMap();
    }
    Value root;
    if (!plist::read(filedata, static_cast<size_t>(filesize), root) || root.getType() != Value::Type::MAP) {
        return ValueMap();
    }
    return std::move(root.asValueMap());
}

// The write compacts the caller's own map, which loses its none values despite the const
// reference.
bool FileUtilsLinux::writeToFile(const ValueMap& dict, const std::string& fullPath) {
    return writeValueMapToFile(dict, fullPath);
}

ValueVector FileUtilsLinux::getValueVectorFromFile(const std::string& filename) {
    const std::string fullPath = fullPathForFilename(filename);
    if (fullPath.empty()) {
        return ValueVector();
    }
    const Data data = getDataFromFile(fullPath);
    Value root;
    // The size test must come first, since a negative size cast to size_t would become enormous.
    if (data.getSize() <= 0 ||
        !plist::read(reinterpret_cast<const char*>(data.getBytes()), static_cast<size_t>(data.getSize()), root) ||
        root.getType() != Value::Type::VECTOR) {
        return ValueVector();
    }
    return std::move(root.asValueVector());
}

// Containers emptied by this stay: {a: none, b: {c: none}} becomes {b: {}}.
void FileUtilsLinux::compactValueMap(ValueMap& dict) const {
    for (auto it = dict.begin(); it != dict.end();) {
        switch (it->second.getType()) {
            case Value::Type::MAP:
                compactValueMap(it->second.asValueMap());
                break;
            case Value::Type::VECTOR:
                compactValueVector(it->second.asValueVector());
                break;
            case Value::Type::NONE:
                it = dict.erase(it);
                // Skips the increment, as erase already returned the next entry; stepping again
                // would miss one or run past the end.
                continue;
            default:
                break;
        }
        ++it;
    }
}

void FileUtilsLinux::compactValueVector(ValueVector& vec) const {
    for (Value& element : vec) {
        if (element.getType() == Value::Type::MAP) {
            compactValueMap(element.asValueMap());
        } else if (element.getType() == Value::Type::VECTOR) {
            compactValueVector(element.asValueVector());
        }
    }
    // Erased after the loop, because removing elements during it would invalidate its iterators.
    // Later elements move down: [1, none, 3] becomes [1, 3].
    std::erase_if(vec, [](const Value& v) { return v.getType() == Value::Type::NONE; });
}

}  // namespace stage2d
