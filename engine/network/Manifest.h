#pragma once

#include "foundation/base/Ref.h"
#include "network/ManifestAssetTable.h"

#include <rapidjson/document.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace stage2d {
class FileUtils;
}

namespace stage2d::extension {

// One file to fetch.
struct DownloadJob {
    std::string srcUrl;
    std::string storagePath;
    std::string customId;
    float size = 0;
};
using DownloadJobs = std::unordered_map<std::string, DownloadJob>;

// The in-memory form of a hot-update manifest (or of a version file, of which
// only the version fields are read). The parsed document is kept, so members
// this class does not know survive a save; only download states change it.
//
// Everything in a manifest comes from a server and is checked before use: an
// asset whose path (or key, when it has no path) is absolute or climbs out
// with ".." is dropped, and so is such a search path, so no later step can
// write, move or look up a file outside the manifest's root. So is an asset
// an update could not install: a path naming a folder, a name along it that
// begins with "." (the update's work files; the install leaves them out), a
// name ending as a partial download's, or one of the update's own files at
// the top of its folders (the file names below).
//
// Files are read and parsed on the calling thread, so their size is bounded,
// and a file past its bound is refused with a log line, as one that does not
// parse. The bound depends on who wrote the file (Origin): a version file
// past kMaxVersionFileBytes, or a manifest from a server or the application
// past kMaxManifestFileBytes, is refused unread. What saveDocument writes is
// larger than what it was read from (pretty-printed, with a state for every
// asset), so the engine's own files are read up to kMaxRecordFileBytes
// instead. A served manifest whose record
// would pass that is refused when it is read, and saveDocument writes no
// file past it: the engine never refuses a file it wrote from a manifest
// that it accepted.
//
// Main thread only.
class Manifest : public Ref {
public:
    // A version file holds a few version fields; a manifest of this size lists
    // some 200,000 assets.
    static constexpr int64_t kMaxVersionFileBytes = int64_t{1} << 20;
    static constexpr int64_t kMaxManifestFileBytes = int64_t{32} << 20;
    // Four times the served bound. A compact manifest whose assets give a
    // path, a digest and a size has a record 1.4 to 2 times its size; short
    // keys with a short tag grow about 3 times, and bare keys ("a": {}) up to
    // 8 times, so such a manifest near the served bound is refused for its
    // record.
    static constexpr int64_t kMaxRecordFileBytes = 4 * kMaxManifestFileBytes;

    // The files an update keeps at the top of its folders, beside the assets:
    // the installed manifest, the progress record, the fetched manifest and
    // the fetched version file.
    static constexpr const char* kInstalledManifestFile = "project.manifest";
    static constexpr const char* kRecordFile = "project.manifest.temp";
    static constexpr const char* kFetchedManifestFile = "project.manifest.fetched";
    static constexpr const char* kVersionFile = "version.manifest";
    // What an update's downloads append to a file's name while they write it
    // (the partial file), and the name of that partial file's validator.
    static constexpr const char* kPartialDownloadSuffix = ".tmp";
    static constexpr const char* kPartialValidatorSuffix = ".tmp.validator";

    // Whether an update can install a file at this confined path below its
    // folders' top: it names a file, not a folder ("dir/." or "."), no name
    // along it begins with "." (the install takes such a name for a
    // download's or an extraction's work file and leaves it out), its own
    // name does not end as a partial download's or its validator's (another
    // download would write, move or remove it as its own), and it is none of
    // the files above, which would take its place.
    static bool isInstallablePath(const std::string& path) { return whyNotInstallable(path) == nullptr; }
    // Why not, in words for a log line or an event (nullptr when it can).
    static const char* whyNotInstallable(const std::string& path);

    // Who wrote a manifest file, which decides how much of it is read.
    enum class Origin : uint8_t {
        APPLICATION,  // shipped with the game: up to kMaxManifestFileBytes
        SERVER,       // fetched: as much, and refused when its record would pass kMaxRecordFileBytes
        ENGINE,       // written by saveDocument (a progress record, an installed update): up to kMaxRecordFileBytes
    };

    enum class AssetState : int32_t { NOT_STARTED = 0, DOWNLOADING = 1, DOWNLOADED = 2, UNTRACKED = 3 };
    enum class ChangeKind : int32_t { ADDED = 0, DELETED = 1, MODIFIED = 2 };

    using AssetEntry = ManifestAssetEntry;
    using AssetTable = ManifestAssetTable;
    struct AssetChange {
        AssetEntry asset;
        ChangeKind type = ChangeKind::ADDED;
        std::string key;
    };

    explicit Manifest(const std::string& manifestUrl = "");
    ~Manifest() override;

    void loadManifestFile(const std::string& path, Origin origin = Origin::APPLICATION);
    void loadVersionFile(const std::string& path);
    bool isVersionLoaded() const { return _versionLoaded; }
    bool isLoaded() const { return _loaded; }

    const std::string& getPackageUrl() const { return _packageUrl; }
    const std::string& getManifestFileUrl() const { return _remoteManifestUrl; }
    const std::string& getVersionFileUrl() const { return _remoteVersionUrl; }
    const std::string& getVersion() const { return _version; }
    const std::string& getEngineVersion() const { return _engineVersion; }
    const std::vector<std::string>& getGroupNames() const { return _groups; }
    const std::unordered_map<std::string, std::string>& getGroupVersionTable() const { return _groupVer; }
    // The empty string for a group the manifest does not list.
    std::string versionOfGroup(const std::string& group) const;
    // The assets in file order.
    const AssetTable& getAssetTable() const { return _assets; }
    // The assets the last read dropped (see above), in the manifest's order,
    // each with the reason. They are gone from the document too: a record
    // or an installed manifest written from it lists only what is installed.
    struct DroppedAsset {
        std::string key;
        std::string reason;
    };
    const std::vector<DroppedAsset>& getDroppedAssets() const { return _droppedAssets; }
    // The root, then the search paths from last to first, each below the root.
    std::vector<std::string> getSearchPaths() const;
    const std::string& getRoot() const { return _manifestRoot; }
    // Where the asset at this path is fetched: the package URL followed by
    // the path, percent-encoded so the URL names that very file.
    std::string assetUrl(const std::string& path) const;

    bool hasSameVersion(const Manifest* other) const;
    bool isNotOlderThan(const Manifest* other,
                        const std::function<int(const std::string&, const std::string&)>& compare = nullptr) const;
    // This manifest's deleted and modified assets in its file order, then the
    // other's added ones in the other's order; at most one change per key.
    std::vector<AssetChange> diffAgainst(const Manifest* other) const;
    void collectUnfinished(DownloadJobs* jobs) const;
    void applySearchPaths() const;
    void setAssetState(const std::string& key, AssetState state);
    // Writes the document atomically; false when it cannot be written, or
    // would pass kMaxRecordFileBytes (a file that would not be read back).
    // The text is kept, and state changes patch it while its layout holds,
    // so the record a batch writes a dozen times is serialised about twice.
    bool saveDocument(const std::string& path) const;
    void setRoot(const std::string& root) { _manifestRoot = root; }

    // The record's text brought up to date a step at a time, so that a large
    // manifest's record is serialised across frames: each call writes at most
    // `assets` asset objects. State changes between the steps are taken in
    // (one that adds a state member to an asset already written starts the
    // text again). READY: the text is current, and the next saveDocument or
    // handOverRecordText uses it as it is.
    enum class RecordStep : uint8_t { READY, UNFINISHED, TOO_LARGE };
    RecordStep prepareRecord(size_t assets) const;
    // The current record's text (READY), for a write elsewhere; false when
    // the text is not current. A string with room for it gets a copy; one
    // without is swapped with the record's text, which is then no longer
    // current: a copy into fresh memory would fill megabytes at once, where
    // the next serialisation fills its string a step at a time.
    bool handOverRecordText(std::string* into) const;

    // Compares two version texts as the manifest does without a compare
    // function: -1, 0 or 1.
    static int compareVersions(const std::string& a, const std::string& b);

private:
    // What a state member adds to an asset's object in the record at most:
    // ",\n", twelve spaces of indentation and "\"downloadState\": 0" after
    // other members; an empty object's "{}" grows by 40 bytes.
    static constexpr int64_t kStateMemberBytes = 40;

    void clear();
    bool readDocument(const std::string& path, int64_t maxBytes);
    void readVersionFields();
    void readAssetsAndPaths();

    bool _versionLoaded = false;
    bool _loaded = false;
    FileUtils* _fileUtils;
    std::string _manifestRoot;
    std::string _packageUrl;
    std::string _remoteManifestUrl;
    std::string _remoteVersionUrl;
    std::string _version;
    std::vector<std::string> _groups;
    std::unordered_map<std::string, std::string> _groupVer;
    std::string _engineVersion;
    AssetTable _assets;
    std::vector<DroppedAsset> _droppedAssets;
    std::vector<std::string> _searchPaths;
    rapidjson::Document _json;
    // The document's "assets" object, and for each asset of the table (same
    // position) its object and integer state in the document, so that a state
    // change costs one look-up whatever the manifest's size. The pointers stay
    // valid: the document changes only where a state change sets the
    // "downloadState" member that `state` points to, or adds it (once) to the
    // object; reading a file empties them before the document changes.
    struct DocumentSlot {
        rapidjson::Value* object = nullptr;  // null when the asset's value is no object
        rapidjson::Value* state = nullptr;   // null until the object has an integer state
        // Where the state's single digit is in _record, or npos.
        mutable size_t recordOffset = AssetTable::npos;
    };
    const rapidjson::Value* _assetsObject = nullptr;
    std::vector<DocumentSlot> _documentSlots;
    // The document as last written, while it still matches the document.
    mutable std::string _record;
    mutable bool _recordCurrent = false;
    // The length of the last text serialised, which the next one reserves.
    mutable size_t _lastRecordSize = 0;
    // A serialisation into _record that prepareRecord carries on; null when
    // none is under way.
    struct RecordWalk;
    mutable std::unique_ptr<RecordWalk> _walk;

    // Makes _record current unless the text would pass `limit` bytes; false
    // then, with no text kept.
    bool serialiseRecord(int64_t limit) const;
    // Whether the record, once every asset has a state, stays within
    // kMaxRecordFileBytes; serialises the record, which the next save reuses.
    bool recordFitsOnceTracked() const;
    // Starts a serialisation into _record that stops past `limit` bytes.
    void beginRecordWalk(int64_t limit) const;
    // Carries the walk on for at most `assets` asset objects.
    RecordStep continueRecordWalk(size_t assets) const;
    void dropRecordWalk() const;
    // The slots whose asset objects the walk under way has written.
    size_t slotsWalked() const;
};

}  // namespace stage2d::extension
