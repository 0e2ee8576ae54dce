#pragma once

#include <string>

namespace stage2d::network {

// A relative file path written as a URL path: every byte but the unreserved
// ones (letters, digits, "-", ".", "_", "~") and the "/" between segments is
// percent-encoded, so "#", "?", "%", a space or any other reserved character
// stays part of the name instead of ending the path or being decoded by the
// server into another name.
std::string encodeUrlPath(const std::string& path);

}  // namespace stage2d::network
