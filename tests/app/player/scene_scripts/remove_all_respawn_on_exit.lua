-- A "respawn on exit" handler: each child's exit adds a fresh child to the
-- same parent (the fresh ones do the same). removeAllChildren takes out the
-- children it started with and returns, leaving one fresh child for each.
-- (Capped, so that a walk taking the fresh ones too ends, emptied.)
local H = require("frames")
local scene = cc.Scene:create()
local parent = H.named("parent")
scene:addChild(parent)
local made = 0
local function respawning()
  made = made + 1
  local node = H.named("n" .. made)
  node:registerScriptHandler(function(event)
    if event == "exit" and made < 50 then parent:addChild(respawning()) end
  end)
  return node
end
for _ = 1, 3 do parent:addChild(respawning()) end
H.run(scene, {
  [2] = function() parent:removeAllChildren() end,
  [3] = function()
    local running = 0
    for _, child in ipairs(parent:getChildren()) do
      if child:isRunning() then running = running + 1 end
    end
    H.say("children", H.names(parent), "running", running, "made", made)
  end,
  last = 3,
})
