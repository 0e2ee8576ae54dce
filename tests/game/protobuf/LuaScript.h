// The shared script harness with "protobuf.c" opened (as the global `pb`) and
// the fixture descriptor sets as globals, for running script-level checks.
#pragma once

#include "support/ScriptHarness.h"

namespace protobuf_test {

class LuaScript : public stage2d::test::ScriptHarness {
public:
    LuaScript();
};

}  // namespace protobuf_test
