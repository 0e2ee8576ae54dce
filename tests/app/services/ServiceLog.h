#pragma once
// The log lines a test caused, recorded through the log relay while it lives.

#include <string>
#include <vector>

#include "foundation/base/Log.h"

namespace stage2d::test {

class ServiceLog {
public:
    ServiceLog() {
        lines().clear();
        setLogRelay([](const char* line) {
            std::string text(line);
            if (!text.empty() && text.back() == '\n') text.pop_back();
            lines().push_back(text);
        });
    }
    ~ServiceLog() { setLogRelay(nullptr); }

    static std::vector<std::string>& lines() {
        static std::vector<std::string> recorded;
        return recorded;
    }
};

}  // namespace stage2d::test
