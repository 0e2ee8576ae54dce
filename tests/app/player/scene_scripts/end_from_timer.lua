-- The director ends from a timer that stays scheduled, while a node updates
-- every frame and runs an action.
local H = require("frames")
local scene = cc.Scene:create()
local ticking = H.named("ticking")
scene:addChild(ticking)
local updates = 0
ticking:scheduleUpdateWithPriorityLua(function() updates = updates + 1 end, 0)
ticking:runAction(cc.RepeatForever:create(cc.RotateBy:create(1, 90)))
H.director:runWithScene(scene)
local ticks = 0
H.director:getScheduler():scheduleScriptFunc(function()
  ticks = ticks + 1
  if ticks == 4 then
    H.say("ending", "updated", updates > 0)
    H.director:endToLua()
  end
end, 0, false)
