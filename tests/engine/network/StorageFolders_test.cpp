// Where a manager keeps its update, whatever form the game gave the storage
// path: links along it lead where the system leads them, a relative path is
// taken inside the writable folder, a folder nothing can be written in is
// refused with the reason, and of the folders named like the update's work
// folders only those carrying the update's mark are removed or used.

#include "UpdateHarness.h"
#include "network/AssetsManagerEx.h"
#include "network/FolderRemoval.h"

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace stage2d::extension::test {
namespace {

namespace fs = std::filesystem;
using stage2d::test::pathExists;
using stage2d::test::readFile;

class StorageFolders : public UpdateHarness {
protected:
    void SetUp() override {
        UpdateHarness::SetUp();
        serverRoot.write("pkg/a.txt", "new a");
        serverRoot.write("project.manifest", manifestText("1.1", "pkg", R"("a.txt": {"md5": "1.1"})"));
        manifest = app.write("project.manifest", manifestText("1.0", "pkg", R"("a.txt": {"md5": "1.0"})"));
        parent = storageParent.path().string();
    }

    // Runs an update to its end; the code it ended with.
    Code updateToTheEnd(AssetsManagerEx* manager) {
        events.clear();
        manager->update();
        EXPECT_TRUE(stage2d::test::pumpUntil(scheduler, [&] {
            return heard(Code::UPDATE_FINISHED) || heard(Code::UPDATE_FAILED) || heard(Code::ALREADY_UP_TO_DATE) ||
                   heard(Code::MANIFEST_DOWNLOAD_FAILED) || heard(Code::MANIFEST_PARSE_FAILED);
        })) << eventLog();
        for (const Code end : {Code::UPDATE_FINISHED, Code::UPDATE_FAILED, Code::ALREADY_UP_TO_DATE,
                               Code::MANIFEST_DOWNLOAD_FAILED, Code::MANIFEST_PARSE_FAILED}) {
            if (heard(end)) {
                return end;
            }
        }
        return Code::PROGRESS;
    }
    std::string messageOf(Code code) const {
        for (const auto& event : events) {
            if (event.code == code) {
                return event.message;
            }
        }
        return {};
    }

    std::string manifest;
    std::string parent;
};

// The folder the update goes to is the one the system reaches through the
// path: a ".." after a link climbs from where the link leads, and a relative
// link is read from the folder it lies in once the links before it are
// followed (joining the text as written installed beside the first link).
TEST_F(StorageFolders, LinksAlongTheStoragePathLeadWhereTheSystemLeads) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;  // link, its target as written
        std::string written;
        std::string folder;  // where the set is, below the parent
    };
    const std::vector<Case> cases = {
        {"a relative link inside a linked folder",
         {{"game", "real/data"}, {"real/data/upd", "../shared/upd"}},
         "game/upd/",
         "real/shared/upd/"},
        {"a climb after a link", {{"up", "deep/er"}}, "up/../upd/", "deep/upd/"},
        {"an absolute link to a relative one", {{"abs", ""}, {"x/mid/upd", "../final"}}, "abs/upd/", "x/final/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string root = parent + "/" + std::to_string(&c - cases.data());
        fs::create_directories(root);
        for (const auto& [link, target] : c.links) {
            fs::create_directories(fs::path(root + "/" + link).parent_path());
            // An empty target stands for the absolute path of "x/mid".
            const std::string to = target.empty() ? root + "/x/mid" : target;
            fs::create_directories(fs::path(root + "/" + link).parent_path() / to);
            fs::create_directory_symlink(to, root + "/" + link);
        }
        FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
        auto* manager = new AssetsManagerEx(manifest, root + "/" + c.written);
        EXPECT_EQ(manager->getStoragePath(), fs::path(root + "/" + c.folder).lexically_normal().string());
        EXPECT_EQ(updateToTheEnd(manager), Code::UPDATE_FINISHED) << eventLog();
        manager->release();
        EXPECT_EQ(readFile(root + "/" + c.folder + "a.txt"), "new a");
        EXPECT_EQ(readFile(root + "/" + c.written + "a.txt"), "new a");
    }
}

// A relative storage path names one folder for everything the manager does:
// inside the writable folder (made against the working directory, read
// through the search paths and downloaded to elsewhere, it never installed).
TEST_F(StorageFolders, ARelativeStoragePathIsInsideTheWritableFolder) {
    const std::string writable = FileUtils::getInstance()->getWritablePath();
    const std::string name = "relative-" + std::to_string(::getpid()) + "/";
    auto* manager = new AssetsManagerEx(manifest, name);
    EXPECT_EQ(manager->getStoragePath(), fs::path(writable + name).lexically_normal().string());
    EXPECT_EQ(updateToTheEnd(manager), Code::UPDATE_FINISHED) << eventLog();
    EXPECT_EQ(readFile(writable + name + "a.txt"), "new a");
    manager->release();

    // The next start finds the installed set.
    events.clear();
    auto* next = new AssetsManagerEx(manifest, name);
    EXPECT_EQ(next->getLocalManifest()->getVersion(), "1.1");
    next->release();
    std::error_code ignored;
    fs::remove_all(writable + name, ignored);
}

// A storage folder that cannot be made or written (here below /sys, which no
// user may write, root included) is refused with the system's reason, reached
// directly or through links, and every request fails with it.
TEST_F(StorageFolders, AFolderNothingCanBeWrittenInIsRefusedWithTheReason) {
    const std::string unwritable = "/sys/stage2d-update-" + std::to_string(::getpid());
    struct Case {
        const char* name;
        std::string link;  // below the parent, to the unwritable place ("" for none)
        std::string linkTarget;
        std::string written;
    };
    const std::vector<Case> cases = {
        {"directly", "", "", unwritable + "/"},
        {"the storage folder a link", "upd", unwritable, parent + "/upd/"},
        {"a link above it", "sys", "/sys", parent + "/sys/stage2d-update-" + std::to_string(::getpid()) + "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.link.empty()) {
            fs::create_directory_symlink(c.linkTarget, parent + "/" + c.link);
        }
        auto* manager = new AssetsManagerEx(manifest, c.written);
        EXPECT_EQ(updateToTheEnd(manager), Code::UPDATE_FAILED) << eventLog();
        const std::string message = messageOf(Code::UPDATE_FAILED);
        EXPECT_NE(message.find("cannot make " + unwritable), std::string::npos) << message;
        EXPECT_FALSE(heard(Code::MANIFEST_DOWNLOAD_FAILED));
        manager->release();
        if (!c.link.empty()) {
            fs::remove(parent + "/" + c.link);
        }
    }
}

// Only folders carrying the update's mark are removed or used: a game's own
// folder named like a removal's leftover or like the download folder stays as
// it is (the manager is refused while the game's download folder is in its
// way), and the folders the update makes carry the mark.
TEST_F(StorageFolders, OnlyFoldersCarryingTheUpdatesMarkAreRemovedOrUsed) {
    const std::string storage = parent + "/update/";
    struct Case {
        const char* name;
        std::string file;  // below the parent
        bool marked;
        bool stays;
        bool refused;
    };
    const std::vector<Case> cases = {
        {"a game's folder named like a leftover", "update.removing-x/game.txt", false, true, false},
        {"a game's folder named like another leftover", "update_temp.removing-1-1/game.txt", false, true, false},
        {"a leftover of the update", "update.removing-1-1/old.txt", true, false, false},
        {"a game's download folder", "update_temp/game.txt", false, true, true},
        {"a download folder of the update", "update_temp/a.txt", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(parent)) {
            fs::remove_all(entry.path(), ignored);
        }
        const std::string file = storageParent.write(c.file, "kept");
        if (c.marked) {
            storageParent.write(fs::path(c.file).parent_path().string() + "/" + network::kMadeByUpdateMark, "");
        }
        auto* manager = new AssetsManagerEx(manifest, storage);
        const Code end = updateToTheEnd(manager);
        manager->release();
        drainUntilIdle();
        EXPECT_EQ(pathExists(file), c.stays);
        if (c.refused) {
            EXPECT_EQ(end, Code::UPDATE_FAILED);
            EXPECT_NE(messageOf(Code::UPDATE_FAILED).find(parent + "/update_temp/ is in the way"), std::string::npos)
                << eventLog();
        } else {
            EXPECT_EQ(end, Code::UPDATE_FINISHED) << eventLog();
            EXPECT_EQ(readFile(storage + "a.txt"), "new a");
        }
    }
}

// The download folder carries the mark from the first fetch on, before the
// files it will hold arrive.
TEST_F(StorageFolders, TheDownloadFolderIsMarkedBeforeAnythingArrivesInIt) {
    const std::string temp = parent + "/update_temp/";
    auto* manager = new AssetsManagerEx(manifest, parent + "/update/");
    bool checked = false;
    onEvent = [&](EventAssetsManagerEx* event) {
        if (event->getEventCode() == Code::PROGRESS && !checked) {
            checked = true;
            EXPECT_TRUE(pathExists(temp + network::kMadeByUpdateMark)) << event->getAssetId();
        }
    };
    EXPECT_TRUE(pathExists(temp + network::kMadeByUpdateMark));
    fs::remove_all(temp);
    EXPECT_EQ(updateToTheEnd(manager), Code::UPDATE_FINISHED) << eventLog();
    EXPECT_TRUE(checked);
    manager->release();
}

}  // namespace
}  // namespace stage2d::extension::test
