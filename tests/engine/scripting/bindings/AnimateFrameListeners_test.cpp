// Listeners of the event an animate action sends for a frame that carries
// user information, changing the animation the step is playing: the step
// shows only frames the animation still holds.
#include <string>

#include "engine/scripting/ProgramSceneFixture.h"

namespace {

using AnimateFrameListenerTest = ProgramSceneTest;

// A listener of the second frame's event that empties the animation (or gives
// it a shorter list) while one step passes every frame: the frames it let go
// are deleted, and the step must not go on to them.
TEST_F(AnimateFrameListenerTest, AListenerThatShortensTheAnimationEndsTheStepWithIt) {
    for (const char* change :
         {"anim:setFrames({})", "anim:setFrames({frames[1]})", "anim:initWithAnimationFrames({}, 0.1, 1)"}) {
        SCOPED_TRACE(change);
        ASSERT_EQ(run(std::string(R"(
            texture = cc.RenderTexture:create(8, 8)
            local made = {}
            for i = 1, 4 do
                local spriteFrame = cc.SpriteFrame:createWithTexture(texture:getSprite():getTexture(),
                                                                     {x = 0, y = 0, width = 4, height = 4})
                -- The first frame shows at the start; the others carry information.
                made[i] = cc.AnimationFrame:create(spriteFrame, 1, i == 1 and {} or {n = i})
            end
            frames = {made[1]}
            anim = cc.Animation:create(made, 0.1, 1)
            made = nil
            local sprite = cc.Sprite:create()
            scene:addChild(sprite)
            heard = {}
            local dispatcher = cc.Director:getInstance():getEventDispatcher()
            listener = cc.EventListenerCustom:create('CCAnimationFrameDisplayedNotification', function()
                heard[#heard + 1] = #heard
                if #heard == 1 then )") +
                      change + R"( end
            end)
            dispatcher:addEventListenerWithFixedPriority(listener, 1)
            sprite:runAction(cc.Animate:create(anim))
            drain()
            collectgarbage()
            step(0)
            step(0.35)
            dispatcher:removeEventListener(listener)
            sprite:removeFromParent()
            assert(#heard == 1, 'events of frames let go: ' .. #heard)
            texture, frames, anim, listener = nil, nil, nil, nil
        )"),
                  "");
    }
}

}  // namespace
