-- A menu item that covers the window is tapped by a real click; its tap
-- handler removes the whole menu while the menu is still ending the touch.
local H = require("frames")
local scene = cc.Scene:create()
local size = H.director:getWinSize()
local face = cc.Node:create()
face:setContentSize(size)
local item = cc.MenuItemLabel:create(face)
item:setTag(5)
local menu = cc.Menu:create(item)
menu:setName("menu")
scene:addChild(menu)
scene:addChild(H.named("other"))
local taps, tag, sender = 0, nil, nil
item:registerScriptTapHandler(function(t, s)
  taps = taps + 1
  tag, sender = t, s
  menu:removeFromParent()
end)
local clickedAt
H.run(scene, function(frame)
  if frame == 2 then
    local pid = io.open("/proc/self/stat"):read("n")
    os.execute("xdotool search --all --pid " .. pid .. " --name '^AppTitle$' mousemove --window %1 20 20 click 1")
  end
  if taps > 0 and not clickedAt then clickedAt = frame end
  if clickedAt and frame == clickedAt + 2 or frame == 600 then
    H.say("taps", taps, "tag", tag, "sender is the item", sender == item, "children", H.names(scene))
    return true
  end
end)
