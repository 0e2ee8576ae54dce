-- The same with the menu kept by the script: its removal must take the menu
-- out, not the sibling that moved into its place.
local H = require("frames")
local scene = cc.Scene:create()
local parent = H.named("parent")
scene:addChild(parent)
for _, name in ipairs({"a", "b", "c"}) do parent:addChild(H.named(name)) end
local menu = parent:getChildByName("b")
menu:retain()
local exits = 0
menu:registerScriptHandler(function(event)
  if event == "exit" then
    exits = exits + 1
    menu:removeFromParent()
  end
end)
H.run(scene, {
  [2] = function() menu:removeFromParent() end,
  [3] = function()
    H.say("exits", exits, "children", H.names(parent), "menu parent", menu:getParent())
    menu:release()
  end,
  last = 3,
})
