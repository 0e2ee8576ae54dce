-- A button removes itself from its own touch handler; the touch is a real
-- click on the player's window.
local H = require("frames")
local scene = cc.Scene:create()
local button = H.named("button")
scene:addChild(button)
scene:addChild(H.named("other"))
local touches = 0
local listener = cc.EventListenerTouchOneByOne:create()
listener:registerScriptHandler(function()
  touches = touches + 1
  button:removeFromParent()
  return true
end, 40)
button:getEventDispatcher():addEventListenerWithSceneGraphPriority(listener, button)
local clickedAt
H.run(scene, function(frame)
  if frame == 2 then
    local pid = io.open("/proc/self/stat"):read("n")
    os.execute("xdotool search --all --pid " .. pid .. " --name '^AppTitle$' mousemove --window %1 20 20 click 1")
  end
  -- Frames until the click has come through, then two more.
  if touches > 0 and not clickedAt then clickedAt = frame end
  if clickedAt and frame == clickedAt + 2 or frame == 600 then
    H.say("touches", touches, "children", H.names(scene))
    return true
  end
end)
