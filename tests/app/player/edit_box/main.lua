-- An edit box edited by real X input: a click on the box opens the text
-- field over it, "abc" is typed and Return ends the editing. Then the box is
-- opened again and clicked just inside and just outside its top edge: the
-- field stands exactly over the box (top 100 below the window's top, 40 high,
-- in a 600-high view: the field's bottom edge at 460 from the window's bottom).
-- Last, Tab opens the box through the scene's keyboard listener, and the keys
-- typed into it then are its alone: the listener hears only one it does not use.
local H = require("frames")
local view = H.director:getOpenGLView()
view:setDesignResolutionSize(800, 600, 2)
local scene = cc.Scene:create()
local box = ccui.EditBox:create({width = 300, height = 40}, ccui.Scale9Sprite:create())
box:setAnchorPoint(0, 0)
box:setPosition(50, 460)
box:setPlaceHolder("name")
scene:addChild(box)
local events = {}
local editing = false
box:registerScriptEditBoxHandler(function(name, sender)
  events[#events + 1] = name
  if name == "began" then editing = true elseif name == "ended" then editing = false end
  if sender ~= box then events[#events + 1] = "wrong sender" end
end)

-- The scene's keyboard listener hears only keys the box does not use while
-- it edits; Tab, when the box is closed, opens it (the key is the scene's,
-- and does not end the editing it began).
local heard = {}
local keys = cc.EventListenerKeyboard:create()
keys:registerScriptHandler(function(code)
  heard[#heard + 1] = string.format("%d", code)
  if code == 8 and not editing then box:touchDownAction(box, 2) end
end, 38)
H.director:getEventDispatcher():addEventListenerWithSceneGraphPriority(keys, scene)
local function keysHeard()
  local text = #heard > 0 and table.concat(heard, ",") or "-"
  heard = {}
  return text
end

local function xdotool(actions)
  local pid = io.open("/proc/self/stat"):read("n")
  os.execute("xdotool search --all --pid " .. pid .. " --name '^AppTitle$' mousemove --window %1 " .. actions)
end

local function joined() return table.concat(events, ",") end
local stage, since = "typing", nil
H.run(scene, function(frame)
  if frame == 2 then
    xdotool("100 120 click 1 type abc")
    xdotool("100 120 key Return")
  elseif stage == "typing" and events[#events] == "return" then
    H.say("typed", joined(), "text", box:getText(), "keys", keysHeard())
    events = {}
    stage, since = "edges", frame
    -- Reopen, click just inside the top edge (the field keeps the click),
    -- then just outside it (the editing ends).
    xdotool("100 120 click 1 mousemove --window %1 100 102 click 1")
  elseif stage == "edges" and frame == since + 3 then
    H.say("inside", joined())
    xdotool("100 97 click 1")
    stage, since = "outside", frame
  elseif stage == "outside" and events[#events] == "return" then
    H.say("outside", joined(), "text", box:getText())
    events = {}
    keysHeard()
    stage, since = "tab", frame
    -- Tab opens the box; m, Escape and Return go to the box alone, and
    -- Return ends the editing; F5 still reaches the scene.
    xdotool("300 300 key Tab")
  elseif stage == "tab" and events[1] == "began" and since and frame >= since + 3 then
    xdotool("300 300 key m F5 Escape Return")
    since = nil
  elseif stage == "tab" and events[#events] == "return" then
    H.say("tab", joined(), "text", box:getText(), "keys", keysHeard())
    return true
  end
  return frame == 600
end)
