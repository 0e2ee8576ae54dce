#pragma once

#include <string>

namespace stage2d::network {

// The MD5 digest of a file's content as 32 lower-case hex digits; empty when
// the file cannot be read.
std::string md5HexOfFile(const std::string& path);

// Whether a manifest's digest text names the same digest (hex, any case).
bool sameDigest(const std::string& computed, const std::string& expected);

}  // namespace stage2d::network
