#pragma once

#include <optional>
#include <string>

namespace stage2d {

// The local path that a file URL names: "file://" followed by an empty host or
// "localhost" and an absolute path whose escapes ("%20") are decoded. Nothing
// for any other text: a bare path, another scheme, a remote host, a bad
// escape, an escaped NUL, or a character a URL cannot hold unescaped (spaces,
// control characters), since the text is taken as given, never escaped.
std::optional<std::string> filePathFromUrl(const std::string& url);

}  // namespace stage2d
