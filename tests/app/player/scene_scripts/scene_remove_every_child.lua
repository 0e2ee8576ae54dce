-- The usual "remove every child of the scene" loop takes the default camera
-- too; a projection change and removeAllChildren come after it.
local H = require("frames")
local scene = cc.Scene:create()
scene:addChild(H.named("a"))
scene:addChild(H.named("b"))
H.run(scene, {
  [2] = function()
    for _, child in ipairs(scene:getChildren()) do child:removeFromParent() end
    H.say("after the loop", H.names(scene))
  end,
  [3] = function()
    H.director:setProjection(0)
    H.say("after setProjection", H.names(scene), "camera", scene:getDefaultCamera() ~= nil)
  end,
  [4] = function()
    scene:removeAllChildren()
    H.say("after removeAllChildren", H.names(scene), "is the default", scene:getChildren()[1] == scene:getDefaultCamera())
  end,
  last = 5,
})
