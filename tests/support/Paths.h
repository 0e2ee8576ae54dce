#pragma once
// Where the tests find the source tree (fixtures, scripts) and the build tree
// (generated files, programs).
//
// Both come from the environment ctest gives every test (STAGE2D_SOURCE_DIR,
// STAGE2D_BINARY_DIR), with the folders of the configured build as the fallback
// when a suite runs on its own. Only this file's .cpp holds the absolute paths,
// so the rest of the test code compiles the same in every clone and its compiled
// objects are shared through the compiler cache.

#include <filesystem>

namespace stage2d::test {

const std::filesystem::path& sourceDir();
const std::filesystem::path& binaryDir();

}  // namespace stage2d::test
