#pragma once
// The engine's log lines, collected while the object lives, to check that an
// operation refused something with its one line. One capture at a time; the
// relay is detached again when it goes (header only: the library links
// foundation already).

#include <string>
#include <vector>

#include "foundation/base/Log.h"

namespace stage2d::test {

class CapturedLog {
public:
    CapturedLog() {
        lines().clear();
        setLogRelay([](const char* line) { lines().emplace_back(line); });
    }
    ~CapturedLog() { setLogRelay(nullptr); }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    // How many lines contain `part`.
    int count(const std::string& part) const {
        int found = 0;
        for (const std::string& line : lines()) found += line.find(part) != std::string::npos ? 1 : 0;
        return found;
    }
    void clear() { lines().clear(); }

private:
    static std::vector<std::string>& lines() {
        static std::vector<std::string> kept;
        return kept;
    }
};

}  // namespace stage2d::test
