#pragma once
// What the network suites add to the shared test support: ticks of the engine
// scheduler that carry network results to the test's thread.

#include "support/LoopbackServer.h"
#include "support/ScratchFolder.h"

#include <functional>
#include <string>

namespace stage2d {
class Scheduler;
}

namespace stage2d::test {

// Runs scheduler ticks until the condition holds or the time is up; true when
// it held.
bool pumpUntil(Scheduler& scheduler, const std::function<bool()>& condition, double seconds = 20.0);
// Runs ticks for the given time.
void pumpFor(Scheduler& scheduler, double seconds);
// A plain GET of the path on the loopback server from the calling thread,
// waiting for the whole answer (its body, or empty when none came).
std::string fetchNow(const LoopbackServer& server, const std::string& path);
// Whether anything (a link included) is at the path.
bool pathExists(const std::string& path);

}  // namespace stage2d::test
