-- The View menu of the player window driven by real X input at zoom 1 on a
-- 960 x 640 frame: the pointer resting on the menu bar's strip (some frames)
-- shows it, a click on
-- "View" opens the menu, a click on "Zoom Out (75%)" (the 14 presets, a
-- separator, the two orientations, a separator and the 100% row above it,
-- rows 22 pixels high and separators 9) zooms the window at once; Ctrl+0
-- goes back to 100%. The game's own touch listener hears none of these clicks.
local H = require("frames")
local view = H.director:getOpenGLView()
local scene = cc.Scene:create()
local touches = 0
local listener = cc.EventListenerTouchOneByOne:create()
listener:registerScriptHandler(function() touches = touches + 1; return true end,
                               40)  -- the touch-began handler
H.director:getEventDispatcher():addEventListenerWithFixedPriority(listener, 5)

local function xdotool(actions)
  local pid = io.open("/proc/self/stat"):read("n")
  os.execute("xdotool search --all --pid " .. pid .. " --name '^AppTitle$' " .. actions)
end

local stage, since = "click", nil
H.run(scene, function(frame)
  local zoom = view:getFrameZoomFactor()
  if frame == 3 then
    H.say("zoom", zoom)
    xdotool("mousemove --window %1 40 10")
  elseif frame == 30 then
    xdotool("click 1 mousemove --window %1 40 425 click 1")
  elseif stage == "click" and zoom ~= 1 then
    H.say("zoom", zoom, "touches", touches)
    stage = "shortcut"
    xdotool("windowfocus --sync %1 key ctrl+0")
  elseif stage == "shortcut" and zoom == 1 then
    H.say("zoom", zoom, "touches", touches)
    return true
  end
  return frame == 900
end)
