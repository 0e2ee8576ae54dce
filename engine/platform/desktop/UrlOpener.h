#pragma once

#include <string>

namespace stage2d {

// Hands an http, https or mailto URL to the desktop's default handler
// (xdg-open, found on PATH, given the URL as its one argument; no shell).
// Other schemes are refused. True when the handler was started; the call does
// not wait for it.
bool openURLWithDesktop(const std::string& url);

}  // namespace stage2d
