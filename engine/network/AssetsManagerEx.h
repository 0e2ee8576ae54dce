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
class FolderLinkInSteps;
class StorageFolderClaim;
}  // namespace stage2d::network

namespace stage2d::extension {

// Keeps the game's resources up to date from a server: fetches the version
// file and the manifest, compares versions, downloads changed assets into the
// temporary folder T (the storage folder S with "_temp" before its last "/"),
// verifies and extracts them, and finally installs them as S's new set (see
// below) and puts S's paths first among the search paths. S is taken in one
// spelling ("upd//" is "upd/"), and a storage folder that is a symbolic link
// stands for the folder it leads to, which the install replaces; the link
// stays. A manager whose folders lie inside another live manager's, or hold
// them, is refused at its making: it touches no folder and fails every
// request (UPDATE_FAILED) with the reason. Results arrive as events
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
// The record vouches only for bytes on disk: before each write of it, on the
// task pool's file worker, the file system that holds T is flushed when the
// write marks files downloaded that the last one did not.
//
// Installing changes what the game reads in one step. The installed set is S
// + "project.manifest" with its assets beside it, and S is never written
// into. The next set is built beside it in N (S with "_next" before its last
// "/"), a slice per frame: a hard link to each downloaded file of T, then to
// each file of S the new set does not replace, then the record as N's
// manifest. N is flushed to the disk on the worker, swapped with S in one
// exchange of names (FolderSwap.h), the folder holding both is flushed, and
// T and the old set go. The recovery invariant, at any point a kill can
// stop the process:
//   - S holds a whole set, its manifest among it: the old one until the
//     exchange, the new one from then on (FolderSwap.h puts a swap that a
//     kill stopped halfway, where names cannot be exchanged, back together
//     at the next start).
//   - Until the exchange, T keeps the record and every file it marks
//     downloaded; only T's removal after the exchange takes them.
//   - N (and P, S with "_previous", of the swap without exchange) is work in
//     progress or an old set; the next start discards it, or, when both are
//     there (a kill between the two renames), puts N in S's place, whatever
//     a game made at S meanwhile.
//   - The manager writes a mark into S and into N before anything else goes
//     in: a folder at N or P without it is the game's own, and is neither
//     removed nor adopted (an install fails while one is in the way).
//   - An obsolete set (the application's own manifest is newer) goes as a set
//     comes: S is moved aside whole, then removed.
// So the next start runs the old set or the new one, never a mix and never
// the application's own set in place of an installed one, and a resumed
// update compares against the installed manifest: it fetches no asset whose
// digest text that manifest already lists, nor one the record marks
// downloaded, and builds N again. A refused install (a link planted in T)
// discards T, record included, so the next start fetches the update again.
//
// No frame is held for long, whatever the manifest's size: the served manifest
// is read on the task pool's worker, the record is written there from a copy
// of its text, the flushes run there, and the comparison, the record's
// serialisation and the building of N each run a slice per frame.
//
// The application's manifest is never read from a folder of an update (S, T,
// N, P, or those of any other manager of the process), however the search
// paths are set: such a manifest would be taken for the application's.
//
// Managers made on one storage folder share it as one: a folder has one
// update at a time in the process (StorageFolderClaim.h). A manager holds the
// folder from the start of a request until nothing of it runs (work handed
// to a worker holds it too, past the manager's release); a request of
// another manager on the folder meanwhile waits, without an event, and
// starts once the folder is free. A manager that finds the folder was last
// held by another reads the installed manifest and the record again and
// forgets what it fetched, so it never acts on a set another has replaced,
// nor fetches what another has fetched. A manager made while another holds
// the folder leaves the folder's start-up clean-up to that one.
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
    // Expires when the manager goes; a manager made later at the same address
    // has another, so a listener can tell its manager from a newcomer.
    std::weak_ptr<const bool> lifeToken() const { return _alive; }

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

    // The install's steps, each reported on the main thread when it has
    // ended: a seam for tests that stop the install there.
    enum class InstallStep : uint8_t {
        LINKED_SOME,  // a slice of the next set's links
        STAGED,       // the next set complete and flushed, S not yet swapped
        SWAPPED,      // the next set in S, T and the old set not yet removed
    };
    virtual void installStepEnded(InstallStep step);

    // Whether the slice running now may do more (a few milliseconds each).
    // Tests make each slice one step.
    virtual bool sliceTimeLeft() const;

private:
    enum class Request : uint8_t { NONE = 0, CHECK = 1, UPDATE = 2 };
    using EventCode = EventAssetsManagerEx::EventCode;
    // What runs once the record's pending write has ended.
    enum class AfterRecordWrite : uint8_t { NOTHING, START_BATCH, INSTALL };
    // The work the manager carries on a slice per frame.
    enum class Slices : uint8_t { NONE, COMPARE, SERIALISE_RECORD, INSTALL };

    void prepareStorage(const std::string& storagePath);
    // The storage folder's claim (see above): true when this manager holds
    // it, having read the folder afresh if another held it since; false when
    // the request waits for it (or ended while the folder was read).
    bool claimFolder();
    void resumeWaitingRequest();
    void readFolderAfresh();
    // Lets the folder go once nothing of a request runs.
    void releaseFolderWhenAtRest();
    bool atRest() const;
    void releaseManifests();
    void runCheck();
    void runUpdate();
    bool refuseStorageBesideAnotherManager();
    void refuseAfterJoining(const std::string& reason);
    bool takeTemporaryFolder();
    void recoverInterruptedSwap();
    bool clearOwnFolder(const std::string& folder);
    bool makeOwnFolder(const std::string& folder);
    void wipeObsoleteSet();
    void loadManifests();
    std::string findApplicationManifest(const std::string& manifestUrl) const;
    static std::vector<std::string>& updateFolders();
    // The managers that exist now and hold their storage folder.
    static std::vector<const AssetsManagerEx*>& liveManagers();
    static bool isInsideAnUpdateFolder(const std::string& path);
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
    void recordWriteEnded(bool written, bool flushed);

    // Installing (see AssetsManagerExInstall.cpp).
    void finishUpdate();
    void installSlice();
    bool stageManifest();
    void flushStagedSet();
    void swapInStagedSet();
    void installFailed(const std::string& reason);
    void installRefused(const std::string& reason);

    // The hold of this manager around its handlers (a listener may drop the
    // manager's last reference during any event). Each handler ends by
    // letting the storage folder go when the manager has come to rest.
    class Hold : public network::DownloadCallbackHold {
    public:
        explicit Hold(AssetsManagerEx* manager)
            : DownloadCallbackHold(manager, manager->_downloader), _manager(manager) {}
        ~Hold() { _manager->releaseFolderWhenAtRest(); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        AssetsManagerEx* _manager;  // kept by the base until after this
    };

    std::string _eventName;
    network::EventDispatchFunction _dispatch;
    FileUtils* _fileUtils;
    State _state = State::IDLE;
    std::shared_ptr<network::Downloader> _downloader;
    const Manifest::AssetTable* _assets = nullptr;
    std::string _storagePath;
    std::string _tempStoragePath;
    std::string _nextStoragePath;
    std::string _previousStoragePath;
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
    // Whether files were marked downloaded since the last record write.
    bool _downloadedSinceRecordWrite = false;
    AfterRecordWrite _afterRecordWrite = AfterRecordWrite::NOTHING;
    // The install's walks that link the next set in N: T's, then S's.
    std::deque<std::unique_ptr<network::FolderLinkInSteps>> _install;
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
    // Why the manager refused its storage folder at its making ("" when it
    // did not): it then touches no folder and fails every request.
    std::string _refusal;
    // The storage folder as the process knows it (absolute, one spelling),
    // this manager's number for the folder's claims, and the claim while it
    // is held.
    std::string _folderKey;
    uint64_t _claimant = 0;
    std::shared_ptr<network::StorageFolderClaim> _claim;
    bool _waitingForFolder = false;
    // Work that finishes on other threads asks this before touching the manager.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace stage2d::extension
