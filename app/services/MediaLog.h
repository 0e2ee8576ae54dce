#pragma once

namespace stage2d {

// Silences the media libraries' own console messages (encoder statistics,
// probing notes on files that are no media): voice notes report nothing, and
// a script playing a wrong file must not fill the console. Idempotent.
void quietMediaLog();

}  // namespace stage2d
