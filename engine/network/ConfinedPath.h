#pragma once

#include <string>

namespace stage2d::network {

// Whether a path that came from outside (a manifest, an archive entry) may be
// joined below a folder: not empty, not absolute, no "\\" or NUL, and no ".."
// component. "a/./b" and a trailing "/" are allowed.
bool isConfinedRelativePath(const std::string& path);

// Whether `path` (existing or not) lies inside `folder` once every symbolic
// link along it is resolved, dangling links included: a link planted inside
// the folder cannot lead a write outside it, even to a place not made yet.
// Links that loop or cannot be read keep the path out.
bool staysInsideFolder(const std::string& folder, const std::string& path);

}  // namespace stage2d::network
