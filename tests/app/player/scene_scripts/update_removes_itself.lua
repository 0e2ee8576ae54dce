-- A bullet removes itself on its last frame from its own per-frame update;
-- only its parent held it.
local H = require("frames")
local scene = cc.Scene:create()
local bullet = H.named("bullet")
scene:addChild(bullet)
scene:addChild(H.named("ship"))
local updates = 0
bullet:scheduleUpdateWithPriorityLua(function()
  updates = updates + 1
  if updates == 2 then bullet:removeFromParent() end
end, 0)
H.run(scene, {
  [6] = function() H.say("updates", updates, "children", H.names(scene)) end,
  last = 6,
})
