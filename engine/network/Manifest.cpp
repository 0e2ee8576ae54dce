#include "network/Manifest.h"

#include "foundation/base/Log.h"
#include "foundation/formats/JsonDocument.h"
#include "network/ConfinedPath.h"
#include "platform/AtomicFile.h"
#include "platform/FileUtils.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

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

Manifest::Manifest(const std::string& manifestUrl) : _fileUtils(FileUtils::getInstance()) {
    if (!manifestUrl.empty()) {
        loadManifestFile(manifestUrl);
    }
}

bool Manifest::readDocument(const std::string& path, int64_t maxBytes) {
    _documentIndex.clear();
    if (_versionLoaded || _loaded) {
        _groups.clear();
        _groupVer.clear();
        _remoteManifestUrl.clear();
        _remoteVersionUrl.clear();
        _version.clear();
        _engineVersion.clear();
        _versionLoaded = false;
    }
    if (_loaded) {
        _assets.clear();
        _searchPaths.clear();
        _loaded = false;
    }
    _json.SetNull();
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
    // Not const: the index keeps each asset's object for later state changes.
    const auto assetsMember = _json.FindMember("assets");
    rapidjson::Value* assets = assetsMember != _json.MemberEnd() ? &assetsMember->value : nullptr;
    if (assets != nullptr && assets->IsObject()) {
        _assets.reserve(assets->MemberCount());
        _documentIndex.reserve(assets->MemberCount());
        for (auto it = assets->MemberBegin(); it != assets->MemberEnd(); ++it) {
            const std::string key(it->name.GetString(), it->name.GetStringLength());
            if (_assets.count(key) != 0) {
                continue;
            }
            const rapidjson::Value& object = it->value;
            AssetEntry entry;
            entry.md5 = stringMember(object, "md5");
            entry.path = stringMember(object, "path", key);
            const rapidjson::Value* compressed = member(object, "compressed");
            entry.compressed = compressed != nullptr && compressed->IsBool() && compressed->GetBool();
            const rapidjson::Value* size = member(object, "size");
            entry.size = size != nullptr && size->IsInt() ? static_cast<float>(size->GetInt()) : 0.0f;
            const rapidjson::Value* state = member(object, "downloadState");
            entry.state =
                state != nullptr && state->IsInt() ? state->GetInt() : static_cast<int>(AssetState::UNTRACKED);
            if (!network::isConfinedRelativePath(entry.path) || entry.path.back() == '/') {
                log("Manifest: asset \"%s\" has the unsafe path \"%s\" and is ignored", key.c_str(),
                    entry.path.c_str());
                continue;
            }
            const auto added = _assets.emplace(key, entry).first;
            if (object.IsObject()) {
                rapidjson::Value* stateValue = nullptr;
                const auto stateMember = it->value.FindMember("downloadState");
                if (stateMember != it->value.MemberEnd() && stateMember->value.IsInt()) {
                    stateValue = &stateMember->value;
                }
                _documentIndex.emplace(added->first, IndexedAsset{&added->second, &it->value, stateValue});
            }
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

void Manifest::loadManifestFile(const std::string& path) {
    if (!readDocument(path, kMaxManifestFileBytes)) {
        return;
    }
    const auto slash = path.find_last_of("/\\");
    if (slash != std::string::npos) {
        _manifestRoot = path.substr(0, slash + 1);
    }
    readVersionFields();
    readAssetsAndPaths();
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

std::unordered_map<std::string, Manifest::AssetChange> Manifest::diffAgainst(const Manifest* other) const {
    std::unordered_map<std::string, AssetChange> changes;
    changes.reserve(std::max(_assets.size(), other->_assets.size()));
    for (const auto& [key, entry] : _assets) {
        const auto found = other->_assets.find(key);
        if (found == other->_assets.end()) {
            changes.emplace(key, AssetChange{entry, ChangeKind::DELETED});
        } else if (found->second.md5 != entry.md5) {
            changes.emplace(key, AssetChange{found->second, ChangeKind::MODIFIED});
        }
    }
    for (const auto& [key, entry] : other->_assets) {
        if (_assets.count(key) == 0) {
            changes.emplace(key, AssetChange{entry, ChangeKind::ADDED});
        }
    }
    return changes;
}

void Manifest::collectUnfinished(DownloadJobs* jobs) const {
    for (const auto& [key, entry] : _assets) {
        if (entry.state == static_cast<int>(AssetState::DOWNLOADED) ||
            entry.state == static_cast<int>(AssetState::UNTRACKED)) {
            continue;
        }
        jobs->emplace(key, DownloadJob{_packageUrl + entry.path, _manifestRoot + entry.path, key, entry.size});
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
    const int value = static_cast<int>(state);
    const auto indexed = _documentIndex.find(key);
    if (indexed == _documentIndex.end()) {
        // An asset whose document entry is no object changes in the table only.
        const auto found = _assets.find(key);
        if (found != _assets.end()) {
            found->second.state = value;
        }
        return;
    }
    IndexedAsset& asset = indexed->second;
    asset.entry->state = value;
    if (asset.state != nullptr) {
        asset.state->SetInt(value);
        return;
    }
    // No integer state yet (none, or one of another kind, which stays as read).
    asset.object->AddMember("downloadState", rapidjson::Value(value), _json.GetAllocator());
    asset.state = &(asset.object->MemberEnd() - 1)->value;
}

bool Manifest::saveDocument(const std::string& path) const {
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    _json.Accept(writer);
    buffer.Put('\n');
    // Written from the buffer: a copy of a large record costs as much again.
    return writeFileAtomically(path, buffer.GetString(), buffer.GetSize());
}

}  // namespace stage2d::extension
