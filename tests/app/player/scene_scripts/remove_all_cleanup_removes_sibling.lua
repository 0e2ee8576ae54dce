-- removeAllChildren while the first child's "cleanup" handler removes a later
-- sibling: each child is cleaned up once and the list ends empty.
local H = require("frames")
local scene = cc.Scene:create()
local parent = H.named("parent")
scene:addChild(parent)
local cleaned = {}
for _, name in ipairs({"a", "b", "c", "d"}) do
  local child = H.named(name)
  child:registerScriptHandler(function(event)
    if event ~= "cleanup" then return end
    cleaned[#cleaned + 1] = name
    if name == "a" then parent:removeChild(parent:getChildByName("c")) end
  end)
  parent:addChild(child)
end
H.run(scene, {
  [2] = function() parent:removeAllChildren() end,
  [3] = function() H.say("cleaned", table.concat(cleaned, ","), "children", H.names(parent)) end,
  last = 3,
})
