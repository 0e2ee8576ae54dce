#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace stage2d::network {

// The absolute path with every symbolic link along it replaced by its target,
// as the system resolves it (a ".." after a link climbs from where the link
// leads), dangling links included: a link whose target does not exist yet
// still says where a write through it would land. A relative path is taken
// from the working directory. Nothing when a link cannot be read or the
// links loop.
std::optional<std::filesystem::path> resolveEveryLink(const std::string& path);

}  // namespace stage2d::network
