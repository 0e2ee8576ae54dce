#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/base/Data.h"
#include "foundation/base/ResizableBuffer.h"
#include "foundation/base/Value.h"

namespace stage2d {

// The file system layer: turns short names into full paths through the search
// paths, resolution directories, a translation table and a cache of earlier
// answers; reads and writes whole files and property lists; tests, creates,
// removes, renames and lists files and folders.
//
// Reading operations, existence tests and listings take names resolved through
// the search paths; writing, removing and renaming take full paths.
//
// Threads: the lookup state (search paths, resolution directories, default
// root, translation table, full-path cache) is guarded by one mutex, so names
// may be resolved from worker threads while the main thread looks names up.
// Changing the search configuration is still a main-thread affair: the const
// reference getters hand out the lists themselves.
class FileUtils {
public:
    enum ReadStatus {
        Success = 0,
        NotFound = 1,    // empty name, or the lookup found nothing
        CannotOpen = 2,  // found but cannot be opened for reading, or not a regular file
        ReadError = 3,   // size unreadable, short read, or the buffer could not grow
    };

    // The process-wide instance (the Linux implementation), made on first use.
    static FileUtils* getInstance();
    static void destroyInstance();
    // Deletes the current instance and installs `instance` without running its init.
    static void replaceInstance(FileUtils* instance);

    virtual ~FileUtils();

    virtual void purgeCachedEntries();

    // Reading (whole files).
    virtual std::string getStringFromFile(const std::string& filename);
    virtual Data getDataFromFile(const std::string& filename);
    virtual ReadStatus readContents(const std::string& filename, ResizableBuffer* buffer);
    // A malloc'ed block the caller frees; null and *size 0 unless the read succeeded.
    virtual unsigned char* readFileBytes(const std::string& filename, const char* mode, ssize_t* size);
    // One entry of a ZIP archive (the archive path is not searched); a malloc'ed
    // block the caller frees; null and *size 0 on any failure, a damaged entry included.
    virtual unsigned char* readZipEntry(const std::string& archivePath, const std::string& entryName, ssize_t* size);

    // Lookup.
    virtual std::string fullPathForFilename(const std::string& filename) const;
    virtual void loadFilenameLookupDictionaryFromFile(const std::string& filename);
    virtual void setFilenameLookupDictionary(const ValueMap& filenameLookupDict);
    virtual std::string fullPathFromRelativeFile(const std::string& filename, const std::string& relativeFile);
    virtual void setSearchResolutionsOrder(const std::vector<std::string>& searchResolutionsOrder);
    virtual void addSearchResolutionsOrder(const std::string& order, bool front = false);
    virtual const std::vector<std::string>& getSearchResolutionsOrder() const;
    virtual void setSearchPaths(const std::vector<std::string>& searchPaths);
    void addSearchPath(const std::string& path, bool front = false);
    void setDefaultResourceRootPath(const std::string& path);
    const std::string& getDefaultResourceRootPath() const;
    virtual const std::vector<std::string>& getSearchPaths() const;
    virtual const std::vector<std::string>& getOriginalSearchPaths() const;

    virtual std::string getWritablePath() const = 0;
    virtual void setWritablePath(const std::string& writablePath);
    virtual void setPopupNotify(bool notify);
    virtual bool isPopupNotify() const;

    // Property lists. The base class reads none (empty results); the Linux
    // implementation reads XML property lists.
    virtual ValueMap getValueMapFromFile(const std::string& filename);
    virtual ValueMap getValueMapFromData(const char* filedata, int filesize);
    virtual bool writeToFile(const ValueMap& dict, const std::string& fullPath);

    // Writing (full paths, never searched). Every write goes to a temporary file
    // beside the destination that then replaces it: a failed write reports false
    // and leaves the old file as it was.
    virtual bool writeStringToFile(const std::string& dataStr, const std::string& fullPath);
    virtual bool writeDataToFile(const Data& data, const std::string& fullPath);
    // Compacts `dict` in place (none values are removed from the caller's map),
    // then writes it as a property list. Refuses (false, file untouched) a
    // document holding an integer-keyed map.
    virtual bool writeValueMapToFile(const ValueMap& dict, const std::string& fullPath);
    // No compaction: a none value anywhere, or an integer-keyed map, is refused.
    virtual bool writeValueVectorToFile(const ValueVector& vecData, const std::string& fullPath);

    virtual std::string getSuitableFOpen(const std::string& filenameUtf8) const;
    virtual ValueVector getValueVectorFromFile(const std::string& filename);

    // Existence, folders, files.
    virtual bool isFileExist(const std::string& filename) const;
    virtual std::string getFileExtension(const std::string& filePath) const;
    virtual bool isAbsolutePath(const std::string& path) const;
    virtual bool isDirectoryExist(const std::string& dirPath) const;
    virtual bool createDirectory(const std::string& dirPath);
    virtual bool removeDirectory(const std::string& dirPath);
    virtual bool removeFile(const std::string& filepath);
    virtual bool renameFile(const std::string& path, const std::string& oldname, const std::string& name);
    virtual bool renameFile(const std::string& oldfullpath, const std::string& newfullpath);
    // Size in bytes; 0 for a relative name that is not found, -1 when the
    // status of the path cannot be read.
    virtual int64_t getFileSize(const std::string& filepath);
    // Entries with "/" appended to folders ("." and ".." included).
    virtual std::vector<std::string> listFiles(const std::string& dirPath) const;
    // Appends every entry below the folder (hidden ones skipped) to `files`;
    // a folder reached again through a symbolic link is listed but not entered.
    virtual void listFilesRecursively(const std::string& dirPath, std::vector<std::string>* files) const;

    virtual std::string getNewFilename(const std::string& filename) const;

    // A copy of the full-path cache (requested name to full path).
    std::unordered_map<std::string, std::string> getFullPathCache() const;

    // --- asynchronous twins ------------------------------------------------
    // Each does its synchronous namesake on the file-operations worker and
    // calls `callback` with the result on the main thread during a later
    // scheduler tick; callbacks run in the order the operations were started.
    // Names marked "resolved" go through fullPathForFilename on the calling
    // thread first (the empty string when not found); the data, strings and
    // containers are the task's own copies, so the caller may change its own
    // at once. An empty callback is allowed: the operation runs and its result
    // is dropped. Without an installed runner (see setOffthreadRunner) nothing
    // runs and the callback is never called. The worker runs each operation on
    // the shared instance (getInstance) of the moment it starts: destroying or
    // replacing the shared instance waits for the operation running on it, and
    // the operations after it run on the next instance. A callback holds only
    // its result, never an instance.
    using BoolCallback = std::function<void(bool)>;
    virtual void writeStringToFile(std::string dataStr, const std::string& fullPath, BoolCallback callback);
    virtual void writeDataToFile(Data data, const std::string& fullPath, BoolCallback callback);
    // Resolved.
    virtual void getStringFromFile(const std::string& path, std::function<void(std::string)> callback);
    // Resolved.
    virtual void getDataFromFile(const std::string& filename, std::function<void(Data)> callback);
    virtual void writeValueMapToFile(ValueMap dict, const std::string& fullPath, BoolCallback callback);
    virtual void writeValueVectorToFile(ValueVector vecData, const std::string& fullPath, BoolCallback callback);
    // Resolved.
    virtual void isFileExist(const std::string& filename, BoolCallback callback);
    virtual void isDirectoryExist(const std::string& dirPath, BoolCallback callback);
    virtual void createDirectory(const std::string& dirPath, BoolCallback callback);
    virtual void removeDirectory(const std::string& dirPath, BoolCallback callback);
    // Resolved: unlike the synchronous removeFile, a relative name is looked up.
    virtual void removeFile(const std::string& filepath, BoolCallback callback);
    virtual void renameFile(const std::string& path, const std::string& oldname, const std::string& name,
                            BoolCallback callback);
    virtual void renameFile(const std::string& oldfullpath, const std::string& newfullpath, BoolCallback callback);
    // Resolved.
    virtual void getFileSize(const std::string& filepath, std::function<void(int64_t)> callback);

    // Runs `work` on the file-operations worker, then the completion `work`
    // returned on the main thread. False when it could not queue the work.
    using OffthreadWork = std::function<std::function<void()>()>;
    using OffthreadRunner = std::function<bool(OffthreadWork work)>;
    // Installed from above (the director, over its task pool); an empty
    // function uninstalls. Main thread only.
    static void setOffthreadRunner(OffthreadRunner runner);

    // Queues `action()` (run on the worker) and hands its result to `callback`
    // on the main thread. Returns at once.
    template <typename Action, typename Result>
    static void performOperationOffthread(Action action, std::function<void(Result)> callback) {
        queueOffthread([action = std::move(action), callback = std::move(callback)]() mutable {
            auto result = std::make_shared<Result>(action());
            return std::function<void()>([callback = std::move(callback), result] {
                if (callback) callback(*result);
            });
        });
    }

protected:
    FileUtils();

    virtual bool init();
    virtual bool isFileExistAtPath(const std::string& filename) const = 0;
    virtual bool isDirectoryExistAtPath(const std::string& dirPath) const;
    virtual std::string resolveInSearchPath(const std::string& filename, const std::string& resolutionDirectory,
                                            const std::string& searchPath) const;
    virtual std::string existingPathInDirectory(const std::string& directory, const std::string& filename) const;
    virtual void compactValueMap(ValueMap& dict) const;
    virtual void compactValueVector(ValueVector& vec) const;

    ValueMap _filenameLookupDictionary;
    std::vector<std::string> _searchResolutionsOrder;
    std::vector<std::string> _searchPaths;
    std::vector<std::string> _originalSearchPaths;
    std::string _defaultResourceRootPath;
    mutable std::unordered_map<std::string, std::string> _fullPathCache;
    std::string _writablePath;

    // Guards the lookup state above and the cache. Never held across a call
    // that touches the file system or a virtual operation.
    mutable std::mutex _lookupMutex;
    // Bumped whenever the cache is emptied, so that a search started before
    // cannot insert an answer computed from the old configuration.
    mutable uint64_t _cacheGeneration = 0;

private:
    static void queueOffthread(OffthreadWork work);

    // Queues `operation(instance)`, run on the worker on the shared instance.
    template <typename Operation, typename Result>
    static void queueOnSharedInstance(Operation operation, std::function<void(Result)> callback);
    // The shared instance for an operation about to run on the worker, which
    // gives it back with leaveSharedInstance; null when none can be made.
    static FileUtils* enterSharedInstance();
    static void leaveSharedInstance();
    // Deletes the shared instance and installs `replacement` once no operation
    // runs on it.
    static void swapSharedInstance(FileUtils* replacement);

    // What a search needs, copied under the lock so that the existence queries
    // run without holding it.
    struct LookupSnapshot {
        std::vector<std::string> searchPaths;
        std::vector<std::string> resolutions;
        uint64_t generation = 0;
    };
    LookupSnapshot snapshotLookup() const;
    void cacheFullPath(const std::string& name, const std::string& fullPath, uint64_t generation) const;
    void clearCacheLocked();
    void listFilesRecursively(const std::string& dirPath, std::vector<std::string>* files,
                              std::vector<std::pair<dev_t, ino_t>>& ancestors) const;
};

}  // namespace stage2d
