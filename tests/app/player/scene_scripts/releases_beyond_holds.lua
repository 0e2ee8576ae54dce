-- Releases beyond the script's own references, in the real loop: each is
-- refused with a script error that names the class, and the objects live on
-- as their owners keep them (the autorelease pool, a parent, the action
-- manager, queued render commands) and go when those let go.
local H = require("frames")
local scene = cc.Scene:create()

local function refused(object)
  local ok, message = pcall(object.release, object)
  return not ok and message:find(tolua.type(object) .. ": release without a matching retain", 1, true) ~= nil
end

local made, twice, parent, child, mover, move, drawn
H.run(scene, {
  [1] = function()
    made = cc.Node:create()
    twice = cc.Sprite:create()
    twice:retain()
    twice:release()
    parent = H.named("parent")
    scene:addChild(parent)
    child = H.named("child")
    parent:addChild(child)
    mover = H.named("mover")
    scene:addChild(mover)
    move = cc.MoveBy:create(10, {x = 100, y = 0})
    mover:runAction(move)
    -- Visited by hand: its commands wait for this frame's render.
    drawn = cc.Sprite:create()
    drawn:retain()
    drawn:visit()
    drawn:release()
    H.say("refused", refused(made), refused(twice), refused(child), refused(move), refused(drawn), refused(drawn))
  end,
  [3] = function()
    H.say("gone", tolua.isnull(made), tolua.isnull(twice), tolua.isnull(drawn))
    H.say("kept", child:getParent() == parent, move:getTarget() == mover, mover:getNumberOfRunningActions())
    parent:removeFromParent()
    mover:removeFromParent()
  end,
  [4] = function()
    H.say("let go", tolua.isnull(child), tolua.isnull(move))
  end,
  last = 4,
})
