#pragma once

#include "app/shell/AppController.h"

namespace stage2d::runtime {

// The player's "-debugger" start: the runtime engine takes the project
// configuration (search paths) and starts (console command, file server and
// waiting screen); after the frame loop it ends.
AppController::DebuggerRuntime debuggerRuntime();

}  // namespace stage2d::runtime
