/*
 * Brings a folder of resources up to date from a zip package on a server. checkUpdate fetches a
 * short version text; if it differs from the recorded one, the package is downloaded into the
 * storage folder, unpacked on a worker thread, and the outcome is posted back to the engine
 * thread. There the new version is recorded, the storage folder goes to the front of the search
 * paths and the delegate is told. Two flags reached through pointers tie the stages together: one
 * turns away a new check while it is set, the other tells a late result whether the manager still
 * exists.
 */
#include "network/AssetsManager.h"

#include "core/base/AsyncTaskPool.h"
#include "core/base/EngineThreadQueue.h"
#include "core/base/Scheduler.h"
#include "foundation/base/Log.h"
#include "network/ConfinedUnzip.h"
#include "network/DownloadCallbackHold.h"
#include "network/Downloader.h"
#include "network/FolderMerge.h"
#include "platform/FileUtils.h"
#include "platform/UserDefault.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <new>

namespace stage2d::extension {

// The download writes this name and downloadAndUncompress opens it, both relative to the storage
// folder, so the two must go on sharing the constant.
const char* const AssetsManager::TEMP_PACKAGE_FILE_NAME = "stage2d-update-temp-package.zip";
const char* const AssetsManager::STAGING_FOLDER_NAME = ".stage2d-update-staging";

namespace {

// Extracts the package into a staging folder inside the storage folder and
// moves its files into place only when the whole package was accepted, so
// that a refused or broken package leaves the installed files as they were.
// Runs on a worker: it uses no engine singleton.
bool installPackage(const std::string& package, const std::string& root) {
    namespace fs = std::filesystem;
    // The name is appended directly, so root must end in a slash, as setStoragePath arranges:
    // "up/" gives "up/.stage2d-update-staging/".
    const std::string staging = root + AssetsManager::STAGING_FOLDER_NAME + "/";
    // Taking an error code makes these calls report file system errors instead of throwing them on
    // the worker; the result rests on the chain of tests below.
    std::error_code ignored;
    fs::remove_all(staging, ignored);  // what an interrupted run left
    fs::create_directories(staging, ignored);
    // The tests run in order and stop at the first that fails, so merging starts only after a
    // complete extraction. symlink_status looks at a link itself, so even a dangling link with the
    // reserved name rejects the package.
    std::string reason;
    // A package may not bring a folder of the staging folder's name: its
    // files would be moved into the folder being emptied.
    const bool installed = network::extractZipConfined(package, staging, &reason) &&
                           !fs::exists(fs::symlink_status(staging + AssetsManager::STAGING_FOLDER_NAME)) &&
                           network::mergeFolderInto(staging, root, &reason);
    // Runs after success and failure alike, once the result is settled, so no staged files are
    // left to be found among the installed ones.
    fs::remove_all(staging, ignored);
    return installed;
}

// Forwards to the three functions given to create.
class FunctionDelegate : public AssetsManagerDelegateProtocol {
public:
    // Any of the three functions may be empty. Each is tested before use because calling an empty
    // std::function throws.
    FunctionDelegate(AssetsManager::ErrorCallback error, AssetsManager::ProgressCallback progress,
                     AssetsManager::SuccessCallback success)
        : _error(std::move(error)), _progress(std::move(progress)), _success(std::move(success)) {}
    void onError(int errorCode) override {
        if (_error) _error(errorCode);
    }
    void onProgress(int percent) override {
        if (_progress) _progress(percent);
    }
    void onSuccess() override {
        if (_success) _success();
    }

private:
    AssetsManager::ErrorCallback _error;
    AssetsManager::ProgressCallback _progress;
    AssetsManager::SuccessCallback _success;
};

}  // namespace

// Null arguments become empty strings, since a std::string must not be built from a null pointer.
// An empty version address then makes checkUpdate return false.
AssetsManager::AssetsManager(const char* packageUrl, const char* versionFileUrl, const char* storagePath)
    : _packageUrl(packageUrl != nullptr ? packageUrl : ""),
      _versionFileUrl(versionFileUrl != nullptr ? versionFileUrl : ""),
      _downloader(std::make_shared<network::Downloader>()) {
    setStoragePath(storagePath);
    _downloader->onTaskError = [this](const network::DownloadTask&, int errorCode, int, const std::string&) {
        // Each downloader callback takes this hold first, because the delegate it calls may let go
        // of the manager before the callback has returned.
        const network::DownloadCallbackHold hold(this, _downloader);
        *_isDownloading = false;
        // The flag is already cleared at this point, so the delegate may start another check from
        // its error handler. Whatever is not a file error is reported as a network error.
        reportError(errorCode == network::DownloadTask::ERROR_FILE_OPERATION ? ErrorCode::FILE_ERROR
                                                                             : ErrorCode::NETWORK_ERROR);
    };
    _downloader->onTaskProgress = [this](const network::DownloadTask& task, int64_t, int64_t received,
                                         int64_t expected) {
        const network::DownloadCallbackHold hold(this, _downloader);
        // The version transfer reports progress through the same callback; the extension test
        // keeps it from the delegate, which hears about the zip package alone.
        if (_delegate == nullptr || FileUtils::getInstance()->getFileExtension(task.requestURL) != ".zip") {
            return;
        }
        // Multiplied before dividing, as integer division would otherwise give 0 until the end:
        // 300 of 1200 bytes is 30000 / 1200 = 25. A total that is not positive is reported as 0
        // percent.
        _delegate->onProgress(expected > 0 ? static_cast<int>(received * 100 / expected) : 0);
    };
    _downloader->onDataTaskSuccess = [this](const network::DownloadTask& task, std::vector<unsigned char>& data) {
        const network::DownloadCallbackHold hold(this, _downloader);
        // The sum is tested before appending, so _version never grows past the limit here, even if
        // the data comes in several pieces.
        if (_version.size() + data.size() > kMaxVersionBytes) {
            log("AssetsManager: the version from %s is refused: %zu bytes, more than the %zu allowed",
                task.requestURL.c_str(), _version.size() + data.size(), kMaxVersionBytes);
            _version.clear();
            *_isDownloading = false;
            reportError(ErrorCode::NETWORK_ERROR);
            return;
        }
        _version.append(data.begin(), data.end());
        if (getVersion() == _version) {
            // Being up to date reaches the delegate as an error code, although nothing has failed.
            reportError(ErrorCode::NO_NEW_VERSION);
            // No installation follows on this path, so the files installed earlier are made
            // findable here.
            prependStoragePath();
            *_isDownloading = false;
            return;
        }
        if (_versionFileUrl.empty() || _packageUrl.empty() ||
            FileUtils::getInstance()->getFileExtension(_packageUrl) != ".zip") {
            *_isDownloading = false;
            return;
        }
        _downloadedVersion = UserDefault::getInstance()->getStringForKey(downloadedVersionKey().c_str());
        if (_downloadedVersion == _version) {
            downloadAndUncompress();
            return;
        }
        // The flag stays set, since the update is still under way; the file callback below carries
        // on with the extraction.
        _downloader->createDownloadFileTask(_packageUrl, _storagePath + TEMP_PACKAGE_FILE_NAME);
    };
    _downloader->onFileTaskSuccess = [this](const network::DownloadTask&) {
        const network::DownloadCallbackHold hold(this, _downloader);
        downloadAndUncompress();
    };
}

AssetsManager::~AssetsManager() {
    *_alive = false;
    // Stops the transfers before the callbacks above lose their object (from
    // inside one of them, the hold around it lets the downloader go after).
    _downloader.reset();
}

// The delegate can be the same object as the user object, and _delegate is a plain pointer. It is
// cleared before the base class lets go of the old object, so no later report goes through a
// dangling pointer.
void AssetsManager::setUserObject(Ref* userObject) {
    Ref* current = getUserObject();
    // The cast is needed to compare like with like: the Ref part and the delegate part of one
    // object may lie at different addresses. Setting the same user object again keeps the
    // delegate.
    if (current != userObject && current != nullptr && _delegate != nullptr &&
        dynamic_cast<AssetsManagerDelegateProtocol*>(current) == _delegate) {
        _delegate = nullptr;
    }
    Node::setUserObject(userObject);
}

AssetsManager* AssetsManager::create(const char* packageUrl, const char* versionFileUrl, const char* storagePath,
                                     ErrorCallback errorCallback, ProgressCallback progressCallback,
                                     SuccessCallback successCallback) {
    auto* manager = new (std::nothrow) AssetsManager(packageUrl, versionFileUrl, storagePath);
    if (manager == nullptr) {
        return nullptr;
    }
    // _ownedDelegate owns the forwarding object and _delegate merely points at it, so the rest of
    // the class treats it like a delegate supplied from outside.
    manager->_ownedDelegate = std::make_unique<FunctionDelegate>(std::move(errorCallback), std::move(progressCallback),
                                                                 std::move(successCallback));
    manager->_delegate = manager->_ownedDelegate.get();
    manager->autorelease();
    return manager;
}

void AssetsManager::setStoragePath(const char* storagePath) {
    _storagePath = storagePath != nullptr ? storagePath : "";
    // File names are appended without a separator, so "updates" becomes "updates/". An empty path
    // stays empty rather than turning into "/", the root folder; the extraction step treats an
    // empty path as a failure.
    if (!_storagePath.empty() && _storagePath.back() != '/') {
        _storagePath += '/';
    }
}

// The package address is part of the key, so managers for different packages keep separate version
// records. Changing the address or the hash changes the key, and a version recorded before is no
// longer found.
std::string AssetsManager::keyWithHash(const char* prefix) const {
    const auto hash = static_cast<int64_t>(std::hash<std::string>{}(_packageUrl));
    // snprintf cuts the text at 95 characters plus the terminator. A 64-bit number takes up to 20
    // with its sign, which leaves 75 for the prefix; a longer one would start to cut digits off
    // the hash.
    char text[96];
    std::snprintf(text, sizeof text, "%s%" PRId64, prefix, hash);
    return text;
}

std::string AssetsManager::getVersion() {
    return UserDefault::getInstance()->getStringForKey(currentVersionKey().c_str());
}

// Only the record is blanked; the installed files remain in the storage folder.
void AssetsManager::deleteVersion() { UserDefault::getInstance()->setStringForKey(currentVersionKey().c_str(), ""); }

void AssetsManager::reportError(ErrorCode code) {
    if (_delegate != nullptr) {
        _delegate->onError(static_cast<int>(code));
    }
}

// True means that the check was started, not that an update exists; the outcome comes later
// through the delegate. A refused call returns false and reports nothing.
bool AssetsManager::checkUpdate() {
    if (_versionFileUrl.empty() || *_isDownloading) {
        return false;
    }
    // The data callback appends, so a leftover "1.0" followed by a new "1.1" would read "1.01.1".
    _version.clear();
    *_isDownloading = true;
    // Stopped at the version's bound: an endless answer is not kept in memory.
    _downloader->createDownloadDataTask(_versionFileUrl, "", kMaxVersionBytes);
    return true;
}

void AssetsManager::prependStoragePath() {
    std::vector<std::string> paths = FileUtils::getInstance()->getSearchPaths();
    // Put in front so that an updated file is found before an original of the same name: "a/",
    // "b/" becomes "up/", "a/", "b/".
    paths.insert(paths.begin(), _storagePath);
    FileUtils::getInstance()->setSearchPaths(paths);
}

void AssetsManager::downloadAndUncompress() {
    // The worker gets its own copies of both paths, so a setStoragePath call during the extraction
    // does not affect it.
    const std::string package = _storagePath + TEMP_PACKAGE_FILE_NAME;
    const std::string root = _storagePath;
    // Held weakly, so the pending work does not keep the token alive after the manager has gone.
    std::weak_ptr<bool> alive = _alive;
    // Copied so that the worker can clear the flag without going through the manager, which may be
    // destroyed by then.
    auto flag = _isDownloading;
    // A worker of the pool extracts; the outcome comes back through the
    // engine-thread queue, as every result of this updater does. The worker
    // keeps no scheduler: the one open now may be replaced and freed (a
    // script's setScheduler) before the extraction ends.
    AsyncTaskPool::getInstance()->enqueue(
        AsyncTaskPool::TaskType::TASK_OTHER, nullptr, nullptr, [this, package, root, alive, flag] {
            const bool succeeded = !root.empty() && installPackage(package, root);
            postToEngineThread([this, alive, succeeded, package] {
                // this may be dangling here and must not be used until the token has been checked.
                // The check holds for the rest of the function because it runs on the engine
                // thread.
                const auto token = alive.lock();
                if (!token || !*token) {
                    return;
                }
                const network::DownloadCallbackHold hold(this, _downloader);
                UserDefault* preferences = UserDefault::getInstance();
                if (succeeded) {
                    preferences->setStringForKey(currentVersionKey().c_str(), _version);
                    preferences->setStringForKey(downloadedVersionKey().c_str(), "");
                    preferences->flush();
                    // The version is saved and the search path set before onSuccess, so the
                    // delegate can load the new files straight from its handler.
                    prependStoragePath();
                    std::remove(package.c_str());
                    if (_delegate != nullptr) {
                        _delegate->onSuccess();
                    }
                } else {
                    // Blanking this record makes the next check download the package again instead
                    // of reusing the one that failed. The current version's record is left alone,
                    // so the update is still seen as new.
                    preferences->setStringForKey(downloadedVersionKey().c_str(), "");
                    preferences->flush();
                    reportError(ErrorCode::EXTRACT_ERROR);
                }
            });
            *flag = false;
        });
}

}  // namespace stage2d::extension
