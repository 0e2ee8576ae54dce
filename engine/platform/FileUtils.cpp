/*
 * Resolves short file names to full paths and manages the life of the shared instance that does
 * it. A lookup translates the name, tries each search path with each resolution directory until a
 * file exists, and caches the hit. Replacing the table or the lists empties that cache and raises
 * a generation number, which keeps a slower lookup from storing an outdated answer. Two locks do
 * separate jobs: _lookupMutex guards one instance's lookup state, while g_operationsMutex guards
 * the count of operations that holds off deletion of the shared instance.
 */
#include "platform/FileUtils.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>

#include "foundation/base/FileAccess.h"
#include "foundation/base/Log.h"
#include "platform/FileUtilsLinux.h"

namespace stage2d {

namespace {

// Null until first use and again after destroyInstance, after which getInstance makes a new one.
// The pointer owns its object: swapSharedInstance deletes whatever it takes out.
std::atomic<FileUtils*> s_sharedFileUtils{nullptr};

// The asynchronous operations running on the shared instance: it is deleted or
// replaced only while there is none.
std::mutex g_operationsMutex;
std::condition_variable g_operationsIdle;
// Guarded by g_operationsMutex; swapSharedInstance waits for it to reach 0.
int g_runningOperations = 0;

// The foundation's file calls, answered by whichever instance is current.
void installFileAccess() {
    // The calls ask for the instance each time instead of capturing a pointer, so they stay valid
    // after a replacement. When no instance can be made they answer with an empty result or false,
    // and fopenPath hands the name back unchanged.
    FileAccess access;
    access.readData = [](const std::string& name) {
        FileUtils* files = FileUtils::getInstance();
        return files != nullptr ? files->getDataFromFile(name) : Data();
    };
    access.fopenPath = [](const std::string& name) {
        FileUtils* files = FileUtils::getInstance();
        return files != nullptr ? files->getSuitableFOpen(name) : name;
    };
    access.exists = [](const std::string& name) {
        FileUtils* files = FileUtils::getInstance();
        return files != nullptr && files->isFileExist(name);
    };
    access.readValueMap = [](const std::string& name) {
        FileUtils* files = FileUtils::getInstance();
        return files != nullptr ? files->getValueMapFromFile(name) : ValueMap();
    };
    access.readValueVector = [](const std::string& name) {
        FileUtils* files = FileUtils::getInstance();
        return files != nullptr ? files->getValueVectorFromFile(name) : ValueVector();
    };
    access.writeValueMap = [](const ValueMap& map, const std::string& fullPath) {
        FileUtils* files = FileUtils::getInstance();
        return files != nullptr && files->writeToFile(map, fullPath);
    };
    setFileAccess(access);
}

// Installed when the program starts rather than when something first asks for
// the instance: the calls make the instance on demand, so a dictionary read
// before any other file work still goes through the file system.
[[maybe_unused]] const bool kFileAccessInstalledAtStart = (installFileAccess(), true);

std::atomic<bool> s_popupNotify{true};

bool endsWithSlash(const std::string& s) { return !s.empty() && s.back() == '/'; }

}  // namespace

void FileUtils::destroyInstance() { swapSharedInstance(nullptr); }

void FileUtils::replaceInstance(FileUtils* instance) {
    if (s_sharedFileUtils == instance) {
        return;  // deleting it first would leave a dangling instance
    }
    swapSharedInstance(instance);
    if (instance != nullptr) installFileAccess();
}

// The lock keeps the next operation from taking the old instance between the
// wait and the swap; the one that waits for it gets the replacement (or a new
// instance). The instance stays installed while the running operation ends, so
// that one, if it asks for the shared instance itself, gets the same one.
void FileUtils::swapSharedInstance(FileUtils* replacement) {
    std::unique_lock<std::mutex> lock(g_operationsMutex);
    // The wait releases the lock while it sleeps, which lets leaveSharedInstance bring the count
    // down. A running operation must not come here itself: its own count would keep it waiting for
    // ever.
    g_operationsIdle.wait(lock, [] { return g_runningOperations == 0; });
    // The deletion runs with the lock still held, so a destructor must not enter or swap the
    // shared instance; the mutex is not recursive.
    delete s_sharedFileUtils.exchange(replacement);
}

// Fetching the pointer and counting the operation under one lock leaves no gap in which a swap
// could delete the instance. A null result is not counted and so must not be paired with
// leaveSharedInstance.
FileUtils* FileUtils::enterSharedInstance() {
    std::lock_guard<std::mutex> lock(g_operationsMutex);
    FileUtils* files = getInstance();
    if (files != nullptr) ++g_runningOperations;
    return files;
}

void FileUtils::leaveSharedInstance() {
    std::lock_guard<std::mutex> lock(g_operationsMutex);
    if (--g_runningOperations == 0) g_operationsIdle.notify_all();
}

FileUtils* FileUtils::getInstance() {
    FileUtils* instance = s_sharedFileUtils.load(std::memory_order_acquire);
    if (instance != nullptr) {
        return instance;
    }
    // The foundation's file calls make the instance on demand, possibly on a
    // worker thread: one thread makes it.
    static std::mutex s_creation;
    std::lock_guard<std::mutex> lock(s_creation);
    // Looked at again because another thread may have made the instance while this one waited for
    // the lock.
    instance = s_sharedFileUtils.load(std::memory_order_acquire);
    if (instance == nullptr) {
        instance = new (std::nothrow) FileUtilsLinux();
        if (instance != nullptr && !instance->init()) {
            delete instance;
            instance = nullptr;
        }
        // Published only after init has finished. The release store pairs with the acquire loads
        // above, so a thread that skips the lock sees a fully set up object. After a failure null
        // is stored and the next call tries again.
        s_sharedFileUtils.store(instance, std::memory_order_release);
        if (instance != nullptr) installFileAccess();
    }
    return instance;
}

FileUtils::FileUtils() = default;

FileUtils::~FileUtils() = default;

bool FileUtils::init() {
    std::lock_guard<std::mutex> lock(_lookupMutex);
    _searchPaths.push_back(_defaultResourceRootPath);
    _searchResolutionsOrder.emplace_back("");
    return true;
}

// The caller must already hold _lookupMutex. Emptying and raising the generation belong together:
// without the new number, a lookup already under way could put an old answer into the fresh cache.
void FileUtils::clearCacheLocked() {
    _fullPathCache.clear();
    ++_cacheGeneration;
}

void FileUtils::purgeCachedEntries() {
    std::lock_guard<std::mutex> lock(_lookupMutex);
    clearCacheLocked();
}

std::unordered_map<std::string, std::string> FileUtils::getFullPathCache() const {
    std::lock_guard<std::mutex> lock(_lookupMutex);
    return _fullPathCache;
}

FileUtils::LookupSnapshot FileUtils::snapshotLookup() const {
    std::lock_guard<std::mutex> lock(_lookupMutex);
    return LookupSnapshot{_searchPaths, _searchResolutionsOrder, _cacheGeneration};
}

void FileUtils::cacheFullPath(const std::string& name, const std::string& fullPath, uint64_t generation) const {
    std::lock_guard<std::mutex> lock(_lookupMutex);
    // A lookup that began at generation 4 and ends after setSearchPaths has moved it to 5 stores
    // nothing, though its caller still gets the path. If two threads resolved the same name,
    // emplace keeps the first entry.
    if (generation == _cacheGeneration) {
        _fullPathCache.emplace(name, fullPath);
    }
}

// An absolute name comes back as it is, without a test that it exists. A miss is not cached, so a
// file created later is found by the next lookup.
std::string FileUtils::fullPathForFilename(const std::string& filename) const {
    if (filename.empty()) {
        return "";
    }
    if (isAbsolutePath(filename)) {
        return filename;
    }
    uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(_lookupMutex);
        const auto cached = _fullPathCache.find(filename);
        if (cached != _fullPathCache.end()) {
            return cached->second;
        }
        // Taken before the translation: a table or search paths changed while
        // this lookup runs must keep its answer out of the cache.
        generation = _cacheGeneration;
    }
    const std::string newFilename = getNewFilename(filename);
    const LookupSnapshot lookup = snapshotLookup();
    // Search paths outrank resolutions: with paths A/ and B/ and resolutions hd/ and sd/, the
    // order is A/hd/, A/sd/, B/hd/, B/sd/. The loops work on copies, so the existence tests run
    // without the lock.
    for (const auto& searchPath : lookup.searchPaths) {
        for (const auto& resolution : lookup.resolutions) {
            std::string fullPath = resolveInSearchPath(newFilename, resolution, searchPath);
            if (!fullPath.empty()) {
                // The key is the name as requested, not its translation, so a later hit skips the
                // table too.
                cacheFullPath(filename, fullPath, generation);
                return fullPath;
            }
        }
    }
    return "";
}

// The resolution directory goes between the name's own folder and the file: "ui/btn.png" with
// "hd/" under "/res/" is looked for at "/res/ui/hd/btn.png".
std::string FileUtils::resolveInSearchPath(const std::string& filename, const std::string& resolutionDirectory,
                                           const std::string& searchPath) const {
    std::string file = filename;
    std::string fileDirectory;
    const auto slash = filename.rfind('/');
    if (slash != std::string::npos) {
        fileDirectory = filename.substr(0, slash + 1);
        file = filename.substr(slash + 1);
    }
    return existingPathInDirectory(searchPath + fileDirectory + resolutionDirectory, file);
}

std::string FileUtils::existingPathInDirectory(const std::string& directory, const std::string& filename) const {
    std::string path = directory;
    if (!path.empty() && !endsWithSlash(path)) {
        path += '/';
    }
    path += filename;
    return isFileExistAtPath(path) ? path : std::string();
}

// Puts the translated name into the folder of relativeFile: "a.png" beside "ui/menu.plist" gives
// "ui/a.png". Neither the search paths nor the disk are consulted.
std::string FileUtils::fullPathFromRelativeFile(const std::string& filename, const std::string& relativeFile) {
    const auto slash = relativeFile.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string() : relativeFile.substr(0, slash + 1);
    return directory + getNewFilename(filename);
}

// Takes _lookupMutex itself, so it must not be called with that lock held. The table is applied
// once; a translated name is not looked up again.
std::string FileUtils::getNewFilename(const std::string& filename) const {
    std::lock_guard<std::mutex> lock(_lookupMutex);
    const auto entry = _filenameLookupDictionary.find(filename);
    return entry == _filenameLookupDictionary.end() ? filename : entry->second.asString();
}

void FileUtils::setFilenameLookupDictionary(const ValueMap& filenameLookupDict) {
    // Copied before locking, so that lookups on other threads do not wait for the copy of a large
    // table.
    ValueMap copy = filenameLookupDict;
    std::lock_guard<std::mutex> lock(_lookupMutex);
    clearCacheLocked();
    _filenameLookupDictionary = std::move(copy);
}

// The current table stays in place when the file is not found, reads as empty, or lacks a
// "metadata" map whose version is 1. The file's own name is resolved through the table it may
// replace.
void FileUtils::loadFilenameLookupDictionaryFromFile(const std::string& filename) {
    const std::string fullPath = fullPathForFilename(filename);
    if (fullPath.empty()) {
        return;
    }
    ValueMap dict = FileUtils::getInstance()->getValueMapFromFile(fullPath);
    if (dict.empty()) {
        return;
    }
    const auto metadata = dict.find("metadata");
    if (metadata == dict.end() || metadata->second.getType() != Value::Type::MAP) {
        return;
    }
    const ValueMap& meta = metadata->second.asValueMap();
    const auto version = meta.find("version");
    if (version == meta.end() || version->second.asInt() != 1) {
        return;
    }
    // A version-1 table without a "filenames" map installs an empty table.
    const auto filenames = dict.find("filenames");
    if (filenames != dict.end() && filenames->second.getType() == Value::Type::MAP) {
        setFilenameLookupDictionary(filenames->second.asValueMap());
    } else {
        setFilenameLookupDictionary(ValueMap());
    }
}

void FileUtils::setSearchResolutionsOrder(const std::vector<std::string>& searchResolutionsOrder) {
    std::vector<std::string> orders;
    bool hasEmpty = false;
    for (std::string order : searchResolutionsOrder) {
        if (order.empty()) {
            hasEmpty = true;
        } else if (!endsWithSlash(order)) {
            order += '/';
        }
        orders.push_back(std::move(order));
    }
    if (!hasEmpty) {
        orders.emplace_back("");
    }
    std::lock_guard<std::mutex> lock(_lookupMutex);
    if (orders == _searchResolutionsOrder) {
        return;  // the same list keeps the cache
    }
    clearCacheLocked();
    _searchResolutionsOrder = std::move(orders);
}

void FileUtils::addSearchResolutionsOrder(const std::string& order, bool front) {
    std::string resOrder = order;
    if (!resOrder.empty() && !endsWithSlash(resOrder)) {
        resOrder += '/';
    }
    std::lock_guard<std::mutex> lock(_lookupMutex);
    // Earlier entries are tried first within each search path: adding "sd" to {"hd/"} gives
    // {"sd/", "hd/"} in front and {"hd/", "sd/"} at the back.
    if (front) {
        _searchResolutionsOrder.insert(_searchResolutionsOrder.begin(), resOrder);
    } else {
        _searchResolutionsOrder.push_back(resOrder);
    }
}

const std::vector<std::string>& FileUtils::getSearchResolutionsOrder() const { return _searchResolutionsOrder; }

const std::vector<std::string>& FileUtils::getSearchPaths() const { return _searchPaths; }

// The paths as callers gave them, before the root and slashes are added;
// setDefaultResourceRootPath expands them again from this list.
const std::vector<std::string>& FileUtils::getOriginalSearchPaths() const { return _originalSearchPaths; }

// Relative entries are placed under the root, and the root is appended as the last resort if not
// listed. With root "/app/", {"ui", "/mnt/x"} becomes {"/app/ui/", "/mnt/x/", "/app/"}.
void FileUtils::setSearchPaths(const std::vector<std::string>& searchPaths) {
    const std::vector<std::string> given = searchPaths;  // may be _originalSearchPaths itself
    std::string root;
    {
        std::lock_guard<std::mutex> lock(_lookupMutex);
        root = _defaultResourceRootPath;
    }
    std::vector<std::string> expanded;
    bool existDefaultRootPath = false;
    for (const auto& path : given) {
        std::string fullPath = isAbsolutePath(path) ? path : root + path;
        // resolveInSearchPath joins the pieces without a separator, so "/app/ui" without its slash
        // would turn "btn/a.png" into "/app/uibtn/a.png".
        if (!path.empty() && !endsWithSlash(path)) {
            fullPath += '/';
        }
        existDefaultRootPath = existDefaultRootPath || path == root;
        expanded.push_back(std::move(fullPath));
    }
    if (!existDefaultRootPath) {
        expanded.push_back(root);
    }
    std::lock_guard<std::mutex> lock(_lookupMutex);
    _originalSearchPaths = given;
    clearCacheLocked();
    _searchPaths = std::move(expanded);
}

void FileUtils::addSearchPath(const std::string& searchpath, bool front) {
    // Asked before locking because isAbsolutePath is virtual, and an override that took
    // _lookupMutex would deadlock.
    const bool absolute = isAbsolutePath(searchpath);
    std::lock_guard<std::mutex> lock(_lookupMutex);
    std::string path = absolute ? searchpath : _defaultResourceRootPath + searchpath;
    if (!path.empty() && !endsWithSlash(path)) {
        path += '/';
    }
    if (front) {
        _originalSearchPaths.insert(_originalSearchPaths.begin(), searchpath);
        _searchPaths.insert(_searchPaths.begin(), path);
    } else {
        _originalSearchPaths.push_back(searchpath);
        // A root at the end stays there, so the new path is tried before it: {"/app/"} plus "ui"
        // gives {"/app/ui/", "/app/"}.
        if (!_searchPaths.empty() && _searchPaths.back() == _defaultResourceRootPath) {
            _searchPaths.insert(_searchPaths.end() - 1, path);
        } else {
            _searchPaths.push_back(path);
        }
    }
}

// Changes the root, then rebuilds the search paths from the original list, so relative entries
// move to the new root while absolute ones stay.
void FileUtils::setDefaultResourceRootPath(const std::string& path) {
    std::vector<std::string> original;
    {
        std::lock_guard<std::mutex> lock(_lookupMutex);
        if (_defaultResourceRootPath == path) {
            return;
        }
        clearCacheLocked();
        _defaultResourceRootPath = path;
        if (!_defaultResourceRootPath.empty() && !endsWithSlash(_defaultResourceRootPath)) {
            _defaultResourceRootPath += '/';
        }
        original = _originalSearchPaths;
    }
    // Called after the lock is released, since setSearchPaths takes the same mutex. It clears the
    // cache again, which drops anything a lookup stored between the two steps from the old paths.
    setSearchPaths(original);
}

const std::string& FileUtils::getDefaultResourceRootPath() const { return _defaultResourceRootPath; }

// Stored as given: no slash is added, and _lookupMutex does not guard it.
void FileUtils::setWritablePath(const std::string& writablePath) { _writablePath = writablePath; }

// The flag is one for the whole process, not per instance, and atomic, so it can be set and read
// from different threads.
void FileUtils::setPopupNotify(bool notify) { s_popupNotify = notify; }

bool FileUtils::isPopupNotify() const { return s_popupNotify; }

std::string FileUtils::getFileExtension(const std::string& filePath) const {
    const auto dot = filePath.rfind('.');
    if (dot == std::string::npos) {
        return "";
    }
    std::string extension = filePath.substr(dot);
    // The dot is kept, so "Hero.PNG" gives ".png". Only ASCII letters are lowered, whatever the
    // locale, which leaves the bytes of UTF-8 characters intact.
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return extension;
}

bool FileUtils::isAbsolutePath(const std::string& path) const { return !path.empty() && path[0] == '/'; }

std::string FileUtils::getSuitableFOpen(const std::string& filenameUtf8) const { return filenameUtf8; }

// The base class reads no property lists; the Linux implementation does.
ValueMap FileUtils::getValueMapFromFile(const std::string&) { return ValueMap(); }

ValueMap FileUtils::getValueMapFromData(const char*, int) { return ValueMap(); }

ValueVector FileUtils::getValueVectorFromFile(const std::string&) { return ValueVector(); }

// Reports failure, so a subclass that does not override it never appears to have saved anything.
bool FileUtils::writeToFile(const ValueMap&, const std::string&) { return false; }

void FileUtils::compactValueMap(ValueMap&) const {}

void FileUtils::compactValueVector(ValueVector&) const {}

}  // namespace stage2d
