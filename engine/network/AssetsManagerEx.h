#pragma once

#include "foundation/base/Ref.h"
#include "network/DownloadCallbackHold.h"
#include "network/Downloader.h"
#include "network/EventAssetsManagerEx.h"
#include "network/EventDispatchHook.h"
#include "network/Manifest.h"

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace stage2d {
class FileUtils;
class Scheduler;
}  // namespace stage2d

namespace stage2d::network {
class FolderMoveInSteps;
}  // namespace stage2d::network

namespace stage2d::extension {

// Keeps the game's resources up to date from a server: fetches the version
// file and the manifest, compares versions, downloads changed assets into the
// temporary folder T (the storage folder S with "_temp" before its last "/"),
// verifies and extracts them, and finally moves them into S and puts S's
// paths first among the search paths. Results arrive as events
// (EventListenerAssetsManagerEx) through the installed dispatch function.
//
// What arrives is checked: asset paths stay below T and S (Manifest drops
// others) and ZIP assets are extracted with confinement. The version file and
// the manifest are fetched within the bounds Manifest reads them to, and a
// fetched file that is refused goes at once. Digests are compared as text
// only, to tell which assets changed; no digest is computed here, since a
// manifest's "md5" members may be any tag (a version, a date). The content of
// a downloaded file is judged by the verify callback alone, when the owner
// sets one.
//
// The progress record (T + "project.manifest.temp") never says less than
// what the update still has to do: it is first written with a state for every
// asset the update changes, the fetched manifest is downloaded beside it and
// never onto it, and a resumed update downloads every asset that the local and
// remote manifests tell apart and the record does not mark downloaded. So a
// run stopped at any point is resumed, or started again, by a later one, and
// an update is never installed without its files.
//
// No frame is held for long, whatever the manifest's size: the served manifest
// is read on the task pool's worker, the record is written there from a copy
// of its text, and the comparison, the record's serialisation and the install
// each run a slice per frame. Installing moves the assets first and the
// manifest last, after removing the old cached manifest, so a start after an
// interrupted or failed install uses the application's own set rather than a
// mix (and resumes the install from the record); a failed move is reported as
// UPDATE_FAILED.
//
// Main thread only. Downloader, extraction, read and write results that
// arrive after the manager is gone are dropped.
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

    // Called on the main thread each time a write of the progress record has
    // ended (written: whether the file was replaced). A seam for tests that
    // stop the update at that step.
    virtual void progressRecordWritten(bool written);

private:
    enum class Request : uint8_t { NONE = 0, CHECK = 1, UPDATE = 2 };
    using EventCode = EventAssetsManagerEx::EventCode;
    // What runs once the record's pending write has ended.
    enum class AfterRecordWrite : uint8_t { NOTHING, START_BATCH, INSTALL };
    // The work the manager carries on a slice per frame.
    enum class Slices : uint8_t { NONE, COMPARE, SERIALISE_RECORD, INSTALL };

    void prepareStorage(const std::string& storagePath);
    void loadManifests(const std::string& manifestUrl);
    void chooseLocalManifest();
    void activateLocalManifest();
    void fetchVersionFile();
    void fetchManifestFile();
    void readVersionFile();
    void readManifestFile();
    void manifestRead(Manifest* fetched);
    void dispatchStatus(EventCode code, const std::string& assetId = "", const std::string& message = "",
                        int errorCode = 0, int errorCodeInternal = 0);
    bool startRequest(Request request);

    // Slices (see AssetsManagerExSlices.cpp).
    void runSlicesFrom(Slices slices);
    void runSlice();
    void postSlice();
    // Whether the slice running now may do more (a few milliseconds each).
    bool sliceTimeLeft() const;

    // The batch (see AssetsManagerExBatch.cpp).
    void beginUpdate();
    void compareSlice();
    void startBatch();
    void pumpQueue();
    void jobSucceeded(const std::string& customId);
    void jobFailed(const std::string& customId, const std::string& message, int code, int internalCode);
    void endBatch();
    void downloadJobs(const DownloadJobs& jobs);
    void decompressDownloadedZip(const std::string& customId, const std::string& zipPath);
    // A downloaded asset's steps: the verify callback, extraction, success.
    void finishAsset(const std::string& customId, const std::string& storagePath);
    void forgetReceivedBytes();

    // The progress record's writes (see AssetsManagerExRecord.cpp).
    void saveProgressRecord(AfterRecordWrite after = AfterRecordWrite::NOTHING);
    void serialiseRecordSlice();
    void writeRecordText();
    void recordWriteEnded(bool written);

    // Installing (see AssetsManagerExInstall.cpp).
    void finishUpdate();
    void installSlice();
    void installFailed(const std::string& reason);
    void installed();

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
    std::string _fetchedManifestPath;
    std::string _applicationManifestPath;
    Manifest* _localManifest = nullptr;
    Manifest* _tempManifest = nullptr;
    Manifest* _remoteManifest = nullptr;
    Request _request = Request::NONE;
    DownloadJobs _jobs;
    DownloadJobs _failedJobs;
    // The batch's ids in the order they are handed to the downloader.
    std::deque<std::string> _queue;
    // Folders of T the batch has found inside T (and made).
    std::unordered_set<std::string> _confinedFolders;
    bool _readingManifest = false;
    // Slices: what runs at the next frame, whether one is posted, and where
    // the comparison stands in the remote manifest's table.
    Slices _slices = Slices::NONE;
    bool _slicePosted = false;
    std::chrono::steady_clock::time_point _sliceEnd;
    size_t _comparedUpTo = 0;
    bool _resuming = false;
    // The record's writes: a copy of its text goes to the worker, one write at
    // a time; a save asked for meanwhile follows it.
    std::shared_ptr<std::string> _recordBytes = std::make_shared<std::string>();
    bool _recordWriteRunning = false;
    bool _recordSaveWanted = false;
    AfterRecordWrite _afterRecordWrite = AfterRecordWrite::NOTHING;
    // The install's moves from T into S.
    std::unique_ptr<network::FolderMoveInSteps> _install;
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
