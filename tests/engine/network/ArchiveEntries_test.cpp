// A compressed asset's entries land beside it, so one may carry the archive's
// own name: it is installed, not removed with the archive.

#include "UpdateHarness.h"
#include "ZipWriter.h"
#include "network/AssetsManagerEx.h"

#include <string>
#include <vector>

namespace stage2d::extension::test {
namespace {

using ArchiveEntries = UpdateHarness;

TEST_F(ArchiveEntries, AnEntryNamedLikeItsArchiveIsInstalled) {
    struct Case {
        std::string asset;  // the archive's path
        std::string entry;  // its entry of the same name, relative to the archive's folder
    };
    const std::vector<Case> cases = {
        {"selfname.zip", "selfname.zip"},
        {"sub/pack.zip", "pack.zip"},
        {"deep/er/x.zip", "x.zip"},
    };
    std::string assets;
    for (const Case& c : cases) {
        serverRoot.makeFolder("pkg/" + c.asset.substr(0, c.asset.find_last_of('/') + 1));
        ASSERT_TRUE(stage2d::test::writeZip(serverRoot.path().string() + "/pkg/" + c.asset,
                                            {{c.entry, "inner of " + c.asset}, {"other.txt", "other"}}));
        assets +=
            std::string(assets.empty() ? "" : ", ") + "\"" + c.asset + "\": {\"md5\": \"1\", \"compressed\": true}";
    }
    serverRoot.write("project.manifest", manifestText("1.1", "pkg", assets));
    const std::string storage = storageParent.path().string() + "/update/";
    auto* manager = new AssetsManagerEx(app.write("project.manifest", manifestText("1.0", "pkg", "")), storage);
    manager->update();
    ASSERT_TRUE(waitFor(Code::UPDATE_FINISHED)) << eventLog();
    for (const Case& c : cases) {
        EXPECT_EQ(stage2d::test::readFile(storage + c.asset), "inner of " + c.asset) << c.asset;
    }
    manager->release();
}

}  // namespace
}  // namespace stage2d::extension::test
