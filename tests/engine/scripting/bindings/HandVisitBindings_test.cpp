#include <gtest/gtest.h>

#include <string>

#include "SceneBindingFixture.h"

namespace {

using HandVisitBindingTest = SceneBindingTest;

// A script that visits or draws a node by hand and then lets go of it, even
// with the autorelease pool emptied before the draw: the commands the node
// queued are drawn at the next frame, and the node lives until then (freed,
// its commands would be read from freed memory).
TEST_F(HandVisitBindingTest, ANodeVisitedOrDrawnByAScriptLivesUntilItsCommandsAreDrawn) {
    const char* const makers[] = {
        "cc.Sprite:create()",
        "cc.LayerColor:create({r = 255, g = 0, b = 0, a = 255}, 10, 10)",
        "cc.DrawNode:create()",
        "cc.Label:createWithSystemFont('x', 'sans', 12)",
    };
    for (const char* form : {"visit", "draw"}) {
        for (const char* maker : makers) {
            const std::string code =
                std::string("local n = ") + maker +
                "\n"
                "if n.drawDot then n:drawDot({x = 1, y = 1}, 2, {r = 1, g = 1, b = 1, a = 1}) end\n"
                "n:retain() drain()\n"
                "n:" +
                form + "() drain() n:release()";
            ASSERT_EQ(run(code), "") << form << " " << maker;
            director->mainLoop();
        }
    }
}

}  // namespace
