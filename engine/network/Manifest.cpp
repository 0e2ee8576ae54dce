#include "network/Manifest.h"

#include "foundation/base/Log.h"
#include "foundation/formats/JsonDocument.h"
#include "network/ConfinedPath.h"
#include "network/UrlPathEncoding.h"
#include "platform/AtomicFile.h"
#include "platform/FileUtils.h"

#include <rapidjson/prettywriter.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

namespace stage2d::extension {

namespace {

const rapidjson::Value* member(const rapidjson::Value& object, const char* name) {
    if (!object.IsObject()) {
        return nullptr;
    }
    const auto found = object.FindMember(name);
    return found == object.MemberEnd() ? nullptr : &found->value;
}

std::string stringMember(const rapidjson::Value& object, const char* name, const std::string& otherwise = "") {
    const rapidjson::Value* value = member(object, name);
    return value != nullptr && value->IsString() ? std::string(value->GetString(), value->GetStringLength())
                                                 : otherwise;
}

}  // namespace

const char* Manifest::whyNotInstallable(const std::string& path) {
    std::string top;
    std::string_view last;
    bool namesAFolder = false;  // ends with "." (a path ending with "/" is refused before)
    bool first = true;
    for (size_t start = 0; start <= path.size();) {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string_view name(path.data() + start, end - start);
        start = end + 1;
        if (name.empty() || name == ".") {
            namesAFolder = namesAFolder || name == ".";
            continue;
        }
        if (name.front() == '.') {
            return "a name along its path begins with \".\", which the install takes for a download's or an "
                   "extraction's work file and leaves out";
        }
        namesAFolder = false;
        last = name;
        if (first) {
            top = name;
            first = false;
        } else {
            top.clear();
        }
    }
    const auto endsWith = [last](std::string_view suffix) {
        return last.size() >= suffix.size() && last.substr(last.size() - suffix.size()) == suffix;
    };
    if (namesAFolder || last.empty()) {
        return "its path names a folder, where no file can be put";
    }
    if (endsWith(kPartialDownloadSuffix) || endsWith(kPartialValidatorSuffix)) {
        return "its name ends as a download's work file (\".tmp\" or \".tmp.validator\"), which another "
               "download would write over or remove";
    }
    for (const char* own : {kInstalledManifestFile, kRecordFile, kFetchedManifestFile, kVersionFile}) {
        if (top == own) {
            return "it would take the place of a file the update keeps for itself at the top of its folders";
        }
    }
    return nullptr;
}

Manifest::Manifest(const std::string& manifestUrl) : _fileUtils(FileUtils::getInstance()) {
    if (!manifestUrl.empty()) {
        loadManifestFile(manifestUrl);
    }
}

// Everything a read fills in, apart from the package URL and the root.
void Manifest::clear() {
    _walk.reset();
    _documentSlots.clear();
    _assetsObject = nullptr;
    _record.clear();
    _record.shrink_to_fit();
    _recordCurrent = false;
    _lastRecordSize = 0;
    _groups.clear();
    _groupVer.clear();
    _remoteManifestUrl.clear();
    _remoteVersionUrl.clear();
    _version.clear();
    _engineVersion.clear();
    _versionLoaded = false;
    _assets.clear();
    _droppedAssets.clear();
    _searchPaths.clear();
    _loaded = false;
    _json.SetNull();
}

bool Manifest::readDocument(const std::string& path, int64_t maxBytes) {
    clear();
    if (!_fileUtils->isFileExist(path)) {
        return false;
    }
    // Read and parsed on the main thread: a file no real update needs would
    // stall it for seconds and take gigabytes.
    const int64_t size = _fileUtils->getFileSize(path);
    if (size > maxBytes) {
        log("Manifest: %s is refused: %lld bytes, more than the %lld allowed", path.c_str(),
            static_cast<long long>(size), static_cast<long long>(maxBytes));
        return false;
    }
    const std::string content = _fileUtils->getStringFromFile(path);
    if (content.empty()) {
        return false;
    }
    // What the first serialisation reserves: a record is about its file's size.
    _lastRecordSize = content.size();
    const formats::JsonReadResult read = formats::readJsonDocument(_json, content);
    if (read.tooDeep) {
        log("Manifest: %s refused: %s", path.c_str(), read.message().c_str());
    }
    if (!read) {
        return false;
    }
    return _json.IsObject();
}

void Manifest::readVersionFields() {
    _remoteManifestUrl = stringMember(_json, "remoteManifestUrl");
    _remoteVersionUrl = stringMember(_json, "remoteVersionUrl");
    _version = stringMember(_json, "version");
    const rapidjson::Value* groups = member(_json, "groupVersions");
    if (groups != nullptr && groups->IsObject()) {
        for (auto it = groups->MemberBegin(); it != groups->MemberEnd(); ++it) {
            const std::string name(it->name.GetString(), it->name.GetStringLength());
            _groups.push_back(name);
            const std::string version =
                it->value.IsString() ? std::string(it->value.GetString(), it->value.GetStringLength()) : "0";
            _groupVer.emplace(name, version);
        }
    }
    _engineVersion = stringMember(_json, "engineVersion");
    _versionLoaded = true;
}

void Manifest::readAssetsAndPaths() {
    const rapidjson::Value* package = member(_json, "packageUrl");
    if (package != nullptr && package->IsString()) {
        _packageUrl.assign(package->GetString(), package->GetStringLength());
        if (!_packageUrl.empty() && _packageUrl.back() != '/') {
            _packageUrl += '/';
        }
    }
    // Not const: the slots keep each asset's object for later state changes.
    const auto assetsMember = _json.FindMember("assets");
    rapidjson::Value* assets = assetsMember != _json.MemberEnd() ? &assetsMember->value : nullptr;
    if (assets != nullptr && assets->IsObject()) {
        _assetsObject = assets;
        _assets.reserve(assets->MemberCount());
        _documentSlots.reserve(assets->MemberCount());
        // A dropped asset leaves the document: members after it move up, and
        // the slots kept so far point before it.
        for (auto it = assets->MemberBegin(); it != assets->MemberEnd();) {
            std::string key(it->name.GetString(), it->name.GetStringLength());
            rapidjson::Value& object = it->value;
            AssetEntry entry;
            entry.md5 = stringMember(object, "md5");
            entry.path = stringMember(object, "path", key);
            const rapidjson::Value* compressed = member(object, "compressed");
            entry.compressed = compressed != nullptr && compressed->IsBool() && compressed->GetBool();
            const rapidjson::Value* size = member(object, "size");
            entry.size = size != nullptr && size->IsInt() ? static_cast<float>(size->GetInt()) : 0.0f;
            rapidjson::Value* state = nullptr;
            if (object.IsObject()) {
                const auto stateMember = object.FindMember("downloadState");
                if (stateMember != object.MemberEnd() && stateMember->value.IsInt()) {
                    state = &stateMember->value;
                }
            }
            entry.state = state != nullptr ? state->GetInt() : static_cast<int>(AssetState::UNTRACKED);
            const char* unsafe = "it is absolute, climbs out with \"..\" or ends with \"/\"";
            const char* refusal = !network::isConfinedRelativePath(entry.path) || entry.path.back() == '/'
                                      ? unsafe
                                      : whyNotInstallable(entry.path);
            if (refusal != nullptr) {
                if (_assets.count(key) == 0) {  // a key listed again is skipped unread
                    log("Manifest: asset \"%s\" is ignored: its path \"%s\" cannot be installed: %s", key.c_str(),
                        entry.path.c_str(), refusal);
                    _droppedAssets.push_back(
                        DroppedAsset{key, "the path \"" + entry.path + "\" cannot be installed: " + refusal});
                }
                it = assets->EraseMember(it);
                continue;
            }
            // The first member of a key wins.
            if (_assets.add(std::move(key), std::move(entry))) {
                _documentSlots.push_back(DocumentSlot{object.IsObject() ? &object : nullptr, state});
            }
            ++it;
        }
    }
    const rapidjson::Value* paths = member(_json, "searchPaths");
    if (paths != nullptr && paths->IsArray()) {
        for (const auto& path : paths->GetArray()) {
            if (!path.IsString()) {
                continue;
            }
            const std::string text(path.GetString(), path.GetStringLength());
            if (!network::isConfinedRelativePath(text)) {
                log("Manifest: the unsafe search path \"%s\" is ignored", text.c_str());
                continue;
            }
            _searchPaths.push_back(text);
        }
    }
}

void Manifest::loadManifestFile(const std::string& path, Origin origin) {
    if (!readDocument(path, origin == Origin::ENGINE ? kMaxRecordFileBytes : kMaxManifestFileBytes)) {
        return;
    }
    const std::string packageUrl = _packageUrl;
    const std::string root = _manifestRoot;
    const auto slash = path.find_last_of("/\\");
    if (slash != std::string::npos) {
        _manifestRoot = path.substr(0, slash + 1);
    }
    readVersionFields();
    readAssetsAndPaths();
    // A record the engine would not read back is refused now rather than
    // after a batch has written it.
    if (origin == Origin::SERVER && !recordFitsOnceTracked()) {
        log("Manifest: %s is refused: its record would take more than the %lld bytes allowed", path.c_str(),
            static_cast<long long>(kMaxRecordFileBytes));
        clear();
        _packageUrl = packageUrl;
        _manifestRoot = root;
        return;
    }
    _loaded = true;
}

void Manifest::loadVersionFile(const std::string& path) {
    if (readDocument(path, kMaxVersionFileBytes)) {
        readVersionFields();
    }
}

std::string Manifest::versionOfGroup(const std::string& group) const {
    const auto found = _groupVer.find(group);
    return found == _groupVer.end() ? std::string() : found->second;
}

std::vector<std::string> Manifest::getSearchPaths() const {
    std::vector<std::string> paths{_manifestRoot};
    for (auto it = _searchPaths.rbegin(); it != _searchPaths.rend(); ++it) {
        std::string path = *it;
        if (!path.empty() && path.back() != '/') {
            path += '/';
        }
        paths.push_back(_manifestRoot + path);
    }
    return paths;
}

bool Manifest::hasSameVersion(const Manifest* other) const {
    if (other == nullptr || _version != other->_version || _groups.size() != other->_groups.size()) {
        return false;
    }
    for (size_t i = 0; i < _groups.size(); ++i) {
        if (_groups[i] != other->_groups[i] || versionOfGroup(_groups[i]) != other->versionOfGroup(_groups[i])) {
            return false;
        }
    }
    return true;
}

int Manifest::compareVersions(const std::string& a, const std::string& b) {
    int first[4] = {0, 0, 0, 0};
    int second[4] = {0, 0, 0, 0};
    const int readA = std::sscanf(a.c_str(), "%d.%d.%d.%d", &first[0], &first[1], &first[2], &first[3]);
    const int readB = std::sscanf(b.c_str(), "%d.%d.%d.%d", &second[0], &second[1], &second[2], &second[3]);
    if (readA == 0 || readB == 0) {
        const int order = std::strcmp(a.c_str(), b.c_str());
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    }
    for (int i = 0; i < 4; ++i) {
        if (first[i] != second[i]) {
            return first[i] < second[i] ? -1 : 1;
        }
    }
    return 0;
}

bool Manifest::isNotOlderThan(const Manifest* other,
                              const std::function<int(const std::string&, const std::string&)>& compare) const {
    if (other == nullptr) {
        return true;
    }
    if (compare) {
        return compare(_version, other->_version) >= 0;
    }
    return compareVersions(_version, other->_version) >= 0;
}

std::vector<Manifest::AssetChange> Manifest::diffAgainst(const Manifest* other) const {
    std::vector<AssetChange> changes;
    const AssetTable& theirs = other->_assets;
    changes.reserve(std::max(_assets.size(), theirs.size()));
    std::vector<bool> matched(theirs.size(), false);
    // Two manifests of one project mostly list their assets in the same order:
    // the other's table is walked alongside and searched only where it parts.
    size_t next = 0;
    for (const auto& [key, entry] : _assets) {
        const size_t position = next < theirs.size() && theirs[next].first == key ? next : theirs.positionOf(key);
        if (position == AssetTable::npos) {
            changes.push_back(AssetChange{entry, ChangeKind::DELETED, key});
            continue;
        }
        matched[position] = true;
        next = position + 1;
        const AssetEntry& their = theirs[position].second;
        if (their.md5 != entry.md5) {
            changes.push_back(AssetChange{their, ChangeKind::MODIFIED, key});
        }
    }
    for (size_t position = 0; position < theirs.size(); ++position) {
        if (!matched[position]) {
            changes.push_back(AssetChange{theirs[position].second, ChangeKind::ADDED, theirs[position].first});
        }
    }
    return changes;
}

std::string Manifest::assetUrl(const std::string& path) const { return _packageUrl + network::encodeUrlPath(path); }

void Manifest::collectUnfinished(DownloadJobs* jobs) const {
    for (const auto& [key, entry] : _assets) {
        if (entry.state == static_cast<int>(AssetState::DOWNLOADED) ||
            entry.state == static_cast<int>(AssetState::UNTRACKED)) {
            continue;
        }
        jobs->emplace(key, DownloadJob{assetUrl(entry.path), _manifestRoot + entry.path, key, entry.size});
    }
}

void Manifest::applySearchPaths() const {
    std::vector<std::string> paths = _fileUtils->getSearchPaths();
    bool changed = false;
    if (std::find(paths.begin(), paths.end(), _manifestRoot) == paths.end()) {
        paths.insert(paths.begin(), _manifestRoot);
        changed = true;
    }
    for (auto it = _searchPaths.rbegin(); it != _searchPaths.rend(); ++it) {
        std::string path = *it;
        if (!path.empty() && path.back() != '/') {
            path += '/';
        }
        paths.insert(paths.begin(), _manifestRoot + path);
        changed = true;
    }
    if (changed) {
        _fileUtils->setSearchPaths(paths);
    }
}

void Manifest::setAssetState(const std::string& key, AssetState state) {
    const size_t position = _assets.positionOf(key);
    if (position == AssetTable::npos) {
        return;
    }
    const int value = static_cast<int>(state);
    _assets.entryAt(position).state = value;
    DocumentSlot& slot = _documentSlots[position];
    if (slot.object == nullptr) {
        return;  // an asset whose document entry is no object changes in the table only
    }
    // A serialisation under way has written this asset's object already:
    // its text changes as a finished one's would.
    const bool written = _recordCurrent || (_walk && position < slotsWalked());
    if (_walk && written &&
        (slot.state == nullptr || slot.recordOffset == AssetTable::npos || value < 0 || value > 9)) {
        dropRecordWalk();  // its layout changes: the text starts again
    }
    if (slot.state != nullptr) {
        slot.state->SetInt(value);
        if (_walk && written) {
            _record[slot.recordOffset] = static_cast<char>('0' + value);
        } else if (_recordCurrent) {
            // The text keeps its layout while the new state has as many digits.
            if (slot.recordOffset != AssetTable::npos && value >= 0 && value <= 9) {
                _record[slot.recordOffset] = static_cast<char>('0' + value);
            } else {
                _recordCurrent = false;
            }
        }
        return;
    }
    // No integer state yet (none, or one of another kind, which stays as read).
    slot.object->AddMember("downloadState", rapidjson::Value(value), _json.GetAllocator());
    slot.state = &(slot.object->MemberEnd() - 1)->value;
    _recordCurrent = false;
}

namespace {

// The record's text as rapidjson's writers fill it: room is reserved for each
// piece, then its characters go in unchecked, as in rapidjson's own string
// buffer. The string grows a megabyte at a time within the capacity the walk
// reserved (so that a step never fills tens of megabytes of fresh memory at
// once), and past `limit` only by the piece that crosses it: the walk stops
// after the value that holds that piece.
struct RecordOutput {
    using Ch = char;
    static constexpr size_t kGrowth = size_t{1} << 20;
    std::string* text;
    size_t limit;
    size_t used = 0;

    bool over() const { return used > limit; }
    void reserve(size_t count) {
        if (used + count > text->size()) {
            text->resize(std::max(std::min(text->size() + kGrowth, limit + 1), used + count));
        }
    }
    void Put(char c) {
        reserve(1);
        (*text)[used++] = c;
    }
    void Flush() {}
};

// Found by argument-dependent look-up from rapidjson's writers.
[[maybe_unused]] void PutReserve(RecordOutput& output, size_t count) { output.reserve(count); }
[[maybe_unused]] void PutUnsafe(RecordOutput& output, char c) { (*output.text)[output.used++] = c; }
// The pretty writer's indentation, a good part of a record, in one fill
// rather than a call per space.
[[maybe_unused]] void PutN(RecordOutput& output, char c, size_t count) {
    output.reserve(count);
    std::memset(output.text->data() + output.used, c, count);
    output.used += count;
}

}  // namespace

namespace {

// As rapidjson's Accept walks a value (so the text is the same), checking the
// output's limit as it goes; false once the output passed it.
template <typename Writer>
bool writeValue(Writer& writer, const RecordOutput& output, const rapidjson::Value& value) {
    if (value.IsObject()) {
        writer.StartObject();
        for (auto it = value.MemberBegin(); it != value.MemberEnd(); ++it) {
            writer.Key(it->name.GetString(), it->name.GetStringLength());
            if (!writeValue(writer, output, it->value) || output.over()) {
                return false;
            }
        }
        writer.EndObject(value.MemberCount());
    } else if (value.IsArray()) {
        writer.StartArray();
        for (const auto& element : value.GetArray()) {
            if (!writeValue(writer, output, element) || output.over()) {
                return false;
            }
        }
        writer.EndArray(value.Size());
    } else {
        value.Accept(writer);
    }
    return !output.over();
}

}  // namespace

// Where a serialisation of the document stands: the top-level member it
// writes next and, inside the assets object, the next asset and slot. The
// writer keeps the indentation's levels between steps.
struct Manifest::RecordWalk {
    RecordOutput output;
    rapidjson::PrettyWriter<RecordOutput> writer;
    rapidjson::Value::ConstMemberIterator member;
    rapidjson::Value::ConstMemberIterator asset;
    bool inAssets = false;
    bool started = false;
    // Slots below this one have been written (or have no object).
    size_t nextSlot = 0;

    RecordWalk(std::string* text, size_t limit) : output{text, limit}, writer(output) {}
};

Manifest::~Manifest() = default;

size_t Manifest::slotsWalked() const { return _walk ? _walk->nextSlot : 0; }

void Manifest::beginRecordWalk(int64_t limit) const {
    _recordCurrent = false;
    // The new text replaces the last, and is mostly a little longer (states
    // added): room for it is made before the walk, while the string is empty,
    // so that the text never moves (megabytes copied in one step) as it grows.
    const size_t last = std::max(_record.size(), _lastRecordSize);
    const size_t expected = last + last / 4;
    _record.clear();
    _record.reserve(std::min(expected, static_cast<size_t>(std::max<int64_t>(limit, 0))));
    // The closing line feed counts.
    _walk = std::make_unique<RecordWalk>(&_record, static_cast<size_t>(std::max<int64_t>(limit, 1)) - 1);
}

void Manifest::dropRecordWalk() const {
    _walk.reset();
    _record.clear();
    _record.shrink_to_fit();
}

// The assets object's members each go with their slot, noting where the
// asset's integer state lands in the text for setAssetState to patch. The
// slots follow the members' order, so one cursor finds them.
Manifest::RecordStep Manifest::continueRecordWalk(size_t assets) const {
    RecordWalk& walk = *_walk;
    auto& writer = walk.writer;
    const RecordOutput& output = walk.output;
    const auto failed = [this] {
        dropRecordWalk();
        return RecordStep::TOO_LARGE;
    };
    if (!_json.IsObject()) {
        // Nothing a read leaves, but a document is written whatever it holds.
        if (!writeValue(writer, output, _json)) {
            return failed();
        }
    } else {
        if (!walk.started) {
            walk.started = true;
            walk.member = _json.MemberBegin();
            writer.StartObject();
        }
        while (walk.member != _json.MemberEnd()) {
            if (!walk.inAssets) {
                writer.Key(walk.member->name.GetString(), walk.member->name.GetStringLength());
                if (&walk.member->value != _assetsObject) {
                    if (!writeValue(writer, output, walk.member->value)) {
                        return failed();
                    }
                    ++walk.member;
                    continue;
                }
                writer.StartObject();
                walk.inAssets = true;
                walk.asset = _assetsObject->MemberBegin();
                walk.nextSlot = 0;
            }
            for (; walk.asset != _assetsObject->MemberEnd(); ++walk.asset) {
                if (assets == 0) {
                    return RecordStep::UNFINISHED;
                }
                --assets;
                const auto& it = walk.asset;
                writer.Key(it->name.GetString(), it->name.GetStringLength());
                size_t& next = walk.nextSlot;
                while (next < _documentSlots.size() && _documentSlots[next].object == nullptr) {
                    ++next;
                }
                if (next == _documentSlots.size() || _documentSlots[next].object != &it->value) {
                    // A key listed again, or an asset that was refused.
                    if (!writeValue(writer, output, it->value)) {
                        return failed();
                    }
                    continue;
                }
                const DocumentSlot& slot = _documentSlots[next++];
                slot.recordOffset = AssetTable::npos;
                writer.StartObject();
                for (auto field = it->value.MemberBegin(); field != it->value.MemberEnd(); ++field) {
                    writer.Key(field->name.GetString(), field->name.GetStringLength());
                    if (!writeValue(writer, output, field->value)) {
                        return failed();
                    }
                    if (&field->value == slot.state && slot.state->GetInt() >= 0 && slot.state->GetInt() <= 9) {
                        slot.recordOffset = output.used - 1;
                    }
                }
                writer.EndObject(it->value.MemberCount());
                if (output.over()) {
                    return failed();
                }
            }
            writer.EndObject(_assetsObject->MemberCount());
            walk.inAssets = false;
            ++walk.member;
        }
        writer.EndObject(_json.MemberCount());
    }
    walk.output.Put('\n');
    if (output.over()) {
        return failed();
    }
    _record.resize(output.used);
    _lastRecordSize = output.used;
    _walk.reset();
    _recordCurrent = true;
    return RecordStep::READY;
}

bool Manifest::serialiseRecord(int64_t limit) const {
    if (_recordCurrent) {
        return static_cast<int64_t>(_record.size()) <= limit;
    }
    if (limit <= 0) {
        return false;
    }
    beginRecordWalk(limit);
    return continueRecordWalk(static_cast<size_t>(-1)) == RecordStep::READY;
}

Manifest::RecordStep Manifest::prepareRecord(size_t assets) const {
    if (_recordCurrent) {
        return static_cast<int64_t>(_record.size()) <= kMaxRecordFileBytes ? RecordStep::READY : RecordStep::TOO_LARGE;
    }
    if (!_walk) {
        beginRecordWalk(kMaxRecordFileBytes);
    }
    return continueRecordWalk(std::max<size_t>(assets, 1));
}

bool Manifest::handOverRecordText(std::string* into) const {
    if (!_recordCurrent) {
        return false;
    }
    if (into->capacity() >= _record.size()) {
        into->assign(_record);
    } else {
        into->swap(_record);
        _recordCurrent = false;
    }
    return true;
}

bool Manifest::recordFitsOnceTracked() const {
    int64_t untracked = 0;
    for (const DocumentSlot& slot : _documentSlots) {
        if (slot.object != nullptr && slot.state == nullptr) {
            ++untracked;
        }
    }
    // Setting a state where one is already an integer never lengthens the
    // text: the engine's states have one digit.
    return serialiseRecord(kMaxRecordFileBytes - untracked * kStateMemberBytes);
}

bool Manifest::saveDocument(const std::string& path) const {
    if (!serialiseRecord(kMaxRecordFileBytes)) {
        return false;
    }
    // Written from the kept text: a copy of a large record costs as much again.
    return writeFileAtomically(path, _record.data(), _record.size());
}

}  // namespace stage2d::extension
