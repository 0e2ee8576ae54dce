#pragma once

#include "scene/node/Node.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace stage2d::network {
class Downloader;
}

namespace stage2d::extension {

// What the package updater reports.
class AssetsManagerDelegateProtocol {
public:
    virtual ~AssetsManagerDelegateProtocol() = default;
    virtual void onError(int errorCode) {}
    virtual void onProgress(int percent) {}
    virtual void onSuccess() {}
};

// The simple updater: one version string and one ZIP package. When the
// server's version differs from the installed one, it downloads the package
// into the storage folder, extracts it on a worker of the task pool (entries
// confined to the folder, within the extraction budget; files move into the
// folder only when the whole package was accepted, so a refused or broken
// package changes no installed file), records the version in the preferences
// and puts the folder first among the search paths. It is a node so that a
// scene can hold it while it runs; it draws nothing.
//
// Main thread only. Destroying it while the extraction runs is safe: the
// task finishes on its own and its queued outcome finds the updater gone. The
// updater holds itself around the delegate's calls: a delegate may take it
// out of the scene, its last holder.
class AssetsManager : public Node {
public:
    enum class ErrorCode : int32_t { FILE_ERROR = 0, NETWORK_ERROR = 1, NO_NEW_VERSION = 2, EXTRACT_ERROR = 3 };
    using ErrorCallback = std::function<void(int)>;
    using ProgressCallback = std::function<void(int)>;
    using SuccessCallback = std::function<void()>;

    AssetsManager(const char* packageUrl = nullptr, const char* versionFileUrl = nullptr,
                  const char* storagePath = nullptr);
    ~AssetsManager() override;
    // Autoreleased; the updater owns the delegate made from the three functions.
    static AssetsManager* create(const char* packageUrl, const char* versionFileUrl, const char* storagePath,
                                 ErrorCallback errorCallback, ProgressCallback progressCallback,
                                 SuccessCallback successCallback);

    // False when there is no version file URL or a run is in progress.
    virtual bool checkUpdate();
    // The updater's own step; it does nothing, a run starts from checkUpdate.
    // The node's per-frame update keeps its meaning.
    virtual void update() {}
    using Node::update;

    std::string getVersion();
    void deleteVersion();
    // Not owned; the delegate made by create stays the updater's to delete.
    // A delegate that is also the updater's user object (as script delegates
    // are) is dropped when that user object is replaced, so the updater never
    // calls a delegate its owner has freed.
    void setDelegate(AssetsManagerDelegateProtocol* delegate) { _delegate = delegate; }
    AssetsManagerDelegateProtocol* getDelegate() const { return _delegate; }

    void setUserObject(Ref* userObject) override;

    void setStoragePath(const char* storagePath);
    const char* getStoragePath() const { return _storagePath.c_str(); }
    void setPackageUrl(const char* packageUrl) { _packageUrl = packageUrl != nullptr ? packageUrl : ""; }
    const char* getPackageUrl() const { return _packageUrl.c_str(); }
    void setVersionFileUrl(const char* url) { _versionFileUrl = url != nullptr ? url : ""; }
    const char* getVersionFileUrl() const { return _versionFileUrl.c_str(); }
    void setConnectionTimeout(unsigned int timeout) { _connectionTimeout = timeout; }
    unsigned int getConnectionTimeout() const { return _connectionTimeout; }

    // The name of the downloaded package inside the storage folder.
    static const char* const TEMP_PACKAGE_FILE_NAME;
    // The longest version text accepted. The version is stored in the
    // preferences, which are rewritten whole at every flush: a longer body is
    // no version, and is reported as a network error with a log line.
    static constexpr std::size_t kMaxVersionBytes = 1024;
    // The folder inside the storage folder that a package is extracted to;
    // its files move into the storage folder only once the whole package
    // was accepted.
    static const char* const STAGING_FOLDER_NAME;

    void downloadAndUncompress();

private:
    std::string keyWithHash(const char* prefix) const;
    std::string currentVersionKey() const { return keyWithHash("current-version-code"); }
    std::string downloadedVersionKey() const { return keyWithHash("downloaded-version-code"); }
    void prependStoragePath();
    void reportError(ErrorCode code);

    std::string _storagePath;
    std::string _version;
    std::string _packageUrl;
    std::string _versionFileUrl;
    std::string _downloadedVersion;
    // Shared with the holds around its callbacks (see DownloadCallbackHold).
    std::shared_ptr<network::Downloader> _downloader;
    unsigned int _connectionTimeout = 0;
    AssetsManagerDelegateProtocol* _delegate = nullptr;
    // Shared with the extraction thread, which may outlive the updater.
    std::shared_ptr<std::atomic<bool>> _isDownloading = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<AssetsManagerDelegateProtocol> _ownedDelegate;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace stage2d::extension
