-- An edit box edited by real X input: a click on the box opens the text
-- field over it, "abc" is typed and Return ends the editing. Then the box is
-- opened again and clicked just inside and just outside its top edge: the
-- field stands exactly over the box (top 100 below the window's top, 40 high,
-- in a 600-high view: the field's bottom edge at 460 from the window's bottom).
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
box:registerScriptEditBoxHandler(function(name, sender)
  events[#events + 1] = name
  if sender ~= box then events[#events + 1] = "wrong sender" end
end)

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
    H.say("typed", joined(), "text", box:getText())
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
    return true
  end
  return frame == 600
end)
