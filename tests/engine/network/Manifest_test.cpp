#include "network/Manifest.h"
#include "NetworkTestSupport.h"
#include "foundation/base/Log.h"
#include "platform/FileUtils.h"
#include "support/JoinedText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

namespace stage2d::extension {
namespace {

using test::ScratchFolder;

Manifest* load(const std::string& path) {
    auto* manifest = new Manifest();
    manifest->loadManifestFile(path);
    return manifest;
}

TEST(Manifest, VersionComparison) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    const Case cases[] = {
        {"1.2", "1.2.0.0", 0}, {"1.10", "1.9", 1}, {"2", "1.99.99.99", 1}, {"1.0.1", "1.0.2", -1},
        {"abc", "1.0", 1},     {"abc", "abd", -1}, {"", "0.0.0.0", 0},     {"ab", "abc", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Manifest::compareVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
        EXPECT_EQ(Manifest::compareVersions(c.b, c.a), -c.order) << c.b << " vs " << c.a;
    }
}

TEST(Manifest, ReadsMembersWithDefaultsAndDropsUnsafePaths) {
    ScratchFolder folder;
    const std::string path = folder.write("m/project.manifest", R"({
        "packageUrl": "http://h/pkg",
        "remoteManifestUrl": "http://h/project.manifest",
        "version": "1.0",
        "groupVersions": {"g1": "3", "g2": 7, "g1": "9"},
        "assets": {
            "plain": {"md5": "abc", "size": 12, "compressed": true, "downloadState": 2},
            "nopath": {},
            "fraction": {"size": 1.5, "compressed": "yes"},
            "huge": {"size": 3000000000},
            "notobject": 5,
            "climb": {"path": "../outside.txt"},
            "deep": {"path": "a/../../outside.txt"},
            "absolute": {"path": "/etc/passwd"},
            "back": {"path": "a\\..\\b"},
            "nested": {"path": "a/b/c.txt"},
            "plain": {"md5": "second"}
        },
        "searchPaths": ["res", 3, "../up", "/abs", "lib/"],
        "unknown": {"kept": true}
    })");
    Manifest* manifest = load(path);
    ASSERT_TRUE(manifest->isLoaded());
    EXPECT_EQ(manifest->getPackageUrl(), "http://h/pkg/");
    EXPECT_EQ(manifest->getVersionFileUrl(), "");
    EXPECT_EQ(manifest->getRoot(), folder.path().string() + "/m/");
    EXPECT_EQ(manifest->getGroupNames(), (std::vector<std::string>{"g1", "g2", "g1"}));
    EXPECT_EQ(manifest->versionOfGroup("g1"), "3");
    EXPECT_EQ(manifest->versionOfGroup("g2"), "0");
    EXPECT_EQ(manifest->versionOfGroup("absent"), "");

    const auto& assets = manifest->getAssetTable();
    EXPECT_EQ(assets.size(), 6u);
    for (const char* dropped : {"climb", "deep", "absolute", "back"}) {
        EXPECT_EQ(assets.count(dropped), 0u) << dropped;
    }
    const auto& plain = assets.at("plain");
    EXPECT_EQ(plain.md5, "abc");
    EXPECT_EQ(plain.path, "plain");
    EXPECT_TRUE(plain.compressed);
    EXPECT_EQ(plain.size, 12.0f);
    EXPECT_EQ(plain.state, 2);
    EXPECT_EQ(assets.at("nopath").state, 3);
    EXPECT_EQ(assets.at("fraction").size, 0.0f);
    EXPECT_FALSE(assets.at("fraction").compressed);
    EXPECT_EQ(assets.at("huge").size, 0.0f);
    EXPECT_EQ(assets.at("notobject").path, "notobject");
    EXPECT_EQ(assets.at("nested").path, "a/b/c.txt");

    const std::string root = folder.path().string() + "/m/";
    EXPECT_EQ(manifest->getSearchPaths(), (std::vector<std::string>{root, root + "lib/", root + "res/"}));
    manifest->release();
}

TEST(Manifest, FailedLoadsLeaveItUnloaded) {
    ScratchFolder folder;
    struct Case {
        const char* name;
        const char* content;
    };
    const Case cases[] = {{"empty.manifest", ""},
                          {"array.manifest", "[1,2]"},
                          {"broken.manifest", "{\"version\":"},
                          {"comments.manifest", "{/*x*/\"version\":\"1\"}"}};
    for (const auto& c : cases) {
        Manifest* manifest = load(folder.write(c.name, c.content));
        EXPECT_FALSE(manifest->isLoaded()) << c.name;
        EXPECT_FALSE(manifest->isVersionLoaded()) << c.name;
        manifest->release();
    }
    Manifest* missing = load(folder.path().string() + "/missing.manifest");
    EXPECT_FALSE(missing->isLoaded());
    missing->release();
}

// A manifest comes from the server: nesting deep enough to exhaust the stack
// of a recursive reader is refused, ordinary nesting still loads.
TEST(Manifest, DeepNestingIsRefusedOrdinaryNestingLoads) {
    ScratchFolder folder;
    // Brackets inside strings (after an escaped quote too) are text, not nesting.
    const auto nested = [](size_t depth) {
        return std::string(R"({"version":"2","s":"\")") + std::string(1000, '[') + R"(","x":)" +
               std::string(depth, '[') + std::string(depth, ']') + "}";
    };
    Manifest* ordinary = load(folder.write("ordinary.manifest", nested(64)));
    EXPECT_TRUE(ordinary->isLoaded());
    EXPECT_EQ(ordinary->getVersion(), "2");
    ordinary->release();
    Manifest* hostile = load(folder.write("hostile.manifest", nested(1000000)));
    EXPECT_FALSE(hostile->isLoaded());
    EXPECT_FALSE(hostile->isVersionLoaded());
    hostile->release();
}

TEST(Manifest, DiffCollectAndSaveKeepUnknownMembers) {
    ScratchFolder folder;
    Manifest* local = load(folder.write("local/project.manifest", R"({"version":"1","assets":{
        "same": {"md5": "1"}, "changed": {"md5": "1"}, "gone": {"md5": "1"}, "nodigest": {}}})"));
    const std::string remotePath = folder.write("remote/project.manifest", R"({"version":"2","packageUrl":"http://h/p",
        "assets":{"same": {"md5": "1"}, "changed": {"md5": "2", "size": 5}, "added": {"path": "d/added.txt"},
                  "nodigest": {}, "odd": {"downloadState": "x"}},
        "extra": [1, {"a": "b"}]})");
    Manifest* remote = load(remotePath);
    const auto changes = local->diffAgainst(remote);
    ASSERT_EQ(changes.size(), 4u);
    // Deleted and modified assets in this manifest's order, then the added
    // ones in the other's.
    using Kind = Manifest::ChangeKind;
    std::vector<std::pair<std::string, Kind>> listed;
    for (const auto& change : changes) {
        listed.emplace_back(change.key, change.type);
    }
    EXPECT_EQ(listed,
              (std::vector<std::pair<std::string, Kind>>{
                  {"changed", Kind::MODIFIED}, {"gone", Kind::DELETED}, {"added", Kind::ADDED}, {"odd", Kind::ADDED}}));
    EXPECT_EQ(changes[0].asset.md5, "2");
    EXPECT_TRUE(local->diffAgainst(local).empty());

    remote->setAssetState("changed", Manifest::AssetState::NOT_STARTED);
    remote->setAssetState("added", Manifest::AssetState::DOWNLOADING);
    remote->setAssetState("odd", Manifest::AssetState::DOWNLOADED);
    remote->setAssetState("unknown-key", Manifest::AssetState::DOWNLOADED);
    DownloadJobs jobs;
    remote->collectUnfinished(&jobs);
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs.at("added").srcUrl, "http://h/p/d/added.txt");
    EXPECT_EQ(jobs.at("added").storagePath, folder.path().string() + "/remote/d/added.txt");
    EXPECT_EQ(jobs.at("changed").size, 5.0f);

    const std::string saved = folder.path().string() + "/saved.manifest";
    ASSERT_TRUE(remote->saveDocument(saved));
    const std::string text = test::readFile(saved);
    EXPECT_NE(text.find("\"extra\": [\n        1,"), std::string::npos) << text;
    EXPECT_NE(text.find("\"downloadState\": \"x\",\n            \"downloadState\": 2"), std::string::npos) << text;
    EXPECT_EQ(text.back(), '\n');
    Manifest* again = load(saved);
    EXPECT_EQ(again->getAssetTable().at("added").state, 1);
    EXPECT_TRUE(again->hasSameVersion(remote));
    EXPECT_FALSE(again->hasSameVersion(local));
    again->release();
    local->release();
    remote->release();
}

// Each state change lands on its own asset's object in the saved document,
// through the index of the document's assets: a key that holds a NUL is not
// taken for the key before it, a key listed twice changes the object that was
// read, and an asset whose entry is no object changes in the table only.
TEST(Manifest, StateChangesLandOnTheAssetsOwnObject) {
    ScratchFolder folder;
    std::string assets = R"("a": {"md5": "1"}, "a\u0000b": {"md5": "2", "path": "b.txt"}, "twice": {"size": 1},)"
                         R"("twice": {"size": 2}, "plain": 5)";
    for (int i = 0; i < 1000; ++i) {
        assets += ", \"n" + std::to_string(i) + "\": {\"downloadState\": 0}";
    }
    Manifest* manifest = load(folder.write("project.manifest", R"({"version": "1", "assets": {)" + assets + "}}"));
    ASSERT_TRUE(manifest->isLoaded());
    const std::string nulKey("a\0b", 3);
    manifest->setAssetState(nulKey, Manifest::AssetState::DOWNLOADED);
    manifest->setAssetState("twice", Manifest::AssetState::DOWNLOADING);
    manifest->setAssetState("plain", Manifest::AssetState::DOWNLOADED);
    for (int i = 999; i >= 0; --i) {
        manifest->setAssetState(stage2d::test::joined({"n", std::to_string(i)}),
                                i % 2 ? Manifest::AssetState::DOWNLOADED : Manifest::AssetState::DOWNLOADING);
    }
    EXPECT_EQ(manifest->getAssetTable().at("plain").state, 2);
    const std::string saved = folder.path().string() + "/saved.manifest";
    ASSERT_TRUE(manifest->saveDocument(saved));

    Manifest* again = load(saved);
    const auto& table = again->getAssetTable();
    EXPECT_EQ(table.at("a").state, 3);
    EXPECT_EQ(table.at(nulKey).state, 2);
    EXPECT_EQ(table.at(nulKey).md5, "2");
    EXPECT_EQ(table.at("twice").state, 1);
    EXPECT_EQ(table.at("twice").size, 1.0f);
    EXPECT_EQ(table.at("plain").state, 3);
    for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(table.at(stage2d::test::joined({"n", std::to_string(i)})).state, i % 2 ? 2 : 1) << i;
    }
    // A second read of the same object rebuilds the index over the new document.
    manifest->loadManifestFile(saved);
    manifest->setAssetState("a", Manifest::AssetState::DOWNLOADED);
    ASSERT_TRUE(manifest->saveDocument(saved));
    again->loadManifestFile(saved);
    EXPECT_EQ(again->getAssetTable().at("a").state, 2);
    EXPECT_EQ(again->getAssetTable().at(nulKey).state, 2);
    again->release();
    manifest->release();
}

// The table keeps the file's order and finds every key, at a size where the
// index has grown several times and probes collide.
TEST(Manifest, TheAssetTableKeepsFileOrderAndFindsEveryKey) {
    ScratchFolder folder;
    std::vector<std::string> keys;
    for (int i = 0; i < 5000; ++i) {
        keys.push_back(stage2d::test::joined({"k", std::to_string((i * 7919) % 5000)}));  // not in any sorted order
    }
    std::string assets = R"("dup": {"md5": "first"}, "../bad": {}, )";
    for (const auto& key : keys) {
        assets += "\"" + key + "\": {\"md5\": \"" + key + "\"}, ";
    }
    assets += R"("dup": {"md5": "second"}, "last": 1)";
    Manifest* manifest = load(folder.write("project.manifest", "{\"assets\": {" + assets + "}}"));
    ASSERT_TRUE(manifest->isLoaded());

    std::vector<std::string> expected{"dup"};
    expected.insert(expected.end(), keys.begin(), keys.end());
    expected.push_back("last");
    const auto& table = manifest->getAssetTable();
    std::vector<std::string> listed;
    for (const auto& [key, entry] : table) {
        listed.push_back(key);
    }
    EXPECT_EQ(listed, expected);
    // In order, backwards, and in steps that skip: each look-up starts where
    // the one before found its key.
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(table.positionOf(expected[i]), i) << expected[i];
    }
    for (size_t i = expected.size(); i-- > 0;) {
        ASSERT_EQ(table.positionOf(expected[i]), i) << expected[i];
    }
    for (size_t i = 0; i < expected.size(); i += 2) {
        ASSERT_EQ(table.positionOf(expected[i]), i) << expected[i];
        ASSERT_EQ(table.positionOf(expected[i]), i) << expected[i];
    }
    EXPECT_EQ(table.at("dup").md5, "first");
    EXPECT_EQ(table.at("k4999").md5, "k4999");
    for (const char* absent : {"../bad", "k5000", "", "k", "dup "}) {
        EXPECT_EQ(table.count(absent), 0u) << absent;
        EXPECT_EQ(table.find(absent), table.end()) << absent;
    }
    EXPECT_THROW(table.at("k5000"), std::out_of_range);
    manifest->release();
}

// The comparison follows the other manifest's order where the two agree and
// looks keys up where they part; whatever the orders, it finds the changes
// that a plain search of both tables finds.
TEST(Manifest, DiffFindsTheSameChangesWhateverTheOrders) {
    struct Case {
        const char* name;
        std::vector<std::string> local;
        std::vector<std::string> remote;
    };
    const Case cases[] = {
        {"same order", {"a", "b", "c", "d"}, {"a", "b", "c", "d"}},
        {"reversed", {"a", "b", "c", "d"}, {"d", "c", "b", "a"}},
        {"one moved", {"a", "b", "c", "d", "e"}, {"b", "c", "a", "d", "e"}},
        {"gaps both sides", {"a", "x", "b", "y", "c"}, {"z", "a", "b", "w", "c", "v"}},
        {"disjoint", {"a", "b"}, {"c", "d"}},
        {"empty local", {}, {"a", "b"}},
        {"empty remote", {"a", "b"}, {}},
    };
    ScratchFolder folder;
    for (const auto& c : cases) {
        // Digits differ for every second key of the remote list.
        const auto text = [](const std::vector<std::string>& keys, bool remote) {
            std::string assets;
            for (size_t i = 0; i < keys.size(); ++i) {
                const bool changed = remote && i % 2 == 1;
                assets += (i == 0 ? "\"" : ", \"") + keys[i] + "\": {\"md5\": \"" + (changed ? "new" : "old") + "\"}";
            }
            return "{\"assets\": {" + assets + "}}";
        };
        Manifest* local = load(folder.write("local.manifest", text(c.local, false)));
        Manifest* remote = load(folder.write("remote.manifest", text(c.remote, true)));
        using Kind = Manifest::ChangeKind;
        std::vector<std::pair<std::string, Kind>> expected;
        for (const auto& [key, entry] : local->getAssetTable()) {
            const auto found = remote->getAssetTable().find(key);
            if (found == remote->getAssetTable().end()) {
                expected.emplace_back(key, Kind::DELETED);
            } else if (found->second.md5 != entry.md5) {
                expected.emplace_back(key, Kind::MODIFIED);
            }
        }
        for (const auto& [key, entry] : remote->getAssetTable()) {
            if (local->getAssetTable().count(key) == 0) {
                expected.emplace_back(key, Kind::ADDED);
            }
        }
        std::vector<std::pair<std::string, Kind>> found;
        for (const auto& change : local->diffAgainst(remote)) {
            found.emplace_back(change.key, change.type);
            EXPECT_EQ(change.asset.md5,
                      change.type == Kind::DELETED ? "old" : remote->getAssetTable().at(change.key).md5)
                << c.name;
        }
        EXPECT_EQ(found, expected) << c.name;
        local->release();
        remote->release();
    }
}

// A record with states of every kind: one digit, none, wider numbers, a
// text, an asset that is no object, a key listed twice, a refused path.
const char* const kRecordWithStates = R"({"version": "1", "assets": {
        "zero": {"md5": "a", "downloadState": 0}, "none": {"md5": "b"}, "wide": {"downloadState": 17},
        "negative": {"downloadState": -1}, "text": {"downloadState": "x"}, "plain": 4,
        "zero": {"downloadState": 1}, "../out": {"downloadState": 0}, "last": {"downloadState": 3, "extra": [1, 2]}},
        "tail": {"kept": true}})";

struct StateChange {
    const char* key;
    Manifest::AssetState state;
};

// Rounds of changes: some keep the record's layout (one digit for another),
// some change it (a state added, a wider number replaced), some touch what
// the document does not hold.
std::vector<std::vector<StateChange>> stateChangeRounds() {
    using State = Manifest::AssetState;
    return {
        {{"zero", State::DOWNLOADING}, {"last", State::NOT_STARTED}},
        {{"zero", State::DOWNLOADED}, {"zero", State::NOT_STARTED}},
        {{"none", State::NOT_STARTED}},
        {{"none", State::DOWNLOADING}, {"wide", State::DOWNLOADED}},
        {{"negative", State::DOWNLOADED}, {"text", State::DOWNLOADING}, {"plain", State::DOWNLOADED}},
        {{"text", State::DOWNLOADED}, {"../out", State::DOWNLOADED}, {"missing", State::DOWNLOADED}},
        {},
        {{"last", State::UNTRACKED}, {"wide", State::NOT_STARTED}, {"negative", State::NOT_STARTED}},
    };
}

// What a manifest that never saved before writes after the given rounds.
std::string wholeWriteAfter(const std::string& source, const std::vector<std::vector<StateChange>>& rounds,
                            const std::string& path) {
    Manifest* fresh = load(source);
    for (const auto& round : rounds) {
        for (const StateChange& change : round) {
            fresh->setAssetState(change.key, change.state);
        }
    }
    EXPECT_TRUE(fresh->saveDocument(path));
    fresh->release();
    return test::readFile(path);
}

// A save after state changes patches the kept text of the last one where its
// layout allows: the file must be byte for byte what a manifest that never
// saved before writes for the same document.
TEST(Manifest, APatchedRecordIsTheFileAFullWriteGives) {
    ScratchFolder folder;
    const std::string source = folder.write("project.manifest", kRecordWithStates);
    const auto rounds = stateChangeRounds();
    Manifest* kept = load(source);
    const std::string keptPath = folder.path().string() + "/kept.manifest";
    ASSERT_TRUE(kept->saveDocument(keptPath));
    std::vector<std::vector<StateChange>> applied;
    for (size_t round = 0; round < rounds.size(); ++round) {
        applied.push_back(rounds[round]);
        for (const StateChange& change : rounds[round]) {
            kept->setAssetState(change.key, change.state);
        }
        ASSERT_TRUE(kept->saveDocument(keptPath));
        EXPECT_EQ(test::readFile(keptPath), wholeWriteAfter(source, applied, folder.file("fresh.manifest")))
            << "after round " << round;
    }
    // The last round's states, read back.
    Manifest* again = load(keptPath);
    EXPECT_EQ(again->getAssetTable().at("zero").state, 0);
    EXPECT_EQ(again->getAssetTable().at("none").state, 1);
    EXPECT_EQ(again->getAssetTable().at("wide").state, 0);
    EXPECT_EQ(again->getAssetTable().at("text").state, 3);  // a read takes the first "downloadState", the text
    EXPECT_EQ(again->getAssetTable().at("last").state, 3);
    again->release();
    kept->release();
}

// A record serialised one asset object a step takes in the changes made
// between the steps, to objects written already (patched, or the text begun
// again where the layout changes) and to those still to come: once ready,
// it is the file a whole write gives, and later changes patch it as usual.
TEST(Manifest, ARecordSerialisedInStepsTakesInChangesMadeBetweenTheSteps) {
    ScratchFolder folder;
    const std::string source = folder.write("project.manifest", kRecordWithStates);
    const auto rounds = stateChangeRounds();
    for (size_t first = 0; first < rounds.size(); ++first) {
        SCOPED_TRACE(first);
        // The rounds from `first` on are made between steps, one a step.
        Manifest* stepped = load(source);
        std::vector<std::vector<StateChange>> applied(rounds.begin(), rounds.begin() + static_cast<long>(first));
        for (const auto& round : applied) {
            for (const StateChange& change : round) {
                stepped->setAssetState(change.key, change.state);
            }
        }
        size_t next = first;
        int steps = 0;
        Manifest::RecordStep step;
        while ((step = stepped->prepareRecord(1)) == Manifest::RecordStep::UNFINISHED) {
            ++steps;
            if (next < rounds.size()) {
                applied.push_back(rounds[next]);
                for (const StateChange& change : rounds[next++]) {
                    stepped->setAssetState(change.key, change.state);
                }
            }
        }
        ASSERT_EQ(step, Manifest::RecordStep::READY);
        EXPECT_GE(steps, 7);
        for (; next < rounds.size(); ++next) {
            applied.push_back(rounds[next]);
            for (const StateChange& change : rounds[next]) {
                stepped->setAssetState(change.key, change.state);
            }
        }
        ASSERT_TRUE(stepped->saveDocument(folder.file("stepped.manifest")));
        const std::string whole = wholeWriteAfter(source, applied, folder.file("whole.manifest"));
        EXPECT_EQ(test::readFile(folder.file("stepped.manifest")), whole);
        // Handed over into a string without room, the text leaves the record,
        // which is serialised again for the next; with room, it is copied.
        std::string text;
        ASSERT_TRUE(stepped->handOverRecordText(&text));
        EXPECT_EQ(text, whole);
        EXPECT_FALSE(stepped->handOverRecordText(&text));
        ASSERT_EQ(stepped->prepareRecord(1000), Manifest::RecordStep::READY);
        std::string roomy;
        roomy.reserve(whole.size());
        ASSERT_TRUE(stepped->handOverRecordText(&roomy));
        EXPECT_EQ(roomy, whole);
        EXPECT_TRUE(stepped->handOverRecordText(&roomy));
        stepped->release();
    }
}

// Files are read and parsed on the main thread, so a version file or a
// manifest past its bound is refused unread, with a log line. The bound of a
// manifest depends on who wrote it: the engine's own files (pretty-printed
// records) are read far past the bound of a served one.
TEST(Manifest, FilesPastTheirBoundAreRefusedWithALogLine) {
    static std::mutex mutex;
    static std::vector<std::string> lines;
    setLogRelay([](const char* line) {
        std::lock_guard<std::mutex> lock(mutex);
        lines.emplace_back(line);
    });
    const auto refusals = [] {
        std::lock_guard<std::mutex> lock(mutex);
        return std::count_if(lines.begin(), lines.end(),
                             [](const std::string& line) { return line.find("is refused") != std::string::npos; });
    };
    ScratchFolder folder;
    // A valid file of exactly `size` bytes, padded with a string or, where
    // the size is large, with whitespace (cheap to read, and to write here).
    const auto versionFile = [&](const std::string& name, int64_t size) {
        const std::string head = R"({"version": "2", "pad": ")";
        return folder.write(name, head + std::string(static_cast<size_t>(size) - head.size() - 2, 'x') + "\"}");
    };
    const auto spacedFile = [&](const std::string& name, int64_t size) {
        const std::string head = R"({"version": "2", "assets": {"a": {}})";
        return folder.write(name, head + std::string(static_cast<size_t>(size) - head.size() - 1, ' ') + "}");
    };
    // Past a bound nothing is read: the file's size alone refuses it.
    const auto sparseFile = [&](const std::string& name, int64_t size) {
        const std::string path = folder.write(name, "");
        std::filesystem::resize_file(path, static_cast<uintmax_t>(size));
        return path;
    };
    auto* manifest = new Manifest();
    manifest->loadVersionFile(versionFile("at.manifest", Manifest::kMaxVersionFileBytes));
    EXPECT_TRUE(manifest->isVersionLoaded());
    EXPECT_EQ(manifest->getVersion(), "2");
    EXPECT_EQ(refusals(), 0);
    manifest->loadVersionFile(versionFile("past.manifest", Manifest::kMaxVersionFileBytes + 1));
    EXPECT_FALSE(manifest->isVersionLoaded());
    EXPECT_EQ(refusals(), 1);

    using Origin = Manifest::Origin;
    struct Case {
        const char* name;
        Origin origin;
        int64_t size;
        bool sparse;
        bool loads;
    };
    const Case cases[] = {
        {"shipped, one past", Origin::APPLICATION, Manifest::kMaxManifestFileBytes + 1, true, false},
        {"served, at the bound", Origin::SERVER, Manifest::kMaxManifestFileBytes, false, true},
        {"served, one past", Origin::SERVER, Manifest::kMaxManifestFileBytes + 1, true, false},
        {"the engine's, at its bound", Origin::ENGINE, Manifest::kMaxRecordFileBytes, false, true},
        {"the engine's, one past", Origin::ENGINE, Manifest::kMaxRecordFileBytes + 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = refusals();
        const std::string name = std::to_string(&c - cases) + ".manifest";
        manifest->loadManifestFile(c.sparse ? sparseFile(name, c.size) : spacedFile(name, c.size), c.origin);
        EXPECT_EQ(manifest->isLoaded(), c.loads);
        EXPECT_EQ(manifest->getAssetTable().size(), c.loads ? 1u : 0u);
        EXPECT_EQ(refusals() - before, c.loads ? 0 : 1);
        std::filesystem::remove(folder.file(name));
    }

    // A served manifest well within its bound whose record would pass the
    // engine's: values nested 200 deep each take a line of 800 spaces there.
    std::string nested = R"({"version": "3", "packageUrl": "http://nested/", "assets": {"a": {}}, "pad": )";
    nested += std::string(199, '[');
    for (int i = 0; i < 200000; ++i) {
        nested += i == 0 ? "0" : ",0";
    }
    nested += std::string(199, ']') + "}";
    ASSERT_LT(static_cast<int64_t>(nested.size()), Manifest::kMaxManifestFileBytes);
    const std::string nestedPath = folder.write("served/nested.manifest", nested);
    manifest->loadManifestFile(versionFile("kept/project.manifest", 100), Origin::APPLICATION);
    const auto before = refusals();
    manifest->loadManifestFile(nestedPath, Origin::SERVER);
    EXPECT_FALSE(manifest->isLoaded());
    EXPECT_FALSE(manifest->isVersionLoaded());
    EXPECT_TRUE(manifest->getAssetTable().empty());
    EXPECT_EQ(refusals() - before, 1);
    // As after any failed read, the package URL and the root stay as they were.
    EXPECT_EQ(manifest->getPackageUrl(), "");
    EXPECT_EQ(manifest->getRoot(), folder.file("kept/"));
    // Read as the engine's own file it loads, but such a record is never
    // written: the engine would not read it back.
    manifest->loadManifestFile(nestedPath, Origin::ENGINE);
    ASSERT_TRUE(manifest->isLoaded());
    EXPECT_FALSE(manifest->saveDocument(folder.file("written.manifest")));
    EXPECT_FALSE(test::pathExists(folder.file("written.manifest")));
    setLogRelay(nullptr);
    manifest->release();
}

TEST(Manifest, ApplySearchPathsPutsTheManifestFoldersFirst) {
    ScratchFolder folder;
    FileUtils* files = FileUtils::getInstance();
    const auto original = files->getSearchPaths();
    Manifest* manifest = load(folder.write("u/project.manifest", R"({"searchPaths": ["a", "b/"]})"));
    manifest->applySearchPaths();
    const std::string root = folder.path().string() + "/u/";
    auto paths = files->getSearchPaths();
    ASSERT_GE(paths.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(paths.begin(), paths.begin() + 3),
              (std::vector<std::string>{root + "a/", root + "b/", root}));
    files->setSearchPaths(original);

    Manifest* bare = load(folder.write("v/project.manifest", R"({"version": "1"})"));
    files->setSearchPaths({folder.path().string() + "/v/"});
    const auto before = files->getSearchPaths();
    bare->applySearchPaths();
    EXPECT_EQ(files->getSearchPaths(), before);
    files->setSearchPaths(original);
    bare->release();
    manifest->release();
}

}  // namespace
}  // namespace stage2d::extension
