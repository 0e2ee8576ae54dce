-- A child whose "enter" handler adds siblings while its parent enters: the
-- list grows (and moves) under the walk; every sibling enters once.
local H = require("frames")
local scene = cc.Scene:create()
local parent
local entered = {}
local function track(node)
  node:registerScriptHandler(function(event)
    if event == "enter" then entered[#entered + 1] = node:getName() end
  end)
end
local function prepare()
  parent = H.named("parent")
  local first = H.named("first")
  parent:addChild(first)
  first:registerScriptHandler(function(event)
    if event ~= "enter" then return end
    entered[#entered + 1] = "first"
    for i = 1, 8 do
      local sibling = H.named("s" .. i)
      track(sibling)
      parent:addChild(sibling)
    end
  end)
end
H.run(scene, {
  [2] = function()
    prepare()
    scene:addChild(parent)
  end,
  [3] = function()
    local running = 0
    for _, child in ipairs(parent:getChildren()) do
      if child:isRunning() then running = running + 1 end
    end
    H.say("entered", table.concat(entered, ","))
    H.say("children", parent:getChildrenCount(), "running", running)
  end,
  last = 3,
})
