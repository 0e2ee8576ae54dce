// A loading bar's percent from scripts stays a number within 0 ... 100, even
// when a script's progress arithmetic gives NaN or an infinity.
#include <gtest/gtest.h>

#include <string>

#include "SceneBindingFixture.h"

namespace {

using LoadingBarPercentBindingTest = SceneBindingTest;

TEST_F(LoadingBarPercentBindingTest, NonFinitePercentsStayWithinTheRange) {
    const struct {
        const char* percent;
        const char* expected;
    } cases[] = {
        {"0/0", "0"},      // NaN shows an empty bar
        {"-(0/0)", "0"},   // NaN of either sign
        {"1/0", "100"},    // +inf clamps high
        {"-1/0", "0"},     // -inf clamps low
        {"1e30", "100"},   // finite but huge
        {"42.5", "42.5"},  // an ordinary value is kept
    };
    for (const auto& c : cases) {
        const std::string code = std::string("local bar = ccui.LoadingBar:create() bar:setPercent(40)\n") +
                                 "bar:setPercent(" + c.percent + ")\n" +
                                 "local p = bar:getPercent()\n"
                                 "assert(p == p, 'NaN stored')\n"
                                 "assert(p == " +
                                 c.expected + ", 'stored ' .. tostring(p))\n";
        EXPECT_EQ(run(code), "") << c.percent;
    }
}

}  // namespace
