-- A mouse handler removes the second camera while the dispatcher walks the
-- cameras (the default one first, the second after it): the walk still
-- reaches the second camera of its copy.
local H = require("frames")
local scene = cc.Scene:create()
local size = H.director:getWinSize()
local second = cc.Camera:createOrthographic(size.width, size.height, 1, 1000)
second:setName("second")
second:setCameraFlag(2)
second:setDepth(-1)
scene:addChild(second)
local target = H.named("target")
target:setCameraMask(3)
scene:addChild(target)
local calls = 0
local listener = cc.EventListenerMouse:create()
listener:registerScriptHandler(function()
  calls = calls + 1
  if second then
    second:removeFromParent()
    second = nil
  end
end, 48)
target:getEventDispatcher():addEventListenerWithSceneGraphPriority(listener, target)
H.run(scene, {
  [2] = function() target:getEventDispatcher():dispatchEvent(cc.EventMouse:new(1)) end,
  [3] = function() H.say("calls", calls, "children", H.names(scene)) end,
  last = 3,
})
