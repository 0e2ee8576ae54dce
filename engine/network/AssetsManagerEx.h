#pragma once

#include "foundation/base/Ref.h"
#include "network/DownloadCallbackHold.h"
#include "network/Downloader.h"
#include "network/EventAssetsManagerEx.h"
#include "network/EventDispatchHook.h"
#include "network/Manifest.h"

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace stage2d {
class FileUtils;
class Scheduler;
}  // namespace stage2d

namespace stage2d::extension {

// Keeps the game's resources up to date from a server: fetches the version
// file and the manifest, compares versions, downloads changed assets into the
// temporary folder T (the storage folder S with "_temp" before its last "/"),
// verifies and extracts them, and finally moves them into S and puts S's
// paths first among the search paths. Results arrive as events
// (EventListenerAssetsManagerEx) through the installed dispatch function.
//
// What arrives is checked: asset paths stay below T and S (Manifest drops
// others) and ZIP assets are extracted with confinement. Digests are compared
// as text only, to tell which assets changed; no digest is computed here,
// since a manifest's "md5" members may be any tag (a version, a date). The
// content of a downloaded file is judged by the verify callback alone, when
// the owner sets one. Installing moves the assets first
// and the manifest last, after removing the old cached manifest, so a start
// after an interrupted or failed install uses the application's own set
// rather than a mix; a failed move is reported as UPDATE_FAILED.
//
// Main thread only. Downloader and extraction results that arrive after the
// manager is gone are dropped.
class AssetsManagerEx : public Ref {
public:
    enum class State : int32_t {
        IDLE = 0,
        VERSION_PENDING = 1,
        VERSION_DOWNLOADING = 2,
        VERSION_DOWNLOADED = 3,
        MANIFEST_PENDING = 4,
        MANIFEST_DOWNLOADING = 5,
        MANIFEST_DOWNLOADED = 6,
        UPDATE_AVAILABLE = 7,
        UPDATING = 8,
        // 9 stays reserved.
        UP_TO_DATE = 10,
        FAILED = 11,
    };
    static const std::string VERSION_ID;
    static const std::string MANIFEST_ID;

    using VersionCompareHandle = std::function<int(const std::string& versionA, const std::string& versionB)>;
    using VerifyCallback = std::function<bool(const std::string& path, Manifest::AssetEntry asset)>;

    AssetsManagerEx(const std::string& manifestUrl, const std::string& storagePath);
    ~AssetsManagerEx() override;
    // Autoreleased.
    static AssetsManagerEx* create(const std::string& manifestUrl, const std::string& storagePath);

    void checkUpdate();
    void update();
    // Retries the failed assets of the last batch; does nothing when none failed.
    void downloadFailedAssets();

    State getState() const { return _state; }
    const std::string& getStoragePath() const { return _storagePath; }
    const Manifest* getLocalManifest() const { return _localManifest; }
    const Manifest* getRemoteManifest() const { return _remoteManifest; }
    const DownloadJobs& getFailedJobs() const { return _failedJobs; }
    const std::string& getEventName() const { return _eventName; }

    void setVerifyCallback(const VerifyCallback& callback) { _verify = callback; }
    void setVersionCompareHandle(const VersionCompareHandle& handle) { _versionCompare = handle; }
    // At least 1: with none, no job would ever start.
    void setMaxConcurrentTask(int max) { _maxConcurrentJobs = max < 1 ? 1 : max; }
    int getMaxConcurrentTask() const { return _maxConcurrentJobs; }
    // S + the asset's path in the active local manifest, or "".
    std::string localPathOf(const std::string& key) const;
    void removeStorage();

protected:
    virtual void handleTaskError(const network::DownloadTask& task, int errorCode, int errorCodeInternal,
                                 const std::string& message);
    virtual void handleTaskProgress(double total, double downloaded, const std::string& url,
                                    const std::string& customId);
    virtual void handleTaskSuccess(const std::string& srcUrl, const std::string& storagePath,
                                   const std::string& customId);

private:
    enum class Request : uint8_t { NONE = 0, CHECK = 1, UPDATE = 2 };
    using EventCode = EventAssetsManagerEx::EventCode;

    void prepareStorage(const std::string& storagePath);
    void loadManifests(const std::string& manifestUrl);
    void chooseLocalManifest();
    void activateLocalManifest();
    void fetchVersionFile();
    void fetchManifestFile();
    void readVersionFile();
    void readManifestFile();
    void finishUpdate();
    void dispatchStatus(EventCode code, const std::string& assetId = "", const std::string& message = "",
                        int errorCode = 0, int errorCodeInternal = 0);
    bool startRequest(Request request);

    // The batch (see AssetsManagerExBatch.cpp).
    void beginUpdate();
    void startBatch();
    void pumpQueue();
    void jobSucceeded(const std::string& customId);
    void jobFailed(const std::string& customId, const std::string& message, int code, int internalCode);
    void endBatch();
    void downloadJobs(const DownloadJobs& jobs);
    void decompressDownloadedZip(const std::string& customId, const std::string& zipPath);
    // A downloaded asset's steps: the verify callback, extraction, success.
    void finishAsset(const std::string& customId, const std::string& storagePath);
    void saveProgressRecord();
    void forgetReceivedBytes();

    // The hold of this manager around its handlers (a listener may drop the
    // manager's last reference during any event).
    class Hold : public network::DownloadCallbackHold {
    public:
        explicit Hold(AssetsManagerEx* manager) : DownloadCallbackHold(manager, manager->_downloader) {}
    };

    std::string _eventName;
    network::EventDispatchFunction _dispatch;
    FileUtils* _fileUtils;
    State _state = State::IDLE;
    std::shared_ptr<network::Downloader> _downloader;
    const Manifest::AssetTable* _assets = nullptr;
    std::string _storagePath;
    std::string _tempStoragePath;
    std::string _tempVersionPath;
    std::string _cacheManifestPath;
    std::string _tempManifestPath;
    std::string _applicationManifestPath;
    Manifest* _localManifest = nullptr;
    Manifest* _tempManifest = nullptr;
    Manifest* _remoteManifest = nullptr;
    Request _request = Request::NONE;
    DownloadJobs _jobs;
    DownloadJobs _failedJobs;
    std::list<std::string> _queue;
    int _maxConcurrentJobs = 32;
    int _currentConcurrentTask = 0;
    float _percent = 0;
    float _percentByFile = 0;
    bool _totalSizeKnown = false;
    int _sizedJobs = 0;
    double _totalSize = 0;
    // The bytes received so far of each asset of the batch: by the asset's
    // position in the record's table (negative until its first report), or
    // by id for an id that the record does not list.
    std::vector<double> _receivedAt;
    std::unordered_map<std::string, double> _receivedBytes;
    double _receivedSum = 0;  // of both
    int _totalJobs = 0;
    int _jobsWaiting = 0;
    float _nextSavePoint = 0;
    VersionCompareHandle _versionCompare;
    VerifyCallback _verify;
    bool _initialised = false;
    // Work that finishes on other threads asks this before touching the manager.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace stage2d::extension
