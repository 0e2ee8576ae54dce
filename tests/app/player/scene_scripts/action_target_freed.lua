-- A script keeps an action whose node is removed (and freed): the action has
-- no target any more, and stepping it by hand does nothing.
local H = require("frames")
local scene = cc.Scene:create()
local mover = H.named("mover")
scene:addChild(mover)
local move = cc.MoveBy:create(10, {x = 100, y = 0})
move:retain()
mover:runAction(move)
H.run(scene, {
  [2] = function()
    H.say("target is the node", move:getTarget() == mover)
    mover:removeFromParent()
  end,
  [3] = function()
    H.say("target", move:getTarget(), "original", move:getOriginalTarget())
    move:step(0.5)
    move:update(0.5)
    H.say("stepped by hand")
    move:release()
  end,
  last = 3,
})
