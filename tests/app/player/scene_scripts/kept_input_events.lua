-- The window's own mouse, key and touch events (a real click and key press),
-- each kept by its listener where an object is held: a node's user object and
-- a call-function action's target. The events live on after their dispatch,
-- with no current target, and go when both holders let go.
local H = require("frames")
local scene = cc.Scene:create()
local holder = H.named("holder")
holder:setContentSize(H.director:getWinSize())
scene:addChild(holder)
local kept, holders = {}, {}
local function keep(kind, event)
  if kept[kind] then return end
  kept[kind] = event
  local node = cc.Node:create()
  node:retain()
  node:setUserObject(event)
  local action = cc.CallFunc:create(function() end)
  action:retain()
  action:setTargetCallback(event)
  holders[kind] = {node, action}
end
local dispatcher = H.director:getEventDispatcher()
local mouse = cc.EventListenerMouse:create()
mouse:registerScriptHandler(function(e) keep("mouse", e) end, 48)
dispatcher:addEventListenerWithSceneGraphPriority(mouse, holder)
local keys = cc.EventListenerKeyboard:create()
keys:registerScriptHandler(function(code, e) keep("key", e) end, 38)
dispatcher:addEventListenerWithSceneGraphPriority(keys, holder)
local touches = cc.EventListenerTouchOneByOne:create()
touches:registerScriptHandler(function(t, e) keep("touch", e) return true end, 40)
dispatcher:addEventListenerWithSceneGraphPriority(touches, holder)

local function gone(event)
  local ok, message = pcall(event.getType, event)
  return not ok and message:find("no longer exists") ~= nil
end

local allAt
H.run(scene, function(frame)
  if frame == 2 then
    local pid = io.open("/proc/self/stat"):read("n")
    os.execute("xdotool search --all --pid " .. pid .. " --name '^AppTitle$' mousemove --window %1 20 20 click 1 key a")
  end
  if kept.mouse and kept.key and kept.touch and not allAt then allAt = frame end
  if allAt and frame == allAt + 3 then
    H.say("kinds", kept.mouse:getType(), kept.key:getType(), kept.touch:getType(), "button",
          kept.mouse:getMouseButton(), "targets", kept.mouse:getCurrentTarget(), kept.key:getCurrentTarget(),
          kept.touch:getCurrentTarget())
    for _, pair in pairs(holders) do
      pair[1]:setUserObject(nil)
      pair[1]:release()
      pair[2]:release()
    end
    collectgarbage()
    H.say("gone", gone(kept.mouse), gone(kept.key), gone(kept.touch))
    return true
  end
  if frame == 600 then
    H.say("not all came", kept.mouse ~= nil, kept.key ~= nil, kept.touch ~= nil)
    return true
  end
end)
