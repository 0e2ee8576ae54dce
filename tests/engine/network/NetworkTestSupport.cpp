#include "NetworkTestSupport.h"

#include "core/base/Scheduler.h"

#include <sys/stat.h>

#include <chrono>
#include <thread>

namespace stage2d::test {

bool pumpUntil(Scheduler& scheduler, const std::function<bool()>& condition, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        scheduler.update(0.001f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void pumpFor(Scheduler& scheduler, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        scheduler.update(0.001f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool pathExists(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

}  // namespace stage2d::test
