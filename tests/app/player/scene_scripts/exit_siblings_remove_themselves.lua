-- Three siblings whose "exit" handlers remove them while their parent leaves
-- the scene: each leaves once, none is skipped.
local H = require("frames")
local scene = cc.Scene:create()
local parent = H.named("parent")
scene:addChild(parent)
local exits = {}
for _, name in ipairs({"a", "b", "c"}) do
  local child = H.named(name)
  child:registerScriptHandler(function(event)
    if event == "exit" then
      exits[#exits + 1] = name
      child:removeFromParent()
    end
  end)
  parent:addChild(child)
end
parent:retain()
H.run(scene, {
  [2] = function() parent:removeFromParent() end,
  [3] = function()
    H.say("exits", table.concat(exits, ","), "children", H.names(parent))
    parent:release()
  end,
  last = 3,
})
