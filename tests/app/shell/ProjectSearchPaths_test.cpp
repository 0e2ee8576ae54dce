#include "app/shell/ProjectSearchPaths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell/ProjectConfig.h"
#include "platform/FileUtils.h"
#include "support/KeptSearchPaths.h"

namespace stage2d {
namespace {

class ProjectSearchPathsTest : public ::testing::Test {
protected:
    // Put back after TearDown.
    test::KeptSearchPaths keptPaths;

    void SetUp() override {
        FileUtils* files = FileUtils::getInstance();
        files->setDefaultResourceRootPath("/bundle/");
        files->setSearchPaths({"/earlier/"});
    }
};

TEST_F(ProjectSearchPathsTest, TheProjectAndTheNamedFirstPathsGoInFront) {
    ProjectConfig project;
    project.parseCommandLine({"-workdir", "/p", "-first-search-path", "/one;/two"});
    applyProjectSearchPaths(project);
    EXPECT_EQ(FileUtils::getInstance()->getSearchPaths(),
              (std::vector<std::string>{"/one/", "/two/", "/p/", "/earlier/", "/bundle/"}));
}

// Without a project folder nothing stands for it: never the file system's
// root, and no folder of a debugging tool in front of the scripts.
TEST_F(ProjectSearchPathsTest, WithoutAProjectFolderNothingIsAdded) {
    applyProjectSearchPaths(ProjectConfig());
    EXPECT_EQ(FileUtils::getInstance()->getSearchPaths(), (std::vector<std::string>{"/earlier/", "/bundle/"}));
}

}  // namespace
}  // namespace stage2d
