/*
 * Resolves the two test folders, each from an environment variable or else a compiled-in path,
 * once on first call; later changes to the environment have no effect.
 */
#include "support/Paths.h"

#include <cstdlib>

namespace stage2d::test {

namespace {

std::filesystem::path fromEnvironment(const char* name, const char* configured) {
    const char* value = std::getenv(name);
    // A variable set to nothing counts as unset.
    return value != nullptr && value[0] != '\0' ? value : configured;
}

}  // namespace

const std::filesystem::path& sourceDir() {
    static const std::filesystem::path dir = fromEnvironment("STAGE2D_SOURCE_DIR", STAGE2D_CONFIGURED_SOURCE_DIR);
    return dir;
}

const std::filesystem::path& binaryDir() {
    static const std::filesystem::path dir = fromEnvironment("STAGE2D_BINARY_DIR", STAGE2D_CONFIGURED_BINARY_DIR);
    return dir;
}

}  // namespace stage2d::test
