#pragma once

#include <string>

namespace stage2d::network {

// The standard reason phrase of an HTTP status code (the server's own phrase
// is not trusted); codes without a registered phrase read by their class.
std::string httpStatusText(long code);

}  // namespace stage2d::network
