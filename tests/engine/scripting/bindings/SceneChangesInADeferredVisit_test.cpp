// Scripts that change the scene from a handler in the middle of its visit,
// in a frame whose start (the kept frame shown, the buffers cleared, the
// first camera's frame buffer, viewport and brush) waits for that visit: two
// or three changes in any order, from a list view's scroll listener or from a
// table's finalizer that the listener's collection runs. Every pass leaves
// nothing of a frame's start owed; a script never finds it owed; the kept
// frame is shown once, before the script runs, or dropped with an ended view,
// which is never swapped again; the frames after go on; and every frame ends
// on the back buffer, with nothing of what the last swap left there.

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/scripting/LeftoverSceneFixture.h"
#include "engine/scripting/SwapCountForScripts.h"
#include "renderer/core/DeferredFrameStart.h"
#include "renderer/gl/FrameBuffer.h"
#include "renderer/gl/RenderTarget.h"
#include "renderer/image/Image.h"
#include "scene/layer/LayerColor.h"
#include "scene/node/Camera.h"
#include "scene/node/CameraBackgroundBrush.h"
#include "scene/rendertexture/NodeCapture.h"
#include "support/ScratchFolder.h"

namespace {

using stage2d::test::DesignView;
using stage2d::test::LeftoverView;
using std::chrono::milliseconds;

constexpr int kWidth = static_cast<int>(DesignView::kWidth);
constexpr int kHeight = static_cast<int>(DesignView::kHeight);

// The scene's script part and the changes. `arm(kinds, fromFinalizer)` sets
// the changes up: they run once, in the order given, from the list view's
// scroll listener in the first visit after `go` (the update widens the
// list's margins then, so the visit lays it out again), or from the finalizer
// of a table that listener lets go of and collects. What fails in a change is
// written down in `failures`.
constexpr const char* kChanges = R"(
director = cc.Director:getInstance()
go = false
fired = false
failures = {}
holder = cc.Node:create()
scene:addChild(holder)
list = ccui.ListView:create()
list:setContentSize({width = 100, height = 60})
list:setPosition(700, 500)
for _ = 1, 4 do
    local item = ccui.Widget:create()
    item:setContentSize({width = 100, height = 20})
    list:pushBackCustomItem(item)
end
holder:addChild(list)
local visiting = false
local dispatcher = director:getEventDispatcher()
dispatcher:addEventListenerWithFixedPriority(cc.EventListenerCustom:create('director_after_update',
    function() visiting = true end), 1)
dispatcher:addEventListenerWithFixedPriority(cc.EventListenerCustom:create('director_after_visit',
    function() visiting = false end), 1)
director:getScheduler():scheduleScriptFunc(function()
    if go and not fired then list:setItemsMargin(list:getItemsMargin() + 5) end
end, 0, false)

local changes = {
    ['remove the first camera'] = function() firstCamera:removeFromParent() end,
    ['remove the list holder'] = function() holder:removeFromParent() end,
    ['remove the list'] = function() list:removeFromParent() end,
    ['add a lower camera'] = function()
        local camera = cc.Camera:create()
        camera:setCameraFlag(firstCamera:getCameraFlag())
        camera:setDepth(firstCamera:getDepth() - 1)
        camera:setBackgroundBrush(cc.CameraBackgroundBrush:createColorBrush({r = 0, g = 1, b = 0, a = 1}, 1))
        scene:addChild(camera)
    end,
    ['hide the first camera'] = function() firstCamera:setVisible(false) end,
    ['give the first camera a frame buffer'] = function() giveFrameBuffer(firstCamera) end,
    ['take its frame buffer'] = function() firstCamera:setFrameBufferObject(nil) end,
    ['change its brush'] = function()
        firstCamera:setBackgroundBrush(cc.CameraBackgroundBrush:createColorBrush({r = 0, g = 1, b = 1, a = 1}, 1))
    end,
    replace = function() director:replaceScene(cc.Scene:create()) end,
    push = function() director:pushScene(cc.Scene:create()) end,
    ['capture a node'] = function() captureNode(square) end,
    ['capture the screen'] = function() cc.utils:captureScreen(function() end, capturePath) end,
    draw = function()
        cc.DrawPrimitives.drawSolidRect({x = 200, y = 150}, {x = 500, y = 400}, {r = 1, g = 1, b = 0, a = 1})
    end,
    ['end the view'] = function() director:getOpenGLView():endToLua() end,
    collect = function() collectgarbage() end,
}
kinds = {}
for name in pairs(changes) do kinds[#kinds + 1] = name end
table.sort(kinds)

function arm(names, fromFinalizer)
    local chosen = {}
    for i, name in ipairs(names) do chosen[i] = assert(changes[name], name) end
    local function change()
        for _, run in ipairs(chosen) do
            local ok, message = pcall(run)
            if not ok then failures[#failures + 1] = tostring(message) end
        end
    end
    local armed
    if fromFinalizer then
        armed = setmetatable({}, {__gc = function()
            finalizedInTheVisit = cc.Camera:getVisitingCamera() == firstCamera
            owedInTheScript = owedInTheScript or startOwed()
            change()
        end})
    end
    list:addScrollViewEventListener(function()
        if not (go and visiting) or fired then return end
        fired = true
        inTheFirstCamerasVisit = cc.Camera:getVisitingCamera() == firstCamera
        shownSwapsInTheVisit = shownSwaps()
        owedInTheScript = startOwed()
        if fromFinalizer then
            armed = nil
            collectgarbage()
        else
            change()
        end
    end)
end
)";

class SceneChangesInADeferredVisitTest : public LeftoverSceneTest {
protected:
    // A fresh engine, director, scene and view for the next case.
    void reopen() {
        EXPECT_EQ(run("scene = nil firstCamera = nil square = nil holder = nil list = nil collectgarbage()"), "");
        closeEngine();
        releaseTheView();
        work = milliseconds(0);
        // A case that failed may have left another frame buffer bound.
        target->bind();
        openEngine();
    }

    // The scene of every case: a first camera with a brush (and, if asked, a
    // frame buffer) that sees a square of its own, the default camera that
    // sees another square and the list view, and the script part.
    void build(bool firstCameraDrawsIntoAFrameBuffer);

    // One pass of the application loop, while there is a director; it leaves
    // nothing of a frame's start owed, and no GL error.
    void pass() {
        if (!stage2d::Director::hasInstance()) return;
        stage2d::Director::getInstance()->mainLoop();
        EXPECT_FALSE(stage2d::DeferredFrameStart::owed()) << "a frame's start is owed after the pass";
        EXPECT_TRUE(stage2d::test::noGLError());
    }

    void exposeToScripts();

    stage2d::test::ScratchFolder folder;
    int picturesRead = 0;
};

// A complete frame buffer of its own for `camera`, made while the script runs.
int giveFrameBuffer(lua_State* S) {
    namespace exp = stage2d::experimental;
    stage2d::Camera* camera = nullptr;
    if (!luaval_to_object<stage2d::Camera>(S, 1, "cc.Camera", &camera) || camera == nullptr) {
        return luaL_error(S, "a camera expected");
    }
    constexpr unsigned int kSide = 128;
    auto* frameBuffer = exp::FrameBuffer::create(2, kSide, kSide);
    frameBuffer->attachRenderTarget(exp::RenderTarget::create(kSide, kSide));
    frameBuffer->attachDepthStencilTarget(exp::RenderTargetDepthStencil::create(kSide, kSide));
    camera->setFrameBufferObject(frameBuffer);
    return 0;
}

// The node's picture, drawn at once (the queue so far with it).
int captureNode(lua_State* S) {
    stage2d::Node* node = nullptr;
    if (!luaval_to_object<stage2d::Node>(S, 1, "cc.Node", &node) || node == nullptr) {
        return luaL_error(S, "a node expected");
    }
    if (stage2d::Image* image = stage2d::utils::captureNode(node)) image->release();
    return 0;
}

void SceneChangesInADeferredVisitTest::exposeToScripts() {
    exposeSwapCount(L, "shownSwaps", &drawnThrough);
    lua_pushcfunction(L, [](lua_State* S) -> int {
        lua_pushboolean(S, stage2d::DeferredFrameStart::owed());
        return 1;
    });
    lua_setglobal(L, "startOwed");
    lua_pushcfunction(L, giveFrameBuffer);
    lua_setglobal(L, "giveFrameBuffer");
    lua_pushcfunction(L, captureNode);
    lua_setglobal(L, "captureNode");
    lua_pushstring(L, folder.file("capture.png").c_str());
    lua_setglobal(L, "capturePath");
}

void SceneChangesInADeferredVisitTest::build(bool firstCameraDrawsIntoAFrameBuffer) {
    using stage2d::CameraFlag;
    namespace exp = stage2d::experimental;
    auto* first = stage2d::Camera::create();
    first->setCameraFlag(CameraFlag::USER1);
    first->setDepth(-1);
    first->setBackgroundBrush(stage2d::CameraBackgroundBrush::createColorBrush(stage2d::Color4F(0, 0, 1, 1), 1));
    if (firstCameraDrawsIntoAFrameBuffer) {
        auto* frameBuffer = exp::FrameBuffer::create(1, kWidth, kHeight);
        frameBuffer->attachRenderTarget(exp::RenderTarget::create(kWidth, kHeight));
        frameBuffer->attachDepthStencilTarget(exp::RenderTargetDepthStencil::create(kWidth, kHeight));
        first->setFrameBufferObject(frameBuffer);
    }
    scene->addChild(first);
    auto* seenFirst = square(stage2d::Color4B(255, 255, 0, 255), 100, 100, 300);
    seenFirst->setCameraMask(static_cast<unsigned short>(CameraFlag::USER1));
    scene->addChild(seenFirst);
    auto* seenByDefault = square(stage2d::Color4B(255, 0, 0, 255), 300, 200, 300);
    scene->addChild(seenByDefault);
    object_to_luaval(L, "cc.Camera", first);
    lua_setglobal(L, "firstCamera");
    object_to_luaval(L, "cc.LayerColor", seenByDefault);
    lua_setglobal(L, "square");
    exposeToScripts();
    ASSERT_EQ(run(kChanges), "");
    // Every frame drawn on a view that has not ended ends on the back buffer,
    // which it cleared all over.
    picturesRead = 0;
    director->getEventDispatcher()->addCustomEventListener("director_after_draw", [this](stage2d::EventCustom*) {
        if (drawnThrough->ended) return;
        ++picturesRead;
        GLint bound = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        EXPECT_EQ(static_cast<GLuint>(bound), target->framebuffer()) << "the frame ends off the back buffer";
        EXPECT_EQ(stage2d::test::leftoverPixels(kWidth, kHeight), 0) << "leftovers show";
    });
}

std::string luaList(const std::vector<std::string>& names) {
    std::string list = "{";
    for (const std::string& name : names) list += "'" + name + "', ";
    return list + "}";
}

TEST_F(SceneChangesInADeferredVisitTest, ChangesToTheSceneFromAHandlerOfTheVisitLeaveTheFramesWhole) {
    constexpr unsigned kCases = 60;
    for (unsigned seed = 1; seed <= kCases; ++seed) {
        std::mt19937 random(seed);
        const bool inAFrameBuffer = random() % 2 == 0;
        const bool fromFinalizer = random() % 2 == 0;
        if (seed > 1) reopen();
        build(inAFrameBuffer);
        std::vector<std::string> kinds;
        for (int i = 1;; ++i) {
            lua_getglobal(L, "kinds");
            lua_rawgeti(L, -1, i);
            const char* kind = lua_tostring(L, -1);
            const bool more = kind != nullptr;
            if (more) kinds.emplace_back(kind);
            lua_pop(L, 2);
            if (!more) break;
        }
        std::shuffle(kinds.begin(), kinds.end(), random);
        kinds.resize(2 + random() % 2);
        const std::string chosen = luaList(kinds);
        SCOPED_TRACE("seed " + std::to_string(seed) + ": " + chosen +
                     (inAFrameBuffer ? ", first camera in a frame buffer" : "") +
                     (fromFinalizer ? ", from a finalizer" : ""));
        ASSERT_EQ(run("arm(" + chosen + ", " + (fromFinalizer ? "true" : "false") + ")"), "");

        // Two short frames, then long ones until one is kept.
        work = milliseconds(0);
        pass();
        pass();
        work = milliseconds(20);
        pass();
        pass();
        const int shownBefore = drawnThrough->swaps;
        ASSERT_EQ(shownBefore, 3) << "a frame is kept";
        ASSERT_EQ(picturesRead, 4);

        // The changes' frame: its start waits for the first camera's visit,
        // and the script's handler runs in it.
        ASSERT_EQ(run("go = true"), "");
        pass();
        EXPECT_EQ(run("assert(fired, 'the listener ran') assert(inTheFirstCamerasVisit)\n"
                      "assert(not owedInTheScript, 'a script found the frame start owed')\n"
                      "assert(finalizedInTheVisit or not " +
                      std::string(fromFinalizer ? "true" : "false") +
                      ", 'the finalizer ran in the visit')\n"
                      "assert(#failures == 0, table.concat(failures, '; '))\n"
                      "assert(shownSwapsInTheVisit == " +
                      std::to_string(shownBefore + 1) + ", 'the kept frame shown before the script')"),
                  "");
        const bool ended = drawnThrough->ended;
        // The kept frame was shown; this one is kept, or dropped with its view.
        EXPECT_EQ(drawnThrough->swaps, shownBefore + 1);

        // Two short frames: the kept one shown, then each at once.
        work = milliseconds(0);
        pass();
        pass();
        EXPECT_EQ(drawnThrough->swaps, ended ? shownBefore + 1 : shownBefore + 4);
        EXPECT_EQ(picturesRead, ended ? 4 : 7);
        EXPECT_EQ(drawnThrough->swapsAfterEnd, 0);
        stage2d::Director::getInstance()->end();
        stage2d::Director::getInstance()->mainLoop();
        EXPECT_FALSE(stage2d::Director::hasInstance());
        EXPECT_FALSE(stage2d::DeferredFrameStart::owed());
        EXPECT_EQ(drawnThrough->swapsAfterEnd, 0);
        EXPECT_EQ(drawnThrough->swaps, ended ? shownBefore + 1 : shownBefore + 4);
        if (HasFailure()) break;
    }
}

}  // namespace
