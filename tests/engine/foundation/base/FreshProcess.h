#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace stage2d::test {

// Process-wide counters (object ids, handler entry ids) can only be seen from
// their start in a process that has not used them yet. A test calls
// runAloneInFreshProcess: in the parent it re-runs the test binary with only
// the current test selected and STAGE2D_FRESH_PROCESS set, and answers the
// child's exit status; in that child it answers -1 and the test body checks
// the counters and exits with 0 (pass) or 1 (fail).
inline bool inFreshProcess() { return std::getenv("STAGE2D_FRESH_PROCESS") != nullptr; }

inline int runAloneInFreshProcess() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    std::string self(4096, '\0');
    ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (n <= 0) {
        return -2;
    }
    self.resize(static_cast<std::size_t>(n));
    pid_t pid = fork();
    if (pid < 0) {
        return -2;
    }
    if (pid == 0) {
        setenv("STAGE2D_FRESH_PROCESS", "1", 1);
        execl(self.c_str(), self.c_str(), filter.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -2;
    }
    return WEXITSTATUS(status);
}

}  // namespace stage2d::test
