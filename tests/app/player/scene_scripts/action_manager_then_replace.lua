-- A script gives the director another action manager and replaces the scene:
-- the departing nodes let go of the old manager, which the scheduler's
-- per-frame update still calls.
local H = require("frames")
local scene = cc.Scene:create()
local spinner = H.named("spinner")
scene:addChild(spinner)
spinner:runAction(cc.RepeatForever:create(cc.RotateBy:create(1, 90)))
local nextScene
H.run(scene, {
  [2] = function()
    nextScene = cc.Scene:create()
    H.director:setActionManager(cc.ActionManager:new())
    H.director:replaceScene(nextScene)
  end,
  -- The departing scene's proxies go too: nothing but the scheduler's
  -- registration is left on the old manager.
  [3] = function() collectgarbage() end,
  [5] = function()
    local late = H.named("late")
    nextScene:addChild(late)
    late:runAction(cc.RotateBy:create(1, 90))
    H.say("running next", H.director:getRunningScene() == nextScene, "late actions", late:getNumberOfRunningActions())
  end,
  last = 6,
})
