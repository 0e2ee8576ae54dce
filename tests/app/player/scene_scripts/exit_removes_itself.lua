-- A menu closing itself: its "exit" handler removes it while its parent is
-- already removing it.
local H = require("frames")
local scene = cc.Scene:create()
local parent = H.named("parent")
scene:addChild(parent)
for _, name in ipairs({"a", "b", "c"}) do parent:addChild(H.named(name)) end
local menu = parent:getChildByName("b")
local events = {}
menu:registerScriptHandler(function(event)
  events[#events + 1] = event
  if event == "exit" then menu:removeFromParent() end
end)
H.run(scene, {
  [2] = function() parent:removeChild(menu) end,
  [3] = function()
    H.say("events", table.concat(events, ","))
    H.say("children", H.names(parent))
  end,
  last = 3,
})
